-- Calls made from a finalizer while another call of the same state is
-- running. Any Lua allocation inside a call (a scratch block, a result
-- string, a table) can run a collection step, and a step can run __gc
-- metamethods, which may call the module again with other settings. The
-- formatter stores are bounded (the least recently used entry is closed when
-- they are full), so such a nested call must not close or reuse what the
-- outer call still holds. Each case runs with a finalizer that calls the
-- module with 40 other settings (more than a store holds), and with the
-- collector tuned so that every allocation check completes a cycle (and so
-- runs the finalizers that are due) inside the call.
local U = require "icu.ustring"
local U8 = require "icu.utf8"
local L = require "icu.locale"

-- 40 locales with distinct formatters (resolved names differ).
local others = {}
do
  local seen = {}
  for _, name in ipairs(L.available()) do
    local language = name:match("^(%a+)")
    if not seen[language] then
      seen[language] = true
      others[#others + 1] = name
      if #others == 40 then break end
    end
  end
  assert(#others == 40)
end

-- A value whose collection calls f (5.1 and LuaJIT finalize only userdata).
local function on_collect(f)
  if newproxy then
    local p = newproxy(true)
    getmetatable(p).__gc = f
    return p
  end
  return setmetatable({}, { __gc = f })
end

local nested, renewing, titles = 0, false, false
-- The finalizer: 40 other settings, so that every slot of the store is
-- replaced and the number result written over (and, for the title cases, 17
-- case maps, so that their cache is emptied). While `renewing`, it leaves
-- new garbage of its kind, so that the next cycle (the next allocation) runs
-- it again: every allocation of the call is interrupted.
local function evict_everything()
  nested = nested + 1
  for i, name in ipairs(others) do
    L.number(i + 0.25, "", name)
    if titles and i <= 17 then U8.title("x y", name) end
  end
  if renewing then on_collect(evict_everything) end
end

-- Runs f twice with garbage whose finalizer runs inside the call; returns
-- f's results of each round as tables.
local function with_collections(f, case_maps)
  titles = case_maps
  local pause = collectgarbage("setpause", 0)
  local stepmul = collectgarbage("setstepmul", 1000000)
  collectgarbage()  -- the next threshold is set by the new pause
  local ok, r = pcall(function()
    local results = {}
    for round = 1, 2 do
      renewing = true
      on_collect(evict_everything)  -- garbage at once
      results[round] = { f() }
      renewing = false
    end
    return results
  end)
  renewing = false
  collectgarbage("setpause", pause)
  collectgarbage("setstepmul", stepmul)
  -- The last finalizer left runs now, not when the state is closed: Lua 5.4
  -- runs no __gc of objects made while it closes a state, so case maps a
  -- finalizer opened then would never be closed.
  collectgarbage()
  collectgarbage()
  assert(ok, r)
  return r
end

local function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do
    if not same(v, b[k]) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

local function show(v)
  if type(v) ~= "table" then return ("%q"):format(tostring(v)) end
  local parts = {}
  for k, x in pairs(v) do parts[#parts + 1] = tostring(k) .. "=" .. show(x) end
  return "{" .. table.concat(parts, ", ") .. "}"
end

local long_items = { ("Anna"):rep(60), ("Ben"):rep(80), ("Chris"):rep(50) }
local long_pattern = "pattern:'" .. ("literal text "):rep(50) .. "' yyyy-MM-dd HH:mm"
local long_message = ("{name} has {n, plural, one {# file} other {# files}}; "):rep(30)
local long_fraction = "." .. ("0"):rep(600)
local u_long = U(("\206\144 "):rep(300))  -- "ΐ": its title is three code points

-- name, call (its results are compared with the same call made first
-- without collections).
local cases = {
  { "list, long items", function() return L.list(long_items, "de") end },
  { "list, long items, or", function() return L.list(long_items, "fr", "or", "short") end },
  { "date, long pattern", function() return L.date(1799539200, long_pattern, "de", "Europe/Berlin") end },
  { "parsedate", function() return L.parsedate("2027-01-10", "pattern:yyyy-MM-dd", "de", "UTC") end },
  { "number, 600 fraction digits", function() return L.number(1234.5, long_fraction, "de") end },
  { "number, long result", function() return L.number(-1e300, "", "de") end },
  { "numberparts, 600 fraction digits", function() return L.numberparts(1234.5, long_fraction, "de") end },
  { "numberparts", function() return L.numberparts(-1234.5, "currency/EUR", "de") end },
  { "dateparts, long pattern", function() return L.dateparts(1799539200, long_pattern, "de", "UTC") end },
  { "dateparts", function() return L.dateparts(1799539200, "full", "de", "Europe/Berlin") end },
  { "message", function() return L.message(long_message, { name = "Ana", n = 3 }, "en") end },
  { "message, dates in a zone", function()
      return L.message(("{t, date, long} {t, time, short} "):rep(20), { t = 1799539200 }, "de", "Asia/Tokyo")
    end },
  { "plural of a decimal text", function() return L.plural("12.0", "pl"), L.plural("1.50", "fr") end },
  { "relative", function() return L.relative(-1, "day", "de", "long", "auto") end },
  { "interval", function() return L.interval(1799539200, 1799539200 + 86400 * 10, "yMMMMEEEEd", "de", "UTC") end },
  { "range", function() return L.range(3, 5, "measure-unit/length-kilometer unit-width-full-name", "de") end },
  { "duration", function() return L.duration(3723, "long", "de") end },
  { "displayname", function() return L.displayname("Cyrl", "de", "script"), L.displayname("EUR", "de", "currency") end },
  { "maximize, minimize, canonical", function() return L.maximize("zh-TW"), L.minimize("zh_Hant_TW"), L.canonical("iw") end },
  { "info", function() return L.info("de_CH@currency=EUR") end },
  { "zones", function() return L.zones("US") end },
  { "zoneinfo", function() return L.zoneinfo("America/New_York", 1799539200) end },
  { "zonename", function() return L.zonename("Europe/Warsaw", "de", "long", 1799539200) end },
  { "utf8 title", function() return U8.title(("\206\144 "):rep(300), "de") end, true },
  { "ustring title", function() return tostring(U.title(u_long, "nl")) end, true },
}

describe("a call interrupted by a finalizer that calls the module", function()
  it("keeps what it holds and gives the same results", function()
    local failures = {}
    for _, case in ipairs(cases) do
      local want = { case[2]() }
      local ok, got = pcall(with_collections, case[2], case[3])
      if not ok then
        failures[#failures + 1] = case[1] .. ": " .. tostring(got)
      else
        for round = 1, #got do
          if not same(got[round], want) then
            failures[#failures + 1] = ("%s: round %d gave %s, want %s"):format(case[1], round, show(got[round]),
              show(want))
            break
          end
        end
      end
    end
    assert(#failures == 0, table.concat(failures, "\n"))
    assert(nested > 0, "the finalizers never ran")
  end)
end)
