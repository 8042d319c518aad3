-- icu.locale on random skeletons, patterns, messages, numbers, texts,
-- headers, zones and locale names: results have the promised types, what
-- number writes, parse reads back, and parts join to number's and date's
-- results.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local L = require "icu.locale"
if not F.available(L.number, 1, "", "en") then return nil, "icu.locale not built" end

local locales = { "de", "en", "fr", "ar", "ja", "ru", "pl", "hi", "de-CH", "ar-EG-u-nu-latn", "ja-JP-u-ca-japanese",
                  "sr-Latn", "zz", "", "root" }
local zones = { "UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "GMT+05:30", "Pacific/Chatham" }
local prefixes = { "", "date:", "time:", "skeleton:", "pattern:" }
local styles = { "full", "long", "medium", "short" }
local units = { "second", "minute", "hour", "day", "week", "month", "quarter", "year" }

local function is_text(v) return type(v) == "string" or us.isustring(v) end

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local ta = r.bool() and F.ustring(a, r.bool()) or a
  local loc = r.bool() and r.choice(locales) or (r.bool() and b or r.choice(locales))
  local n = r.double()

  -- A random skeleton: nil and an error name, or a text of the skeleton's type.
  local ok, s, err = F.try(L.number, n, ta, loc)
  if ok then
    F.check(is_text(s) or (s == nil and type(err) == "string"), "number results")
    if s ~= nil then F.check(us.isustring(s) == us.isustring(ta), "number result type") end
  end
  -- What number writes in the default format, parse reads back.
  local whole = math.floor(r.double() * 1000) / 100
  if whole == whole and math.abs(whole) < 1e15 then
    local l = r.choice(locales)
    local text = L.number(whole, nil, l)
    local back = L.parse(text, l)
    F.check(back == whole, "round trip", l, whole, text, back)
  end
  local okp, v, perr, pos = F.try(L.parse, ta, loc)
  if okp and v == nil then
    F.check(type(perr) == "string" and type(pos) == "number" and pos >= 1, "parse failure results")
  end

  -- Dates with random styles, skeletons and patterns.
  local pattern = r.choice(prefixes) .. (r.bool() and r.choice(styles) or a)
  if r.bool() then pattern = F.ustring(pattern, false) end
  local t = r.double()
  local okd, d = F.try(L.date, t, pattern, loc, r.choice(zones))
  if okd and d ~= nil then
    F.check(us.isustring(d) == us.isustring(pattern), "date result type")
    F.try(L.parsedate, d, pattern, loc, "UTC")
  end
  F.try(L.parsedate, ta, pattern, loc)

  F.try(L.plural, n, loc, r.bool() and "ordinal" or nil)
  local items = {}
  for i = 1, r.byte() % 6 do items[i] = r.bool() and ta or b end
  local okl, list = F.try(L.list, items, loc, r.choice { "and", "or", "unit" })
  if okl then F.check(is_text(list), "list result") end
  F.try(L.relative, n, r.choice(units), loc, r.choice { "long", "short", "narrow" })
  F.try(L.displayname, ta, loc)
  F.try(L.tag, ta)
  F.try(L.fromtag, ta)
  local oka, best, aerr = F.try(L.accept, ta, { "en_GB", "de", b, "fr-CA" })
  if oka then F.check(best == nil or type(best) == "string", "accept result", aerr) end

  if not F.available(L.message, "x", {}, "en") then return end
  -- Messages: a random pattern with random arguments gives a text of the
  -- pattern's type, or nil and an error name (and an offset), or raises.
  local args = { n = n, g = b, who = ta, t = t, [0] = a }
  local okm, m, merr, moff = F.try(L.message, ta, args, loc, r.bool() and r.choice(zones) or nil)
  if okm then
    F.check((is_text(m) and us.isustring(m) == us.isustring(ta)) or (m == nil and type(merr) == "string"),
      "message results")
    F.check(moff == nil or (type(moff) == "number" and moff >= 1), "message offset")
  end
  F.try(L.message, "{n, plural, one {#} other {# " .. b .. "}} {g, select, other {{who}}}", args, loc)
  F.try(L.relative, n, r.choice(units), loc, nil, "auto")
  F.try(L.interval, t, r.double(), r.bool() and ta or nil, loc, r.choice(zones))
  F.try(L.range, n, r.double(), r.bool() and ta or nil, loc)
  F.try(L.duration, math.abs(n), r.choice { "long", "short", "narrow", "digital" }, loc)
  local okn, parts = F.try(L.numberparts, n, ta, loc)
  if okn and type(parts) == "table" then
    local joined = {}
    for i, p in ipairs(parts) do joined[i] = tostring(p.value) end
    F.check(table.concat(joined) == tostring(L.number(n, ta, loc)), "numberparts join")
  end
  local okdp, dparts = F.try(L.dateparts, t, pattern, loc, "UTC")
  if okdp and type(dparts) == "table" then
    local joined = {}
    for i, p in ipairs(dparts) do joined[i] = tostring(p.value) end
    F.check(table.concat(joined) == tostring(L.date(t, pattern, loc, "UTC")), "dateparts join")
  end
  F.try(L.displayname, ta, loc, r.choice { "language", "region", "script", "currency", "calendar", "variant" })
  F.try(L.list, items, loc, "and", r.choice { "wide", "short", "narrow" })
  F.try(L.plural, ta, loc)
  F.try(L.maximize, ta)
  F.try(L.minimize, ta)
  F.try(L.canonical, ta)
  F.try(L.info, ta)
  F.try(L.zones, ta)
  F.try(L.zoneinfo, ta, t)
  F.try(L.zonename, ta, loc, r.choice { "long", "short", "generic", "location" }, t)
end
