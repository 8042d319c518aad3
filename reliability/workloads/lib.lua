-- Helpers of the reliability workloads: presence tests, a deterministic
-- serialisation of results, and error checks that never swallow a memory
-- error (the allocation-failure injector must see every one of them).
local unpack = table.unpack or unpack
local maxn = table.maxn or function(t) local n = 0 for k in pairs(t) do if type(k) == "number" and k > n then n = k end end return n end
local W = {}

W.MEMERR = "not enough memory"

-- True for the memory error, and on Lua 5.4 (where a stack that cannot grow
-- is reported as an overflow) for a stack error once the allocation-failure
-- host has refused an allocation: both are raised again as the memory error.
local function is_memerr(err)
  if err == W.MEMERR then return true end
  return _VERSION ~= "Lua 5.1" and uw_refused ~= nil and uw_refused() and type(err) == "string"
    and (err:find("stack overflow", 1, true) or err:find("too many results to unpack", 1, true)) ~= nil
end

-- True when calling f with the sample arguments does not raise one of the
-- "not available yet" errors that modules raise before they are built.
function W.available(f, ...)
  if type(f) ~= "function" then return false end
  local ok, err = pcall(f, ...)
  if ok then return true end
  return not tostring(err):find("not available yet", 1, true)
end

local ser
local function ser_table(t, seen)
  if seen[t] then return "<cycle>" end
  seen[t] = true
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    local ta, tb = type(a), type(b)
    if ta ~= tb then return ta < tb end
    if ta == "number" or ta == "string" then return a < b end
    return ser(a, seen) < ser(b, seen)
  end)
  local parts = {}
  for _, k in ipairs(keys) do
    local v = t[k]
    if v == t then v = "<self>" end
    parts[#parts + 1] = ser(k, seen) .. "=" .. ser(v, seen)
  end
  seen[t] = nil
  return "{" .. table.concat(parts, ",") .. "}"
end

function ser(v, seen)
  local t = type(v)
  if t == "string" then return ("%q"):format(v) end
  if t == "number" then return ("%.17g"):format(v) end
  if t == "boolean" or t == "nil" then return tostring(v) end
  if t == "table" then return ser_table(v, seen or {}) end
  if t == "userdata" then
    local us = rawget(_G, "icu") and icu.ustring
    if us and us.isustring(v) then return "u:" .. ("%q"):format(us.toraw(v)) end
  end
  return "<" .. t .. ">"
end
W.ser = ser

-- One string for any number of values (nils included).
function W.digest(...)
  local n, args = select("#", ...), { ... }
  local parts = {}
  for i = 1, n do parts[i] = ser(args[i]) end
  return table.concat(parts, ",")
end

-- Runs f and returns a digest of its results, or "error:" and the message
-- when it raises. A memory error is raised again.
function W.try(f, ...)
  local r = { pcall(f, ...) }
  if r[1] then return W.digest(unpack(r, 2, maxn(r))) end
  local err = r[2]
  if is_memerr(err) then error(W.MEMERR, 0) end
  if type(err) == "string" then
    -- The position prefix names this file's line: keep only the message.
    err = err:gsub("^[^:]*:%d+: ", "")
  end
  return "error:" .. ser(err)
end

-- Raises unless f raises an error whose message contains `want`.
function W.raises(want, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error("expected an error containing " .. want, 2) end
  if is_memerr(err) then error(W.MEMERR, 0) end
  if want and not tostring(err):find(want, 1, true) then
    error("expected an error containing " .. want .. ", got " .. tostring(err), 2)
  end
  return err
end

function W.check(cond, msg)
  if not cond then error(msg or "check failed", 2) end
  return cond
end

function W.eq(want, got, what)
  if want ~= got then
    error((what or "value") .. ": expected " .. ser(want) .. ", got " .. ser(got), 2)
  end
end

-- The ustring of a UTF-8 Lua string.
function W.u(s) return icu.ustring.decode(s) end

-- A loader's nil-and-message failure is raised, so that a memory error
-- reported as a message surfaces as the error it is.
function W.loaded(f, err)
  if not f then error(err, 0) end
  return f
end

-- A fresh temporary file holding `contents` (a Lua string); the name is
-- scrubbed from results with W.scrub so digests do not depend on it.
W.tmpfiles = {}

function W.tmpfile(contents)
  local name = os.tmpname()
  W.tmpfiles[name] = true
  local f = assert(io.open(name, "wb"))
  f:write(contents or "")
  f:close()
  return name
end

function W.scrub(s, name)
  local plain = name:gsub("%p", "%%%0")
  return (s:gsub(plain, "<tmp>"))
end

W.texts = {
  "",
  "hello",
  "Straße ÉTÉ été",
  "İstanbul ıi",
  "日本語のテキスト",
  "😀 emoji 🎉 mix",
  "ab\0cd",
  "Ελληνικά κείμενα",
  "עברית וערבית عربي",
  ("multi-block ünïcödé text "):rep(120),
}

return W
