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
---lists, relative times and locale names as a locale writes them. Formatters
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
---@param n number
---@param locale? locale.name
---@param type? '"cardinal"'|'"ordinal"'
---@return locale.plural_category|ustring|nil category
---@return string|nil err the ICU error name
function icu.locale.plural(n, locale, type) end

---Joins texts as the locale joins lists, in the wide width. Any ustring item gives a ustring.
---@param items (string|ustring|number)[]
---@param locale? locale.name
---@param type? '"and"'|'"or"'|'"unit"' default "and"
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.list(items, locale, type) end

---A relative time in numeric form ("in 3 days", "vor 2 Tagen"). A ustring unit gives a ustring.
---@param n number units from now (negative: in the past)
---@param unit locale.unit|ustring
---@param locale? locale.name
---@param style? '"long"'|'"short"'|'"narrow"' default "long"
---@return string|ustring|nil result
---@return string|nil err the ICU error name
function icu.locale.relative(n, unit, locale, style) end

---The name of a locale, language or region ("_CH") in a language. A ustring code gives a ustring.
---@param code locale.name
---@param in_locale? locale.name
---@return string|ustring|nil name
---@return string|nil err the ICU error name
function icu.locale.displayname(code, in_locale) end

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
