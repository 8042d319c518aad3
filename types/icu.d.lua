---@meta icu
-- Editor definitions (lua-language-server) of the core table `icu`.
-- Add the types/ directory to "workspace.library" to get completion.

---The core table: conversion between encodings, ICU's process-wide defaults,
---the version, and every module once it is loaded (`icu.ustring`, `icu.regex`, ...).
---@class icu
---@field _VERSION string The version of the Lua interface, "4.2.1" (not the package version).
---@field ICU_VERSION string The version of the ICU the module runs on, such as "72.1".
---@field UNICODE_VERSION string The version of ICU's Unicode data, such as "15.0".
---@field ustring icu.ustring The ustring value and its string library (`require "icu.ustring"`).
---@field utf8 icu.utf8 The string library over UTF-8 Lua strings (`require "icu.utf8"`).
---@field regex icu.regex ICU regular expressions (`require "icu.regex"`).
---@field collator icu.collator Locale-aware comparison (`require "icu.collator"`).
---@field normalizer icu.normalizer Unicode normalization (`require "icu.normalizer"`).
---@field idna icu.idna Internationalized domain names (`require "icu.idna"`).
---@field stringprep icu.stringprep Stringprep profiles (`require "icu.stringprep"`).
---@field ufile icu.ufile Unicode text files (`require "icu.ufile"`).
---@field segment icu.segment Grapheme clusters, words, sentences, line breaks, widths (`require "icu.segment"`).
---@field transliterator icu.transliterator ICU transforms (`require "icu.transliterator"`).
---@field spoof icu.spoof Confusable texts and identifier checks (`require "icu.spoof"`).
---@field char icu.char Character names and properties (`require "icu.char"`).
---@field bidi icu.bidi Right-to-left text for display: bidi levels, reordering, shaping (`require "icu.bidi"`).
icu = {}

---Converts the byte string `s` from the encoding `from` to the encoding `to`
---(ICU converter names such as "utf-8", "latin1", "utf-16le"; both default to
---ICU's default converter). What does not convert is substituted, unless the
---fourth argument is "strict": then the call fails with nil, the ICU error
---name and the byte position of the first input that could not be converted.
---On other failures returns nil and the ICU error name.
---```lua
---icu.convert("été", "utf-8", "iso-8859-1") --> "\233t\233"
---icu.convert("5 €", "utf-8", "latin1", "strict") --> nil, "U_INVALID_CHAR_FOUND", 3
---```
---@param s string|number The bytes to convert.
---@param from? string Name of the source encoding.
---@param to? string Name of the target encoding.
---@param mode? "strict" Fail instead of substituting.
---@return string? converted The converted bytes, or nil on failure.
---@return string? errorname The ICU error name when the conversion failed.
---@return integer? position In the strict form, the byte position of the first input that did not convert.
function icu.convert(s, from, to, mode) end

---Returns ICU's default converter name; with an argument, sets it first.
---Any argument counts: an explicit nil raises an argument error.
---@param name? string|number A converter name such as "utf-8".
---@return string name The default converter name after the call.
function icu.defaultencoding(name) end

---Returns ICU's default locale; with an argument, sets it first. The locale is
---shared by the whole process. Any argument counts: an explicit nil raises.
---@param name? string|number A locale name such as "de_DE" or "tr".
---@return string name The default locale name ICU reports after the call.
function icu.defaultlocale(name) end

---One candidate of `icu.detect`.
---@class icu.detected
---@field encoding string An ICU converter name ("Shift_JIS", "KOI8-R", ...).
---@field language string The language ICU's statistics point to, or "".
---@field confidence integer 0 to 100.

---Guesses the encoding of a byte string with ICU's charset detector: up to
---`n` candidates (default 3), best first.
---@param bytes string|number
---@param n? number
---@return icu.detected[]|nil candidates
---@return string|nil errorname
function icu.detect(bytes, n) end

---The converter names ICU has.
---@return string[]
function icu.encodings() end

return icu
