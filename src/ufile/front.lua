-- The LuaJIT front of icu.ufile (see src/frame/front.h): lines.
--
-- lines returns a Lua function, the same prototype for every loop, calling
-- one shared C function with the module's line iterator as its argument,
-- so that LuaJIT's traces, specialised to the identity of the C function
-- they call, serve every loop (see src/ustring/front.lua). It is still one
-- function that can be called on its own.
local M, C, ffi, E = ...
local capi_lines, resume, ready = C.lines, E.lines_resume, E.lines_ready
local _ = ffi

function M.lines(...)
  local f = ...
  if ready(f) then
    local loop = capi_lines(f)
    return function() return resume(loop) end
  end
  return capi_lines(...)
end
