-- Locale names built from a grammar of subtags, separators, keywords and
-- junk, through every function that takes a locale: the functions that
-- check names agree on which they refuse, the others (segmentation, title
-- case, and the collator and case mappings, which hand the name to ICU as
-- they always did) survive them. The input holds many names, so that its
-- cost grows with its length.
local F = require "fuzzlib"
require "icu"
require "icu.ustring"
local us = icu.ustring
local L = require "icu.locale"
local S = require "icu.segment"
local U8 = require "icu.utf8"
local C = require "icu.collator"
if not (F.available(L.number, 1, "", "en") and F.available(S.len, "")) then
  return nil, "icu.locale or icu.segment not built"
end

local languages = { "de", "en", "zh", "sr", "ja", "ar", "iw", "und", "root", "xx", "yue", "fil", "abcde", "", "EN", "qaa" }
local scripts = { "Latn", "Hant", "Cyrl", "Zzzz", "Arab", "latn", "HANS" }
local regions = { "CH", "US", "TW", "419", "001", "XK", "ZZ", "DD", "us", "999" }
local variants = { "POSIX", "X1", "1996", "rozaj", "PHONEBOOK", "TRADITIONAL", ("V"):rep(17), "valencia" }
local keys = { "calendar", "ca", "numbers", "nu", "hours", "hc", "fw", "currency", "cu", "cf", "measure", "ms", "rg",
               "lb", "lw", "ss", "collation", "co", "x", "t", "attribute", "foo", "", "CALENDAR" }
local values = { "gregorian", "japanese", "gregory", "arab", "latn", "h12", "mon", "usd", "account", "ussystem",
                 "uszzzz", "xxzzzz", "strict", "phrase", "standard", "bogus", "", "a-b", "x", "de-ch" }
local extensions = { "-u-ca-buddhist", "-u-nu-thai-hc-h23", "-x-foo", "-t-de", "-a-bb", "-u-lb-loose", "-u-rg-gbzzzz",
                     "-u", "-x", "-u-ca", "-a-bb-a-cc" }
local kinds = { "language", "letters", "script", "region", "variant", "_", "-", "@", "keyword", ";", "=", "junk",
                "extension", "run", "end", "case" }

-- The names of the grammar part: tokens read one byte at a time.
local function names_of(grammar)
  local out, parts, pos = {}, {}, 1
  local function byte()
    local b = grammar:byte(pos) or 0
    pos = pos + 1
    return b
  end
  local function pick(list) return list[byte() % #list + 1] end
  while pos <= #grammar do
    local kind = pick(kinds)
    if kind == "language" then parts[#parts + 1] = pick(languages)
    elseif kind == "letters" then parts[#parts + 1] = ("abcdefghijklm"):sub(1, byte() % 14)
    elseif kind == "script" then parts[#parts + 1] = pick(scripts)
    elseif kind == "region" then parts[#parts + 1] = pick(regions)
    elseif kind == "variant" then parts[#parts + 1] = pick(variants)
    elseif kind == "keyword" then parts[#parts + 1] = pick(keys) .. "=" .. pick(values)
    elseif kind == "junk" then parts[#parts + 1] = string.char(byte())
    elseif kind == "extension" then parts[#parts + 1] = pick(extensions)
    elseif kind == "run" then parts[#parts + 1] = (byte() % 2 == 0 and "_" or "a"):rep(byte())
    elseif kind == "case" then parts = { table.concat(parts):upper() }
    elseif kind ~= "end" then parts[#parts + 1] = kind
    end
    if kind == "end" or #parts >= 12 then
      out[#out + 1] = table.concat(parts)
      parts = {}
    end
  end
  if #parts > 0 then out[#out + 1] = table.concat(parts) end
  return out
end

local plural_words = { zero = true, one = true, two = true, few = true, many = true, other = true }

-- The outcome of a call: "refused", "ok" or "failed" (nil and an ICU error
-- name); any other error aborts.
local function outcome(what, ok, v, err)
  if not ok then
    local msg = tostring(v)
    if msg:find("invalid locale name", 1, true) then return "refused" end
    F.check(msg:find("not enough memory", 1, true) or msg:find("budget", 1, true), what, "raised", msg)
    error(v, 0)
  end
  if v == nil and not (what == "accept" and err == nil) then  -- accept: nil when none matches
    F.check(type(err) == "string" and err:find("^U_"), what, "failure without an ICU error name", err)
    return "failed"
  end
  return "ok"
end

local function check_name(name, r)
  -- The functions of icu.locale read names in one way: all refuse a name or none do.
  local verdicts = {}
  local function call(what, f, ...)
    local ok, v, err = pcall(f, ...)
    local o = outcome(what, ok, v, err)
    verdicts[#verdicts + 1] = { what, o }
    return o, v
  end
  local n = r.int(30)
  call("number", L.number, n, nil, name)
  call("date", L.date, 0, r.choice { "full", "skeleton:yMMMdjm", "medium", "date:long" }, name, r.choice { "UTC", nil })
  local o, category = call("plural", L.plural, n, name, r.bool() and "ordinal" or nil)
  if o == "ok" then F.check(plural_words[category], "plural category", category) end
  call("list", L.list, { "a", "b", "c" }, name, r.choice { "and", "or", "unit" })
  call("relative", L.relative, -n, r.choice { "day", "hour" }, name)
  call("displayname in", L.displayname, "de_CH", name)
  call("displayname of", L.displayname, name, "en")
  call("accept", L.accept, "de, en;q=0.5", { name })
  if r.bool() then call("parsedate", L.parsedate, "1970", "skeleton:y", name, "UTC") end
  local refused = verdicts[1][2] == "refused"
  for _, v in ipairs(verdicts) do
    F.check((v[2] == "refused") == refused, "verdicts differ:", ("%q"):format(name), verdicts[1][1], verdicts[1][2], v[1], v[2])
  end
  pcall(L.tag, name)
  pcall(L.fromtag, name)

  -- Segmentation takes any name (the root rules for those it refuses).
  local text = r.choice { "a b. C d", "\227\129\130\227\129\129\227\129\130 x", "\224\184\160\224\184\178\224\184\169\224\184\178" }
  local kind_of = { words = "word", lines = "line", sentences = "sentence" }
  for _, loop in ipairs { "words", "lines", "sentences" } do
    local last, ends = 0, {}
    for piece, i, j in S[loop](text, name) do
      F.check(i == last + 1 and piece == text:sub(i, j), loop, "pieces do not tile the text")
      last = j
      ends[#ends + 1] = j
    end
    F.check(last == #text, loop, "pieces do not reach the end")
    -- The cursors and spans read the name as the loops do.
    local kind, k, from = kind_of[loop], 0, 1
    for i, j in S.spans(text, kind, name) do
      k = k + 1
      F.check(i == from and j == ends[k], loop, "spans differ from the loop")
      F.check(S.next(text, i, kind, name) == j + 1 and S.previous(text, j + 1, kind, name) == i, loop,
        "cursors differ from the loop")
      from = j + 1
    end
    F.check(k == #ends, loop, "spans differ from the loop")
  end
  F.check(type(S.wrap(text, 3, name)) == "table", "wrap result")
  -- Title case fails softly exactly for the names icu.locale refuses
  -- (it reads a name up to its first NUL).
  local t, terr = U8.title("ab cd", name)
  if not name:find("\0", 1, true) then
    F.check((t == nil) == refused, "title and icu.locale differ", ("%q"):format(name), tostring(terr))
  end
  pcall(us.title, us.decode("ab cd"), name)

  -- Functions that hand the name to ICU as they always did only survive it.
  pcall(C.open, name)
  pcall(U8.upper, "abc", name)
  pcall(U8.lower, "ABC", name)
  pcall(us.upper, us.decode("abc"), name)
end

-- The input's parts (separated by F.SEP): choices, then grammar parts and
-- raw names in turn, as many as there are (so that a replicated input does
-- proportionally more work).
local function split(input)
  local out, pos = {}, 1
  while true do
    local a, b = input:find(F.SEP, pos, true)
    out[#out + 1] = input:sub(pos, (a or 0) - 1)
    if not a then return out end
    pos = b + 1
  end
end

return function(input)
  local parts = split(input)
  local r = F.reader(parts[1])
  local names = {}
  for i = 2, #parts do
    if i % 2 == 0 then
      for _, name in ipairs(names_of(parts[i])) do names[#names + 1] = name end
    else
      names[#names + 1] = parts[i]
    end
  end
  for _, name in ipairs(names) do check_name(name, r) end
  -- Now and then one of them as ICU's default locale, read where no locale is given.
  if r.byte() % 8 == 0 and names[1] then
    local saved = icu.defaultlocale()
    pcall(icu.defaultlocale, names[1])
    pcall(L.date, 0, "full", nil, "UTC")
    pcall(L.plural, 1, nil, "ordinal")
    pcall(function() for _ in S.words("a b") do end end)
    pcall(U8.title, "ab cd")
    icu.defaultlocale(saved)
  end
end
