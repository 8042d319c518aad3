-- The LuaJIT front of icu.segment (see src/frame/front.h): len and width of
-- Lua strings in code LuaJIT compiles, the C work called through the FFI.
-- Every other case (ustrings, numbers, a locale, which the module's functions
-- check, bad arguments, an ICU failure) is a tail call of the module's own
-- function, with the arguments as given.
local M, C, ffi, E = ...
local type = type

local capi_len, capi_width = C.len, C.width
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

-- graphemes over a Lua string: a Lua function per loop, the same prototype
-- for every loop (LuaJIT's traces serve them all). It has the ends of the
-- next clusters found through the FFI, a batch at a time, and gives each
-- piece as string.sub gives it. Like the module's loop, it can be called on
-- its own and gives nothing after the end; an ICU failure ends the loop and
-- raises the ICU error name.
local capi_graphemes, fail = C.graphemes, E.fail
local c_clusters = ffi.cast("int32_t (*)(void *, const char *, int32_t, int32_t, int32_t *, int32_t, int32_t *)",
  E.clusters_from)
local ends_t = ffi.typeof("int32_t[?]")
local batch = 16
local status = ffi.new("int32_t[1]")
local ssub = string.sub

function M.graphemes(...)
  local s, locale = ...
  if type(s) == "string" and locale == nil and #s <= int32_max then
    local n, p = #s, 0
    local ends, k, count = nil, 0, 0
    return function()
      if k >= count then
        if p >= n then return end
        if not ends then ends = ends_t(batch) end
        count = c_clusters(cache, s, n, p, ends, batch, status)
        k = 0
        if count < 0 then
          p, count = n, 0
          return fail(status[0])
        end
      end
      local i = p
      p = ends[k]
      k = k + 1
      return ssub(s, i + 1, p), i + 1, p
    end
  end
  return capi_graphemes(...)
end
