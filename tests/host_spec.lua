-- uwhost, the project's own host program: a Lua interpreter in the manner
-- of lua (the specs run under it too) and the example of a host that loads
-- the module. Each case runs the host of this build as a child process.
local bin = os.getenv("UW_BINARY_DIR")
local src = os.getenv("UW_SOURCE_DIR")
local host = bin .. "/uwhost"

local function quote(s) return "'" .. s:gsub("'", "'\\''") .. "'" end

local function slurp(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  os.remove(path)
  return s
end

-- Runs the host with the arguments (each quoted) and the text on its
-- standard input; returns the exit status, stdout and stderr.
local function run(args, stdin)
  local out, err, input = os.tmpname(), os.tmpname(), os.tmpname()
  local f = assert(io.open(input, "wb"))
  f:write(stdin or "")
  f:close()
  local words = {}
  for i, a in ipairs(args) do words[i] = quote(a) end
  local r1, _, r3 = os.execute(("%s %s <%s >%s 2>%s"):format(quote(host), table.concat(words, " "), input, out, err))
  os.remove(input)
  -- Lua 5.1 gives the wait status; later interpreters (true|nil, "exit", code).
  local status = type(r1) == "number" and math.floor(r1 / 256) or r3
  return status, slurp(out), slurp(err)
end

local function script(text)
  local path = os.tmpname()
  local f = assert(io.open(path, "w"))
  f:write(text)
  f:close()
  return path
end

describe("uwhost", function()
  local show = script [[
    local t = {}
    for i = -3, 2 do t[#t + 1] = tostring(arg[i]) end
    t[#t + 1] = select("#", ...)
    for i = 1, select("#", ...) do t[#t + 1] = (select(i, ...)) end
    t[#t + 1] = tostring(x)
    io.write(table.concat(t, "|"))
  ]]
  teardown(function() os.remove(show) end)

  it("runs a script with the arg table and the arguments of lua", function()
    local status, out = run { "-e", "x = 1", show, "a", "b c" }
    assert.are.equal(0, status)
    assert.are.equal(table.concat({ host, "-e", "x = 1", show, "a", "b c", 2, "a", "b c", 1 }, "|"), out)
    status, out = run({ "-", "p" }, "io.write(arg[0], ' ', ...)")
    assert.are.same({ 0, "- p" }, { status, out })
    status, out = run({ "--", show }, "")
    assert.are.same({ 0, table.concat({ "nil", host, "--", show, "nil", "nil", 0, "nil" }, "|") }, { status, out })
  end)

  it("runs options in order, and the standard input without a script", function()
    assert.are.same({ 0, "12", "" }, { run { "-e", "io.write(1)", "-eio.write(2)" } })
    assert.are.same({ 0, "in", "" }, { run({}, "io.write('in')") })
    local status, out = run { "-v" }
    assert.are.equal(0, status)
    -- The Lua of the build ("Lua 5.1" for LuaJIT builds too).
    assert.is_truthy(out:find(_VERSION, 1, true))
    -- -l requires, with the module path of the environment (run_busted.sh sets it).
    assert.are.same({ 0, "table", "" }, { run { "-l", "icu.ustring", "-e", "io.write(type(icu.ustring))" } })
  end)

  it("reports errors on stderr with a traceback and exits with 1", function()
    for _, c in ipairs {
      { { "-e", "error('boom')" }, "(command line):1: boom" },
      { { "-e", "error({})" }, "(error object is not a string)" },
      { { "-e", "x = = 1" }, "unexpected symbol" },
      { { src .. "/no/such/script.lua" }, "cannot open" },
      { { "-l", "no.such.module" }, "module 'no.such.module' not found" },
      { { "-x" }, "unrecognized option '-x'" },
      { { "-e" }, "missing argument to '-e'" },
    } do
      local status, out, err = run(c[1])
      assert.are.equal(1, status, c[2])
      assert.are.equal("", out)
      assert.is_truthy(err:find(c[2], 1, true), err)
    end
    local _, _, err = run { "-e", "error('boom')" }
    assert.is_truthy(err:find("stack traceback:", 1, true), err)
    assert.are.same({ 3, "", "" }, { run { "-e", "os.exit(3)" } })
  end)

  it("loads the module through require and through package.loadlib", function()
    assert.are.same({ 0, "Straße\tSTRASSE\t6\n", "" }, { run { src .. "/examples/host/require.lua", bin } })
    assert.are.same({ 0, "4.2.1\tGRÜSSE\ttrue\n", "" },
      { run { src .. "/examples/host/loadlib.lua", bin .. "/uniweave.so" } })
  end)
end)
