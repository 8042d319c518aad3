---@meta icu.ufile

---A text file read and written through ICU's Unicode file layer, with its own
---encoding and locale. Every function of `icu.ufile` is also a method.
---`tostring(f)` gives "ufile (closed)" or "ufile (0x...)"; the metatable's
---`__gc` may be called from scripts and closes the file at most once.
---@class ufile: icu.ufile
local ufile_value = {}

---@alias ufile.format
---| '"*l"' # the next line, without its U+000A
---| '"*a"' # the rest of the file
---| '"*n"' # a number, parsed in the file's locale
---| integer # up to n code units; 0 tests for the end of the file

---The icu.ufile module.
---@class icu.ufile
icu.ufile = {}

---Opens a file. Note the order: encoding before locale.
---@param name string file name
---@param mode? string C library mode, default "r"
---@param encoding? string ICU converter name; nil for ICU's default, "" for none
---@param locale? string ICU locale name; nil for ICU's default
---@return ufile|nil file
---@return string|nil err "unable to initialize ufile"
function icu.ufile.open(name, mode, encoding, locale) end

---Closes the file; it stays closed.
---@param f ufile
---@return true
function icu.ufile.close(f) end

---Writes out what is buffered.
---@param f ufile
function icu.ufile.flush(f) end

---Goes back to the start of the file.
---@param f ufile
function icu.ufile.rewind(f) end

---With only `f`: the locale name. With a name (or nil for ICU's default):
---sets it and returns `f`; raises "unable to set ufile locale" when refused.
---@param f ufile
---@param name? string|nil
---@return string|ufile|nil
function icu.ufile.locale(f, name) end

---With only `f`: the converter name (nil when the file has none). With a
---name (or nil for ICU's default): sets it and returns `f`; raises "unable to
---set ufile encoding" when refused, keeping the previous converter.
---@param f ufile
---@param name? string|nil
---@return string|ufile|nil
function icu.ufile.encoding(f, name) end

---Reads by formats, one result per format, nil for the first that fails.
---Without formats: one line.
---@param f ufile
---@param ... ufile.format
---@return ustring|number|nil ...
function icu.ufile.read(f, ...) end

---An iterator over the lines of the file (without their U+000A).
---@param f ufile
---@return fun(): ustring|nil
function icu.ufile.lines(f) end

---Writes ustrings and numbers ("%.14g" in the file's locale).
---@param f ufile
---@param ... ustring|number
---@return true|nil ok
---@return string|nil err the system's error text
---@return integer|nil errno the system's error number
function icu.ufile.write(f, ...) end

ufile_value.close = icu.ufile.close
ufile_value.flush = icu.ufile.flush
ufile_value.rewind = icu.ufile.rewind
ufile_value.locale = icu.ufile.locale
ufile_value.encoding = icu.ufile.encoding
ufile_value.read = icu.ufile.read
ufile_value.lines = icu.ufile.lines
ufile_value.write = icu.ufile.write

return icu.ufile
