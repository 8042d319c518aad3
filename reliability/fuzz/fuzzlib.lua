-- Helpers of the fuzz drivers: turning the fuzzer's bytes into texts,
-- numbers and choices, and checks that abort the target when they fail.
local unpack = table.unpack or unpack
local F = {}

F.SEP = "\0\1"

-- Splits the input at F.SEP into exactly n parts (missing ones are empty).
function F.parts(input, n)
  local out, pos = {}, 1
  for i = 1, n - 1 do
    local a, b = input:find(F.SEP, pos, true)
    if not a then break end
    out[i] = input:sub(pos, a - 1)
    pos = b + 1
  end
  out[#out + 1] = input:sub(pos)
  for i = #out + 1, n do out[i] = "" end
  return unpack(out, 1, n)
end

-- A reader of small choices and numbers from a control string.
function F.reader(s)
  local pos = 0
  local r = {}
  function r.byte()
    pos = pos + 1
    return s:byte((pos - 1) % math.max(#s, 1) + 1) or 0
  end
  function r.choice(list) return list[r.byte() % #list + 1] end
  function r.bool() return r.byte() % 2 == 1 end
  -- An integer that is often near the interesting edges.
  function r.int(span)
    local b = r.byte()
    local kind = b % 8
    if kind == 0 then return 0 end
    if kind == 1 then return -(r.byte() % (span + 2)) end
    if kind == 2 then return r.choice { 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 2 ^ 53, -2 ^ 63, 1e300, -1e300, 0 / 0, 1 / 0, -1 / 0, 0.5, -0.5 } end
    return r.byte() % (span + 2)
  end
  -- A double from eight bytes, so that every bit pattern can occur.
  function r.double()
    local kind = r.byte() % 4
    if kind == 0 then return r.int(100) end
    local m = 0
    for _ = 1, 6 do m = m * 256 + r.byte() end
    local e = r.byte() % 80 - 40
    local v = m * 2 ^ e
    if r.bool() then v = -v end
    if kind == 3 then return math.floor(v) end
    return v
  end
  return r
end

-- A ustring from fuzzer bytes: decoded from UTF-8 (ill-formed bytes become
-- replacement characters) or taken as raw code units (lone surrogates).
function F.ustring(s, raw)
  local us = icu.ustring
  if raw then
    if #s % 2 == 1 then s = s:sub(1, -2) end
    return us.fromraw(s)
  end
  return us.decode(s) or us.empty
end

function F.check(cond, ...)
  if not cond then
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    uw_fail(table.concat(parts, " "))
  end
  return cond
end

-- The errors bad input may cause: the argument errors of the module's
-- functions ("bad argument #n to 'f' (...)", raised by luaL_argerror for
-- unknown styles, units, options, zones, names and types). A driver whose
-- functions raise other documented messages adds their patterns here.
F.expected = { "^bad argument #%d+ to " }

-- pcall that passes through only the errors bad input may cause: it returns
-- true and the results, or false and such an error. A memory error (the
-- state's allocator is bounded), the exhausted instruction budget and the
-- run's time limit (the target's hook, and "interrupted" from a call it
-- stopped) end the input: they are raised again. Any other error is a fault
-- of the module and fails the target (uw_fail) with its message.
local function passed(ok, ...)
  if ok then return true, ... end
  local err = ...
  local msg = tostring(err)
  if msg == "not enough memory" or msg == "interrupted" or msg:find("instruction budget exhausted", 1, true) or
     msg:find("fuzz time limit", 1, true) then
    error(err, 0)
  end
  for _, pattern in ipairs(F.expected) do
    if msg:find(pattern) then return false, err end
  end
  uw_fail("unexpected error: " .. msg)
end

function F.try(f, ...)
  return passed(pcall(f, ...))
end

-- True when calling f does not raise a "not available yet" error.
function F.available(f, ...)
  if type(f) ~= "function" then return false end
  local ok, err = pcall(f, ...)
  return ok or not tostring(err):find("not available yet", 1, true)
end

function F.write_file(name, contents)
  local f = assert(io.open(name, "wb"))
  f:write(contents)
  f:close()
end

return F
