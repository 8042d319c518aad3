-- The code examples of README.md and docs/*.md, run as written.
--
-- Every fenced block opened by ```lua is run on its own, with a fresh table
-- of globals, under the interpreter that runs this file, in a scratch working
-- directory (the examples may write files). A block whose first line is a
-- comment starting with "-- not run:" (followed by the reason, for instance
-- that it reads standard input) is only compiled. The examples are Lua 5.1 as
-- well: "\u{...}" and "\x.." escapes, which Lua 5.1 reads as other text, are
-- reported.
--
-- A claim is a comment "-->" after the code of a line; it is checked where
-- the line runs:
--
--   code --> values   The code is an expression list, or an assignment
--                     (`local a, b = ...`, `a, b = ...`) whose names then give
--                     the values. The claim is a Lua expression list, evaluated
--                     in place: the values must be as many and each equal (==).
--                     `--> 2, 2`, `--> nil, "U_FILE_ACCESS_ERROR"`, `--> U"ab"`
--                     (ustrings are interned: == compares their text). A "--"
--                     after the values starts a remark.
--   print(...) --> text
--                     The line printed is the text, where any run of white
--                     space (print's tabs included) matches any other run.
--                     A " -- " starts a remark.
--
-- Blocks of docs/ may use `icu`, `U` and `ustring` (icu.ustring), and every
-- module under its short name (`utf8` is icu.utf8, `regex`, `collator`, ...)
-- without requiring them; README blocks require what they use, and see the
-- global `icu` only once they have required a module. Reading a global that
-- does not exist is an error (so a claim of a bare word is not taken for nil).
-- The blocks of a page run in order in one directory: a block may read a file
-- that an earlier block of its page wrote. A claim that cannot be read, a
-- failed claim and an error are reported with the page and line.
local root = assert(os.getenv("UW_SOURCE_DIR"), "UW_SOURCE_DIR is not set")

local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

-- README.md and the pages of docs/, in name order.
local function pages()
  local list = {}
  local ls = assert(io.popen('ls "' .. root .. '/docs"'))
  for name in ls:lines() do
    if name:match("%.md$") then list[#list + 1] = "docs/" .. name end
  end
  ls:close()
  table.sort(list)
  table.insert(list, 1, "README.md")
  return list
end

-- The ```lua blocks of a page: { first = line number of the first code line, lines = {...} }.
local function lua_blocks(text)
  local blocks, open, n = {}, nil, 0
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    n = n + 1
    local fence, info = line:match("^%s*(```+)%s*([^`]*)$")
    if open then
      if fence and info:match("^%s*$") then
        if open.lua then blocks[#blocks + 1] = open end
        open = nil
      else
        open.lines[#open.lines + 1] = line
      end
    elseif fence then
      open = { first = n + 1, lines = {}, lua = info:match("^lua%f[%W]") ~= nil }
    end
  end
  return blocks
end

local function compiles(src)
  return (loadstring or load)(src) ~= nil
end

local function trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Splits a line at its claim marker: a "-->" at the start or after white space.
local function split_claim(line)
  local from = 1
  while true do
    local at = line:find("-->", from, true)
    if not at then return nil end
    if at == 1 or line:sub(at - 1, at - 1):match("%s") then
      return trim(line:sub(1, at - 1)), trim(line:sub(at + 3))
    end
    from = at + 3
  end
end

-- The claim without its remark: the text before a "--" outside quotes.
local function strip_remark(claim)
  local i, n = 1, #claim
  while i <= n do
    local c = claim:sub(i, i)
    if c == '"' or c == "'" then
      i = i + 1
      while i <= n and claim:sub(i, i) ~= c do
        if claim:sub(i, i) == "\\" then i = i + 1 end
        i = i + 1
      end
    elseif claim:match("^%[=*%[", i) then
      local level = claim:match("^%[(=*)%[", i)
      local stop = claim:find("]" .. level .. "]", i, true)
      i = stop and stop + #level + 1 or n
    elseif claim:sub(i, i + 1) == "--" then
      return trim(claim:sub(1, i - 1))
    end
    i = i + 1
  end
  return claim
end

-- The block as one chunk with the same line numbers as the page: each claimed
-- line becomes a check. Returns the source, or nil and the problems found.
local function transform(page, block)
  local out, problems = {}, {}
  for i, line in ipairs(block.lines) do
    local n = block.first + i - 1
    local code, claim = split_claim(line)
    local function problem(text) problems[#problems + 1] = ("%s:%d: %s"):format(page, n, text) end
    local unpaired = line:gsub("\\\\", "")
    if unpaired:find("\\u{", 1, true) or unpaired:find("\\x%x") then
      problem("\\u{...} and \\x escapes are not Lua 5.1: write the characters or decimal escapes (\"\\240\\159\\152\\128\")")
    end
    out[i] = line
    if code == "" then
      problem("a claim needs code before it on its line")
    elseif code then
      local args = code:match("^print%s*(%b())%s*;?$")
      local values = strip_remark(claim)
      if args then
        local text = claim:gsub("%s+%-%-%s.*$", "")
        out[i] = ("__print(%d, %q, %s)"):format(n, trim(text), args:sub(2, -2))
      elseif values == "" or not compiles("return " .. values) then
        problem("the claim is not a Lua expression list: " .. claim)
      elseif compiles("return " .. code) then
        out[i] = ("__check(%d, __pack(%s), __pack(%s))"):format(n, code, values)
      else
        local names = code:match("^local%s+([%a_][%w_%s,]-)%s*=[^=]")
          or code:match("^([%a_][%w_%.%s,]-)%s*=[^=]")
        if names and compiles(code) and compiles("return " .. names) then
          out[i] = ("%s; __check(%d, __pack(%s), __pack(%s))"):format(code, n, names, values)
        else
          problem("a claim must follow an expression list, an assignment or print(...): " .. code)
        end
      end
    end
  end
  if #problems > 0 then return nil, problems end
  return ("\n"):rep(block.first - 1) .. table.concat(out, "\n")
end

local function show(v)
  if type(v) == "string" then return (("%q"):format(v):gsub("\\\n", "\\n")) end
  if icu and icu.ustring and icu.ustring.isustring(v) then return "U" .. show(tostring(v)) end
  return tostring(v)
end

local function show_list(t)
  local parts = {}
  for i = 1, t.n do parts[i] = show(t[i]) end
  return t.n == 0 and "nothing" or table.concat(parts, ", ")
end

local function pack(...) return { n = select("#", ...), ... } end

local function squeeze(s) return trim(s:gsub("%s+", " ")) end

-- The globals of one block.
local function block_env(page, failures)
  local readme = page == "README.md"
  local required_icu = false
  local env = {}
  env._G = env
  env.require = function(name)
    local m = require(name)
    if type(name) == "string" and (name == "icu" or name:match("^icu%.")) then required_icu = true end
    return m
  end
  env.print = function() end
  env.__pack = pack
  env.__check = function(n, got, want)
    local same = got.n == want.n
    for i = 1, math.max(got.n, want.n) do
      if not same then break end
      same = got[i] == want[i]
    end
    if not same then
      failures[#failures + 1] = ("%s:%d: claimed %s, got %s"):format(page, n, show_list(want), show_list(got))
    end
  end
  env.__print = function(n, want, ...)
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    local got = table.concat(parts, "\t")
    if squeeze(got) ~= squeeze(want) then
      failures[#failures + 1] = ("%s:%d: claimed the line %q, printed %q"):format(page, n, want, got)
    end
  end
  local shorthand = { U = "icu.ustring", ustring = "icu.ustring", utf8 = "icu.utf8" }
  local function lookup(k)
    if readme then
      if k == "icu" and not required_icu then return nil end
      return _G[k]
    end
    if k == "icu" then return require "icu" end
    if shorthand[k] then return require(shorthand[k]) end
    local v = _G[k]
    if v == nil and type(k) == "string" and k:match("^%l+$") then
      local ok, m = pcall(require, "icu." .. k)
      if ok then return m end
    end
    return v
  end
  setmetatable(env, {
    __index = function(_, k)
      local v = lookup(k)
      if v == nil then error(("undefined global '%s'"):format(tostring(k)), 2) end
      return v
    end,
  })
  return env
end

local function compile(src, chunkname, env)
  if setfenv then
    local f, err = loadstring(src, chunkname)
    if f then setfenv(f, env) end
    return f, err
  end
  return load(src, chunkname, "t", env)
end

-- Runs one block; returns the list of its failures.
local function run(page, block)
  local src, problems = transform(page, block)
  if not src then return problems end
  local failures = {}
  local env = block_env(page, failures)
  local chunkname = "@" .. page
  local chunk, err = compile(src, chunkname, env)
  if not chunk then return { err } end
  local first = block.lines[1] or ""
  if first:match("^%s*%-%- not run") then
    if first:match("^%s*%-%- not run: *%S") then return {} end
    return { ("%s:%d: say why the block is not run: \"-- not run: <reason>\""):format(page, block.first) }
  end
  local ok, msg = xpcall(chunk, function(e)
    local where = ""
    for level = 2, 40 do
      local info = debug.getinfo(level, "Sl")
      if not info then break end
      if info.source == chunkname and info.currentline > 0 then
        where = ("%s:%d: "):format(page, info.currentline)
        break
      end
    end
    local text = type(e) == "string" and e or show(e)
    if text:sub(1, #page + 1) == page .. ":" then
      local at, rest = text:match("^(.-:%d+: )(.*)$")
      if at then where, text = at, rest end
    end
    return where .. "raised " .. text
  end)
  if not ok then failures[#failures + 1] = msg end
  return failures
end

for _, page in ipairs(pages()) do
  describe(page, function()
    local text = assert(read(root .. "/" .. page), "cannot read " .. page)
    for _, block in ipairs(lua_blocks(text)) do
      it(("block at line %d runs and its claims hold"):format(block.first), function()
        local failures = run(page, block)
        if #failures > 0 then error(table.concat(failures, "\n"), 0) end
      end)
    end
  end)
end

describe("the checks themselves", function()
  local function block_of(lines) return { first = 10, lines = lines } end

  it("find the lua blocks of a page, and only those", function()
    local blocks = lua_blocks(table.concat({
      "text", "```lua", "x = 1", "```", "```sh", "ls", "```", "  ```lua", "  y = 2", "  ```",
    }, "\n"))
    assert.are.equal(2, #blocks)
    assert.are.same({ 3, { "x = 1" } }, { blocks[1].first, blocks[1].lines })
    assert.are.same({ 9, { "  y = 2" } }, { blocks[2].first, blocks[2].lines })
  end)

  it("hold true claims and report false ones with the page and line", function()
    assert.are.same({}, run("docs/t.md", block_of {
      "local s = ('abc'):upper()            --> 'ABC'",
      "s:sub(1, 1), s:sub(3)                --> 'A', 'C' -- a remark",
      "print(s, #s)                         --> ABC 3",
      "local a, b = ('x=1'):match('(%w)=(%w)') --> 'x', '1'",
      "local t = {} t.v = 5",
      "t.v = t.v + 1                        --> 6",
      "('xn--a'):upper(), [[--]]            --> 'XN--A', [[--]] -- a remark, 'quoted'",
    }))
    assert.are.same({
      "docs/t.md:10: claimed 2, got \"2\", \"3\"",
      "docs/t.md:11: claimed the line \"4\", printed \"5\"",
      "docs/t.md:12: claimed nil, got \"a\"",
    }, run("docs/t.md", block_of {
      "('a2b3'):match('(%d)b(%d)')   --> 2",
      "print(5)                      --> 4",
      "('a'):lower() --> nil",
    }))
  end)

  it("report claims that cannot be checked, errors and escapes that Lua 5.1 lacks", function()
    assert.are.same({
      "docs/t.md:10: the claim is not a Lua expression list: the four bytes",
      "docs/t.md:11: a claim must follow an expression list, an assignment or print(...): for i = 1, 2 do end",
      "docs/t.md:12: a claim needs code before it on its line",
      "docs/t.md:13: \\u{...} and \\x escapes are not Lua 5.1: write the characters or decimal escapes (\"\\240\\159\\152\\128\")",
      "docs/t.md:14: \\u{...} and \\x escapes are not Lua 5.1: write the characters or decimal escapes (\"\\240\\159\\152\\128\")",
    }, run("docs/t.md", block_of {
      "x --> the four bytes",
      "for i = 1, 2 do end --> 1",
      "--> 1",
      "local e = \"\\u{1F600}\"",
      "local x, ok = \"\\xF0\", \"\\\\x41\"",
    }))
    local failures = run("docs/t.md", block_of { "local x = 1", "error({})" })
    assert.are.equal(1, #failures)
    assert.truthy(failures[1]:find("^docs/t%.md:11: raised table:"))
    assert.are.same({}, run("docs/t.md", block_of { "-- not run: reads standard input", "io.read() --> 1" }))
    assert.are.same({ "docs/t.md:10: say why the block is not run: \"-- not run: <reason>\"" },
      run("docs/t.md", block_of { "-- not run", "io.read()" }))
    assert.are.same({ "docs/t.md:10: raised undefined global 'hello'" },
      run("docs/t.md", block_of { "('hello'):lower() --> hello" }))
  end)

  it("give README blocks only what they require", function()
    assert.are.same({ "README.md:10: raised undefined global 'icu'" }, run("README.md", block_of {
      "(icu ~= nil) --> true",
    }))
    assert.are.same({}, run("README.md", block_of {
      "local utf8 = require 'icu.utf8'",
      "icu.utf8 == utf8 --> true",
    }))
    assert.are.same({}, run("docs/t.md", block_of { "U == icu.ustring, utf8.len('é') --> true, 1" }))
  end)
end)
