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

local modules = { "icu", "ustring", "utf8", "regex", "collator", "normalizer", "idna", "stringprep", "ufile",
                  "segment", "locale", "transliterator", "spoof", "char", "bidi" }

-- Registry names of the metatables of each module's values.
local value_types = {
  ustring = { "icu.ustring" },
  regex = { "icu.regex", "icu.regex match" },
  collator = { "icu.collator" },
  stringprep = { "icu.stringprep" },
  ufile = { "UFILE*" },
  transliterator = { "icu.transliterator" },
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

-- The parameters of a heading's arguments ("s [, i [, j]]"), in order, each
-- { name =, optional = } (optional: inside brackets).
local function heading_params(args)
  local list, depth, i = {}, 0, 1
  while i <= #args do
    local c = args:sub(i, i)
    if c == "[" or c == "]" then
      depth = depth + (c == "[" and 1 or -1)
      i = i + 1
    else
      local name = args:match("^[%a_][%w_]*", i) or args:match("^%.%.%.", i)
      if name then
        list[#list + 1] = { name = name, optional = depth > 0 }
        i = i + #name
      else
        i = i + 1
      end
    end
  end
  return list
end

-- The function headings of a page: name -> list of parameter lists.
local function page_params(text)
  local found, fenced = {}, false
  for _, line in ipairs(lines(text)) do
    if line:match("^%s*```") or line:match("^%s*~~~") then
      fenced = not fenced
    elseif not fenced then
      local name, args = line:match("^### ([%a_][%w_]*)%((.*)%)%s*$")
      if name then
        found[name] = found[name] or {}
        table.insert(found[name], heading_params(args))
      end
    end
  end
  return found
end

-- The functions of a definition file: name -> list of parameter lists, a
-- parameter optional when its ---@param line says "name?" or its type admits
-- nil; a method (a:b) has its self first.
local function declared_params(text)
  local found, optional = {}, {}
  for _, line in ipairs(lines(text)) do
    local pname, ptype = line:match("^%-%-%-@param%s+([%w_%.]+%??)%s*(%S*)")
    if pname then
      local opt = pname:sub(-1) == "?" or ("|" .. ptype .. "|"):find("|nil|", 1, true) ~= nil
      optional[(pname:gsub("%?$", ""))] = opt
    elseif line:match("^function%s") then
      local sep, name, args = line:match("^function%s+[%a_][%w_%.]-([%.:])([%a_][%w_]*)%s*%((.-)%)")
      if name then
        local list = {}
        if sep == ":" then list[1] = { name = "self", optional = false } end
        for a in args:gmatch("[^,%s]+") do list[#list + 1] = { name = a, optional = optional[a] or false } end
        found[name] = found[name] or {}
        table.insert(found[name], list)
      end
      optional = {}
    end
  end
  return found
end

-- Where a page and a definition file disagree on which parameters may be left
-- out (metamethods, whose headings leave out their receiver, are not compared).
local function optionality_problems(documented, defined)
  local problems = {}
  for name, lists in pairs(documented) do
    for _, decl in ipairs(name:match("^__") and {} or defined[name] or {}) do
      for _, h in ipairs(lists) do
        for k = 1, math.min(#h, #decl) do
          local a, b = h[k], decl[k]
          if a.name ~= "..." and b.name ~= "..." and a.optional ~= b.optional then
            problems[#problems + 1] = ("%s: argument %d (%s) is %s in the page, %s in the definitions")
              :format(name, k, a.name, a.optional and "optional" or "required", b.optional and "optional" or "required")
          end
        end
      end
    end
  end
  table.sort(problems)
  return problems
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

    it("has the same optional parameters in its page and its definitions", function()
      assert(page and types, "page or definitions missing")
      local problems = optionality_problems(page_params(page), declared_params(types))
      assert(#problems == 0, page_path .. " and " .. types_path .. " differ:\n  " .. table.concat(problems, "\n  "))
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

  it("compare the optional parameters of headings and definitions", function()
    assert.are.same({ { name = "s", optional = false }, { name = "i", optional = true },
                      { name = "j", optional = true } }, heading_params("s [, i [, j]]"))
    assert.are.same({ { name = "v", optional = true } }, heading_params("[v]"))
    local defined = declared_params(table.concat({
      "---@param s ustring", "---@param i? integer", "---@param j integer|nil", "function icu.x.sub(s, i, j) end",
      "---@param v any", "function icu.x.is(v) end",
      "---@param n integer", "function value:rep(n) end",
    }, "\n"))
    assert.are.same({}, optionality_problems({ sub = { heading_params("s [, i [, j]]") },
      rep = { heading_params("u, n") } }, defined))
    assert.are.same({ "is: argument 1 (v) is optional in the page, required in the definitions" },
      optionality_problems({ is = { heading_params("[v]") } }, defined))
  end)

  it("find functions declared on a table or as methods", function()
    local names = declared("function icu.regex.compile(p, f) end\nfunction regex:find(i) end\n"
      .. "local function helper() end\n---@field value ustring\n")
    assert.are.same({ compile = true, find = true }, names)
  end)
end)
