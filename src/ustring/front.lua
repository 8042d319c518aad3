-- The LuaJIT front of icu.ustring (see src/frame/front.h): gmatch.
--
-- The function gmatch returns is a new C closure per loop, and LuaJIT's
-- traces are specialised to the identity of the C function they call: every
-- loop then starts traces of its own. Here gmatch returns a Lua function,
-- the same prototype for every loop, whose body calls one shared C function
-- with the module's closure as its argument; the result is still one
-- function that can be called on its own, as gmatch's contract says.
local M, C, ffi, E = ...
local capi_gmatch, isustring, resume = C.gmatch, C.isustring, E.gmatch_resume
local _ = ffi

function M.gmatch(...)
  local s, p = ...
  if isustring(s) and isustring(p) then
    local loop = capi_gmatch(s, p)
    return function() return resume(loop) end
  end
  return capi_gmatch(...)
end
