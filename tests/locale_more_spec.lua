-- icu.locale, second part: messages, relative times in words, date intervals,
-- number ranges, durations, parts, names of scripts, currencies and calendars,
-- list widths, plural categories of decimal texts, locale facts and time
-- zones, against the strings ICU 72 (CLDR 42) gives. Every case names its
-- locale and time zone, so nothing here depends on the machine's TZ or locale.
local U = require "icu.ustring"
local L = require "icu.locale"

local function show(v)
  if type(v) == "string" then return ("%q"):format(v) end
  return tostring(v)
end

-- Runs check(case) for every case and reports all the ones that fail at once.
local function each(cases, check)
  local failures = {}
  for i, case in ipairs(cases) do
    local ok, err = pcall(check, case)
    if not ok then failures[#failures + 1] = ("case %d: %s"):format(i, tostring(err)) end
  end
  assert(#failures == 0, table.concat(failures, "\n"))
end

-- f(...) raises the argument error for argument `position` with `message`.
local function raises(position, message, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, "no error raised")
  err = tostring(err)
  assert(err:find("bad argument #" .. position, 1, true) and err:find(message, 1, true),
    ("want argument #%d (%s), got %s"):format(position, message, err))
end

local function expect(want, got, ...)
  if want ~= got then
    local args = {}
    for i = 1, select("#", ...) do args[i] = show((select(i, ...))) end
    error(("(%s): want %s, got %s"):format(table.concat(args, ", "), show(want), show(got)), 0)
  end
end

-- The results of f(...) as one text, to compare soft failures.
local function all(...)
  local t = {}
  for i = 1, select("#", ...) do t[i] = show((select(i, ...))) end
  return table.concat(t, ", ")
end

-- Parts as { type, value } pairs, and their values joined.
local function flat(parts)
  local t, joined = {}, {}
  for i, p in ipairs(parts) do
    t[i] = p.type .. "=" .. tostring(p.value)
    joined[i] = tostring(p.value)
  end
  return table.concat(t, " | "), table.concat(joined)
end

-- A select with plurals inside.
local nested = "{g, select, female {{n, plural, one {She has # file} other {She has # files}}} "
  .. "male {{n, plural, one {He has # file} other {He has # files}}} other {They have {n, number} files}}"

local message_cases = {
  { "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}", { n = 1 }, "pl", nil, "1 plik" },
  { "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}", { n = 2 }, "pl", nil, "2 pliki" },
  { "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}", { n = 5 }, "pl", nil, "5 plików" },
  { "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}", { n = 22 }, "pl", nil, "22 pliki" },
  { "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}", { n = 1.5 }, "pl", nil, "1,5 pliku" },
  { "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}", { n = 0 }, "pl", nil, "0 plików" },
  {
    "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}", { n = 0 }, "ar", nil,
    "لا ملفات",
  },
  {
    "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}", { n = 1 }, "ar", nil,
    "ملف واحد",
  },
  { "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}", { n = 2 }, "ar", nil, "ملفان" },
  { "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}", { n = 3 }, "ar", nil, "٣ ملفات" },
  {
    "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}", { n = 11 }, "ar", nil,
    "١١ ملفًا",
  },
  {
    "{n, plural, zero {لا ملفات} one {ملف واحد} two {ملفان} few {# ملفات} many {# ملفًا} other {# ملف}}", { n = 100 }, "ar", nil,
    "١٠٠ ملف",
  },
  { "{n, plural, one {# файл} few {# файла} many {# файлов} other {# файла}}", { n = 1 }, "ru", nil, "1 файл" },
  { "{n, plural, one {# файл} few {# файла} many {# файлов} other {# файла}}", { n = 3 }, "ru", nil, "3 файла" },
  { "{n, plural, one {# файл} few {# файла} many {# файлов} other {# файла}}", { n = 5 }, "ru", nil, "5 файлов" },
  { "{n, plural, one {# файл} few {# файла} many {# файлов} other {# файла}}", { n = 21 }, "ru", nil, "21 файл" },
  { "{n, plural, one {# файл} few {# файла} many {# файлов} other {# файла}}", { n = 2.5 }, "ru", nil, "2,5 файла" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 1 }, "en", nil, "1st" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 2 }, "en", nil, "2nd" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 3 }, "en", nil, "3rd" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 4 }, "en", nil, "4th" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 11 }, "en", nil, "11th" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 12 }, "en", nil, "12th" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 21 }, "en", nil, "21st" },
  { "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}", { n = 102 }, "en", nil, "102nd" },
  {
    nested,
    { g = "female", n = 1 }, "en", nil, "She has 1 file",
  },
  {
    nested,
    { g = "male", n = 3 }, "en", nil, "He has 3 files",
  },
  {
    nested,
    { g = "x", n = 1234 }, "en", nil, "They have 1,234 files",
  },
  {
    "{n, plural, offset:1 =0 {nobody} =1 {{who}} one {{who} and # other} other {{who} and # others}}", { n = 0, who = "Ana" }, "en", nil,
    "nobody",
  },
  {
    "{n, plural, offset:1 =0 {nobody} =1 {{who}} one {{who} and # other} other {{who} and # others}}", { n = 1, who = "Ana" }, "en", nil,
    "Ana",
  },
  {
    "{n, plural, offset:1 =0 {nobody} =1 {{who}} one {{who} and # other} other {{who} and # others}}", { n = 2, who = "Ana" }, "en", nil,
    "Ana and 1 other",
  },
  {
    "{n, plural, offset:1 =0 {nobody} =1 {{who}} one {{who} and # other} other {{who} and # others}}", { n = 5, who = "Ana" }, "en", nil,
    "Ana and 4 others",
  },
  {
    "{x, number, ::currency/EUR} / {y, number, percent} / {z, number, integer}", { x = 1234.5, y = 0.25, z = 2.7 }, "de", nil,
    "1.234,50\194\160€ / 25\194\160% / 3",
  },
  { "{x, number, ::compact-short} {x}", { x = 1234567 }, "ja", nil, "123万 1,234,567" },
  { "{t, date, long} {t, time, short}", { t = 1774747800 }, "de", "Europe/Warsaw", "29. März 2026 03:30" },
  { "{t, date, ::yMMMdjm}", { t = 1774747800 }, "en", "UTC", "Mar 29, 2026, 1:30\226\128\175AM" },
  { "{t, date, full}", { t = 1774747800 }, "ar", "Asia/Tokyo", "الأحد، ٢٩ مارس ٢٠٢٦" },
  { "{t, time, ::Hm} {t, date, yyyy-MM-dd}", { t = 1774747800.5 }, "fr", "America/New_York", "21:30  2026-03-28" },
  { "'{'{n}'}' it''s {n} o''clock, '#' {n, plural, other {'#' #}}", { n = 3 }, "en", nil, "{3} it's 3 o'clock, '#' # 3" },
  { "{0} and {1}", { [0] = "a", [1] = "b" }, "en", nil, "a and b" },
  {
    "{ok, select, true {yes} false {no} other {?}} {k, select, 3 {three} other {not three}}", { ok = true, k = 3 }, "en", nil,
    "yes three",
  },
  {
    "{n, number} {n, plural, one {one} other {other}}", { n = "12345678901234567890.50" }, "en", nil,
    "12,345,678,901,234,567,890.5 other",
  },
  { "{n, plural, one {# item} other {# items}}", { n = "1.0" }, "en", nil, "1 item" },
  { "{s} {n}", { s = "text", n = -0.5 }, "fr", nil, "text -0,5" },
}

local relative_auto_cases = {
  { -1, "day", "en", "long", "yesterday" },
  { 0, "day", "en", "long", "today" },
  { 1, "day", "en", "long", "tomorrow" },
  { 2, "day", "en", "long", "in 2 days" },
  { 1.5, "day", "en", "long", "in 1.5 days" },
  { 0, "second", "en", "long", "now" },
  { 1, "week", "en", "long", "next week" },
  { -1, "month", "en", "short", "last mo." },
  { 0, "year", "en", "long", "this year" },
  { -1, "quarter", "en", "narrow", "last qtr." },
  { -2, "day", "de", "long", "vorgestern" },
  { 2, "day", "fr", "long", "après-demain" },
  { -1, "day", "pl", "long", "wczoraj" },
  { 1, "day", "ar", "long", "غدًا" },
  { -1, "year", "ja", "long", "昨年" },
  { 0, "hour", "ru", "long", "в этот час" },
  { 0, "minute", "en", "long", "this minute" },
  { -3, "week", "en", "long", "3 weeks ago" },
}

local interval_cases = {
  { 1799539200, 1800403200, "yMMMd", "en", "UTC", "Jan 10\226\128\137\226\128\147\226\128\13720, 2027" },
  { 1799539200, 1800403200, "yMMMd", "de", "UTC", "10.\226\128\14720. Jan. 2027" },
  { 1799539200, 1802217600, "yMMMd", "en", "UTC", "Jan 10\226\128\137\226\128\147\226\128\137Feb 10, 2027" },
  { 1799539200, 1832000000, "yMMMd", "fr", "UTC", "10 janv. 2027\226\128\137\226\128\147\226\128\13720 janv. 2028" },
  {
    1799571600, 1799593200, "yMMMdjm", "en", "Europe/Warsaw",
    "Jan 10, 2027, 10:00\226\128\175AM\226\128\137\226\128\147\226\128\1374:00\226\128\175PM",
  },
  { 1799571600, 1799593200, "Hm", "pl", "Europe/Warsaw", "10:00\226\128\14716:00" },
  { 1799571600, 1799593200, "hm", "en", "America/New_York", "4:00\226\128\137\226\128\147\226\128\13710:00\226\128\175AM" },
  { 1799539200, 1800403200, "MMMMd", "ja", "Asia/Tokyo", "1月10日～20日" },
  { 1799539200, 1800403200, "yMMMEd", "ar", "UTC", "الأحد، ١٠ \226\128\147 الأربعاء، ٢٠ يناير، ٢٠٢٧" },
  { 1799539200, 1799539200, "yMMMd", "en", "UTC", "Jan 10, 2027" },
  { 1800403200, 1799539200, "yMMMd", "en", "UTC", "Jan 20\226\128\137\226\128\147\226\128\13710, 2027" },
  { 1774747800, 1774800000, "yMMMdHm", "de", "Europe/Berlin", "29. März 2026, 03:30\226\128\14718:00 Uhr" },
}

local range_cases = {
  { 3, 5, "measure-unit/length-kilometer", "en", "3\226\128\1475 km" },
  { 3, 5, "measure-unit/length-kilometer unit-width-full-name", "en", "3\226\128\1475 kilometers" },
  { 3, 3, "", "en", "~3" },
  { 3, 3.0001000000000002, ".00", "en", "~3.00" },
  { 10, 20, "currency/EUR", "de", "10,00\226\128\14720,00\194\160€" },
  { 10, 20, "currency/EUR", "en", "€10.00 \226\128\147 €20.00" },
  { 0.10000000000000001, 0.25, "percent scale/100", "fr", "10\226\128\14725\194\160%" },
  { 1000, 1000000, "compact-short", "en", "1K \226\128\147 1M" },
  { -5, 5, "", "en", "-5 \226\128\147 5" },
  { 2, 5, "measure-unit/length-kilometer unit-width-full-name", "pl", "2\226\128\1475 kilometrów" },
  { 1234.5, 6789, "", "ar", "١٬٢٣٤٫٥\226\128\147٦٬٧٨٩" },
  { 1, 2, "", "ja", "1～2" },
  { 5, 3, "", "en", "5\226\128\1473" },
  { 1.5, 2.5, "measure-unit/duration-hour unit-width-full-name", "de", "1,5\226\128\1472,5 Stunden" },
}

local duration_cases = {
  { 3723, "long", "en", "1 hour, 2 minutes, 3 seconds" },
  { 3723, "short", "en", "1 hr, 2 min, 3 sec" },
  { 3723, "narrow", "en", "1h 2m 3s" },
  { 3723, "digital", "en", "1:02:03" },
  { 3723, "long", "de", "1 Stunde, 2 Minuten und 3 Sekunden" },
  { 3723, "short", "de", "1 Std., 2 Min. und 3 Sek." },
  { 3723, "narrow", "de", "1 Std., 2 Min. und 3 Sek." },
  { 3723, "digital", "de", "1:02:03" },
  { 3723, "long", "pl", "1 godzina, 2 minuty i 3 sekundy" },
  { 3723, "short", "pl", "1 godz., 2 min i 3 sek." },
  { 3723, "narrow", "pl", "1 h, 2 min i 3 s" },
  { 3723, "digital", "pl", "1:02:03" },
  { 3723, "long", "ar", "ساعة، ودقيقتان، و٣ ثوان" },
  { 3723, "short", "ar", "١ س، و٢ د، و٣ ث" },
  { 3723, "narrow", "ar", "١ س و٢ د و٣ ث" },
  { 3723, "digital", "ar", "١:٠٢:٠٣" },
  { 3723, "long", "ja", "1 時間 2 分 3 秒" },
  { 3723, "short", "ja", "1 時間 2 分 3 秒" },
  { 3723, "narrow", "ja", "1h2m3s" },
  { 3723, "digital", "ja", "1:02:03" },
  { 0, "long", "en", "0 seconds" },
  { 0, "digital", "en", "0:00:00" },
  { 59, "long", "en", "59 seconds" },
  { 59, "digital", "en", "0:00:59" },
  { 3600, "long", "en", "1 hour" },
  { 3600, "digital", "en", "1:00:00" },
  { 90061, "long", "en", "25 hours, 1 minute, 1 second" },
  { 90061, "digital", "en", "25:01:01" },
  { 61.5, "long", "en", "1 minute, 1.5 seconds" },
  { 61.5, "digital", "en", "0:01:01.5" },
  { 7200, "long", "en", "2 hours" },
  { 7200, "digital", "en", "2:00:00" },
  { 45.25, "long", "en", "45.25 seconds" },
  { 45.25, "digital", "en", "0:00:45.25" },
  { 125, "long", "ru", "2 минуты 5 секунд" },
  { 3605, "short", "fr", "1\226\128\175h et 5\226\128\175s" },
}

local numberparts_cases = {
  {
    -1234567.8910000001, "currency/EUR", "de",
    {
      { "minusSign", "-" }, { "integer", "1" }, { "group", "." }, { "integer", "234" }, { "group", "." }, { "integer", "567" },
      { "decimal", "," }, { "fraction", "89" }, { "literal", "\194\160" }, { "currency", "€" },
    },
  },
  {
    1234.5, "currency/USD", "en",
    { { "currency", "$" }, { "integer", "1" }, { "group", "," }, { "integer", "234" }, { "decimal", "." }, { "fraction", "50" }, },
  },
  {
    1234.5, "currency/EUR unit-width-full-name", "en",
    {
      { "integer", "1" }, { "group", "," }, { "integer", "234" }, { "decimal", "." }, { "fraction", "50" }, { "literal", " " },
      { "currency", "euros" },
    },
  },
  {
    0.25600000000000001, "percent scale/100", "fr",
    { { "integer", "25" }, { "decimal", "," }, { "fraction", "6" }, { "literal", "\194\160" }, { "percentSign", "%" }, },
  },
  { -0.5, "percent scale/100 sign-always", "en", { { "minusSign", "-" }, { "integer", "50" }, { "percentSign", "%" }, } },
  { 12345, "sign-always", "en", { { "plusSign", "+" }, { "integer", "12" }, { "group", "," }, { "integer", "345" }, } },
  { 1234567, "compact-short", "en", { { "integer", "1" }, { "decimal", "." }, { "fraction", "2" }, { "compact", "M" }, } },
  {
    1234567, "compact-long", "de",
    { { "integer", "1" }, { "decimal", "," }, { "fraction", "2" }, { "literal", " " }, { "compact", "Millionen" }, },
  },
  {
    12.5, "measure-unit/length-kilometer unit-width-full-name", "ru",
    { { "integer", "12" }, { "decimal", "," }, { "fraction", "5" }, { "literal", " " }, { "unit", "километра" }, },
  },
  {
    123456.789, "scientific", "en",
    { { "integer", "1" }, { "decimal", "." }, { "fraction", "234568" }, { "exponentSeparator", "E" }, { "exponentInteger", "5" }, },
  },
  {
    0.00012300000000000001, "scientific", "en",
    {
      { "integer", "1" }, { "decimal", "." }, { "fraction", "23" }, { "exponentSeparator", "E" }, { "exponentMinusSign", "-" },
      { "exponentInteger", "4" },
    },
  },
  { -42, "", "ar", { { "literal", "\216\156" }, { "minusSign", "-" }, { "integer", "٤٢" }, } },
  {
    1234567.8910000001, "", "hi",
    {
      { "integer", "12" }, { "group", "," }, { "integer", "34" }, { "group", "," }, { "integer", "567" }, { "decimal", "." },
      { "fraction", "891" },
    },
  },
  { 1234.5, "currency/JPY", "ja", { { "currency", "￥" }, { "integer", "1" }, { "group", "," }, { "integer", "234" }, } },
  {
    1e+21, "", "en",
    {
      { "integer", "1" }, { "group", "," }, { "integer", "000" }, { "group", "," }, { "integer", "000" }, { "group", "," },
      { "integer", "000" }, { "group", "," }, { "integer", "000" }, { "group", "," }, { "integer", "000" }, { "group", "," },
      { "integer", "000" }, { "group", "," }, { "integer", "000" },
    },
  },
  { 1234.5, "", "fr", { { "integer", "1" }, { "group", "\226\128\175" }, { "integer", "234" }, { "decimal", "," }, { "fraction", "5" }, } },
}

local dateparts_cases = {
  {
    1700000000, "full", "en", "UTC",
    {
      { "weekday", "Tuesday" }, { "literal", ", " }, { "month", "November" }, { "literal", " " }, { "day", "14" }, { "literal", ", " },
      { "year", "2023" }, { "literal", " at " }, { "hour", "10" }, { "literal", ":" }, { "minute", "13" }, { "literal", ":" },
      { "second", "20" }, { "literal", "\226\128\175" }, { "dayPeriod", "PM" }, { "literal", " " },
      { "timeZoneName", "Coordinated Universal Time" },
    },
  },
  {
    1700000000, "medium", "de", "Europe/Berlin",
    {
      { "day", "14" }, { "literal", "." }, { "month", "11" }, { "literal", "." }, { "year", "2023" }, { "literal", ", " },
      { "hour", "23" }, { "literal", ":" }, { "minute", "13" }, { "literal", ":" }, { "second", "20" },
    },
  },
  {
    1700000000, "short", "ja", "Asia/Tokyo",
    {
      { "year", "2023" }, { "literal", "/" }, { "month", "11" }, { "literal", "/" }, { "day", "15" }, { "literal", " " }, { "hour", "7" },
      { "literal", ":" }, { "minute", "13" },
    },
  },
  {
    1700000000, "date:long", "ar", "Africa/Cairo",
    { { "day", "١٥" }, { "literal", " " }, { "month", "نوفمبر" }, { "literal", " " }, { "year", "٢٠٢٣" }, },
  },
  {
    1700000000, "time:full", "fr", "Europe/Warsaw",
    {
      { "hour", "23" }, { "literal", ":" }, { "minute", "13" }, { "literal", ":" }, { "second", "20" }, { "literal", " " },
      { "timeZoneName", "heure normale d\226\128\153Europe centrale" },
    },
  },
  {
    1700000000.25, "pattern:GGGG yyyy-MM-dd HH:mm:ss.SSS zzzz", "en", "America/New_York",
    {
      { "era", "Anno Domini" }, { "literal", " " }, { "year", "2023" }, { "literal", "-" }, { "month", "11" }, { "literal", "-" },
      { "day", "14" }, { "literal", " " }, { "hour", "17" }, { "literal", ":" }, { "minute", "13" }, { "literal", ":" },
      { "second", "20" }, { "literal", "." }, { "fractionalSecond", "250" }, { "literal", " " },
      { "timeZoneName", "Eastern Standard Time" },
    },
  },
  {
    1700000000, "date:full", "ja-JP-u-ca-japanese", "Asia/Tokyo",
    {
      { "era", "令和" }, { "year", "5" }, { "literal", "年" }, { "month", "11" }, { "literal", "月" }, { "day", "15" }, { "literal", "日" },
      { "weekday", "水曜日" },
    },
  },
  { 1700000000, "pattern:QQQ 'of' y", "en", "UTC", { { "quarter", "Q4" }, { "literal", " of " }, { "year", "2023" }, } },
}

local displayname_cases = {
  { "de", "en", "language", "German" },
  { "de", "fr", "language", "allemand" },
  { "zh", "ja", "language", "中国語" },
  { "en_GB", "en", "language", "en_GB" },
  { "xx", "en", "language", "xx" },
  { "CH", "de", "region", "Schweiz" },
  { "JP", "ja", "region", "日本" },
  { "419", "es", "region", "Latinoamérica" },
  { "ZZZ", "en", "region", "ZZZ" },
  { "Latn", "en", "script", "Latin" },
  { "Cyrl", "ru", "script", "кириллица" },
  { "Arab", "ar", "script", "العربية" },
  { "Hant", "zh", "script", "繁体" },
  { "EUR", "en", "currency", "Euro" },
  { "EUR", "de", "currency", "Euro" },
  { "USD", "fr", "currency", "dollar des États-Unis" },
  { "JPY", "ja", "currency", "日本円" },
  { "PLN", "pl", "currency", "złoty polski" },
  { "XYZ", "en", "currency", "XYZ" },
  { "eur", "en", "currency", "Euro" },
  { "gregorian", "en", "calendar", "Gregorian Calendar" },
  { "gregory", "fr", "calendar", "calendrier grégorien" },
  { "japanese", "ja", "calendar", "和暦" },
  { "islamic", "ar", "calendar", "التقويم الهجري" },
  { "buddhist", "de", "calendar", "Buddhistischer Kalender" },
  { "POSIX", "en", "variant", "Computer" },
  { "1901", "de", "variant", "Alte deutsche Rechtschreibung" },
  { "VALENCIA", "ca", "variant", "valencià" },
}

local list_width_cases = {
  { "en", "and", "wide", "3 km, 200 m, and 5 cm" },
  { "en", "and", "short", "3 km, 200 m, & 5 cm" },
  { "en", "and", "narrow", "3 km, 200 m, 5 cm" },
  { "en", "or", "wide", "3 km, 200 m, or 5 cm" },
  { "en", "or", "short", "3 km, 200 m, or 5 cm" },
  { "en", "or", "narrow", "3 km, 200 m, or 5 cm" },
  { "en", "unit", "wide", "3 km, 200 m, 5 cm" },
  { "en", "unit", "short", "3 km, 200 m, 5 cm" },
  { "en", "unit", "narrow", "3 km 200 m 5 cm" },
  { "de", "and", "wide", "3 km, 200 m und 5 cm" },
  { "de", "and", "short", "3 km, 200 m und 5 cm" },
  { "de", "and", "narrow", "3 km, 200 m und 5 cm" },
  { "de", "or", "wide", "3 km, 200 m oder 5 cm" },
  { "de", "or", "short", "3 km, 200 m oder 5 cm" },
  { "de", "or", "narrow", "3 km, 200 m oder 5 cm" },
  { "de", "unit", "wide", "3 km, 200 m und 5 cm" },
  { "de", "unit", "short", "3 km, 200 m und 5 cm" },
  { "de", "unit", "narrow", "3 km, 200 m und 5 cm" },
  { "fr", "and", "wide", "3 km, 200 m et 5 cm" },
  { "fr", "and", "short", "3 km, 200 m et 5 cm" },
  { "fr", "and", "narrow", "3 km, 200 m, 5 cm" },
  { "fr", "or", "wide", "3 km, 200 m ou 5 cm" },
  { "fr", "or", "short", "3 km, 200 m ou 5 cm" },
  { "fr", "or", "narrow", "3 km, 200 m ou 5 cm" },
  { "fr", "unit", "wide", "3 km, 200 m et 5 cm" },
  { "fr", "unit", "short", "3 km, 200 m et 5 cm" },
  { "fr", "unit", "narrow", "3 km 200 m 5 cm" },
  { "ja", "and", "wide", "3 km、200 m、5 cm" },
  { "ja", "and", "short", "3 km、200 m、5 cm" },
  { "ja", "and", "narrow", "3 km、200 m、5 cm" },
  { "ja", "or", "wide", "3 km、200 m、または5 cm" },
  { "ja", "or", "short", "3 km、200 m、または5 cm" },
  { "ja", "or", "narrow", "3 km、200 m、または5 cm" },
  { "ja", "unit", "wide", "3 km 200 m 5 cm" },
  { "ja", "unit", "short", "3 km 200 m 5 cm" },
  { "ja", "unit", "narrow", "3 km200 m5 cm" },
  { "ar", "and", "wide", "3 km و200 m و5 cm" },
  { "ar", "and", "short", "3 km و200 m و5 cm" },
  { "ar", "and", "narrow", "3 km و200 m و5 cm" },
  { "ar", "or", "wide", "3 km أو 200 m أو 5 cm" },
  { "ar", "or", "short", "3 km أو 200 m أو 5 cm" },
  { "ar", "or", "narrow", "3 km أو 200 m أو 5 cm" },
  { "ar", "unit", "wide", "3 km، و200 m، و5 cm" },
  { "ar", "unit", "short", "3 km، و200 m، و5 cm" },
  { "ar", "unit", "narrow", "3 km و200 m و5 cm" },
  { "pl", "and", "wide", "3 km, 200 m i 5 cm" },
  { "pl", "and", "short", "3 km, 200 m i 5 cm" },
  { "pl", "and", "narrow", "3 km, 200 m i 5 cm" },
  { "pl", "or", "wide", "3 km, 200 m lub 5 cm" },
  { "pl", "or", "short", "3 km, 200 m lub 5 cm" },
  { "pl", "or", "narrow", "3 km, 200 m lub 5 cm" },
  { "pl", "unit", "wide", "3 km, 200 m i 5 cm" },
  { "pl", "unit", "short", "3 km, 200 m i 5 cm" },
  { "pl", "unit", "narrow", "3 km, 200 m i 5 cm" },
}

local plural_text_cases = {
  { "1", "en", "cardinal", "one" },
  { "1.0", "en", "cardinal", "other" },
  { "1.00", "en", "cardinal", "other" },
  { "-1", "en", "cardinal", "one" },
  { "0.0", "en", "cardinal", "other" },
  { "1.0", "pl", "cardinal", "other" },
  { "2", "pl", "cardinal", "few" },
  { "2.0", "pl", "cardinal", "other" },
  { "5", "pl", "cardinal", "many" },
  { "22", "pl", "cardinal", "few" },
  { "1.5", "fr", "cardinal", "one" },
  { "0.5", "fr", "cardinal", "one" },
  { "2.0", "fr", "cardinal", "other" },
  { "1000000", "fr", "cardinal", "many" },
  { "1.1", "ru", "cardinal", "other" },
  { "21", "ru", "cardinal", "one" },
  { "11", "ru", "cardinal", "many" },
  { "1.0", "ru", "cardinal", "other" },
  { "3", "ar", "cardinal", "few" },
  { "0", "ar", "cardinal", "zero" },
  { "100.0", "ar", "cardinal", "other" },
  { "12345678901234567891", "ru", "cardinal", "few" },
  { "12345678901234567892", "pl", "cardinal", "few" },
  { "2", "en", "ordinal", "two" },
  { "2.0", "en", "ordinal", "two" },
  { "23", "en", "ordinal", "few" },
  { "0.10", "lv", "cardinal", "other" },
  { "1.01", "lt", "cardinal", "many" },
  { "+1", "en", "cardinal", "one" },
}

local subtag_cases = {
  { "zh", "zh_Hans_CN", "zh", "zh" },
  { "zh-TW", "zh_Hant_TW", "zh_TW", "zh_TW" },
  { "zh_Hant", "zh_Hant_TW", "zh_TW", "zh_Hant" },
  { "sr", "sr_Cyrl_RS", "sr", "sr" },
  { "sr-Latn", "sr_Latn_RS", "sr_Latn", "sr_Latn" },
  { "en", "en_Latn_US", "en", "en" },
  { "en-GB", "en_Latn_GB", "en_GB", "en_GB" },
  { "und", "en_Latn_US", "en", "" },
  { "und-Arab", "ar_Arab_EG", "ar", "_Arab" },
  { "ar", "ar_Arab_EG", "ar", "ar" },
  { "ja-JP-u-ca-japanese", "ja_Jpan_JP@calendar=japanese", "ja@calendar=japanese", "ja_JP@calendar=japanese" },
  { "pt", "pt_Latn_BR", "pt", "pt" },
  { "de_CH", "de_Latn_CH", "de_CH", "de_CH" },
  { "und_RU", "ru_Cyrl_RU", "ru", "_RU" },
  { "fa", "fa_Arab_IR", "fa", "fa" },
}

local info_cases = {
  {
    "en",
    {
      language = "en", script = nil, region = nil, variant = nil, keywords = { }, direction = "ltr", hourcycle = "h12", firstday = 1,
      measurement = "us",
    },
  },
  {
    "en_US",
    {
      language = "en", script = nil, region = "US", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h12", firstday = 1,
      measurement = "us",
    },
  },
  {
    "en-GB",
    {
      language = "en", script = nil, region = "GB", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h23", firstday = 2,
      measurement = "uk",
    },
  },
  {
    "de",
    {
      language = "de", script = nil, region = nil, variant = nil, keywords = { }, direction = "ltr", hourcycle = "h23", firstday = 2,
      measurement = "metric",
    },
  },
  {
    "fr_CA",
    {
      language = "fr", script = nil, region = "CA", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h23", firstday = 1,
      measurement = "metric",
    },
  },
  {
    "ar",
    {
      language = "ar", script = nil, region = nil, variant = nil, keywords = { }, direction = "rtl", hourcycle = "h12", firstday = 7,
      measurement = "metric",
    },
  },
  {
    "ar-EG-u-nu-latn",
    {
      language = "ar", script = nil, region = "EG", variant = nil, keywords = { numbers = "latn", }, direction = "rtl", hourcycle = "h12",
      firstday = 7, measurement = "metric",
    },
  },
  {
    "he",
    {
      language = "he", script = nil, region = nil, variant = nil, keywords = { }, direction = "rtl", hourcycle = "h23", firstday = 1,
      measurement = "metric",
    },
  },
  {
    "fa_IR",
    {
      language = "fa", script = nil, region = "IR", variant = nil, keywords = { }, direction = "rtl", hourcycle = "h23", firstday = 7,
      measurement = "metric",
    },
  },
  {
    "ja-JP-u-ca-japanese",
    {
      language = "ja", script = nil, region = "JP", variant = nil, keywords = { calendar = "japanese", }, direction = "ltr",
      hourcycle = "h23", firstday = 1, measurement = "metric",
    },
  },
  {
    "zh_Hant_TW",
    {
      language = "zh", script = "Hant", region = "TW", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h12", firstday = 1,
      measurement = "metric",
    },
  },
  {
    "en-US-u-hc-h23",
    {
      language = "en", script = nil, region = "US", variant = nil, keywords = { hours = "h23", }, direction = "ltr", hourcycle = "h23",
      firstday = 1, measurement = "us",
    },
  },
  {
    "ko",
    {
      language = "ko", script = nil, region = nil, variant = nil, keywords = { }, direction = "ltr", hourcycle = "h12", firstday = 1,
      measurement = "metric",
    },
  },
  {
    "pt_BR",
    {
      language = "pt", script = nil, region = "BR", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h23", firstday = 1,
      measurement = "metric",
    },
  },
  {
    "my",
    {
      language = "my", script = nil, region = nil, variant = nil, keywords = { }, direction = "ltr", hourcycle = "h23", firstday = 1,
      measurement = "uk",
    },
  },
  {
    "en_001",
    {
      language = "en", script = nil, region = "001", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h12", firstday = 2,
      measurement = "metric",
    },
  },
  {
    "sr_Latn_RS",
    {
      language = "sr", script = "Latn", region = "RS", variant = nil, keywords = { }, direction = "ltr", hourcycle = "h23", firstday = 2,
      measurement = "metric",
    },
  },
}


local zoneinfo_cases = {
  { "Europe/Warsaw", 1720000000, "Europe/Warsaw", 7200, true },
  { "Europe/Warsaw", 1700000000, "Europe/Warsaw", 3600, false },
  { "America/New_York", 1720000000, "America/New_York", -14400, true },
  { "America/New_York", 1700000000, "America/New_York", -18000, false },
  { "UTC", 0, "Etc/UTC", 0, false },
  { "Etc/UTC", 1720000000, "Etc/UTC", 0, false },
  { "Asia/Kolkata", 1720000000, "Asia/Calcutta", 19800, false },
  { "Asia/Calcutta", 1720000000, "Asia/Calcutta", 19800, false },
  { "Australia/Lord_Howe", 1700000000, "Australia/Lord_Howe", 39600, true },
  { "Australia/Lord_Howe", 1720000000, "Australia/Lord_Howe", 37800, false },
  { "America/Sao_Paulo", 1720000000, "America/Sao_Paulo", -10800, false },
  { "Asia/Tokyo", 0, "Asia/Tokyo", 32400, false },
  { "GMT+05:30", 1720000000, "GMT+05:30", 19800, false },
  { "Europe/Dublin", 1700000000, "Europe/Dublin", 0, false },
  { "Europe/Dublin", 1720000000, "Europe/Dublin", 3600, true },
  { "Pacific/Kiritimati", 1720000000, "Pacific/Kiritimati", 50400, false },
  { "America/St_Johns", 1700000000, "America/St_Johns", -12600, false },
  { "Europe/Warsaw", -2000000000, "Europe/Warsaw", 5040, false },
}

local zonename_cases = {
  { "Europe/Warsaw", "en", "long", 1720000000, "Central European Summer Time" },
  { "Europe/Warsaw", "en", "long", 1700000000, "Central European Standard Time" },
  { "Europe/Warsaw", "en", "short", 1720000000, "GMT+2" },
  { "Europe/Warsaw", "en", "short", 1700000000, "GMT+1" },
  { "Europe/Warsaw", "en", "generic", 1720000000, "Central European Time" },
  { "Europe/Warsaw", "en", "location", 1720000000, "Poland Time" },
  { "Europe/Warsaw", "de", "long", 1720000000, "Mitteleuropäische Sommerzeit" },
  { "Europe/Warsaw", "de", "long", 1700000000, "Mitteleuropäische Normalzeit" },
  { "Europe/Warsaw", "de", "short", 1720000000, "MESZ" },
  { "Europe/Warsaw", "de", "short", 1700000000, "MEZ" },
  { "Europe/Warsaw", "de", "generic", 1720000000, "Mitteleuropäische Zeit" },
  { "Europe/Warsaw", "de", "location", 1720000000, "Polen (Ortszeit)" },
  { "Europe/Warsaw", "ja", "long", 1720000000, "中央ヨーロッパ夏時間" },
  { "Europe/Warsaw", "ja", "generic", 1720000000, "中央ヨーロッパ時間" },
  { "Europe/Warsaw", "ja", "location", 1720000000, "ポーランド時間" },
  { "Europe/Warsaw", "pl", "long", 1720000000, "czas środkowoeuropejski letni" },
  { "Europe/Warsaw", "pl", "generic", 1720000000, "czas środkowoeuropejski" },
  { "Europe/Warsaw", "pl", "location", 1720000000, "czas: Polska" },
  { "Europe/Warsaw", "ar", "long", 1720000000, "توقيت وسط أوروبا الصيفي" },
  { "Europe/Warsaw", "ar", "generic", 1720000000, "توقيت وسط أوروبا" },
  { "Europe/Warsaw", "ar", "location", 1720000000, "توقيت بولندا" },
  { "America/New_York", "en", "long", 1720000000, "Eastern Daylight Time" },
  { "America/New_York", "en", "long", 1700000000, "Eastern Standard Time" },
  { "America/New_York", "en", "short", 1720000000, "EDT" },
  { "America/New_York", "en", "short", 1700000000, "EST" },
  { "America/New_York", "en", "generic", 1720000000, "Eastern Time" },
  { "America/New_York", "en", "location", 1720000000, "New York Time" },
  { "America/New_York", "de", "long", 1720000000, "Nordamerikanische Ostküsten-Sommerzeit" },
  { "America/New_York", "de", "long", 1700000000, "Nordamerikanische Ostküsten-Normalzeit" },
  { "America/New_York", "de", "short", 1720000000, "GMT-4" },
  { "America/New_York", "de", "short", 1700000000, "GMT-5" },
  { "America/New_York", "de", "generic", 1720000000, "Nordamerikanische Ostküstenzeit" },
  { "America/New_York", "de", "location", 1720000000, "New York (Ortszeit)" },
  { "America/New_York", "ja", "long", 1720000000, "アメリカ東部夏時間" },
  { "America/New_York", "ja", "generic", 1720000000, "アメリカ東部時間" },
  { "America/New_York", "ja", "location", 1720000000, "ニューヨーク時間" },
  { "America/New_York", "pl", "long", 1720000000, "czas wschodnioamerykański letni" },
  { "America/New_York", "pl", "generic", 1720000000, "czas wschodnioamerykański" },
  { "America/New_York", "pl", "location", 1720000000, "czas: Nowy Jork" },
  { "America/New_York", "ar", "long", 1720000000, "التوقيت الصيفي الشرقي لأمريكا الشمالية" },
  { "America/New_York", "ar", "generic", 1720000000, "التوقيت الشرقي لأمريكا الشمالية" },
  { "America/New_York", "ar", "location", 1720000000, "توقيت نيويورك" },
  { "Asia/Tokyo", "en", "long", 1720000000, "Japan Standard Time" },
  { "Asia/Tokyo", "en", "long", 1700000000, "Japan Standard Time" },
  { "Asia/Tokyo", "en", "short", 1720000000, "GMT+9" },
  { "Asia/Tokyo", "en", "short", 1700000000, "GMT+9" },
  { "Asia/Tokyo", "en", "generic", 1720000000, "Japan Standard Time" },
  { "Asia/Tokyo", "en", "location", 1720000000, "Japan Time" },
  { "Asia/Tokyo", "de", "long", 1720000000, "Japanische Normalzeit" },
  { "Asia/Tokyo", "de", "long", 1700000000, "Japanische Normalzeit" },
  { "Asia/Tokyo", "de", "short", 1720000000, "GMT+9" },
  { "Asia/Tokyo", "de", "short", 1700000000, "GMT+9" },
  { "Asia/Tokyo", "de", "generic", 1720000000, "Japanische Normalzeit" },
  { "Asia/Tokyo", "de", "location", 1720000000, "Japan (Ortszeit)" },
  { "Asia/Tokyo", "ja", "long", 1720000000, "日本標準時" },
  { "Asia/Tokyo", "ja", "generic", 1720000000, "日本標準時" },
  { "Asia/Tokyo", "ja", "location", 1720000000, "日本時間" },
  { "Asia/Tokyo", "pl", "long", 1720000000, "Japonia (czas standardowy)" },
  { "Asia/Tokyo", "pl", "generic", 1720000000, "Japonia (czas standardowy)" },
  { "Asia/Tokyo", "pl", "location", 1720000000, "czas: Japonia" },
  { "Asia/Tokyo", "ar", "long", 1720000000, "توقيت اليابان الرسمي" },
  { "Asia/Tokyo", "ar", "generic", 1720000000, "توقيت اليابان الرسمي" },
  { "Asia/Tokyo", "ar", "location", 1720000000, "توقيت اليابان" },
  { "Asia/Calcutta", "en", "long", 1720000000, "India Standard Time" },
  { "Asia/Calcutta", "en", "long", 1700000000, "India Standard Time" },
  { "Asia/Calcutta", "en", "short", 1720000000, "GMT+5:30" },
  { "Asia/Calcutta", "en", "short", 1700000000, "GMT+5:30" },
  { "Asia/Calcutta", "en", "generic", 1720000000, "India Standard Time" },
  { "Asia/Calcutta", "en", "location", 1720000000, "India Time" },
  { "Asia/Calcutta", "de", "long", 1720000000, "Indische Normalzeit" },
  { "Asia/Calcutta", "de", "long", 1700000000, "Indische Normalzeit" },
  { "Asia/Calcutta", "de", "short", 1720000000, "GMT+5:30" },
  { "Asia/Calcutta", "de", "short", 1700000000, "GMT+5:30" },
  { "Asia/Calcutta", "de", "generic", 1720000000, "Indische Normalzeit" },
  { "Asia/Calcutta", "de", "location", 1720000000, "Indien (Ortszeit)" },
  { "Asia/Calcutta", "ja", "long", 1720000000, "インド標準時" },
  { "Asia/Calcutta", "ja", "generic", 1720000000, "インド標準時" },
  { "Asia/Calcutta", "ja", "location", 1720000000, "インド時間" },
  { "Asia/Calcutta", "pl", "long", 1720000000, "czas indyjski standardowy" },
  { "Asia/Calcutta", "pl", "generic", 1720000000, "czas indyjski standardowy" },
  { "Asia/Calcutta", "pl", "location", 1720000000, "czas: Indie" },
  { "Asia/Calcutta", "ar", "long", 1720000000, "توقيت الهند" },
  { "Asia/Calcutta", "ar", "generic", 1720000000, "توقيت الهند" },
  { "Asia/Calcutta", "ar", "location", 1720000000, "توقيت الهند" },
  { "UTC", "en", "long", 1720000000, "Coordinated Universal Time" },
  { "UTC", "en", "long", 1700000000, "Coordinated Universal Time" },
  { "UTC", "en", "short", 1720000000, "UTC" },
  { "UTC", "en", "short", 1700000000, "UTC" },
  { "UTC", "en", "generic", 1720000000, "GMT" },
  { "UTC", "en", "location", 1720000000, "GMT" },
  { "UTC", "de", "long", 1720000000, "Koordinierte Weltzeit" },
  { "UTC", "de", "long", 1700000000, "Koordinierte Weltzeit" },
  { "UTC", "de", "short", 1720000000, "UTC" },
  { "UTC", "de", "short", 1700000000, "UTC" },
  { "UTC", "de", "generic", 1720000000, "GMT" },
  { "UTC", "de", "location", 1720000000, "GMT" },
  { "UTC", "ja", "long", 1720000000, "協定世界時" },
  { "UTC", "ja", "generic", 1720000000, "GMT" },
  { "UTC", "ja", "location", 1720000000, "GMT" },
  { "UTC", "pl", "long", 1720000000, "uniwersalny czas koordynowany" },
  { "UTC", "pl", "generic", 1720000000, "GMT" },
  { "UTC", "pl", "location", 1720000000, "GMT" },
  { "UTC", "ar", "long", 1720000000, "التوقيت العالمي المنسق" },
  { "UTC", "ar", "generic", 1720000000, "غرينتش" },
  { "UTC", "ar", "location", 1720000000, "غرينتش" },
}

local region_zones = {
  US = {
    "America/Adak", "America/Anchorage", "America/Boise", "America/Chicago", "America/Denver", "America/Detroit",
    "America/Indiana/Knox", "America/Indiana/Marengo", "America/Indiana/Petersburg", "America/Indiana/Tell_City",
    "America/Indiana/Vevay", "America/Indiana/Vincennes", "America/Indiana/Winamac", "America/Indianapolis", "America/Juneau",
    "America/Kentucky/Monticello", "America/Los_Angeles", "America/Louisville", "America/Menominee", "America/Metlakatla",
    "America/New_York", "America/Nome", "America/North_Dakota/Beulah", "America/North_Dakota/Center",
    "America/North_Dakota/New_Salem", "America/Phoenix", "America/Sitka", "America/Yakutat", "Pacific/Honolulu",
  },
  PL = { "Europe/Warsaw", },
  DE = { "Europe/Berlin", "Europe/Busingen", },
  IN = { "Asia/Calcutta", },
  AQ = {
    "Antarctica/Casey", "Antarctica/Davis", "Antarctica/DumontDUrville", "Antarctica/Mawson", "Antarctica/McMurdo",
    "Antarctica/Palmer", "Antarctica/Rothera", "Antarctica/Syowa", "Antarctica/Troll", "Antarctica/Vostok",
  },
}
local zone_count = 478

describe("icu.locale.message", function()
  it("formats plurals, ordinals, selects, offsets, numbers, dates and quoting as ICU does", function()
    each(message_cases, function(c)
      expect(c[5], L.message(c[1], c[2], c[3], c[4]), c[1], c[3], c[4])
      expect(U(c[5]), L.message(U(c[1]), c[2], c[3], c[4]), "ustring", c[1])
    end)
  end)

  it("writes dates and times in the zone at every level of the message", function()
    local p = "{n, plural, one {# meeting on {t, date, long} at {t, time, short}} "
      .. "other {# meetings, the first on {t, date, ::MMMd} ({t, time, HH:mm zzzz})}}"
    each({
      { 1, "Asia/Tokyo", "1 meeting on March 29, 2026 at 7:00\226\128\175AM" },
      { 3, "Asia/Tokyo", "3 meetings, the first on Mar 29 ( 07:00 Japan Standard Time)" },
      { 1, "America/Los_Angeles", "1 meeting on March 28, 2026 at 3:00\226\128\175PM" },
      { 3, "America/Los_Angeles", "3 meetings, the first on Mar 28 ( 15:00 Pacific Daylight Time)" },
    }, function(c)
      expect(c[3], L.message(p, { n = c[1], t = 1774735200 }, "en", c[2]), c[1], c[2])
      expect(U(c[3]), L.message(U(p), { n = c[1], t = 1774735200 }, "en", c[2]), "ustring", c[1], c[2])
    end)
    local many = ("{t, time, 'x'mm} "):rep(32)
    local _, written = L.message(many, { t = 0 }, "en", "UTC"):gsub("x00", "")
    expect(32, written, "32 dates")
  end)

  it("takes ustrings as arguments and as the locale", function()
    expect("Ana: 2 pliki", L.message("{who}: {n, plural, one {# plik} few {# pliki} other {# plików}}",
      { who = U "Ana", n = 2 }, U "pl"), "ustrings")
    expect("she", L.message("{g, select, female {she} other {they}}", { g = U "female" }, "en"), "ustring select")
    expect("1,5", L.message("{n, number}", { n = U "1.5" }, "de"), "ustring number")
  end)

  it("keeps every digit of integers and of numbers given as texts", function()
    expect("123,456,789,012,345,678,901,234,567,890", L.message("{n, number}", { n = "123456789012345678901234567890" }, "en"), "text")
    expect("-0.000000000000000000001", L.message("{n, number, ::precision-unlimited}", { n = "-1e-21" }, "en"), "exponent")
    if math.type then
      expect("9,223,372,036,854,775,807", L.message("{n, number}", { n = math.maxinteger }, "en"), "maxinteger")
      expect("9,223,372,036,854,775,807th",
        L.message("{n, selectordinal, one {#st} other {#th}}", { n = math.maxinteger }, "en"), "ordinal")
    end
  end)

  it("formats what is not a finite number", function()
    expect("NaN ∞ -∞", L.message("{a} {b, number} {c, plural, other {#}}", { a = 0 / 0, b = 1 / 0, c = -1 / 0 }, "en"), "nan inf")
  end)

  it("raises the argument error for missing arguments and for values of the wrong type", function()
    raises(2, "missing argument 'b'", L.message, "{a} {b}", { a = 1 }, "en")
    raises(2, "missing argument 'n'", L.message, "{g, select, x {{n, number}} other {}}", { g = "y" }, "en")
    raises(2, "missing argument '1'", L.message, "{0} {1}", { [0] = "a" }, "en")
    raises(2, "argument 'n': number expected, got string", L.message, "{n, plural, other {#}}", { n = "many" }, "en")
    raises(2, "argument 'n': number expected, got table", L.message, "{n, number}", { n = {} }, "en")
    raises(2, "argument 't': time expected", L.message, "{t, date}", { t = "today" }, "en")
    raises(2, "argument 't': time out of range", L.message, "{t, date}", { t = 0 / 0 }, "en")
    raises(2, "argument 't': time out of range", L.message, "{t, time}", { t = 1e300 }, "en")
    raises(2, "argument 'x': number or text expected, got function", L.message, "{x}", { x = print }, "en")
    raises(2, "table expected", L.message, "{x}", nil, "en")
    raises(1, "string or ustring expected", L.message, nil, {}, "en")
    raises(4, "unknown time zone", L.message, "{t, date}", { t = 0 }, "en", "Mars/Olympus")
    raises(3, "invalid locale name", L.message, "x", {}, ("x"):rep(300))
  end)

  it("takes extra arguments and patterns without arguments", function()
    expect("hello", L.message("hello", { a = 1, 2, 3 }, "en"), "extra")
    expect("", L.message("", {}, "en"), "empty")
    expect("a}b", L.message("a}b", {}, "en"), "lone brace")
  end)

  it("gives nil, the ICU error name and the offset for a pattern ICU cannot read", function()
    each({
      { "{n, plural, one {x", "nil, \"U_UNMATCHED_BRACES\", 1" },
      { "{n, plural, one {x}}", "nil, \"U_DEFAULT_KEYWORD_MISSING\", 1" },
      { "{}", "nil, \"U_PATTERN_SYNTAX_ERROR\", 2" },
      { "ab {n, plural, =x {a} other {b}}", "nil, \"U_PATTERN_SYNTAX_ERROR\", 15" },
      { "{n, foo}", "nil, \"U_ILLEGAL_ARGUMENT_ERROR\", 1" },
      { "{n, number, ::currency/}", "nil, \"U_NUMBER_SKELETON_SYNTAX_ERROR\", 1" },
    }, function(c) expect(c[2], all(L.message(c[1], { n = 1 }, "en")), c[1]) end)
  end)

  it("refuses nesting deeper than 64, more than 256 distinct arguments and more than 32 typed ones", function()
    local deep = ("{g, select, other {"):rep(100) .. "x" .. ("}}"):rep(100)
    expect("nil, \"U_PATTERN_SYNTAX_ERROR\"", all(L.message(deep, { g = "a" }, "en")), "deep")
    local ok = ("{g, select, other {"):rep(20) .. "x" .. ("}}"):rep(20)
    expect("x", L.message(ok, { g = "a" }, "en"), "nested 20")
    local names, args = {}, {}
    for i = 1, 257 do names[i] = "{a" .. i .. "}"; args["a" .. i] = i end
    expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.message(table.concat(names), args, "en")), "257 arguments")
    -- ICU keeps a formatter per argument with a type: tens of kilobytes for a date.
    for _, kind in ipairs { "date", "time", "number", "spellout" } do
      local typed = ("{a, " .. kind .. "} "):rep(32)
      expect("string", type(L.message(typed, { a = 1 }, "en")), kind, 32)
      expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.message(typed .. "{b, number}", { a = 1, b = 1 }, "en")), kind, 33)
      expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.message(typed .. "{a, date}", { a = 1 }, "en", "UTC")), kind, 33, "zone")
    end
    names[257] = nil
    expect(true, L.message(table.concat(names, ","), args, "en"):sub(1, 6) == "1,2,3,", "256 arguments")
    local long = ("{n} words, "):rep(100000)
    expect(#long - 100000 * 2, #L.message(long, { n = 7 }, "en"), "1 MB pattern")
  end)

  it("keeps the formatter of a pattern, and formats each call's arguments", function()
    local p = "{n, plural, one {# plik} few {# pliki} other {# plików}}"
    for round = 1, 3 do
      expect("1 plik", L.message(p, { n = 1 }, "pl"), round)
      expect("3 pliki", L.message(p, { n = 3 }, "pl"), round)
      expect("3 pliki", L.message(p, { n = 3 }, "pl-PL"), round)
    end
  end)
end)

describe("icu.locale.relative with numeric \"auto\"", function()
  it("writes ICU's words where it has them", function()
    each(relative_auto_cases, function(c)
      expect(c[5], L.relative(c[1], c[2], c[3], c[4], "auto"), c[1], c[2], c[3], c[4])
    end)
  end)

  it("keeps numbers with \"always\", the default, and answers in the unit's type", function()
    expect("in 1 day", L.relative(1, "day", "en"), "default")
    expect("in 1 day", L.relative(1, "day", "en", nil, "always"), "always")
    expect(U "tomorrow", L.relative(1, U "day", "en", nil, U "auto"), "ustring")
    raises(5, "invalid option 'sometimes'", L.relative, 1, "day", "en", nil, "sometimes")
  end)
end)

describe("icu.locale.interval", function()
  it("formats date intervals in each locale, skeleton and zone", function()
    each(interval_cases, function(c)
      expect(c[6], L.interval(c[1], c[2], c[3], c[4], c[5]), c[1], c[2], c[3], c[4], c[5])
      expect(U(c[6]), L.interval(c[1], c[2], U(c[3]), c[4], c[5]), "ustring", c[3])
    end)
  end)

  it("uses the skeleton yMMMd by default and ICU's default zone without one", function()
    expect(L.interval(1799539200, 1800403200, "yMMMd", "en", "UTC"), L.interval(1799539200, 1800403200, nil, "en", "UTC"), "default")
    expect("string", type(L.interval(1799539200, 1800403200)), "defaults")
  end)

  it("raises the argument error for times out of range and unknown zones", function()
    raises(1, "time out of range", L.interval, 0 / 0, 0)
    raises(2, "time out of range", L.interval, 0, 1e300)
    raises(2, "number expected", L.interval, 0, "x")
    raises(5, "unknown time zone", L.interval, 0, 1, nil, "en", "Mars/Olympus")
    raises(3, "string or ustring expected", L.interval, 0, 1, {})
  end)
end)

describe("icu.locale.range", function()
  it("formats number ranges, collapsing units and falling back to ~ for one number", function()
    each(range_cases, function(c)
      expect(c[5], L.range(c[1], c[2], c[3], c[4]), c[1], c[2], c[3], c[4])
      expect(U(c[5]), L.range(c[1], c[2], U(c[3]), c[4]), "ustring", c[3])
    end)
  end)

  it("keeps every digit of Lua integers, and formats what is not finite", function()
    expect("1–∞", L.range(1, 1 / 0, "", "en"), "inf")
    expect("NaN–1", L.range(0 / 0, 1, "", "en"), "nan")
    if math.type then
      expect("9,223,372,036,854,775,806–9,223,372,036,854,775,807", L.range(math.maxinteger - 1, math.maxinteger, "", "en"), "maxinteger")
      expect("~-9,223,372,036,854,775,808", L.range(math.mininteger, math.mininteger, "", "en"), "mininteger")
      expect("1.5–9,007,199,254,740,993", L.range(1.5, 9007199254740993, "", "en"), "mixed")
    end
  end)

  it("gives nil and the ICU error name for a skeleton ICU refuses", function()
    expect("nil, \"U_NUMBER_SKELETON_SYNTAX_ERROR\"", all(L.range(1, 2, "currency/", "en")), "skeleton")
    raises(1, "number expected", L.range, "x", 2)
    raises(2, "number expected", L.range, 1)
  end)
end)

describe("icu.locale.duration", function()
  it("writes hours, minutes and seconds in each style and locale, leaving out zero units", function()
    each(duration_cases, function(c) expect(c[4], L.duration(c[1], c[2], c[3]), c[1], c[2], c[3]) end)
  end)

  it("uses the short style by default and answers in the style's type", function()
    expect("1 hr, 2 min, 3 sec", L.duration(3723, nil, "en"), "default")
    expect(U "1:02:03", L.duration(3723, U "digital", "en"), "ustring")
    expect("1,000,000,000,000 hours, 1 minute, 2 seconds", L.duration(3.6e15 + 62, "long", "en"), "huge")
    expect("string", type(L.duration(1e300, "long", "en")), "1e300")
  end)

  it("raises the argument error for negative, infinite and NaN durations and unknown styles", function()
    raises(1, "duration out of range", L.duration, -1)
    raises(1, "duration out of range", L.duration, 1 / 0)
    raises(1, "duration out of range", L.duration, 0 / 0)
    raises(2, "invalid option 'weeks'", L.duration, 1, "weeks")
  end)
end)

describe("icu.locale.numberparts and dateparts", function()
  it("split a number into typed parts that join to number's result", function()
    each(numberparts_cases, function(c)
      local want = {}
      for i, p in ipairs(c[4]) do want[i] = p[1] .. "=" .. p[2] end
      local got, joined = flat(L.numberparts(c[1], c[2], c[3]))
      expect(table.concat(want, " | "), got, c[1], c[2], c[3])
      expect(L.number(c[1], c[2], c[3]), joined, "joined", c[1], c[2], c[3])
      local _, ujoined = flat(L.numberparts(c[1], U(c[2]), c[3]))
      expect(tostring(L.number(c[1], U(c[2]), c[3])), ujoined, "ustring", c[2])
    end)
    expect("userdata", type(L.numberparts(1, U "", "en")[1].value), "ustring values")
    expect("string", type(L.numberparts(1, U "", "en")[1].type), "types are strings")
  end)

  it("name what is not a finite number", function()
    expect("nan=NaN", (flat(L.numberparts(0 / 0, "", "en"))), "nan")
    expect("minusSign=- | infinity=∞", (flat(L.numberparts(-1 / 0, "", "en"))), "-inf")
    if math.type then
      expect("integer=9 | group=, | integer=223", (flat(L.numberparts(math.maxinteger, "", "en"))):sub(1, 33), "maxinteger")
    end
    expect("nil, \"U_NUMBER_SKELETON_SYNTAX_ERROR\"", all(L.numberparts(1, "bogus", "en")), "skeleton")
  end)

  it("split a date into typed parts that join to date's result", function()
    each(dateparts_cases, function(c)
      local want = {}
      for i, p in ipairs(c[5]) do want[i] = p[1] .. "=" .. p[2] end
      local got, joined = flat(L.dateparts(c[1], c[2], c[3], c[4]))
      expect(table.concat(want, " | "), got, c[1], c[2], c[3], c[4])
      expect(L.date(c[1], c[2], c[3], c[4]), joined, "joined", c[2], c[3])
      local _, ujoined = flat(L.dateparts(c[1], U(c[2]), c[3], c[4]))
      expect(tostring(L.date(c[1], U(c[2]), c[3], c[4])), ujoined, "ustring", c[2])
    end)
  end)

  it("take long patterns and raise the argument errors of date", function()
    local parts = L.dateparts(0, "pattern:'" .. ("x"):rep(2000) .. "'yyyy", "en", "UTC")
    expect(2, #parts, "parts")
    expect(("x"):rep(2000), parts[1].value, "literal")
    expect("year=1970", parts[2].type .. "=" .. parts[2].value, "year")
    raises(1, "time out of range", L.dateparts, 0 / 0)
    raises(2, "invalid date style", L.dateparts, 0, "huge")
    raises(4, "unknown time zone", L.dateparts, 0, "full", "en", "Mars/Olympus")
  end)
end)

describe("icu.locale.displayname kinds", function()
  it("name languages, regions, scripts, currencies, calendars and variants", function()
    each(displayname_cases, function(c)
      expect(c[4], L.displayname(c[1], c[2], c[3]), c[1], c[2], c[3])
      expect(U(c[4]), L.displayname(U(c[1]), c[2], c[3]), "ustring", c[1])
    end)
  end)

  it("keep the behaviour without a kind, and refuse what is no currency code", function()
    expect("Deutsch (Schweiz)", L.displayname("de_CH", "de"), "no kind")
    expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.displayname("EURO", "en", "currency")), "four letters")
    expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.displayname("E1R", "en", "currency")), "digit")
    raises(3, "invalid option 'planet'", L.displayname, "de", "en", "planet")
  end)
end)

describe("icu.locale.list widths and items", function()
  it("join in each type and width", function()
    each(list_width_cases, function(c)
      expect(c[4], L.list({ "3 km", "200 m", "5 cm" }, c[1], c[2], c[3]), c[1], c[2], c[3])
    end)
    raises(4, "invalid option 'tiny'", L.list, { "a" }, "en", "and", "tiny")
  end)

  it("read the items up to the first nil", function()
    expect("a", L.list({ "a", nil, "c" }, "en"), "hole")
    expect("", L.list({ nil, "b" }, "en"), "hole first")
    expect("a and b", L.list({ "a", "b", nil, {} }, "en"), "not read after the hole")
    expect("fr", L.accept("fr", { "fr", nil, "de" }), "accept hole")
    expect(nil, L.accept("de", { "fr", nil, "de" }), "accept hole")
  end)

  it("join short and long lists of both types", function()
    local items = {}
    for i = 1, 40 do items[i] = i % 2 == 0 and U("item" .. i) or ("é" .. i):rep(20) end
    local long = L.list(items, "en")
    expect("userdata", type(long), "ustring")
    expect(true, tostring(long):sub(1, 61) == ("é1"):rep(20) .. ",", "first")
    expect("a, b, and c", L.list({ "a", "b", "c" }, "en"), "short")
    expect(("x"):rep(600) .. " and y", L.list({ ("x"):rep(600), "y" }, "en"), "long item")
  end)
end)

describe("icu.locale.plural of decimal texts", function()
  it("keeps the visible fraction digits", function()
    each(plural_text_cases, function(c)
      expect(c[4], L.plural(c[1], c[2], c[3]), c[1], c[2], c[3])
      expect(c[4], L.plural(U(c[1]), c[2], c[3]), "ustring", c[1])
    end)
  end)

  it("reads other texts as Lua reads numbers, and numbers as before", function()
    expect("one", L.plural(1, "en"), "number")
    expect("other", L.plural(1.5, "en"), "fraction")
    expect("other", L.plural("0x10", "en"), "hex text")
    expect("one", L.plural(" 1 ", "en"), "spaces")
    raises(1, "number expected", L.plural, "many", "en")
    expect("many", L.plural(("1"):rep(100000) .. "5", "pl"), "100,000 digits")
    expect("other", L.plural("1." .. ("0"):rep(2000), "en"), "2,000 fraction digits")
  end)
end)

describe("icu.locale facts", function()
  it("maximize, minimize and canonicalize names", function()
    each(subtag_cases, function(c)
      expect(c[2], L.maximize(c[1]), "maximize", c[1])
      expect(c[3], L.minimize(c[1]), "minimize", c[1])
      expect(c[4], L.canonical(c[1]), "canonical", c[1])
      expect(c[2], L.maximize(U(c[1])), "ustring", c[1])
      expect(c[4], L.canonical(U(c[1])), "ustring canonical", c[1])
    end)
    raises(1, "string or ustring expected", L.maximize)
    raises(1, "invalid locale name", L.minimize, ("x"):rep(300))
  end)

  it("give the parts, direction, hour cycle, first day and measurement system", function()
    local fields = { "language", "script", "region", "variant", "direction", "hourcycle", "firstday", "measurement" }
    each(info_cases, function(c)
      local got = L.info(c[1])
      for _, f in ipairs(fields) do expect(c[2][f], got[f], c[1], f) end
      local n = 0
      for k, v in pairs(got.keywords) do
        n = n + 1
        expect(c[2].keywords[k], v, c[1], k)
      end
      for _ in pairs(c[2].keywords) do n = n - 1 end
      expect(0, n, c[1], "keywords")
      expect(got.hourcycle, L.info(c[1]).hourcycle, "kept", c[1])
      expect(got.region, L.info(U(c[1])).region, "ustring", c[1])
      expect(got.language, L.info(U(c[1])).language, "ustring", c[1])
    end)
  end)
end)

describe("icu.locale time zones", function()
  it("list the canonical zones, sorted, of a region or of all", function()
    for region, want in pairs(region_zones) do
      expect(table.concat(want, " "), table.concat(L.zones(region), " "), region)
      expect(table.concat(want, " "), table.concat(L.zones(U(region)), " "), "ustring", region)
    end
    local zones = L.zones()
    expect(zone_count, #zones, "all")
    for i = 2, #zones do assert(zones[i - 1] < zones[i], zones[i]) end
    for _, id in ipairs(zones) do expect(id, (L.zoneinfo(id, 0)), id) end
    expect(0, #L.zones("XX"), "unknown region")
    expect(0, #L.zones(("x"):rep(300)), "long region")
  end)

  it("give the canonical id, the offset and daylight saving at a time", function()
    each(zoneinfo_cases, function(c)
      local id, offset, dst = L.zoneinfo(c[1], c[2])
      expect(c[3], id, c[1], c[2])
      expect(c[4], offset, c[1], c[2])
      expect(c[5], dst, c[1], c[2])
      if math.type then expect("integer", math.type(offset), c[1]) end
    end)
    local id, offset, dst = L.zoneinfo(U "Europe/Warsaw")
    expect("Europe/Warsaw", id, "now")
    assert(offset == 3600 or offset == 7200, offset)
    expect(offset == 7200, dst, "now")
  end)

  it("name zones in each locale and style", function()
    each(zonename_cases, function(c)
      expect(c[5], L.zonename(c[1], c[2], c[3], c[4]), c[1], c[2], c[3], c[4])
    end)
    expect(U "Poland Time", L.zonename(U "Europe/Warsaw", "en", "location"), "ustring")
    expect(L.zonename("Asia/Tokyo", "en", "long", 0), L.zonename("Asia/Tokyo", "en"), "defaults")
  end)

  it("give nil and U_ILLEGAL_ARGUMENT_ERROR for unknown zones, and raise for bad times and styles", function()
    for _, id in ipairs { "Mars/Olympus", "", ("x"):rep(300), "Europe/Warsaw\0" } do
      expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.zoneinfo(id)), "zoneinfo", id)
      expect("nil, \"U_ILLEGAL_ARGUMENT_ERROR\"", all(L.zonename(id, "en")), "zonename", id)
    end
    raises(2, "time out of range", L.zoneinfo, "UTC", 0 / 0)
    raises(4, "time out of range", L.zonename, "UTC", "en", "long", 1e300)
    raises(3, "invalid option 'medium'", L.zonename, "UTC", "en", "medium")
    raises(1, "string or ustring expected", L.zoneinfo)
  end)
end)
