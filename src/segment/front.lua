-- The LuaJIT front of icu.segment (see src/frame/front.h): len and width of
-- Lua strings in code LuaJIT compiles, the C work called through the FFI.
-- Every other case (ustrings, numbers, a locale, which the module's functions
-- check, bad arguments, an ICU failure) is a tail call of the module's own
-- function, with the arguments as given.
local M, C, ffi, E = ...
local type = type

local capi_len, capi_width = C.len, C.width
local getmetatable = getmetatable
-- The state's cache (break iterators, properties); the module's functions
-- (kept here as capi_*) hold the userdata that owns it.
local cache = ffi.cast("void *", E.cache)
local c_len = ffi.cast("double (*)(void *, const char *, int32_t)", E.len)
local c_width = ffi.cast("double (*)(void *, const char *, int32_t, int32_t)", E.width)
local int32_max = 2147483647

function M.len(...)
  local s, locale = ...
  if type(s) == "string" and locale == nil and #s <= int32_max then
    local r = c_len(cache, s, #s)
    if r >= 0 then return r end
  end
  return capi_len(...)
end

function M.width(...)
  local s, ambiguous = ...
  if ambiguous == nil then ambiguous = 1 end
  if type(s) == "string" and (ambiguous == 1 or ambiguous == 2) and #s <= int32_max then
    local r = c_width(cache, s, #s, ambiguous)
    if r >= 0 then return r end
  end
  return capi_width(...)
end

-- graphemes: the module's loops (its step refuses a state of another kind
-- or none, and takes ustrings, a first iterator, ICU failures), with one step
-- function of the front for every loop, which steps a loop over a Lua string
-- (its state holds a copy) through the FFI, mostly without a break iterator.
local capi_graphemes = C.graphemes
local capi_graphemes_step, probe = capi_graphemes("")
local quiet_meta, loop_meta, is_ustring = getmetatable(probe), E.loop_meta, E.is_ustring
local c_walk = ffi.cast("int32_t (*)(void *, int32_t *, const char **)", E.walk_graphemes)
local piece_start, piece_text = ffi.new("int32_t[1]"), ffi.new("const char *[1]")
local fstring = ffi.string

local function graphemes_step(...)
  local st = ...
  local mt = getmetatable(st)
  if mt == quiet_meta or mt == loop_meta then
    local e = c_walk(st, piece_start, piece_text)
    if e >= 0 then
      local p = piece_start[0]
      return fstring(piece_text[0] + p, e - p), p + 1, e
    end
    if e == -1 then return end
  end
  return capi_graphemes_step(...)
end

-- The loop is the module's (made by a call that cannot raise an argument
-- error), stepped by the front's step; anything else goes to the module.
function M.graphemes(...)
  local s, locale = ...
  local ts, tl = type(s), type(locale)
  if ((ts == "string" and #s <= int32_max) or ts == "number" or is_ustring(s))
    and (locale == nil or tl == "string" or tl == "number") then
    local _, st = capi_graphemes(...)
    return graphemes_step, st
  end
  return capi_graphemes(...)
end

-- next and previous over a Lua string, with a kind by name or none, and no
-- locale.
local c_boundary = ffi.cast("double (*)(void *, int32_t, int32_t, const char *, int32_t, double)", E.boundary)
local capi_next, capi_previous = C.next, C.previous
local kinds = { grapheme = 0, word = 1, sentence = 2, line = 3 }

local function cursor(forward, capi, ...)
  local s, i, kind, locale = ...
  local k = 0
  if kind ~= nil then k = kinds[kind] end
  if k and type(s) == "string" and type(i) == "number" and locale == nil and #s <= int32_max then
    local r = c_boundary(cache, forward, k, s, #s, i)
    if r > 0 then return r end
    if r == 0 then return nil end
  end
  return capi(...)
end

function M.next(...) return cursor(1, capi_next, ...) end
function M.previous(...) return cursor(0, capi_previous, ...) end
