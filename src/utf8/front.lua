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

-- The position conversions, as sub: through the FFI, the module's own
-- function when the string's index has to be made first.
local c_units = ffi.cast("double (*)(void *, const char *, int32_t)", E.units)
local c_byteindex = ffi.cast("double (*)(void *, const char *, int32_t, double)", E.byteindex)
local c_unitindex = ffi.cast("double (*)(void *, const char *, int32_t, double)", E.unitindex)
local capi_units, capi_byteindex, capi_unitindex = C.units, C.byteindex, C.unitindex

function M.units(...)
  local s = ...
  if type(s) == "string" and #s <= int32_max then
    local r = c_units(positions, s, #s)
    if r >= 0 then return r end
  end
  return capi_units(...)
end

function M.byteindex(...)
  local s, i = ...
  if type(s) == "string" and type(i) == "number" and #s <= int32_max then
    local r = c_byteindex(positions, s, #s, i)
    if r > 0 then return r end
    if r == 0 then return nil end
  end
  return capi_byteindex(...)
end

function M.unitindex(...)
  local s, b = ...
  if type(s) == "string" and type(b) == "number" and #s <= int32_max then
    local r = c_unitindex(positions, s, #s, b)
    if r > 0 then return r end
    if r == 0 then return nil end
  end
  return capi_unitindex(...)
end

-- codes: the module's loop state (a userdata holding the string, its
-- length, the byte and the UTF-16 index of the next character, laid out as
-- codes_loop in src/utf8/units.cpp) stepped by one function of the front.
-- ASCII is read in place, the rest through the FFI; any other state goes to
-- the module's step, which refuses it as before.
local capi_codes = C.codes
local capi_codes_step, probe = capi_codes("")
local codes_meta = getmetatable(probe)
local codes_loop = ffi.typeof("struct { const uint8_t *s; int32_t n, b, p; } *")
local c_code_at = ffi.cast("int32_t (*)(const uint8_t *, int32_t, int32_t, int32_t *)", E.code_at)
local next_byte = ffi.new("int32_t[1]")
local getmetatable = getmetatable

local function codes_step(...)
  local st = ...
  if getmetatable(st) ~= codes_meta then return capi_codes_step(...) end
  local lp = ffi.cast(codes_loop, st)
  local b, n = lp.b, lp.n
  if b >= n then return end
  local p = lp.p
  local c, nb = lp.s[b], b + 1
  if c >= 0x80 then
    c = c_code_at(lp.s, n, b, next_byte)
    nb = next_byte[0]
  end
  lp.b = nb
  lp.p = p + (c > 0xFFFF and 2 or 1)
  return p + 1, c, b + 1
end

function M.codes(...)
  local s = ...
  if type(s) == "string" and #s <= int32_max then
    local _, st, first = capi_codes(s)
    return codes_step, st, first
  end
  return capi_codes(...)
end
