-- The reference pages (docs/<module>.md) and the editor definitions
-- (types/<module>.d.lua) against the module tables: every function a table
-- holds is documented and named, and every documented function exists.
--
-- A reference heading for a function is exactly "### name(arguments)"; no
-- other level-3 headings are allowed. A page may also give headings to the
-- metamethods of its module's values (ustring `__concat`, regex `__gc`, ...).
-- A module is checked once it has its page or definitions, or once all its
-- functions are built; before that it is reported pending. A definition file names a function as
-- "function <table>.<name>(" or "function <table>:<name>(".
local root = assert(os.getenv("UW_SOURCE_DIR"), "UW_SOURCE_DIR is not set")

local modules = { "icu", "ustring", "utf8", "regex", "collator", "normalizer", "idna", "stringprep", "ufile", "segment" }

-- Registry names of the metatables of each module's values.
local value_types = {
  ustring = { "icu.ustring" },
  regex = { "icu.regex", "icu.regex match" },
  collator = { "icu.collator" },
  stringprep = { "icu.stringprep" },
  ufile = { "UFILE*" },
}

local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

local function lines(text)
  local list = {}
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do list[#list + 1] = line end
  return list
end

-- Names of the functions a module table holds, sorted.
local function functions_of(t)
  local names = {}
  for k, v in pairs(t) do
    if type(k) == "string" and type(v) == "function" then names[#names + 1] = k end
  end
  table.sort(names)
  return names
end

-- A function not built yet raises "... is not available yet" whatever it is given.
local function is_stub(f)
  local ok, err = pcall(f)
  return not ok and type(err) == "string" and err:find("not available yet", 1, true) ~= nil
end

-- The level-3 headings of a page outside code blocks: the function names, and
-- the headings that do not have the form "### name(arguments)".
local function headings(text)
  local names, malformed, fenced = {}, {}, false
  for n, line in ipairs(lines(text)) do
    if line:match("^%s*```") or line:match("^%s*~~~") then
      fenced = not fenced
    elseif not fenced and line:match("^###%s") then
      local name = line:match("^### ([%a_][%w_]*)%(.*%)%s*$")
      if name then
        names[name] = true
      else
        malformed[#malformed + 1] = ("line %d: %s"):format(n, line)
      end
    end
  end
  return names, malformed
end

-- The module a definition file describes: "icu.regex" for a file that begins
-- with "---@meta icu.regex", the line by which lua-language-server matches the
-- file to require "icu.regex".
local function meta_name(text)
  return text:match("^%-%-%-@meta[ \t]+([%w_%.]+)[ \t]*\r?\n")
end

-- Names of the functions a definition file declares.
local function declared(text)
  local names = {}
  for name in text:gmatch("function%s+[%a_][%w_%.]*[%.:]([%a_][%w_]*)%s*%(") do names[name] = true end
  return names
end

-- Names of the metamethods of a module's values.
local function metamethods_of(module)
  local names = {}
  for _, key in ipairs(value_types[module] or {}) do
    local mt = debug.getregistry()[key]
    if type(mt) == "table" then
      for k, v in pairs(mt) do
        if type(k) == "string" and k:match("^__") and type(v) == "function" then names[k] = true end
      end
    end
  end
  return names
end

local function missing(wanted, have)
  local list = {}
  for _, name in ipairs(wanted) do
    if not have[name] then list[#list + 1] = name end
  end
  return list
end

for _, module in ipairs(modules) do
  local full = module == "icu" and "icu" or "icu." .. module
  local names = functions_of(require(full))
  local page_path = "docs/" .. module .. ".md"
  local types_path = "types/" .. module .. ".d.lua"
  local page = read(root .. "/" .. page_path)
  local types = read(root .. "/" .. types_path)

  describe(full, function()
    -- A module still being built (some functions not there yet) may lack
    -- its page and definitions; a finished one may not.
    local unbuilt = 0
    for _, name in ipairs(names) do
      if is_stub(require(full)[name]) then unbuilt = unbuilt + 1 end
    end
    if #names == 0 then
      pending("holds no functions yet: reference not checked")
      return
    elseif unbuilt > 0 and not page and not types then
      pending(("has %d of %d functions not built yet and no reference page: not checked")
        :format(unbuilt, #names))
      return
    end

    it("has a reference page with a heading for each of its functions and no others", function()
      assert(page, page_path .. " is missing (" .. full .. " holds " .. table.concat(names, ", ") .. ")")
      local documented, malformed = headings(page)
      local problems = {}
      if #malformed > 0 then
        problems[#problems + 1] = "level-3 headings must be \"### name(arguments)\":\n    "
          .. table.concat(malformed, "\n    ")
      end
      local undocumented = missing(names, documented)
      if #undocumented > 0 then
        problems[#problems + 1] = "no heading for: " .. table.concat(undocumented, ", ")
      end
      local exists = metamethods_of(module)
      for _, name in ipairs(names) do exists[name] = true end
      local unknown = {}
      for name in pairs(documented) do
        if not exists[name] then unknown[#unknown + 1] = name end
      end
      table.sort(unknown)
      if #unknown > 0 then
        problems[#problems + 1] = "headings for functions that " .. full .. " does not hold: "
          .. table.concat(unknown, ", ")
      end
      assert(#problems == 0, page_path .. ":\n  " .. table.concat(problems, "\n  "))
    end)

    it("is described by an editor definition file naming each of its functions", function()
      assert(types, types_path .. " is missing (" .. full .. " holds " .. table.concat(names, ", ") .. ")")
      assert(meta_name(types) == full, types_path .. " does not begin with ---@meta " .. full)
      local chunk, err = (loadstring or load)(types, "@" .. types_path)
      assert(chunk, err)
      local unnamed = missing(names, declared(types))
      assert(#unnamed == 0, types_path .. " does not name: " .. table.concat(unnamed, ", "))
    end)
  end)
end

describe("the definition files", function()
  it("each begin with ---@meta and the module they describe", function()
    local wrong = {}
    local ls = assert(io.popen('ls "' .. root .. '/types"'))
    for name in ls:lines() do
      local module = name:match("^(.+)%.d%.lua$")
      if module then
        local want = module == "icu" and "icu" or "icu." .. module
        local have = meta_name(read(root .. "/types/" .. name) or "")
        if have ~= want then
          wrong[#wrong + 1] = ("types/%s: ---@meta %s expected, found %s"):format(name, want, tostring(have))
        end
      end
    end
    ls:close()
    assert(#wrong == 0, table.concat(wrong, "\n"))
  end)
end)

describe("the links of the reference", function()
  local pages = { "README.md" }
  for _, module in ipairs(modules) do pages[#pages + 1] = "docs/" .. module .. ".md" end
  for _, extra in ipairs { "docs/positions.md", "docs/patterns.md", "docs/format.md", "docs/load.md" } do
    pages[#pages + 1] = extra
  end

  it("lead to files that exist", function()
    local broken = {}
    for _, page in ipairs(pages) do
      local text = read(root .. "/" .. page)
      local dir = page:match("^(.*)/") or "."
      for target in (text or ""):gmatch("%]%(([^)%s]+)%)") do
        local path = target:gsub("#.*$", "")
        if path ~= "" and not path:match("^%a[%w+.-]*:") and not read(root .. "/" .. dir .. "/" .. path) then
          broken[#broken + 1] = page .. " → " .. target
        end
      end
    end
    assert(#broken == 0, "broken links:\n  " .. table.concat(broken, "\n  "))
  end)
end)

describe("the checks themselves", function()
  it("read function headings and reject other level-3 headings", function()
    local names, malformed = headings(table.concat({
      "# icu.x", "### sub(u [, i [, j]])", "### __call(s)", "```", "### not a heading", "```",
      "### Notes", "### r:find()", "#### deeper", "###len(u)",
    }, "\n"))
    assert.are.same({ sub = true, __call = true }, names)
    assert.are.same({ "line 7: ### Notes", "line 8: ### r:find()" }, malformed)
  end)

  it("read the module a definition file names", function()
    assert.are.equal("icu.regex", meta_name("---@meta icu.regex\n---@class regex\n"))
    assert.are.equal("icu", meta_name("---@meta icu\n"))
    assert.is_nil(meta_name("---@meta\n---@class regex\n"))
    assert.is_nil(meta_name("-- x\n---@meta icu.regex\n"))
  end)

  it("find functions declared on a table or as methods", function()
    local names = declared("function icu.regex.compile(p, f) end\nfunction regex:find(i) end\n"
      .. "local function helper() end\n---@field value ustring\n")
    assert.are.same({ compile = true, find = true }, names)
  end)
end)
