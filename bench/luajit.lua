-- icu.utf8 and icu.segment under LuaJIT: the FFI front against the module's
-- own functions (the C API path, which UW_NOFFI=1 gives) in the same run,
-- both against LuaJIT's string library, with the JIT on and off.
--
--   luajit bench/luajit.lua [build directory, default build]
--
-- For each case it prints ns per call of the front, of the C API path and of
-- the string library's counterpart, the ratios front / C API and front /
-- string library, and the front's time with the JIT on over its time with it
-- off (jit.off(), as -joff). Under another Lua (lua5.1, lua5.4) there is no
-- front: the module's functions are timed against the string library.
local dir = arg and arg[0]:match("^(.*)/[^/]*$") or "."
package.cpath = (arg[1] or dir .. "/../build") .. "/?.so;" .. package.cpath
local utf8 = require "icu.utf8"
local segment = require "icu.segment"
local registry = debug.getregistry()
local capi = { utf8 = registry["icu.utf8 capi"], segment = registry["icu.segment capi"] }
local jit = rawget(_G, "jit")

local f = assert(io.open(dir .. "/data/multilingual.txt", "rb"))
local sample = f:read("*a")
f:close()
local mixed = sample:rep(math.ceil(1048576 / #sample))
-- 100,000 lines of 10 to 80 bytes cut from the text at character starts.
local lines = {}
do
  local seed, p = 7, 1
  while #lines < 100000 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local n = 10 + seed % 71
    local q = p + n
    while q <= #mixed and mixed:byte(q) >= 0x80 and mixed:byte(q) < 0xC0 do q = q + 1 end
    if q > #mixed then p, q = 1, 1 + n end
    lines[#lines + 1] = mixed:sub(p, q - 1)
    p = q
  end
end
local units = utf8.len(mixed)
local ustring = require "icu.ustring"
local ufile = require "icu.ufile"
capi.ustring, capi.ufile = registry["icu.ustring capi"], registry["icu.ufile capi"]
local ulines, udot = {}, ustring(".")
for i = 1, 20000 do ulines[i] = ustring(lines[i]) end
-- A file of 1,000 lines, read by 100 loops.
local file_name = os.tmpname()
do
  local out = assert(io.open(file_name, "wb"))
  out:write(table.concat(lines, "\n", 1, 1000), "\n")
  out:close()
end
local codes = {}
for _, c in ipairs { utf8.codepoint(sample, 1, 400) } do codes[#codes + 1] = c end

-- Each case: calls per run, and run(lib) with lib the utf8/segment table.
local cases = {
  { "utf8.len(line)", #lines,
    function(u) local len = u.len for i = 1, #lines do len(lines[i]) end end,
    function() for i = 1, #lines do local _ = #lines[i] end end, "#line" },
  { "utf8.sub(line, 3, 12)", #lines,
    function(u) local sub = u.sub for i = 1, #lines do sub(lines[i], 3, 12) end end,
    function() local sub = string.sub for i = 1, #lines do sub(lines[i], 3, 12) end end, "string.sub" },
  { "utf8.sub(s, i, i) over 1 MiB", units,
    function(u) local sub, s = u.sub, mixed for i = 1, units do sub(s, i, i) end end,
    function() local sub, s = string.sub, mixed for i = 1, units do sub(s, i, i) end end, "string.sub" },
  { "utf8.codepoint(s, i) over 1 MiB", units,
    function(u) local cp, s = u.codepoint, mixed for i = 1, units do cp(s, i) end end,
    function() local byte, s = string.byte, mixed for i = 1, units do byte(s, i) end end, "string.byte" },
  { "utf8.char(c)", 100 * #codes,
    function(u) local char = u.char for _ = 1, 100 do for k = 1, #codes do char(codes[k]) end end end,
    function() local char = string.char for _ = 1, 100 do for k = 1, #codes do char(codes[k] % 256) end end end,
    "string.char" },
  { "utf8.units(line)", #lines,
    function(u) local units_of = u.units for i = 1, #lines do units_of(lines[i]) end end,
    function() for i = 1, #lines do local _ = #lines[i] end end, "#line" },
  { "utf8.byteindex(s, i) over 1 MiB", units,
    function(u) local bi, s = u.byteindex, mixed for i = 1, units do bi(s, i) end end,
    function() local byte, s = string.byte, mixed for i = 1, units do byte(s, i) end end, "string.byte" },
  { "utf8.unitindex(s, b) over 1 MiB", #mixed,
    function(u) local ui, s = u.unitindex, mixed for b = 1, #s do ui(s, b) end end,
    function() local byte, s = string.byte, mixed for i = 1, #s do byte(s, i) end end, "string.byte" },
  { "utf8.codes loop over 1 MiB", units,
    function(u) for _ in u.codes(mixed) do end end,
    function() for _ in string.gmatch(mixed, "[%z\1-\127\194-\244][\128-\191]*") do end end,
    "gmatch of one character" },
  { "segment.len(line)", #lines,
    function(_, s) local len = s.len for i = 1, #lines do len(lines[i]) end end,
    function() for i = 1, #lines do local _ = #lines[i] end end, "#line" },
  { "segment.width(line)", #lines,
    function(_, s) local width = s.width for i = 1, #lines do width(lines[i]) end end,
    function() for i = 1, #lines do local _ = #lines[i] end end, "#line" },
  { "segment.next(s, i) over 1 MiB", #mixed,
    function(_, s) local nx, t = s.next, mixed for i = 1, #t do nx(t, i) end end,
    function() local byte, t = string.byte, mixed for i = 1, #t do byte(t, i) end end, "string.byte" },
  { "segment.previous(s, i) over 1 MiB", #mixed,
    function(_, s) local pv, t = s.previous, mixed for i = 1, #t do pv(t, i) end end,
    function() local byte, t = string.byte, mixed for i = 1, #t do byte(t, i) end end, "string.byte" },
  { "segment.graphemes loop per line", #lines,
    function(_, s)
      local graphemes = s.graphemes
      for i = 1, #lines do for _ in graphemes(lines[i]) do end end
    end,
    function()
      local gmatch = string.gmatch
      for i = 1, #lines do for _ in gmatch(lines[i], "[%z\1-\127\194-\244][\128-\191]*") do end end
    end, "gmatch of one character" },
  { "utf8.gmatch(line, '.') loop per line", #lines,
    function(u)
      local gmatch = u.gmatch
      for i = 1, #lines do for _ in gmatch(lines[i], ".") do end end
    end,
    function()
      local gmatch = string.gmatch
      for i = 1, #lines do for _ in gmatch(lines[i], "[%z\1-\127\194-\244][\128-\191]*") do end end
    end, "gmatch of one character" },
  { "ustring.gmatch(u, '.') loop per line", #ulines,
    function(_, _, us)
      local gmatch = us.gmatch
      for i = 1, #ulines do for _ in gmatch(ulines[i], udot) do end end
    end,
    function()
      local gmatch = string.gmatch
      for i = 1, #ulines do for _ in gmatch(lines[i], "[%z\1-\127\194-\244][\128-\191]*") do end end
    end, "gmatch of one character" },
  { "ufile lines, 100 loops of 1,000 lines", 100000,
    function(_, _, _, uf)
      local lines_of = uf.lines
      for _ = 1, 100 do
        local file = assert(ufile.open(file_name, "r", "utf-8"))
        for _ in lines_of(file) do end
        file:close()
      end
    end,
    function()
      for _ = 1, 100 do
        local file = assert(io.open(file_name, "rb"))
        for _ in file:lines() do end
        file:close()
      end
    end, "io lines" },
}

local clock = os.clock
local function best(run, ...)
  local t = 1e300
  for _ = 1, 5 do
    local t0 = clock()
    run(...)
    local d = clock() - t0
    if d < t then t = d end
  end
  return t
end

local function ns(t, calls) return t * 1e9 / calls end
local function show(x) return x and ("%.1f"):format(x) or "-" end

print(("%-38s %9s %9s %9s %9s %9s %9s"):format("case (ns per call)", "front", "C API", "string",
  "front/C", "front/str", "on/-joff"))
for _, c in ipairs(cases) do
  local name, calls, run, anchor, anchor_name = c[1], c[2], c[3], c[4], c[5]
  local t_front = best(run, utf8, segment, ustring, ufile)
  local t_capi = capi.utf8 and best(run, capi.utf8, capi.segment, capi.ustring, capi.ufile)
  local t_anchor = best(anchor)
  local t_off
  if jit then
    jit.off()
    jit.flush()
    t_off = best(run, utf8, segment, ustring, ufile)
    jit.on()
    jit.flush()
  end
  print(("%-38s %9s %9s %9s %9s %9s %9s   (vs %s)"):format(name, show(ns(t_front, calls)),
    show(t_capi and ns(t_capi, calls)), show(ns(t_anchor, calls)), show(t_capi and t_front / t_capi),
    show(t_front / t_anchor), show(t_off and t_front / t_off), anchor_name))
end
os.remove(file_name)
