---@meta icu.locale

---A text argument: a Lua string holding UTF-8 or a ustring.
---@alias locale.text string|ustring

---An ICU locale name ("de_CH") or a BCP 47 tag ("de-CH", "ja-JP-u-ca-japanese").
---@alias locale.name string|ustring

---@alias locale.plural_category '"zero"'|'"one"'|'"two"'|'"few"'|'"many"'|'"other"'

---@alias locale.unit
---| '"second"'
---| '"minute"'
---| '"hour"'
---| '"day"'
---| '"week"'
---| '"month"'
---| '"quarter"'
---| '"year"'

---The icu.locale module: numbers, currencies, units, dates, plural categories,
---lists, relative times, messages, intervals, ranges, durations, parts, locale names
---and facts, and time zones as a locale writes them. Formatters
---are kept per Lua state by their settings (32 at most).
---@class icu.locale
icu.locale = {}

---Formats a number with an ICU number skeleton ("currency/EUR", "percent scale/100",
---"compact-short", ".00", ...). A ustring skeleton gives a ustring.
---@param n number
---@param skeleton? locale.text default "" (ICU's default format)
---@param locale? locale.name default ICU's default locale
---@return string|ustring|nil result
---@return string|nil err the ICU error name for a skeleton ICU refuses
function icu.locale.number(n, skeleton, locale) end

---Reads a number in the locale's decimal format; the whole text must be read.
---@param s locale.text
---@param locale? locale.name
---@return number|nil value
---@return string|nil err "U_PARSE_ERROR" or another ICU error name
---@return integer|nil position where reading stopped (UTF-16 units, from 1)
function icu.locale.parse(s, locale) end

---Formats a time (seconds since the epoch). pattern: "full", "long", "medium" (default),
---"short", "date:<style>", "time:<style>", "skeleton:<fields>" or "pattern:<ICU pattern>".
---A ustring pattern gives a ustring.
---@param t number
---@param pattern? locale.text
---@param locale? locale.name
---@param zone? string|ustring IANA zone name or "UTC"; default ICU's default zone
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.date(t, pattern, locale, zone) end

---Reads a time written with a pattern of `date`; the whole text must be read.
---@param s locale.text
---@param pattern locale.text
---@param locale? locale.name
---@param zone? string|ustring
---@return number|nil seconds since the epoch
---@return string|nil err the ICU error name
---@return integer|nil position where reading stopped
function icu.locale.parsedate(s, pattern, locale, zone) end

---The plural category of n (cardinal by default). A ustring locale gives a ustring.
---A decimal text ("1.0") keeps its visible fraction digits and every digit.
---@param n number|string|ustring
---@param locale? locale.name
---@param type? '"cardinal"'|'"ordinal"'
---@return locale.plural_category|ustring|nil category
---@return string|nil err the ICU error name
function icu.locale.plural(n, locale, type) end

---Joins texts (up to the first nil) as the locale joins lists. Any ustring item gives a ustring.
---@param items (string|ustring|number)[]
---@param locale? locale.name
---@param type? '"and"'|'"or"'|'"unit"' default "and"
---@param width? '"wide"'|'"short"'|'"narrow"' default "wide"
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.list(items, locale, type, width) end

---A relative time ("in 3 days", "vor 2 Tagen"; with numeric "auto", "tomorrow"). A ustring
---unit gives a ustring.
---@param n number units from now (negative: in the past)
---@param unit locale.unit|ustring
---@param locale? locale.name
---@param style? '"long"'|'"short"'|'"narrow"' default "long"
---@param numeric? '"always"'|'"auto"' default "always"
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.relative(n, unit, locale, style, numeric) end

---The name of a locale, language or region ("_CH") in a language, or with kind the name of a
---language, region, script, currency, calendar or variant code. A ustring code gives a ustring.
---@param code locale.name
---@param in_locale? locale.name
---@param kind? '"language"'|'"region"'|'"script"'|'"currency"'|'"calendar"'|'"variant"'
---@return string|ustring|nil name
---@return string|nil err the ICU error name
function icu.locale.displayname(code, in_locale, kind) end

---The BCP 47 tag of an ICU locale name.
---@param locale locale.name
---@return string|nil tag
---@return string|nil err "U_ILLEGAL_ARGUMENT_ERROR"
function icu.locale.tag(locale) end

---The ICU locale name of a BCP 47 tag, which must be well-formed as a whole.
---@param tag locale.name
---@return string|nil name
---@return string|nil err "U_ILLEGAL_ARGUMENT_ERROR"
function icu.locale.fromtag(tag) end

---The locales ICU has data for, by ICU name.
---@return string[]
function icu.locale.available() end

---The best of the available locales for an HTTP Accept-Language header, by ICU name;
---nil when none matches.
---@param header locale.text
---@param available (string|ustring)[] ICU names or tags
---@return string|nil name
---@return string|nil err "U_ILLEGAL_ARGUMENT_ERROR" for a header that cannot be read
function icu.locale.accept(header, available) end

---A part of a formatted number or date.
---@class locale.part
---@field type string "integer", "group", "currency", ...; "year", "month", "hour", ...; "literal"
---@field value string|ustring

---The facts of a locale.
---@class locale.info
---@field language string
---@field script string|nil
---@field region string|nil
---@field variant string|nil
---@field keywords table<string, string> ICU keywords ({ calendar = "japanese" })
---@field direction '"ltr"'|'"rtl"'
---@field hourcycle '"h11"'|'"h12"'|'"h23"'|'"h24"'
---@field firstday integer 1 Sunday to 7 Saturday
---@field measurement '"metric"'|'"us"'|'"uk"'

---Formats an ICU MessageFormat pattern with the named arguments of args (plural,
---selectordinal, select, number, date and time arguments). A ustring pattern gives a ustring.
---A missing argument raises "missing argument '<name>'".
---@param pattern locale.text
---@param args table<string|integer, number|string|ustring|boolean>
---@param locale? locale.name
---@param zone? locale.name default ICU's default zone
---@return string|ustring|nil result
---@return string|nil err the ICU error name
---@return integer|nil offset of a parse error (1-based, UTF-16 units)
function icu.locale.message(pattern, args, locale, zone) end

---A date interval ("Jan 10 – 20, 2027"). A ustring skeleton gives a ustring.
---@param t1 number Unix seconds
---@param t2 number Unix seconds
---@param skeleton? locale.text default "yMMMd"
---@param locale? locale.name
---@param zone? locale.name
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.interval(t1, t2, skeleton, locale, zone) end

---A number range ("3–5 km", "~3"). A ustring skeleton gives a ustring.
---@param x number
---@param y number
---@param skeleton? locale.text a number skeleton, default ""
---@param locale? locale.name
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.range(x, y, skeleton, locale) end

---A duration in hours, minutes and seconds ("1 hr, 2 min, 3 sec", "1:02:03"). A ustring style
---gives a ustring.
---@param seconds number not negative
---@param style? '"long"'|'"short"'|'"narrow"'|'"digital"' default "short"
---@param locale? locale.name
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.duration(seconds, style, locale) end

---number's result as typed parts whose values join to it.
---@param n number
---@param skeleton? locale.text
---@param locale? locale.name
---@return locale.part[]|nil parts
---@return string|nil err the ICU error name
function icu.locale.numberparts(n, skeleton, locale) end

---date's result as typed parts whose values join to it.
---@param t number Unix seconds
---@param pattern? locale.text the forms of date, default "medium"
---@param locale? locale.name
---@param zone? locale.name
---@return locale.part[]|nil parts
---@return string|nil err the ICU error name
function icu.locale.dateparts(t, pattern, locale, zone) end

---The name with its likely subtags added ("zh" -> "zh_Hans_CN").
---@param name locale.name
---@return string|nil name
---@return string|nil err the ICU error name
function icu.locale.maximize(name) end

---The shortest name with the same likely subtags ("zh_Hans_CN" -> "zh").
---@param name locale.name
---@return string|nil name
---@return string|nil err the ICU error name
function icu.locale.minimize(name) end

---ICU's canonical form of a name or tag.
---@param name locale.name
---@return string|nil name
---@return string|nil err the ICU error name
function icu.locale.canonical(name) end

---The parts and facts of a locale.
---@param name locale.name
---@return locale.info|nil info
---@return string|nil err the ICU error name
function icu.locale.info(name) end

---The canonical time zone ids, sorted, of one region when given.
---@param region? string|ustring ISO 3166 code
---@return string[]
function icu.locale.zones(region) end

---The canonical id, the offset from UTC in seconds and whether daylight saving is in effect at t.
---@param id locale.name
---@param t? number Unix seconds, default now
---@return string|nil id nil and "U_ILLEGAL_ARGUMENT_ERROR" for an unknown zone
---@return integer|string offset
---@return boolean|nil dst
function icu.locale.zoneinfo(id, t) end

---The name of a zone in a locale at t. A ustring id gives a ustring.
---@param id locale.name
---@param locale? locale.name
---@param style? '"long"'|'"short"'|'"generic"'|'"location"' default "long"
---@param t? number Unix seconds, default now
---@return string|ustring|nil name
---@return string|nil err "U_ILLEGAL_ARGUMENT_ERROR" for an unknown zone
function icu.locale.zonename(id, locale, style, t) end
