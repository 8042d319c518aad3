-- A tour of uniweave: every module at work on German, Turkish, Greek, Arabic,
-- Chinese, Russian, Japanese and emoji text. Run it from the source tree with ./tour.sh, or with
--   LUA_CPATH="build/?.so;;" lua5.1 examples/tour.lua     (or luajit)
-- It needs a terminal that shows UTF-8.

local icu = require "icu"
local ustring = require "icu.ustring"
local utf8 = require "icu.utf8"
local regex = require "icu.regex"
local collator = require "icu.collator"
local normalizer = require "icu.normalizer"
local idna = require "icu.idna"
local stringprep = require "icu.stringprep"
local ufile = require "icu.ufile"
local segment = require "icu.segment"
local locale = require "icu.locale"
local transliterator = require "icu.transliterator"
local spoof = require "icu.spoof"
local char = require "icu.char"
local bidi = require "icu.bidi"

--------------------------------------------------------------------------------
-- Terminal layout, in plain Lua so that it works whatever is built already.

-- The code points of a UTF-8 string.
local function codepoints(s)
  local list, i = {}, 1
  while i <= #s do
    local c = s:byte(i)
    local extra = c >= 0xF0 and 3 or c >= 0xE0 and 2 or c >= 0xC0 and 1 or 0
    local cp = extra == 0 and c or c % 2 ^ (6 - extra)
    for k = 1, extra do cp = cp * 64 + (s:byte(i + k) or 0x80) % 64 end
    list[#list + 1] = cp
    i = i + 1 + extra
  end
  return list
end

local zero_width = {
  { 0x0300, 0x036F }, { 0x0483, 0x0489 }, { 0x0591, 0x05BD }, { 0x0610, 0x061A },
  { 0x064B, 0x065F }, { 0x0670, 0x0670 }, { 0x200B, 0x200F }, { 0x20D0, 0x20FF },
  { 0xFE00, 0xFE0F }, { 0x1F3FB, 0x1F3FF }, { 0xE0100, 0xE01EF },
}
local double_width = {
  { 0x1100, 0x115F }, { 0x2E80, 0x303E }, { 0x3041, 0x33FF }, { 0x3400, 0x4DBF },
  { 0x4E00, 0x9FFF }, { 0xA000, 0xA4CF }, { 0xAC00, 0xD7A3 }, { 0xF900, 0xFAFF },
  { 0xFE30, 0xFE4F }, { 0xFF00, 0xFF60 }, { 0xFFE0, 0xFFE6 }, { 0x1F300, 0x1F64F },
  { 0x1F680, 0x1F6FF }, { 0x1F900, 0x1F9FF }, { 0x20000, 0x3FFFD },
}
local function in_ranges(cp, ranges)
  for _, r in ipairs(ranges) do
    if cp >= r[1] and cp <= r[2] then return true end
  end
  return false
end

-- Columns a text takes in a terminal (East Asian wide characters and emoji take two).
local function width(s)
  local w = 0
  for _, cp in ipairs(codepoints(tostring(s))) do
    w = w + (in_ranges(cp, zero_width) and 0 or in_ranges(cp, double_width) and 2 or 1)
  end
  return w
end

local function pad(s, w)
  s = tostring(s)
  return s .. (" "):rep(w - width(s))
end

local function lpad(s, w)
  s = tostring(s)
  return (" "):rep(w - width(s)) .. s
end

local function hex(bytes, max)
  local list = {}
  for i = 1, math.min(#bytes, max or #bytes) do list[#list + 1] = ("%02X"):format(bytes:byte(i)) end
  if max and #bytes > max then list[#list + 1] = "…" end
  return table.concat(list, " ")
end

-- A ustring shown with \u escapes for what a terminal would not show.
local function escaped(u)
  local out = {}
  for _, unit in ipairs { ustring.codepoint(u, 1, -1) } do
    out[#out + 1] = (unit < 0x20 or unit == 0xAD or (unit >= 0x7F and unit < 0xA0) or unit >= 0xD800 and unit < 0xE000)
      and ("\\u%04X"):format(unit) or tostring(ustring.char(unit))
  end
  return table.concat(out)
end

--------------------------------------------------------------------------------
-- Sections. Each names the functions it needs; one whose module is not built
-- yet is skipped with a short line. A section's output is printed once it
-- has run, so that a skipped section shows nothing else.

local out
local function say(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  out[#out + 1] = ("  " .. table.concat(parts)):gsub("%s+$", "")
end

local sections, skipped = 0, 0

local function absent(needs)
  for _, name in ipairs(needs) do
    local module, fn = name:match("^([%w_]+)%.([%w_]+)$")
    local t = module == "icu" and icu or icu[module]
    if type(t) ~= "table" or type(t[fn]) ~= "function" then
      return (module == "icu" and "" or "icu.") .. name
    end
  end
end

local function section(title, needs, body)
  sections = sections + 1
  local head = ("── %d. %s "):format(sections, title)
  io.write("\n", head, ("─"):rep(78 - width(head)), "\n")
  local missing = absent(needs)
  if missing then
    skipped = skipped + 1
    io.write("  (skipped: ", missing, " is not available yet)\n")
    return
  end
  out = {}
  local ok, err = xpcall(body, debug.traceback)
  local pending = not ok and tostring(err):match("([^:\n]*not available yet)")
  if pending then
    skipped = skipped + 1
    io.write("  (skipped: ", pending:gsub("^%s+", ""), ")\n")
    return
  end
  if #out > 0 then io.write(table.concat(out, "\n"), "\n") end
  if not ok then error(err, 0) end
end

io.write("uniweave (interface ", icu._VERSION, ") on ", jit and jit.version or _VERSION,
  " · ICU ", tostring(icu.ICU_VERSION), ", Unicode ", tostring(icu.UNICODE_VERSION),
  " · default locale ", icu.defaultlocale(), ", encoding ", icu.defaultencoding(), "\n")

--------------------------------------------------------------------------------
section("Encodings: one text, many byte forms", { "icu.convert" }, function()
  local rows = {
    { "Grüße aus Köln", "utf-8" },
    { "Grüße aus Köln", "iso-8859-1" },
    { "Grüße aus Köln", "utf-16le" },
    { "İstanbul", "iso-8859-9" },
    { "Καλημέρα", "iso-8859-7" },
    { "مرحبا", "windows-1256" },
    { "你好，世界", "gb18030" },
    { "你好，世界", "big5" },
    { "😀", "gb18030" },
  }
  say(pad("text", 16), pad("encoding", 14), lpad("bytes", 5), "  first bytes")
  for _, row in ipairs(rows) do
    local text, name = row[1], row[2]
    local bytes = assert(icu.convert(text, "utf-8", name))
    local back = icu.convert(bytes, name, "utf-8")
    say(pad(text, 16), pad(name, 14), lpad(#bytes, 5), "  ", hex(bytes, 8),
      back == text and "" or "  (round trip differs)")
  end
  say("icu.convert(s, 'utf-8', 'klingon') → ", table.concat({ tostring(icu.convert("x", "utf-8", "klingon")),
    select(2, icu.convert("x", "utf-8", "klingon")) }, ", "))
end)

--------------------------------------------------------------------------------
section("ustrings: UTF-16 text values with Lua's string library",
  { "ustring.decode", "ustring.len", "ustring.upper", "ustring.lower", "ustring.reverse", "ustring.toraw" },
  function()
    local samples = {
      { "German", "Grüße aus Köln" },
      { "Turkish", "İstanbul'da ılık" },
      { "Greek", "Καλημέρα κόσμε" },
      { "Arabic", "مرحبا بالعالم" },
      { "Chinese", "你好，世界" },
      { "emoji", "👍🏽🇩🇪😀" },
    }
    say(pad("", 9), pad("text", 18), lpad("UTF-8 bytes", 12), lpad("code points", 13), lpad("UTF-16 units", 14))
    for _, sample in ipairs(samples) do
      local s = ustring(sample[2])
      say(pad(sample[1], 9), pad(s, 18), lpad(#sample[2], 12), lpad(s:len(), 13),
        lpad(#ustring.toraw(s) / 2, 14))
    end
    say()
    local function show(call, ...)
      local cols = { ... }
      for i, c in ipairs(cols) do cols[i] = pad(c, 19) end
      say(pad(call, 24), table.concat(cols))
    end
    show("upper 'straße'", ustring("straße"):upper(""))
    show("upper 'istanbul'", "root " .. tostring(ustring("istanbul"):upper("")),
      "tr " .. tostring(ustring("istanbul"):upper("tr")))
    show("lower 'DİYARBAKIR'", "root " .. tostring(ustring("DİYARBAKIR"):lower("")),
      "tr " .. tostring(ustring("DİYARBAKIR"):lower("tr")))
    show("lower 'ΟΔΥΣΣΕΥΣ'", ustring("ΟΔΥΣΣΕΥΣ"):lower(""), "(final sigma ς)")
    show("reverse 'Köln 😀'", ustring("Köln 😀"):reverse())
    say()
    say("ustring('Grüße aus Köln'):sub(11) == ustring 'Köln' → ",
      tostring(ustring("Grüße aus Köln"):sub(11) == ustring "Köln"), "  (interned)")
  end)

--------------------------------------------------------------------------------
section("Positions: UTF-16 code units, counted from 1",
  { "ustring.codepoint", "ustring.sub", "ustring.len" },
  function()
    local s = ustring "Grüße 😀!"
    local units = { s:codepoint(1, -1) }
    local chars, codes, positions = {}, {}, {}
    local i = 1
    while i <= #units do
      local pair = units[i] >= 0xD800 and units[i] < 0xDC00
      local ch = tostring(s:sub(i, pair and i + 1 or i))
      chars[#chars + 1] = pad(ch == " " and "␠" or ch, pair and 12 or 6)
      codes[#codes + 1] = pad(("%04X"):format(units[i]), 6)
      positions[#positions + 1] = pad(i, 6)
      if pair then
        codes[#codes + 1] = pad(("%04X"):format(units[i + 1]), 6)
        positions[#positions + 1] = pad(i + 1, 6)
      end
      i = i + (pair and 2 or 1)
    end
    say("s = ustring 'Grüße 😀!'")
    say("character   ", table.concat(chars))
    say("code unit   ", table.concat(codes))
    say("position    ", table.concat(positions))
    say()
    say("s:len() = ", s:len(), " code points in ", #units, " code units; the emoji takes positions 7 and 8")
    say("s:sub(7, 8) = ", s:sub(7, 8), "   s:sub(-1) = ", s:sub(-1),
      "   s:sub(7, 7) = ", escaped(s:sub(7, 7)), " (half a pair)")
  end)

--------------------------------------------------------------------------------
section("Positions in Lua strings: UTF-16 units, bytes, and the loop over characters",
  { "utf8.units", "utf8.byteindex", "utf8.unitindex", "utf8.codes", "utf8.isvalid", "utf8.sanitize" },
  function()
    local s = "😀😀ab"
    say("s = '", s, "': ", #s, " bytes, utf8.len ", utf8.len(s), " code points, utf8.units ", utf8.units(s),
      " UTF-16 units")
    local wrong, right = {}, {}
    for i = 1, utf8.len(s) do wrong[#wrong + 1] = "'" .. utf8.sub(s, i, i) .. "'" end
    for p, c, b in utf8.codes(s) do right[#right + 1] = ("%s at %d (byte %d)"):format(utf8.char(c), p, b) end
    say(pad("for i = 1, utf8.len(s): sub(s, i, i)", 40), table.concat(wrong, " "), "   (a and b lost)")
    say(pad("for p, c, b in utf8.codes(s)", 40), table.concat(right, ", "))
    say()
    local t = "Grüße 😀!"
    local i = utf8.find(t, "😀")
    say("in '", t, "' the emoji is at UTF-16 position ", i, ", byte ", utf8.byteindex(t, i),
      "; string.find's byte ", (string.find(t, "!", 1, true)), " is position ",
      utf8.unitindex(t, (string.find(t, "!", 1, true))))
    say()
    for _, bad in ipairs { "caf\195\169", "caf\233", "a\237\160\128b", "\240\159\152" } do
      local ok, at = utf8.isvalid(bad)
      say(pad(hex(bad), 16), pad(ok and "valid" or ("ill-formed at byte " .. at), 22), "sanitize → ",
        hex(utf8.sanitize(bad)), "  ", utf8.sanitize(bad))
    end
  end)

--------------------------------------------------------------------------------
section("Patterns with Unicode classes (%!a letters, %!d digits, %!u capitals)",
  { "utf8.gmatch", "utf8.gsub", "utf8.find", "ustring.gmatch" },
  function()
    local text = "Grüße, Καλημέρα, مرحبا, 你好, İyi günler 😀"
    local function words(pattern)
      local list = {}
      for w in utf8.gmatch(text, pattern) do list[#list + 1] = w end
      return table.concat(list, " · ")
    end
    local function show(label, ...) say(pad(label, 32), ...) end
    say("text: ", text)
    show("%a+   Lua's letters (ASCII)", words("%a+"))
    show("%!a+  letters of every script", words("%!a+"))
    local prices = "Preis ٤٢ € · ２０２４ · 42"
    local digits = {}
    for d in utf8.gmatch(prices, "%!d+") do digits[#digits + 1] = d end
    say()
    say("text: ", prices)
    show("%!d+  digits of every script", table.concat(digits, " · "))
    say()
    show("gsub %!u → [%0]", (utf8.gsub("Deutsch, Ελληνικά, Türkçe, İzmir", "%!u", "[%0]")))
    local title = utf8.gsub("çay, ılık su, ödev", "%f[%!a](%!a)", function(c) return utf8.upper(c, "tr") end)
    show("gsub %f[%!a](%!a) → upper, tr", title)
    show("utf8.find('Grüße 😀!', '!')", table.concat({ utf8.find("Grüße 😀!", "!") }, ", "),
      "   (string.find, in bytes: ", table.concat({ string.find("Grüße 😀!", "!") }, ", "), ")")
    local count = 0
    for _ in ustring("Καλή μέρα κόσμε"):gmatch(ustring "%!a+") do count = count + 1 end
    show("ustring gmatch: Greek words", count, " in 'Καλή μέρα κόσμε'")
  end)

--------------------------------------------------------------------------------
section("Formats", { "utf8.format", "ustring.format" }, function()
  say(pad('utf8.format("%c%c%c", …)', 36), utf8.format("%c%c%c", 0x1F600, 0x20AC, 0xE9))
  say(pad('utf8.format("U+%04X U+%04X", …)', 36), utf8.format("U+%04X U+%04X", 0x130, 0x1F600))
  say(pad('utf8.format("%q", …)', 36), utf8.format("%q", 'Sie sagte: "Grüß Gott"'))
  say(pad('utf8.format("%5.1f °C in %s", …)', 36), utf8.format("%5.1f °C in %s", 21.4, "Zürich"))
  say(pad('ustring.format("%s: %d%%", …)', 36),
    ustring.format(ustring "%s: %d%%", ustring "东京 · Tōkyō", 42))
  say()
  say("A price list, names padded by terminal width, numbers by utf8.format:")
  for _, item in ipairs { { "Brezel", 1.2 }, { "Döner", 6.5 }, { "Σουβλάκι", 3.8 }, { "شاورما", 5 }, { "饺子", 8.25 } } do
    say("  ", pad(item[1], 12), utf8.format("%8.2f €", item[2]))
  end
end)

--------------------------------------------------------------------------------
section("Normalization and canonical equivalence",
  { "normalizer.normalize", "normalizer.equals", "normalizer.quickcheck", "ustring.char" },
  function()
    local composed = ustring.char(0xE9)          -- é
    local decomposed = ustring.char(0x65, 0x301) -- e + combining acute
    say("é as U+00E9 and as e U+0301: ", #ustring.toraw(composed) / 2, " and ",
      #ustring.toraw(decomposed) / 2, " code units")
    say(pad("  composed == decomposed", 46), tostring(composed == decomposed))
    say(pad("  normalizer.equals(composed, decomposed)", 46), tostring(normalizer.equals(composed, decomposed)))
    say(pad("  normalize(decomposed, 'nfc') == composed", 46),
      tostring(normalizer.normalize(decomposed, "nfc") == composed), "  (interned)")
    say(pad("  quickcheck(decomposed, 'nfc')", 46), normalizer.quickcheck(decomposed, "nfc"))
    say()
    local athens = ustring "Ἀθῆναι"
    say("Ἀθῆναι: NFC ", #ustring.toraw(normalizer.normalize(athens, "nfc")) / 2, " units, NFD ",
      #ustring.toraw(normalizer.normalize(athens, "nfd")) / 2, " units")
    say()
    say(pad("compatibility (NFKC)", 24), pad("before", 16), "after")
    for _, text in ipairs { "ﬁsch", "ＡＢＣ１２３", "ﻻ", "①②③", "ℌ𝔢𝔩𝔩𝔬" } do
      say(pad("", 24), pad(text, 16), normalizer.normalize(ustring(text), "nfkc"))
    end
  end)

--------------------------------------------------------------------------------
section("User names compared as NFKC_Casefold keys",
  { "normalizer.nfkccf", "normalizer.check", "normalizer.nfc" },
  function()
    -- Sign-ups that a site must see as one name: case, width, ligatures,
    -- composed or not, a soft hyphen pasted in.
    local names = { "Straße", "STRASSE", "ｓｔｒａｓｓｅ", "stra\194\173sse", "Ĳssel", "ĳssel", "IJSSEL",
      "Åsa", "A\204\138sa", "ÅSA" }
    local owner, order = {}, {}
    for _, name in ipairs(names) do
      local key = normalizer.nfkccf(name)
      if not owner[key] then
        owner[key] = {}
        order[#order + 1] = key
      end
      table.insert(owner[key], name)
    end
    say(pad("key (nfkccf)", 14), "names that map to it")
    for _, key in ipairs(order) do say(pad(key, 14), table.concat(owner[key], ", ")) end
    say()
    say("check('strasse', 'nfkccf') = ", tostring(normalizer.check("strasse", "nfkccf")),
      "   check('Straße', 'nfkccf') = ", tostring(normalizer.check("Straße", "nfkccf")))
    say("nfc works on Lua strings in place: nfc('A\\204\\138') == 'Å' is ",
      tostring(normalizer.nfc("A\204\138") == "Å"), "; on ustrings too: ",
      tostring(normalizer.nfc(ustring "A\204\138") == ustring "Å"))
  end)

--------------------------------------------------------------------------------
section("Collation: the same names sorted in two locales",
  { "collator.open", "collator.lessthan", "collator.equals", "collator.strength" },
  function()
    local function sorted(names, name)
      local list = {}
      for i, n in ipairs(names) do list[i] = ustring(n) end
      if name then
        local c = assert(collator.open(name))
        table.sort(list, function(a, b) return c:lessthan(a, b) end)
      else
        table.sort(list)
      end
      return list
    end
    local function side_by_side(names, locales)
      local columns = { sorted(names) }
      local head = { pad("code point order", 20) }
      for _, loc in ipairs(locales) do
        columns[#columns + 1] = sorted(names, loc[1])
        head[#head + 1] = pad(loc[2], 20)
      end
      say(table.concat(head))
      for i = 1, #names do
        local row = {}
        for k, col in ipairs(columns) do row[k] = pad(col[i], 20) end
        say(table.concat(row))
      end
    end
    side_by_side({ "Ørsted", "Zander", "Åberg", "Abel", "Öberg", "Oberg", "Ärger", "Müller", "Mueller" },
      { { "de", "German (de)" }, { "sv", "Swedish (sv)" } })
    say()
    side_by_side({ "çay", "cam", "ılık", "iyi", "İzmir", "Irmak", "şeker", "su" },
      { { "en", "English (en)" }, { "tr", "Turkish (tr)" } })
    say()
    local de = assert(collator.open("de"))
    local a, b = ustring "Muller", ustring "Müller"
    say("de, tertiary: Muller = Müller? ", tostring(de:equals(a, b)),
      "   primary: ", tostring(de:strength(de.PRIMARY):equals(a, b)))
  end)

--------------------------------------------------------------------------------
section("Sorting for real: phone books, file names, accent-blind search",
  { "collator.sort", "collator.attribute", "collator.compare", "collator.sortkey", "utf8.fold" },
  function()
    -- German dictionary order puts ü with u; the phone book spells it ue.
    local names = { "Müller", "Mueller", "Muller", "Mukler", "Mütze", "Muff" }
    local dictionary, phonebook = {}, {}
    for i, n in ipairs(names) do dictionary[i], phonebook[i] = n, n end
    collator.open("de"):sort(dictionary)
    collator.open("de@collation=phonebook"):sort(phonebook)
    say(pad("de (dictionary)", 24), pad("de@collation=phonebook", 24))
    for i = 1, #names do say(pad(dictionary[i], 24), phonebook[i]) end
    say()
    -- Digits as numbers, and punctuation ignored (SHIFTED).
    local files = { "track10.mp3", "track9.mp3", "Track 2.mp3", "track-1.mp3", "track100.mp3", "track09.mp3" }
    local plain = {}
    for i, f in ipairs(files) do plain[i] = f end
    table.sort(plain)
    local numeric = collator.open("en"):attribute(collator.NUMERIC_COLLATION, collator.ON)
      :attribute(collator.ALTERNATE_HANDLING, collator.SHIFTED)
    numeric:sort(files)
    say(pad("table.sort (bytes)", 24), "numeric, punctuation ignored")
    for i = 1, #files do say(pad(plain[i], 24), files[i]) end
    say()
    -- Search ignoring accents and case: primary strength compares base letters only.
    local find = collator.open("fr"):strength(collator.PRIMARY)
    local words = utf8.gsub("Le café de l'École: CAFE, cafés, Cafe crème et caféine", "%!p", "")
    local hits = {}
    for word in utf8.gmatch(words, "%S+") do
      if find:compare(word, "cafe") == 0 then hits[#hits + 1] = word end
    end
    say("primary-strength matches of \"cafe\": ", table.concat(hits, ", "))
    say("sort keys compare as the texts do: sortkey(\"côte\") < sortkey(\"coté\") is ",
      tostring(collator.open("fr"):sortkey("côte") < collator.open("fr"):sortkey("coté")),
      ", in fr_CA ", tostring(collator.open("fr_CA"):sortkey("côte") < collator.open("fr_CA"):sortkey("coté")))
  end)

--------------------------------------------------------------------------------
section("IDNA: internationalized domain names",
  { "idna.idntoascii", "idna.idntounicode", "idna.equals", "idna.toascii" },
  function()
    local names = { "münchen.de", "президент.рф", "ουτοπία.δπθ.gr", "موقع.وزارة-الاتصالات.مصر", "中国互联网络信息中心.中国", "i❤.ws" }
    for _, name in ipairs(names) do
      local u = ustring(name)
      local ascii = assert(idna.idntoascii(u))
      local back = idna.idntounicode(ascii)
      say(pad(name, 26), "→ ", ascii, back == u and "" or "  (back: " .. tostring(back) .. ")")
    end
    say()
    say("equals('MÜNCHEN.de', 'xn--mnchen-3ya.DE') → ",
      tostring(idna.equals(ustring "MÜNCHEN.de", ustring "xn--mnchen-3ya.DE")))
    local r = { idna.toascii(ustring "my_host", idna.USE_STD3_RULES) }
    say("toascii('my_host', USE_STD3_RULES) → ", tostring(r[1]), ", ", r[2], ", line ", r[3], ", offset ", r[4])
  end)

--------------------------------------------------------------------------------
section("UTS #46: fußball.de as browsers see it, and case folding",
  { "idna.nametoascii", "idna.nametounicode", "utf8.fold", "utf8.title", "ustring.fold" },
  function()
    local name = "fußball.de"
    say(pad("IDNA2003 (idntoascii)", 34), "→ ", idna.idntoascii(ustring(name)))
    say(pad("UTS #46 transitional (options 0)", 34), "→ ", idna.nametoascii(name, 0))
    say(pad("UTS #46 as the URL standard", 34), "→ ", idna.nametoascii(name), "  (back: ",
      idna.nametounicode(idna.nametoascii(name)), ")")
    local r = { idna.nametoascii("-bücher-.xn--a.de") }
    say(pad("nametoascii('-bücher-.xn--a.de')", 34), "→ ", tostring(r[1]), ", ", r[2])
    say()
    -- Folding for case-insensitive keys; Turkish has two i's, each with its own capital.
    for _, word in ipairs { "STRASSE", "Straße", "DİYARBAKIR", "Irmak", "ΣΊΣΥΦΟΣ" } do
      say(pad(word, 12), "fold ", pad(utf8.fold(word), 13), "Turkic fold ", pad(utf8.fold(word, true), 12),
        "title (tr) ", utf8.title(word, "tr"))
    end
    say("title(\"ijsselmeer en istanbul\")  nl: ", utf8.title("ijsselmeer en istanbul", "nl"),
      "   tr: ", utf8.title("ijsselmeer en istanbul", "tr"))
    say("ustring fold: Straße and STRASSE fold to one ustring: ",
      tostring(ustring("Straße"):fold() == ustring("STRASSE"):fold()))
  end)

--------------------------------------------------------------------------------
section("Stringprep: SASLprep (the examples of RFC 4013) and nameprep",
  { "stringprep.openbytype", "stringprep.prepare", "ustring.unescape" },
  function()
    local saslprep = assert(stringprep.openbytype(stringprep.RFC4013_SASLPREP))
    for _, input in ipairs { "I\\u00ADX", "user", "USER", "\\u00AA", "\\u2168", "\\u0007", "\\u06271" } do
      local result, err = saslprep:prepare(ustring.unescape(input))
      say(pad("SASLprep " .. input, 26), "→ ", result and escaped(result) or "fails: " .. err)
    end
    local nameprep = assert(stringprep.openbytype(stringprep.RFC3491_NAMEPREP))
    for _, input in ipairs { "Straße.DE", "ＭÜＮＣＨＥＮ", "ΑΘΗΝΑ" } do
      say(pad("nameprep " .. input, 26), "→ ", (nameprep:prepare(ustring(input))))
    end
    saslprep:close()
    nameprep:close()
  end)

--------------------------------------------------------------------------------
section("Regular expressions: split, replace, grapheme clusters",
  { "regex.compile", "regex.split", "regex.replace", "regex.gmatch", "regex.escape" },
  function()
    local list = ustring "Berlin, İzmir، القاهرة、北京 ,Αθήνα"
    local fields = regex.compile(ustring "\\s*[,،、]\\s*"):split(list)
    local shown = {}
    for i, f in ipairs(fields) do shown[i] = tostring(f) end
    say("split at , ، 、  → ", table.concat(shown, " | "))

    local dates = ustring "2024-03-15 · ٢٠٢٤-٠٣-١٥"
    say("replace $3.$2.$1 → ", regex.compile("(\\d+)-(\\d+)-(\\d+)"):replace(dates, ustring "$3.$2.$1"),
      "   (\\d matches every script's digits)")

    local greek = ustring "Athen heißt Αθήνα, Köln Κολωνία"
    say("replace function → ", regex.compile("\\p{Greek}+"):replace(greek, function(m) return m.value:upper("el") end))

    local cities = { [ustring "北京"] = ustring "Beijing", [ustring "上海"] = ustring "Shanghai" }
    say("replace table    → ", regex.compile("\\p{Han}+"):replace(ustring "北京, 上海 und 广州", cities))

    local clusters = {}
    for m in regex.compile("\\X"):gmatch(ustring "👍🏽🇩🇪👩‍💻e\204\129") do
      clusters[#clusters + 1] = ("%s %d–%d"):format(tostring(m.value), m.start, m.stop)
    end
    say("\\X clusters, with code unit positions: ", table.concat(clusters, " · "))
    say("escape '1+1=2?' → ", regex.escape("1+1=2?"))
  end)

--------------------------------------------------------------------------------
section("Text tools: slugs, look-alike names, characters, unknown encodings",
  { "transliterator.open", "transliterator.transliterate", "spoof.confusable", "spoof.check",
    "spoof.skeleton", "char.name", "char.codepoints", "char.category", "char.script", "icu.detect" },
  function()
    -- Slugs for URLs: any script to Latin, then to ASCII, lower case, dashes.
    local ascii = assert(transliterator.open("Any-Latin; Latin-ASCII"))
    local function slug(name)
      return (ascii(name):lower():gsub("[^%w]+", "-"):gsub("^%-+", ""):gsub("%-+$", ""))
    end
    say("slugs (", ascii:id(), "):")
    for _, city in ipairs { "Ærøskøbing", "Москва", "Αθήνα", "القاهرة", "東京", "서울", "मुंबई" } do
      say("  ", pad(city, 12), " → ", slug(city))
    end

    -- Sign-up: a new user name that looks like a taken one is caught.
    local taken = { "paypal", "admin", "gerhard" }
    local skeletons = {}
    for _, name in ipairs(taken) do skeletons[spoof.skeleton(name)] = name end
    for _, wanted in ipairs { "pаypal", "аdmin", "gerhard2", "Ελλάδα" } do
      local ok, failed = spoof.check(wanted)
      local clash = skeletons[spoof.skeleton(wanted)]
      say("user name ", pad(escaped(ustring(wanted)), 10), " ",
        clash and ("refused: looks like \"" .. clash .. "\"") or "free",
        ok and "" or ("; check: " .. failed),
        clash and ("; confusable(" .. wanted .. ", " .. clash .. ") = " .. tostring(spoof.confusable(wanted, clash))) or "")
    end

    -- A character inspector.
    local text = "Hi 👋🏽! ☕=€3"
    say("characters of \"", text, "\":")
    for cp, pos in char.codepoints(text) do
      say(("  %2d  %-8s %s %-2s %-8s %s"):format(pos, ("U+%04X"):format(cp), pad(char.category(cp) == "Zs" and " " or utf8.char(cp), 3),
        char.category(cp), char.script(cp), char.name(cp) or "?"))
    end

    -- Encodings guessed, then decoded.
    local samples = {
      { "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。", "shift_jis" },
      { "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему.", "koi8-r" },
    }
    for _, sample in ipairs(samples) do
      local bytes = assert(icu.convert(sample[1], "utf-8", sample[2]))
      local best = icu.detect(bytes)[1]
      local back = icu.convert(bytes, best.encoding, "utf-8")
      say(#bytes, " bytes ", hex(bytes, 6), " → ", best.encoding, " (", best.language, ", ", best.confidence,
        "%): ", utf8.sub(back, 1, 24), "…", back == sample[1] and "" or " (differs)")
    end
  end)

--------------------------------------------------------------------------------
section("Unicode files: UTF-16 written and read back",
  { "ufile.open", "ufile.write", "ufile.lines", "ufile.close", "ufile.locale" },
  function()
    local lines = { "Grüße aus Köln", "İstanbul'da ılık bir rüzgâr", "Καλημέρα κόσμε", "مرحبا بالعالم", "你好，世界", "👍🏽🇩🇪😀" }
    local path = os.tmpname()
    local f = assert(ufile.open(path, "w", "UTF-16", "de_DE"))
    local nl = ustring "\n"
    for _, line in ipairs(lines) do assert(f:write(ustring(line), nl)) end
    assert(f:write(ustring "π ≈ ", 3.14159, ustring " (locale ", ustring(f:locale()), ustring ")", nl))
    f:close()
    local raw = assert(io.open(path, "rb")):read("*a")
    say("wrote ", #lines + 1, " lines in UTF-16: ", #raw, " bytes, starting ", hex(raw, 10))
    f = assert(ufile.open(path, "r", "UTF-16"))
    local n, same = 0, 0
    for line in f:lines() do
      n = n + 1
      if line == ustring(lines[n] or "") then same = same + 1 end
      say(lpad(n, 3), "  ", line)
    end
    f:close()
    say("read back ", n, " lines; ", same, " equal to the ustrings written (one interned value each)")
    os.remove(path)
  end)

--------------------------------------------------------------------------------
section("Lua chunks in UTF-8 with a byte-order mark",
  { "utf8.loadstring", "utf8.loadfile", "utf8.dofile" },
  function()
    local chunk = utf8.bom .. "return 'Grüße aus ' .. 'Köln'"
    local plain, err = (loadstring or load)(chunk, "=chunk")
    if plain then
      say("loadstring(bom .. source)      → ", plain(), "  (", jit and "LuaJIT" or "this Lua",
        " skips the mark itself)")
    else
      -- The mark's bytes are shown as escapes: alone they are no UTF-8.
      say("loadstring(bom .. source)      → ", (err:gsub("[\128-\255]", function(c) return "\\" .. c:byte() end)))
    end
    say("utf8.loadstring(bom .. source) → ", assert(utf8.loadstring(chunk, "=chunk"))())
    local path = os.tmpname()
    local file = assert(io.open(path, "wb"))
    file:write(utf8.bom, "#!/usr/bin/env lua\n",
      "local words = { 'Καλημέρα', 'مرحبا', '你好', 'İyi günler', '😀' }\n",
      "return table.concat(words, ' · '), #words\n")
    file:close()
    say("utf8.loadfile(file)()          → ", table.concat({ assert(utf8.loadfile(path))() }, ", "))
    say("utf8.dofile(file)              → ", (utf8.dofile(path)))
    os.remove(path)
  end)

--------------------------------------------------------------------------------
section("Segments: clusters, words, display width and wrapping",
  { "segment.graphemes", "segment.words", "segment.len", "segment.width", "segment.wrap", "segment.truncate" },
  function()
    local paragraph = "Die Straße am Fluss führt durch ein kleines Dorf. "
      .. "ภาษาไทยไม่มีช่องว่างระหว่างคำ "
      .. "東京は日本の首都で、電車がとても便利です。"
      .. " Bis bald 👋🏽 und 🇩🇪🇹🇭🇯🇵!"
    say("wrapped to 30 columns (Thai by dictionary, Japanese between characters):")
    for _, line in ipairs(segment.wrap(paragraph, 30)) do
      say("  │", line, (" "):rep(30 - segment.width(line)), "│ ", segment.width(line))
    end
    say()
    local function clusters(text)
      local list = {}
      for g, i, j in segment.graphemes(text) do list[#list + 1] = ("%s %d–%d"):format(tostring(g), i, j) end
      return table.concat(list, " · ")
    end
    local family = "👨‍👩‍👧‍👦"
    say("family emoji: ", segment.len(family), " cluster of ", #family, " bytes, ", #ustring(family),
      " code points; width ", segment.width(family))
    say("Devanagari नमस्ते, clusters with byte positions: ", clusters("नमस्ते"))
    say("the same in a ustring (UTF-16 positions):    ", clusters(ustring "नमस्ते"))
    local words = {}
    for w, _, _, kind in segment.words("Tokyo 東京 2024 ภาษาไทย", "th") do
      if kind ~= "none" then words[#words + 1] = w .. ":" .. kind end
    end
    say("words with their kind: ", table.concat(words, "  "))
    say()
    local names = {
      { "Jürgen Groß", "Köln" }, { "สมชาย ใจดี", "กรุงเทพฯ" }, { "山田 太郎", "東京" },
      { "김민준", "서울" }, { "Zoë 👩🏽‍💻", "Montréal" }, { "Αλέξανδρος Παπαδόπουλος", "Θεσσαλονίκη" },
    }
    local function cell(text, w)
      local shown = segment.truncate(text, w, "…")
      return shown .. (" "):rep(w - segment.width(shown))
    end
    say("names aligned by display width (truncated to 16 columns):")
    for _, row in ipairs(names) do
      say("  ", cell(row[1], 16), " │ ", cell(row[2], 12), " │ ", segment.width(row[1]), " columns")
    end
  end)

--------------------------------------------------------------------------------
section("Cursors and padding: moving by what readers see",
  { "segment.next", "segment.previous", "segment.spans", "segment.reverse", "segment.pad" },
  function()
    -- An editor's cursor over emoji and Devanagari: one key press, one
    -- cluster, whatever its bytes; each answer is read near the cursor.
    local text = "Hi 👋🏽 नमस्ते 🇮🇳!"
    local stops, i = {}, 1
    while i do
      stops[#stops + 1] = i
      i = segment.next(text, i)
    end
    say("cursor stops moving right (byte positions): ", table.concat(stops, " "))
    local back, j = {}, #text + 1
    while j do
      local k = segment.previous(text, j)
      if k then back[#back + 1] = text:sub(k, j - 1) end
      j = k
    end
    say("moving left, the clusters passed: ", table.concat(back, " · "))
    local u = ustring(text)
    say("the same text as a ustring: cursor after the hand at UTF-16 position ", segment.next(u, 4),
      " (byte position ", segment.next(text, 4), ")")
    local spans = {}
    for a, b, kind in segment.spans(text, "word") do
      if kind ~= "none" then spans[#spans + 1] = a .. "–" .. b end
    end
    say("word spans without making pieces: ", table.concat(spans, ", "))
    say("reversed by cluster: ", segment.reverse(text), "   (byte-wise reverse would break every emoji)")
    say()
    say("a table padded by display width:")
    local rows = { { "item", "qty", "price" }, { "Kaffee ☕", "2", "3,80 €" }, { "寿司 🍣", "12", "¥1,200" },
      { "Phở bò", "3", "₫95.000" }, { "Crème brûlée", "1", "7,50 €" } }
    for r, row in ipairs(rows) do
      local fill = r == 1 and "·" or " "
      say("  │ ", segment.pad(row[1], 14, "left", fill), " │ ", segment.pad(row[2], 4, "right"), " │ ",
        segment.pad(row[3], 8, "center"), " │")
    end
  end)

--------------------------------------------------------------------------------
section("Locales: one price, date, relative time, list and plural in six languages",
  { "locale.number", "locale.date", "locale.relative", "locale.list", "locale.plural", "locale.displayname" },
  function()
    local when = 1700000000  -- 2023-11-14 22:13:20 UTC
    local places = {
      { "en-US", "America/New_York" }, { "de-DE", "Europe/Berlin" }, { "pl-PL", "Europe/Warsaw" },
      { "ar-EG", "Africa/Cairo" }, { "ja-JP", "Asia/Tokyo" }, { "hi-IN", "Asia/Kolkata" },
    }
    say(pad("", 8), pad("price (EUR)", 14), pad("date", 22), pad("2 days ago", 14), "language")
    for _, p in ipairs(places) do
      local tag, zone = p[1], p[2]
      say(pad(tag, 8), pad(locale.number(1234.5, "currency/EUR", tag), 14),
        pad(locale.date(when, "skeleton:yMMMdHm", tag, zone), 22),
        pad(locale.relative(-2, "day", tag), 14), locale.displayname(tag, tag))
    end
    say()
    -- "N files", in each language's plural categories: Polish has four of
    -- them, Arabic six.
    local files = {
      ["en-US"] = { one = "%s file", other = "%s files" },
      ["de-DE"] = { one = "%s Datei", other = "%s Dateien" },
      ["pl-PL"] = { one = "%s plik", few = "%s pliki", many = "%s plików", other = "%s pliku" },
      ["ar-EG"] = { zero = "%s ملف", one = "ملف واحد", two = "ملفان", few = "%s ملفات", many = "%s ملفًا", other = "%s ملف" },
      ["ja-JP"] = { other = "%s 個のファイル" },
      ["hi-IN"] = { one = "%s फ़ाइल", other = "%s फ़ाइलें" },
    }
    local names = { "Anna", "Ben", "Chris" }
    say(pad("", 8), pad("list", 24), "plural: 1, 2, 5 and 22 files")
    for _, p in ipairs(places) do
      local tag = p[1]
      local counts = {}
      for _, n in ipairs { 1, 2, 5, 22 } do
        counts[#counts + 1] = files[tag][locale.plural(n, tag)]:format(locale.number(n, nil, tag))
      end
      say(pad(tag, 8), pad(locale.list(names, tag), 24), locale.list(counts, tag, "unit"))
    end
  end)

--------------------------------------------------------------------------------
section("Messages, a flight, a duration and a price in parts",
  { "locale.message", "locale.interval", "locale.duration", "locale.numberparts", "locale.zonename" },
  function()
    -- One message per language, plural rules inside: Polish has four
    -- categories, Arabic six.
    local pl = "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}"
    local ar = "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}"
    local counts = { 0, 1, 2, 3, 5, 11, 22, 100 }
    local said_pl, said_ar = {}, {}
    for i, n in ipairs(counts) do
      said_pl[i] = locale.message(pl, { n = n }, "pl")
      said_ar[i] = locale.message(ar, { n = n }, "ar")
    end
    say("pl: ", table.concat(said_pl, " · "))
    say("ar: ", table.concat(said_ar, " · "))
    say()
    -- A flight from Warsaw to New York: departure and arrival in each
    -- city's zone, the interval in the traveller's, and the time in the air.
    local departs, arrives = 1799571600, 1799605200  -- 2027-01-10 10:00 CET, 13:20 EST
    say("departs ", locale.date(departs, "skeleton:MMMdHm", "en", "Europe/Warsaw"), " ",
      locale.zonename("Europe/Warsaw", "en", "long", departs))
    say("arrives ", locale.date(arrives, "skeleton:MMMdHm", "en", "America/New_York"), " ",
      locale.zonename("America/New_York", "en", "long", arrives))
    for _, tag in ipairs { "en", "de", "pl", "ja" } do
      say(pad(tag, 4), pad(locale.interval(departs, arrives, "yMMMdHm", tag, "Europe/Warsaw"), 34),
        locale.duration(arrives - departs, "long", tag), "  (", locale.duration(arrives - departs, "digital", tag), ")")
    end
    say()
    -- A price rendered from its parts, the currency styled on its own (as
    -- an HTML page would put it in a <span>).
    for _, tag in ipairs { "en-US", "de-DE", "fr-FR", "ar-EG", "ja-JP" } do
      local shown = {}
      for _, part in ipairs(locale.numberparts(1234.5, "currency/EUR", tag)) do
        shown[#shown + 1] = part.type == "currency" and "[" .. part.value .. "]" or part.value
      end
      say(pad(tag, 7), table.concat(shown))
    end
  end)

--------------------------------------------------------------------------------
section("Right-to-left text: Arabic and Hebrew laid out for display",
  { "bidi.wrap", "bidi.shape", "bidi.reorder", "bidi.levels", "bidi.runs", "bidi.tovisual", "segment.width" },
  function()
    -- Stored in logical order (as typed); a renderer that draws left to right
    -- needs each line in display order.
    local paragraph = "مرحبا بكم في القاهرة! The meeting is on 12 May at 10:30, "
      .. "قاعة رقم 4 في الطابق الثاني."
    say("Arabic and English, wrapped to 30 columns, each line in display order:")
    for _, line in ipairs(bidi.wrap(paragraph, 30)) do
      say("  │", (" "):rep(30 - segment.width(line)), line, "│")
    end
    say("the same with the letters shaped first (presentation forms, for a simple font renderer):")
    for _, line in ipairs(bidi.wrap(bidi.shape(paragraph), 30)) do
      say("  │", (" "):rep(30 - segment.width(line)), line, "│")
    end
    say()
    local hebrew = "הפגישה (בחדר 12) ב-2024, לא [בקומה 3]."
    say("Hebrew with brackets and numbers:")
    say("  logical: ", hebrew)
    say("  display: ", bidi.reorder(hebrew))
    local levels, para = bidi.levels(hebrew)
    say("  paragraph level ", para, ", levels ", table.concat(levels, ""))
    local runs = {}
    for _, r in ipairs(bidi.runs(hebrew)) do
      runs[#runs + 1] = ("%d-%d%s"):format(r[1], r[2], r[3] % 2 == 1 and "←" or "→")
    end
    say("  runs (bytes, in display order): ", table.concat(runs, " "))
    local at = hebrew:find("12", 1, true)
    say("  \"12\" is at byte ", at, " of the text and byte ", bidi.tovisual(hebrew, at), " of the display")
  end)

io.write("\n", ("─"):rep(78), "\n")
io.write(("%d sections shown"):format(sections - skipped),
  skipped > 0 and (", %d skipped (modules not built yet)"):format(skipped) or "", ".\n")
-- The test suite runs the tour with UW_TOUR_STRICT=1: every module is built,
-- so a skipped section is a fault there.
if skipped > 0 and os.getenv("UW_TOUR_STRICT") == "1" then
  io.stderr:write("tour: ", skipped, " section(s) skipped\n")
  os.exit(1)
end
