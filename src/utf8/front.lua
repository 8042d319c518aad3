-- The LuaJIT front of icu.utf8 (see src/frame/front.h): len, sub,
-- codepoint of one position and char of one code point, for Lua strings and
-- numbers, in code LuaJIT compiles. Every other case is a tail call of the
-- module's own function, so that its results and errors are the same.
local M, C, ffi, E = ...
local type, select = type, select
local ssub, schar = string.sub, string.char
local band, bor, rshift = bit.band, bit.bor, bit.rshift
local floor = math.floor

local capi_len, capi_sub, capi_codepoint, capi_char = C.len, C.sub, C.codepoint, C.char
-- The position cache's control block; the cache (kept by capi_sub) owns it.
local positions = ffi.cast("void *", E.positions)
local c_len = ffi.cast("double (*)(const char *, size_t)", E.len)
local c_sub = ffi.cast("int32_t (*)(void *, const char *, int32_t, double, double, int32_t *)", E.sub)
local c_codepoint = ffi.cast("int32_t (*)(void *, const char *, int32_t, double)", E.codepoint)
local range = ffi.new("int32_t[2]")
local int32_max = 2147483647

-- The functions take their arguments as `...`, so that the module's own gets
-- them as they were given: absent ones stay absent ("got no value").

function M.len(...)
  local s = ...
  if type(s) == "string" then return c_len(s, #s) end
  return capi_len(...)
end

function M.sub(...)
  local s, i, j = ...
  local ii, jj = i, j
  if ii == nil then ii = 1 end
  if jj == nil then jj = -1 end
  if type(s) == "string" and type(ii) == "number" and type(jj) == "number" then
    local n = #s
    if n <= int32_max then
      local r = c_sub(positions, s, n, ii, jj, range)
      if r > 0 then return ssub(s, range[0] + 1, range[1]) end
      if r == 0 then return "" end
    end
  end
  return capi_sub(...)
end

function M.codepoint(...)
  local s, i, j = ...
  local ii = i
  if ii == nil then ii = 1 end
  if j == nil and type(s) == "string" and type(ii) == "number" then
    local n = #s
    if n <= int32_max then
      local r = c_codepoint(positions, s, n, ii)
      if r >= 0 then return r end
      if r == -1 then return end
    end
  end
  return capi_codepoint(...)
end

-- One code point needs no C: string.char is compiled.
function M.char(...)
  local c = ...
  if select("#", ...) == 1 and type(c) == "number" and c >= 0 and c < 0x110000 then
    c = floor(c)  -- as the module truncates a number toward zero
    if c < 0x80 then return schar(c) end
    if c < 0x800 then return schar(bor(0xC0, rshift(c, 6)), bor(0x80, band(c, 0x3F))) end
    if c < 0x10000 then
      return schar(bor(0xE0, rshift(c, 12)), bor(0x80, band(rshift(c, 6), 0x3F)), bor(0x80, band(c, 0x3F)))
    end
    return schar(bor(0xF0, rshift(c, 18)), bor(0x80, band(rshift(c, 12), 0x3F)),
      bor(0x80, band(rshift(c, 6), 0x3F)), bor(0x80, band(c, 0x3F)))
  end
  return capi_char(...)
end

-- gmatch returns a Lua function, the same prototype for every loop, calling
-- one shared C function with the module's closure as its argument: LuaJIT
-- specialises traces to the identity of the C function called, which a new
-- closure per loop would change every time (see src/ustring/front.lua).
local capi_gmatch, gmatch_resume = C.gmatch, E.gmatch_resume

function M.gmatch(...)
  local s, p = ...
  if type(s) == "string" and type(p) == "string" and #s <= int32_max and #p <= int32_max then
    local loop = capi_gmatch(s, p)
    return function() return gmatch_resume(loop) end
  end
  return capi_gmatch(...)
end
