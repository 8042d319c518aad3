-- icu.locale: numbers, dates, plural categories, lists, relative times and
-- locale names, against the strings ICU 72 (CLDR 42) gives for de, en, fr, ar,
-- ja, ru, pl and hi. Every case names its locale and time zone, so nothing
-- here depends on the machine's TZ or locale.
local icu = require "icu"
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

-- f(...) raises the argument error for argument `position` with `message` (the
-- function's name in the message differs between Lua versions).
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

local number_cases = {
  { 1234.5, "currency/EUR", "de", "1.234,50\194\160€" },
  { 1234567.891, "", "de", "1.234.567,891" },
  { -42, "", "de", "-42" },
  { 1234.5, "currency/EUR", "en", "€1,234.50" },
  { 1234567.891, "", "en", "1,234,567.891" },
  { -42, "", "en", "-42" },
  { 1234.5, "currency/EUR", "fr", "1\226\128\175234,50\194\160€" },
  { 1234567.891, "", "fr", "1\226\128\175234\226\128\175567,891" },
  { -42, "", "fr", "-42" },
  { 1234.5, "currency/EUR", "ar", "\226\128\143١٬٢٣٤٫٥٠\194\160€" },
  { 1234567.891, "", "ar", "١٬٢٣٤٬٥٦٧٫٨٩١" },
  { -42, "", "ar", "\216\156-٤٢" },
  { 1234.5, "currency/EUR", "ja", "€1,234.50" },
  { 1234567.891, "", "ja", "1,234,567.891" },
  { -42, "", "ja", "-42" },
  { 1234.5, "currency/EUR", "ru", "1\194\160234,50\194\160€" },
  { 1234567.891, "", "ru", "1\194\160234\194\160567,891" },
  { -42, "", "ru", "-42" },
  { 1234.5, "currency/EUR", "pl", "1234,50\194\160€" },
  { 1234567.891, "", "pl", "1\194\160234\194\160567,891" },
  { -42, "", "pl", "-42" },
  { 1234.5, "currency/EUR", "hi", "€1,234.50" },
  { 1234567.891, "", "hi", "12,34,567.891" },
  { -42, "", "hi", "-42" },
  { 0.25, "percent", "en", "0.25%" },
  { 0.25, "percent scale/100", "fr", "25\194\160%" },
  { 0.256, "percent scale/100", "de", "25,6\194\160%" },
  { 1234567, "compact-short", "de", "1,2\194\160Mio." },
  { 1234567, "compact-short", "ja", "123万" },
  { 1234567, "compact-long", "hi", "12 लाख" },
  { 1234567, "compact-short", "en", "1.2M" },
  { 12.5, "measure-unit/length-kilometer unit-width-full-name", "ru", "12,5 километра" },
  { 2, "measure-unit/length-kilometer unit-width-full-name", "pl", "2 kilometry" },
  { 5, "measure-unit/length-kilometer unit-width-full-name", "pl", "5 kilometrów" },
  { 1, "measure-unit/length-kilometer unit-width-full-name", "en", "1 kilometer" },
  { 12.5, "measure-unit/speed-kilometer-per-hour", "de", "12,5 km/h" },
  { 3.14159, ".00", "fr", "3,14" },
  { 2.5, "precision-integer", "en", "2" },
  { 12345, "scientific", "en", "1.2345E4" },
  { -5, "currency/JPY", "ja", "-￥5" },
  { 1234.5, "currency/USD unit-width-narrow", "ar", "\226\128\143١٬٢٣٤٫٥٠\194\160US$" },
  { 9007199254740992, "", "en", "9,007,199,254,740,992" },
  { 9007199254740991, "", "de", "9.007.199.254.740.991" },
  { -9007199254740992, "", "fr", "-9\226\128\175007\226\128\175199\226\128\175254\226\128\175740\226\128\175992" },
  { 1234.5, "", "ar-EG", "١٬٢٣٤٫٥" },
  { 1234.5, "currency/RUB", "ru_RU", "1\194\160234,50\194\160₽" },
  { 1e+21, "", "en", "1,000,000,000,000,000,000,000" },
  { 0.1, "", "en", "0.1" },
}

local parse_cases = {
  { "1.234,5", "de", 1234.5 },
  { "1,234.5", "en", 1234.5 },
  { "1\226\128\175234,5", "fr", 1234.5 },
  { "١٬٢٣٤٫٥", "ar", 1234.5 },
  { "1,234.5", "ja", 1234.5 },
  { "1\194\160234,5", "ru", 1234.5 },
  { "12,34,567.5", "hi", 1234567.5 },
  { "-42", "pl", -42.0 },
  { "12abc", "en", false, 3 },
  { "abc", "de", false, 1 },
  { "1.5 ", "en", false, 4 },
}

local date_cases = {
  { 1700000000, "full", "de", "Europe/Berlin", "Dienstag, 14. November 2023 um 23:13:20 Mitteleuropäische Normalzeit" },
  { 1700000000, "medium", "de", "Europe/Berlin", "14.11.2023, 23:13:20" },
  { 1700000000, "date:long", "de", "Europe/Berlin", "14. November 2023" },
  { 1700000000, "time:short", "de", "Europe/Berlin", "23:13" },
  { 1700000000, "skeleton:yMMMd", "de", "Europe/Berlin", "14. Nov. 2023" },
  { 1700000000, "skeleton:EEEEMMMMd", "de", "Europe/Berlin", "Dienstag, 14. November" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "de", "Europe/Berlin", "2023-11-14 23:13" },
  { 1700000000, "full", "en", "America/New_York", "Tuesday, November 14, 2023 at 5:13:20\226\128\175PM Eastern Standard Time" },
  { 1700000000, "medium", "en", "America/New_York", "Nov 14, 2023, 5:13:20\226\128\175PM" },
  { 1700000000, "date:long", "en", "America/New_York", "November 14, 2023" },
  { 1700000000, "time:short", "en", "America/New_York", "5:13\226\128\175PM" },
  { 1700000000, "skeleton:yMMMd", "en", "America/New_York", "Nov 14, 2023" },
  { 1700000000, "skeleton:EEEEMMMMd", "en", "America/New_York", "Tuesday, November 14" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "en", "America/New_York", "2023-11-14 17:13" },
  { 1700000000, "full", "fr", "Europe/Paris", "mardi 14 novembre 2023 à 23:13:20 heure normale d’Europe centrale" },
  { 1700000000, "medium", "fr", "Europe/Paris", "14 nov. 2023, 23:13:20" },
  { 1700000000, "date:long", "fr", "Europe/Paris", "14 novembre 2023" },
  { 1700000000, "time:short", "fr", "Europe/Paris", "23:13" },
  { 1700000000, "skeleton:yMMMd", "fr", "Europe/Paris", "14 nov. 2023" },
  { 1700000000, "skeleton:EEEEMMMMd", "fr", "Europe/Paris", "mardi 14 novembre" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "fr", "Europe/Paris", "2023-11-14 23:13" },
  { 1700000000, "full", "ar", "Africa/Cairo", "الأربعاء، ١٥ نوفمبر ٢٠٢٣ في ١٢:١٣:٢٠ ص توقيت شرق أوروبا الرسمي" },
  { 1700000000, "medium", "ar", "Africa/Cairo", "١٥\226\128\143/١١\226\128\143/٢٠٢٣، ١٢:١٣:٢٠ ص" },
  { 1700000000, "date:long", "ar", "Africa/Cairo", "١٥ نوفمبر ٢٠٢٣" },
  { 1700000000, "time:short", "ar", "Africa/Cairo", "١٢:١٣ ص" },
  { 1700000000, "skeleton:yMMMd", "ar", "Africa/Cairo", "١٥ نوفمبر ٢٠٢٣" },
  { 1700000000, "skeleton:EEEEMMMMd", "ar", "Africa/Cairo", "الأربعاء، ١٥ نوفمبر" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "ar", "Africa/Cairo", "٢٠٢٣-١١-١٥ ٠٠:١٣" },
  { 1700000000, "full", "ja", "Asia/Tokyo", "2023年11月15日水曜日 7時13分20秒 日本標準時" },
  { 1700000000, "medium", "ja", "Asia/Tokyo", "2023/11/15 7:13:20" },
  { 1700000000, "date:long", "ja", "Asia/Tokyo", "2023年11月15日" },
  { 1700000000, "time:short", "ja", "Asia/Tokyo", "7:13" },
  { 1700000000, "skeleton:yMMMd", "ja", "Asia/Tokyo", "2023年11月15日" },
  { 1700000000, "skeleton:EEEEMMMMd", "ja", "Asia/Tokyo", "11月15日水曜日" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "ja", "Asia/Tokyo", "2023-11-15 07:13" },
  { 1700000000, "full", "ru", "Europe/Moscow", "среда, 15 ноября 2023\226\128\175г. в 01:13:20 Москва, стандартное время" },
  { 1700000000, "medium", "ru", "Europe/Moscow", "15 нояб. 2023\226\128\175г., 01:13:20" },
  { 1700000000, "date:long", "ru", "Europe/Moscow", "15 ноября 2023\226\128\175г." },
  { 1700000000, "time:short", "ru", "Europe/Moscow", "01:13" },
  { 1700000000, "skeleton:yMMMd", "ru", "Europe/Moscow", "15 нояб. 2023\226\128\175г." },
  { 1700000000, "skeleton:EEEEMMMMd", "ru", "Europe/Moscow", "среда, 15 ноября" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "ru", "Europe/Moscow", "2023-11-15 01:13" },
  { 1700000000, "full", "pl", "Europe/Warsaw", "wtorek, 14 listopada 2023 23:13:20 czas środkowoeuropejski standardowy" },
  { 1700000000, "medium", "pl", "Europe/Warsaw", "14 lis 2023, 23:13:20" },
  { 1700000000, "date:long", "pl", "Europe/Warsaw", "14 listopada 2023" },
  { 1700000000, "time:short", "pl", "Europe/Warsaw", "23:13" },
  { 1700000000, "skeleton:yMMMd", "pl", "Europe/Warsaw", "14 lis 2023" },
  { 1700000000, "skeleton:EEEEMMMMd", "pl", "Europe/Warsaw", "wtorek, 14 listopada" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "pl", "Europe/Warsaw", "2023-11-14 23:13" },
  { 1700000000, "full", "hi", "Asia/Kolkata", "बुधवार, 15 नवंबर 2023 को 3:43:20 am भारतीय मानक समय बजे" },
  { 1700000000, "medium", "hi", "Asia/Kolkata", "15 नव॰ 2023, 3:43:20 am" },
  { 1700000000, "date:long", "hi", "Asia/Kolkata", "15 नवंबर 2023" },
  { 1700000000, "time:short", "hi", "Asia/Kolkata", "3:43 am" },
  { 1700000000, "skeleton:yMMMd", "hi", "Asia/Kolkata", "15 नव॰ 2023" },
  { 1700000000, "skeleton:EEEEMMMMd", "hi", "Asia/Kolkata", "बुधवार, 15 नवंबर" },
  { 1700000000, "pattern:yyyy-MM-dd HH:mm", "hi", "Asia/Kolkata", "2023-11-15 03:43" },
  { 0, "short", "en", "UTC", "1/1/70, 12:00\226\128\175AM" },
  { 0, "pattern:HH:mm zzzz", "de", "UTC", "00:00 Koordinierte Weltzeit" },
  { 1700000000, "date:full", "ja-JP-u-ca-japanese", "Asia/Tokyo", "令和5年11月15日水曜日" },
  { 1700000000, "skeleton:GGGGyMMMd", "ja-JP-u-ca-japanese", "Asia/Tokyo", "令和5年11月15日" },
  { -86400, "date:medium", "en", "UTC", "Dec 31, 1969" },
  { 1700000000.75, "pattern:HH:mm:ss.SSS", "en", "UTC", "22:13:20.750" },
}

local dst_cases = {
  { 1711846799, "Europe/Berlin", "de", "2024-03-31 01:59:59 Mitteleuropäische Normalzeit" },
  { 1711846800, "Europe/Berlin", "de", "2024-03-31 03:00:00 Mitteleuropäische Sommerzeit" },
  { 1730613599, "America/New_York", "en", "2024-11-03 01:59:59 Eastern Daylight Time" },
  { 1730613600, "America/New_York", "en", "2024-11-03 01:00:00 Eastern Standard Time" },
  { 1729990799, "Europe/Paris", "fr", "2024-10-27 02:59:59 heure d’été d’Europe centrale" },
  { 1729990800, "Europe/Paris", "fr", "2024-10-27 02:00:00 heure normale d’Europe centrale" },
}

local plural_cases = {
  { 1, "pl", "cardinal", "one" },
  { 2, "pl", "cardinal", "few" },
  { 5, "pl", "cardinal", "many" },
  { 22, "pl", "cardinal", "few" },
  { 25, "pl", "cardinal", "many" },
  { 1.5, "pl", "cardinal", "other" },
  { 0, "ar", "cardinal", "zero" },
  { 1, "ar", "cardinal", "one" },
  { 2, "ar", "cardinal", "two" },
  { 3, "ar", "cardinal", "few" },
  { 11, "ar", "cardinal", "many" },
  { 100, "ar", "cardinal", "other" },
  { 1, "ru", "cardinal", "one" },
  { 3, "ru", "cardinal", "few" },
  { 11, "ru", "cardinal", "many" },
  { 21, "ru", "cardinal", "one" },
  { 1.5, "ru", "cardinal", "other" },
  { 0, "fr", "cardinal", "one" },
  { 1.5, "fr", "cardinal", "one" },
  { 2, "fr", "cardinal", "other" },
  { 1000000, "fr", "cardinal", "many" },
  { 1, "ja", "cardinal", "other" },
  { 0, "hi", "cardinal", "one" },
  { 1, "hi", "cardinal", "one" },
  { 2, "hi", "cardinal", "other" },
  { 1, "de", "cardinal", "one" },
  { 0, "de", "cardinal", "other" },
  { 1, "en", "ordinal", "one" },
  { 2, "en", "ordinal", "two" },
  { 3, "en", "ordinal", "few" },
  { 4, "en", "ordinal", "other" },
  { 11, "en", "ordinal", "other" },
  { 21, "en", "ordinal", "one" },
  { 112, "en", "ordinal", "other" },
  { 1, "fr", "ordinal", "one" },
  { 2, "fr", "ordinal", "other" },
  { 1, "hi", "ordinal", "one" },
  { 2, "hi", "ordinal", "two" },
  { 4, "hi", "ordinal", "few" },
  { 6, "hi", "ordinal", "many" },
  { 1, "de", "ordinal", "other" },
}

local list_cases = {
  { "de", "and", { "Anna", "Ben", "Chris" }, "Anna, Ben und Chris" },
  { "de", "and", { "Anna", "Ben" }, "Anna und Ben" },
  { "de", "and", { "Anna" }, "Anna" },
  { "en", "and", { "Anna", "Ben", "Chris" }, "Anna, Ben, and Chris" },
  { "en", "and", { "Anna", "Ben" }, "Anna and Ben" },
  { "en", "and", { "Anna" }, "Anna" },
  { "fr", "and", { "Anna", "Ben", "Chris" }, "Anna, Ben et Chris" },
  { "fr", "and", { "Anna", "Ben" }, "Anna et Ben" },
  { "fr", "and", { "Anna" }, "Anna" },
  { "ar", "and", { "Anna", "Ben", "Chris" }, "Anna وBen وChris" },
  { "ar", "and", { "Anna", "Ben" }, "Anna وBen" },
  { "ar", "and", { "Anna" }, "Anna" },
  { "ja", "and", { "Anna", "Ben", "Chris" }, "Anna、Ben、Chris" },
  { "ja", "and", { "Anna", "Ben" }, "Anna、Ben" },
  { "ja", "and", { "Anna" }, "Anna" },
  { "ru", "and", { "Anna", "Ben", "Chris" }, "Anna, Ben и Chris" },
  { "ru", "and", { "Anna", "Ben" }, "Anna и Ben" },
  { "ru", "and", { "Anna" }, "Anna" },
  { "pl", "and", { "Anna", "Ben", "Chris" }, "Anna, Ben i Chris" },
  { "pl", "and", { "Anna", "Ben" }, "Anna i Ben" },
  { "pl", "and", { "Anna" }, "Anna" },
  { "hi", "and", { "Anna", "Ben", "Chris" }, "Anna, Ben, और Chris" },
  { "hi", "and", { "Anna", "Ben" }, "Anna और Ben" },
  { "hi", "and", { "Anna" }, "Anna" },
  { "de", "or", { "Anna", "Ben", "Chris" }, "Anna, Ben oder Chris" },
  { "de", "unit", { "3 km", "200 m" }, "3 km, 200 m" },
  { "en", "or", { "Anna", "Ben", "Chris" }, "Anna, Ben, or Chris" },
  { "en", "unit", { "3 km", "200 m" }, "3 km, 200 m" },
  { "fr", "or", { "Anna", "Ben", "Chris" }, "Anna, Ben ou Chris" },
  { "fr", "unit", { "3 km", "200 m" }, "3 km et 200 m" },
  { "ar", "or", { "Anna", "Ben", "Chris" }, "Anna أو Ben أو Chris" },
  { "ar", "unit", { "3 km", "200 m" }, "3 km و200 m" },
  { "ja", "or", { "Anna", "Ben", "Chris" }, "Anna、Ben、またはChris" },
  { "ja", "unit", { "3 km", "200 m" }, "3 km 200 m" },
  { "ru", "or", { "Anna", "Ben", "Chris" }, "Anna, Ben или Chris" },
  { "ru", "unit", { "3 km", "200 m" }, "3 km 200 m" },
  { "pl", "or", { "Anna", "Ben", "Chris" }, "Anna, Ben lub Chris" },
  { "pl", "unit", { "3 km", "200 m" }, "3 km i 200 m" },
  { "hi", "or", { "Anna", "Ben", "Chris" }, "Anna, Ben या Chris" },
  { "hi", "unit", { "3 km", "200 m" }, "3 km और 200 m" },
}

local relative_cases = {
  { -2, "day", "de", "long", "vor 2 Tagen" },
  { 1, "day", "en", "long", "in 1 day" },
  { 3, "day", "en", "long", "in 3 days" },
  { -1, "hour", "fr", "long", "il y a 1 heure" },
  { 5, "minute", "ru", "short", "через 5 мин." },
  { 2, "week", "pl", "long", "za 2 tygodnie" },
  { 5, "week", "pl", "long", "za 5 tygodni" },
  { -3, "month", "ar", "long", "قبل ٣ أشهر" },
  { 1, "year", "ja", "narrow", "1年後" },
  { -10, "second", "hi", "long", "10 सेकंड पहले" },
  { 2, "quarter", "en", "short", "in 2 qtrs." },
  { -1, "year", "en", "narrow", "1y ago" },
  { 0, "day", "en", "long", "in 0 days" },
  { 1.5, "hour", "de", "long", "in 1,5 Stunden" },
  { -30, "second", "ja", "long", "30 秒前" },
  { 7, "month", "hi", "short", "7 माह में" },
  { -1, "day", "ar", "narrow", "قبل يوم واحد" },
}

local displayname_cases = {
  { "de_CH", "de", "Deutsch (Schweiz)" },
  { "de", "fr", "allemand" },
  { "ja", "ja", "日本語" },
  { "ar_EG", "en", "Arabic (Egypt)" },
  { "ar_EG", "ar", "العربية (مصر)" },
  { "zh_Hant_TW", "fr", "chinois (traditionnel, Taïwan)" },
  { "sr_Latn", "ru", "сербский (латиница)" },
  { "pl", "hi", "पोलिश" },
  { "en_GB", "pl", "angielski (Wielka Brytania)" },
  { "ru", "en", "Russian" },
  { "hi_IN", "hi", "हिन्दी (भारत)" },
  { "fr_CA", "ja", "フランス語 (カナダ)" },
  { "_CH", "de", "Schweiz" },
  { "_JP", "ja", "日本" },
  { "_EG", "ar", "مصر" },
  { "_DE", "fr", "Allemagne" },
}

describe("icu.locale.number", function()
  it("formats numbers, currencies, percentages and units as each locale writes them", function()
    each(number_cases, function(c) expect(c[4], L.number(c[1], c[2], c[3]), c[1], c[2], c[3]) end)
  end)

  it("keeps every digit of integers up to 2^53, and of every Lua integer", function()
    expect("9007199254740992", L.number(2 ^ 53, "group-off", "en"), "2^53")
    expect("9007199254740991", L.number(2 ^ 53 - 1, "group-off", "en"), "2^53-1")
    expect("-9007199254740992", L.number(-(2 ^ 53), "group-off", "en"), "-2^53")
    expect("1e+22", ("%g"):format(1e22))  -- beyond 2^53 a double is formatted as a double
    expect("10,000,000,000,000,000,000,000", L.number(1e22, nil, "en"), "1e22")
    if math.type then
      expect("9223372036854775807", L.number(math.maxinteger, "group-off", "en"), "maxinteger")
      expect("-9223372036854775808", L.number(math.mininteger, "group-off", "en"), "mininteger")
    end
  end)

  it("formats what is not a finite number", function()
    expect("NaN", L.number(0 / 0, nil, "en"), "0/0")
    expect("∞", L.number(1 / 0, nil, "de"), "1/0")
    expect("-∞", L.number(-1 / 0, nil, "fr"), "-1/0")
  end)

  it("gives nil and the ICU error name for a skeleton ICU refuses", function()
    for _, skeleton in ipairs { "bogus", "currency/", "currency/EURO", ".00 .000", "scale/x",
      "precision-integer precision-integer" } do
      local r, err = L.number(1, skeleton, "en")
      expect(nil, r, skeleton)
      expect("U_NUMBER_SKELETON_SYNTAX_ERROR", err, skeleton)
    end
  end)

  it("answers in the type of the skeleton", function()
    expect(U "1.234,50\194\160€", L.number(1234.5, U "currency/EUR", "de"), "ustring skeleton")
    expect("1.234,50\194\160€", L.number(1234.5, "currency/EUR", U "de"), "ustring locale")
    expect("1,234.5", L.number(1234.5, nil, "en"), "no skeleton")
  end)

  it("takes BCP 47 tags, extensions included", function()
    expect("١٬٢٣٤٫٥", L.number(1234.5, nil, "ar-EG"), "ar-EG")
    expect("1,234.5", L.number(1234.5, nil, "ar-EG-u-nu-latn"), "ar-EG-u-nu-latn")
    expect("१,२३४.५", L.number(1234.5, nil, "hi-IN-u-nu-deva"), "hi-IN-u-nu-deva")
  end)

  it("follows ICU's default locale when none is given", function()
    local saved = icu.defaultlocale()
    icu.defaultlocale("de_DE")
    local de = L.number(1234.5, ".00")
    icu.defaultlocale("en_US")
    local en = L.number(1234.5, ".00")
    icu.defaultlocale(saved)
    expect("1.234,50", de, "default de_DE")
    expect("1,234.50", en, "default en_US")
  end)

  it("raises the argument error for what is not a number or a text", function()
    raises(1, "number expected", L.number, "x")
    raises(2, "string or ustring expected, got table", L.number, 1, {})
    raises(3, "string or ustring expected, got table", L.number, 1, nil, {})
    raises(3, "invalid locale name", L.number, 1, nil, U "d\195\169")
    raises(3, "invalid locale name", L.number, 1, nil, "de\0CH")
    raises(2, "invalid locale name", L.plural, 1, "M%MM\214\2550.5", "ordinal")  -- crashes ICU 72
    raises(3, "invalid locale name", L.number, 1, nil, ("x"):rep(300))
  end)
end)

describe("icu.locale.parse", function()
  it("reads numbers written in each locale", function()
    each(parse_cases, function(c)
      local v, err, pos = L.parse(c[1], c[2])
      if c[3] then
        expect(c[3], v, c[1], c[2])
      else
        expect(nil, v, c[1], c[2])
        expect("U_PARSE_ERROR", err, c[1], c[2])
        expect(c[4], pos, c[1], c[2])
      end
    end)
  end)

  it("counts the position in UTF-16 units, for both text types", function()
    -- MATHEMATICAL BOLD DIGIT ONE and TWO: decimal digits outside the BMP, two units each
    local text = "\240\157\159\143\240\157\159\144x"
    expect(5, select(3, L.parse(text, "en")), "bold digits, x")
    expect(5, select(3, L.parse(U(text), "en")), "ustring bold digits, x")
    expect(12, L.parse(text:sub(1, -2), "en"), "bold digits")
    expect(1234.5, L.parse(U "1.234,5", "de"), "ustring")
  end)

  it("reads back what number writes, over random numbers and locales", function()
    math.randomseed(20260318)
    local locales = { "de", "en", "fr", "ar", "ja", "ru", "pl", "hi", "de-CH", "fr-CA", "ar-EG", "fa", "bn", "ta" }
    local failures = {}
    for i = 1, 2000 do
      local locale = locales[i % #locales + 1]
      local n
      if i % 3 == 0 then
        n = math.random(-2 ^ 20, 2 ^ 20) * 2 ^ 32 + math.random(0, 2 ^ 31 - 1)  -- up to 2^52
      elseif i % 3 == 1 then
        n = math.random(-10 ^ 8, 10 ^ 8) / 100
      else
        n = math.random(-10 ^ 6, 10 ^ 6)
      end
      local s = L.number(n, nil, locale)
      local back = L.parse(s, locale)
      if back ~= n then failures[#failures + 1] = ("%s: %.17g -> %q -> %s"):format(locale, n, s, tostring(back)) end
    end
    assert(#failures == 0, table.concat(failures, "\n"))
  end)
end)

describe("icu.locale.date", function()
  it("formats styles, date or time alone, skeletons and patterns in each locale and zone", function()
    each(date_cases, function(c) expect(c[5], L.date(c[1], c[2], c[3], c[4]), c[1], c[2], c[3], c[4]) end)
  end)

  it("follows the zone across daylight-saving changes", function()
    each(dst_cases, function(c)
      expect(c[4], L.date(c[1], "pattern:yyyy-MM-dd HH:mm:ss zzzz", c[3], c[2]), c[1], c[2], c[3])
    end)
  end)

  it("answers in the type of the pattern", function()
    expect(U "2023-11-14", L.date(1700000000, U "pattern:yyyy-MM-dd", "en", "UTC"), "ustring pattern")
    expect(U "Nov 14, 2023", L.date(1700000000, U "skeleton:yMMMd", "en", U "UTC"), "ustring skeleton")
    expect("Nov 14, 2023, 10:13:20\226\128\175PM", L.date(1700000000, nil, "en", "UTC"), "default: medium")
  end)

  it("takes every explicit pattern, quotes and letters ICU does not know included", function()
    expect("at 22 o'clock", L.date(1700000000, "pattern:'at' HH 'o''clock'", "en", "UTC"), "quotes")
    expect("", L.date(1700000000, "pattern:", "en", "UTC"), "empty pattern")
  end)

  it("raises the argument error for unknown styles, prefixes, zones and times", function()
    local bad = {
      { { 0, "huge", "en", "UTC" }, 2, "invalid date style" },
      { { 0, "date:huge", "en", "UTC" }, 2, "invalid date style" },
      { { 0, "skel:yMd", "en", "UTC" }, 2, "invalid date style" },
      { { 0, "Full", "en", "UTC" }, 2, "invalid date style" },
      { { 0, U "time:", "en", "UTC" }, 2, "invalid date style" },
      { { 0, "full", "en", "Mars/Olympus" }, 4, "unknown time zone" },
      { { 0, "full", "en", "Europe/Berlín" }, 4, "unknown time zone" },
      { { 0, "full", "en", U "Europe/Berl\195\173n" }, 4, "unknown time zone" },
      { { 0 / 0, "full", "en", "UTC" }, 1, "time out of range" },
      { { 1e300, "full", "en", "UTC" }, 1, "time out of range" },
    }
    each(bad, function(c) raises(c[2], c[3], L.date, (table.unpack or unpack)(c[1])) end)
  end)
end)

describe("icu.locale.parsedate", function()
  it("reads back what date writes", function()
    local cases = {
      { 1700000000, "pattern:yyyy-MM-dd HH:mm:ss", "en", "UTC" },
      { 1700000000, "medium", "de", "Europe/Berlin" },
      { 1700000000, "full", "fr", "Europe/Paris" },
      { 1700000000, "medium", "ar", "Africa/Cairo" },
      { 1700000000, "medium", "ja", "Asia/Tokyo" },
      { 1700000000, "medium", "ru", "Europe/Moscow" },
      { 1700000000, "medium", "pl", "Europe/Warsaw" },
      { 1700000000, "medium", "hi", "Asia/Kolkata" },
      { 1711846800, "pattern:yyyy-MM-dd HH:mm:ss zzzz", "de", "Europe/Berlin" },
      { 1730613600, "pattern:yyyy-MM-dd HH:mm:ss zzzz", "en", "America/New_York" },
      { -86400, "pattern:yyyy-MM-dd", "en", "UTC" },
    }
    each(cases, function(c)
      local s = L.date(c[1], c[2], c[3], c[4])
      expect(c[1], L.parsedate(s, c[2], c[3], c[4]), s, c[2], c[3], c[4])
      expect(c[1], L.parsedate(U(s), U(c[2]), c[3], c[4]), "ustring", s)
    end)
  end)

  it("reads the same text as another time in another zone", function()
    expect(1711846800 + 7200, L.parsedate("2024-03-31 03:00", "pattern:yyyy-MM-dd HH:mm", "en", "UTC"), "UTC")
    expect(1711846800, L.parsedate("2024-03-31 03:00", "pattern:yyyy-MM-dd HH:mm", "en", "Europe/Berlin"), "Berlin")
  end)

  it("gives nil, the ICU error name and the position for text it cannot read whole", function()
    local cases = {
      { "2024-03-31x", "pattern:yyyy-MM-dd", "U_PARSE_ERROR", 11 },
      { "yesterday", "pattern:yyyy-MM-dd", "U_PARSE_ERROR", 1 },
      { "", "medium", "U_PARSE_ERROR", 1 },
    }
    each(cases, function(c)
      local v, err, pos = L.parsedate(c[1], c[2], "en", "UTC")
      expect(nil, v, c[1])
      expect(c[3], err, c[1])
      expect(c[4], pos, c[1])
    end)
  end)

  it("needs a pattern", function()
    raises(2, "string or ustring expected, got no value", L.parsedate, "2024")
  end)
end)

describe("icu.locale.plural", function()
  it("gives the cardinal and ordinal categories of each locale", function()
    each(plural_cases, function(c) expect(c[4], L.plural(c[1], c[2], c[3]), c[1], c[2], c[3]) end)
    expect("few", L.plural(2, "pl"), "cardinal by default")
  end)

  it("gives the same category on every call, the first and the ones after", function()
    local cases = { { "pl", "cardinal" }, { "ar", "cardinal" }, { "ru", "cardinal" }, { "en", "ordinal" }, { "hi", "ordinal" } }
    each(cases, function(c)
      local first = {}
      for n = 0, 300 do first[n] = L.plural(n, c[1], c[2]) end
      for n = 300, 0, -1 do expect(first[n], L.plural(n, c[1], c[2]), n, c[1], c[2]) end
    end)
    local pl = { [0] = "many", [1] = "one", [2] = "few", [12] = "many", [22] = "few", [212] = "many",
      [222] = "few", [255] = "many", [256] = "many", [300] = "many" }
    for n, want in pairs(pl) do
      expect(want, L.plural(n, "pl"), n, "pl")
      expect(want, L.plural(n, "pl"), n, "pl again")
    end
  end)

  it("answers in the type of the locale and refuses unknown types", function()
    expect(U "few", L.plural(3, U "pl"), "ustring locale")
    expect("two", L.plural(2, "en", U "ordinal"), "ustring option: string result")
    raises(3, "invalid option 'dual'", L.plural, 1, "en", "dual")
    raises(3, "invalid option", L.plural, 1, "en", U "dual")
  end)
end)

describe("icu.locale.list", function()
  it("joins items as each locale joins lists", function()
    each(list_cases, function(c) expect(c[4], L.list(c[3], c[1], c[2]), c[1], c[2], table.concat(c[3], "|")) end)
    expect("Anna, Ben und Chris", L.list({ "Anna", "Ben", "Chris" }, "de"), "and by default")
    expect("", L.list({}, "en"), "no items")
  end)

  it("answers in ustrings when an item is one, and takes numbers as texts", function()
    expect(U "Anna, Ben und Chris", L.list({ U "Anna", "Ben", U "Chris" }, "de"), "ustring items")
    expect("1, 2.5 oder x", L.list({ 1, 2.5, "x" }, "de", "or"), "numbers")
    expect("Ana, Bén y 😀", L.list({ "Ana", "Bén", "\240\159\152\128" }, "es"), "UTF-8 items")
  end)

  it("joins long lists", function()
    local items = {}
    for i = 1, 3000 do items[i] = "Wort" .. i end
    local s = L.list(items, "de")
    expect(true, s:sub(1, 12) == "Wort1, Wort2", "start")
    expect(true, s:sub(-21) == "Wort2999 und Wort3000", "end")
  end)

  it("raises the argument error for items that are not texts and for unknown types", function()
    raises(1, "item 2: string or ustring expected, got table", L.list, { "a", {} }, "en")
    raises(3, "invalid option 'xor'", L.list, { "a" }, "en", "xor")
    raises(1, "table expected", L.list, "a b")
  end)
end)

describe("icu.locale.relative", function()
  it("writes relative times in each locale and style", function()
    each(relative_cases, function(c) expect(c[5], L.relative(c[1], c[2], c[3], c[4]), c[1], c[2], c[3], c[4]) end)
    expect("in 3 days", L.relative(3, "day", "en"), "long by default")
  end)

  it("answers in the type of the unit", function()
    expect(U "vor 2 Tagen", L.relative(-2, U "day", "de"), "ustring unit")
  end)

  it("raises the argument error for unknown units and styles", function()
    raises(2, "invalid option 'fortnight'", L.relative, 1, "fortnight", "en")
    raises(4, "invalid option 'tiny'", L.relative, 1, "day", "en", "tiny")
    raises(2, "string or ustring expected, got no value", L.relative, 1)
  end)
end)

describe("icu.locale names", function()
  it("names locales, languages and regions in a language", function()
    each(displayname_cases, function(c) expect(c[3], L.displayname(c[1], c[2]), c[1], c[2]) end)
    expect("Deutsch (Schweiz)", L.displayname("de-CH", "de"), "a tag")
    expect(U "Deutsch (Schweiz)", L.displayname(U "de_CH", "de"), "ustring code")
  end)

  it("converts between ICU names and BCP 47 tags", function()
    local tags = {
      { "de_DE", "de-DE" }, { "en_US_POSIX", "en-US-u-va-posix" }, { "ja_JP@calendar=japanese", "ja-JP-u-ca-japanese" },
      { "sr_Latn_RS", "sr-Latn-RS" }, { "zh_Hant_TW", "zh-Hant-TW" },
      { "en_US@collation=phonebook;currency=EUR", "en-US-u-co-phonebk-cu-eur", "en_US@collation=phonebook;currency=eur" },
    }
    each(tags, function(c)
      expect(c[2], L.tag(c[1]), "tag", c[1])
      expect(c[3] or c[1], L.fromtag(c[2]), "fromtag", c[2])
    end)
    expect("und", L.tag(""), "tag of the root")
  end)

  it("gives nil and U_ILLEGAL_ARGUMENT_ERROR for text that is not a name or a tag", function()
    local cases = {
      { L.tag, "bogus!!" }, { L.tag, U "d\195\169" }, { L.fromtag, "de-" }, { L.fromtag, "en_US" },
      { L.fromtag, "x" }, { L.fromtag, "de CH" }, { L.fromtag, U "de-\195\169" },
    }
    each(cases, function(c)
      local r, err = c[1](c[2])
      expect(nil, r, c[2])
      expect("U_ILLEGAL_ARGUMENT_ERROR", err, c[2])
    end)
  end)

  it("lists the available locales by ICU name", function()
    local list, seen = L.available(), {}
    assert(#list > 100, "only " .. #list .. " locales")
    for _, name in ipairs(list) do
      assert(name:match("^[a-z][a-z][a-z]?[_%w]*$"), name)
      seen[name] = true
    end
    for _, name in ipairs { "de", "en_GB", "fr_CA", "ar_EG", "ja", "ru", "pl", "hi", "sr_Latn" } do
      assert(seen[name], name .. " is not listed")
    end
  end)
end)

describe("icu.locale.accept", function()
  local available = { "en_GB", "de", "fr", "en_US", "zh_Hant" }

  it("chooses by quality values, with wildcards and fallbacks", function()
    local cases = {
      { "fr-CH, fr;q=0.9, en;q=0.8, de;q=0.7, *;q=0.5", "fr" },
      { "en;q=0.8, de;q=0.9", "de" },
      { "en-GB;q=0.5, en-US;q=0.9", "en_US" },
      { "de-AT", "de" },
      { "zh-Hant-TW", "zh_Hant" },
      { "*;q=0.5, fr", "fr" },
      { "ja, *;q=0.1", nil },
      { "*", nil },
      { "de;q=0", nil },
      { "ja, ko", nil },
      { "", nil },
    }
    each(cases, function(c)
      local r, err = L.accept(c[1], available)
      expect(c[2], r, c[1])
      expect(nil, err, c[1])
    end)
  end)

  it("takes tags and ustrings among the available locales and answers with ICU names", function()
    expect("en_GB", L.accept("en-GB", { "en-GB", "fr" }), "tag")
    expect("pt_BR", L.accept(U "pt-BR;q=0.9, fr;q=0.1", { U "pt-BR", "fr" }), "ustrings")
  end)

  it("gives nil and U_ILLEGAL_ARGUMENT_ERROR for a header it cannot read", function()
    for _, header in ipairs { ";;;", "en;q=abc", "en;q=2", "en;x=1", "de\0en" } do
      local r, err = L.accept(header, available)
      expect(nil, r, header)
      expect("U_ILLEGAL_ARGUMENT_ERROR", err, header)
    end
  end)

  it("raises the argument error for available locales that are not texts", function()
    raises(2, "item 2: string or ustring expected, got number", L.accept, "en", { "en", 5 })
    raises(2, "table expected", L.accept, "en", "en")
  end)
end)

describe("icu.locale formatters", function()
  it("stay right when more settings are used than the cache holds", function()
    local settings = {}
    for digits = 0, 9 do
      for _, locale in ipairs { "de", "en", "fr", "ar", "hi" } do
        settings[#settings + 1] = { (digits > 0 and "." .. ("0"):rep(digits) or "precision-integer"), locale }
      end
    end
    local first, category, whole = {}, {}, {}
    for i, s in ipairs(settings) do
      first[i], category[i] = L.number(2 / 3, s[1], s[2]), L.plural(2 / 3, s[2])
      whole[i] = L.plural(i, s[2]) .. " " .. L.plural(i, s[2], "ordinal")
    end
    expect("0,667", first[3 * 5 + 1], "sample")
    for round = 1, 3 do
      for i = #settings, 1, -1 do
        local s = settings[i]
        expect(first[i], L.number(2 / 3, s[1], s[2]), round, s[1], s[2])
        expect(category[i], L.plural(2 / 3, s[2]), round, s[2])
        expect(whole[i], L.plural(i, s[2]) .. " " .. L.plural(i, s[2], "ordinal"), round, i, s[2])
      end
      collectgarbage()
    end
  end)

  it("tell a Lua string and a ustring of one setting apart", function()
    expect("25%", L.number(25, "percent", "en"), "string")
    expect(U "25%", L.number(25, U "percent", "en"), "ustring")
    expect("25%", L.number(25, "percent", "en"), "string again")
  end)

  it("work with settings too long to be kept", function()
    local long_a = "pattern:" .. ("'a'-"):rep(100) .. " yyyy"
    local long_b = "pattern:" .. ("'b'-"):rep(100) .. " MM"
    for _ = 1, 3 do
      expect(("a-"):rep(100) .. " 2023", L.date(1700000000, long_a, "en", "UTC"), "long a")
      expect(("b-"):rep(100) .. " 11", L.date(1700000000, long_b, "en", "UTC"), "long b")
    end
  end)

  it("are kept per opening of the module, and survive the collection of an earlier one", function()
    package.loaded["icu.locale"] = nil
    local fresh = require "icu.locale"
    package.loaded["icu.locale"] = L
    expect("1.234,50\194\160€", fresh.number(1234.5, "currency/EUR", "de"), "fresh")
    fresh = nil
    collectgarbage()
    collectgarbage()
    expect("1.234,50\194\160€", L.number(1234.5, "currency/EUR", "de"), "kept")
  end)
end)
