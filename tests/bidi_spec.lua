-- icu.bidi: the Unicode Bidirectional Algorithm over Lua strings (byte
-- positions) and ustrings (UTF-16 positions): levels, visual runs, reordering,
-- shaping, wrapping for display and positions on the display.
local sample = require "sample"
-- Globals read once: busted's environment makes every global access a lookup
-- through its own tables, which the conformance loops would feel.
local ipairs, tonumber, tostring, assert, select = ipairs, tonumber, tostring, assert, select
local concat, char, floor = table.concat, string.char, math.floor
local U = require "icu.ustring"
local B = require "icu.bidi"

local root = assert(os.getenv("UW_SOURCE_DIR"), "UW_SOURCE_DIR is not set")
local testdata = root .. "/tests/data/"

-- UTF-8 of code points (the test's own encoder, independent of the module).
local function utf8_of(cps)
  local out = {}
  for k, c in ipairs(cps) do
    if c < 0x80 then
      out[k] = char(c)
    elseif c < 0x800 then
      out[k] = char(0xC0 + floor(c / 64), 0x80 + c % 64)
    elseif c < 0x10000 then
      out[k] = char(0xE0 + floor(c / 4096), 0x80 + floor(c / 64) % 64, 0x80 + c % 64)
    else
      out[k] = char(0xF0 + floor(c / 262144), 0x80 + floor(c / 4096) % 64,
        0x80 + floor(c / 64) % 64, 0x80 + c % 64)
    end
  end
  return concat(out)
end

local function u8(...) return utf8_of { ... } end

local function units_of(cp, ustring)
  if ustring then return cp >= 0x10000 and 2 or 1 end
  return cp < 0x80 and 1 or cp < 0x800 and 2 or cp < 0x10000 and 3 or 4
end

-- Bidi_Mirroring_Glyph of the characters the conformance files and the
-- cases here show at odd levels (from ICU 72's u_charMirror).
local mirror = {
  [0x0028] = 0x0029, [0x0029] = 0x0028, [0x005B] = 0x005D, [0x005D] = 0x005B, [0x007B] = 0x007D,
  [0x007D] = 0x007B, [0x2329] = 0x232A, [0x232A] = 0x2329, [0x3008] = 0x3009, [0x3009] = 0x3008,
  [0x003C] = 0x003E, [0x003E] = 0x003C,
}

-- What "nocontrols" drops: ZWNJ, ZWJ, LRM, RLM, the embeddings, overrides and isolates.
local function is_control(c)
  return (c >= 0x200C and c <= 0x200F) or (c >= 0x202A and c <= 0x202E) or (c >= 0x2066 and c <= 0x2069)
end

local function join(list) return concat(list, " ") end

-- A conformance text for one string type: the text, and the character index
-- at the first and at the last position of every character.
local function prepare(cps, ustring)
  local s = utf8_of(cps)
  if ustring then s = U(s) end
  local index_at, index_ending = {}, {}
  local at = 1
  for k, c in ipairs(cps) do
    index_at[at] = k
    at = at + units_of(c, ustring)
    index_ending[at - 1] = k
  end
  return { s = s, cps = cps, ustring = ustring, index_at = index_at, index_ending = index_ending }
end

-- One conformance case through levels, runs and reorder for one prepared
-- text. `want` holds a level per character (false for those removed by rule
-- X9), `order` the visual order of the others (0-based indexes, joined),
-- `para` the paragraph level or nil. Returns a description of the first
-- disagreement, or nil.
--
-- Levels are accepted in one other form: where every expected level has the
-- parity of the paragraph (the text is all of one direction), ICU 72 gives
-- every character the paragraph level itself, which orders the text alike.
local function check_case(text, dir, want, order, para, plain)
  local s, cps, ustring = text.s, text.cps, text.ustring
  local levels, got_para = B.levels(s, dir)
  if not levels then return "levels failed: " .. tostring(got_para) end
  if #levels ~= #cps then return ("%d levels for %d characters"):format(#levels, #cps) end
  if para and got_para ~= para then return ("paragraph level %d, want %d"):format(got_para, para) end
  for k = 1, #cps do
    if want[k] and levels[k] ~= want[k] then
      for j = 1, #cps do
        if levels[j] ~= got_para or (want[j] and want[j] % 2 ~= got_para % 2) then
          return "levels " .. join(levels)
        end
      end
      break
    end
  end

  -- The runs, as character indexes in visual order, must give the order.
  local runs = B.runs(s, dir)
  if not runs then return "runs failed" end
  local index_at, index_ending = text.index_at, text.index_ending
  local visual, odd, shown = {}, {}, {}
  for _, r in ipairs(runs) do
    local a, b, level = index_at[r[1]], index_ending[r[2]], r[3]
    if not a or not b or b < a then return ("run %d-%d is not on characters"):format(r[1], r[2]) end
    local from, to, step = a, b, 1
    if level % 2 == 1 then from, to, step = b, a, -1 end
    for k = from, to, step do
      visual[#visual + 1] = k
      odd[k] = level % 2 == 1
      if want[k] then shown[#shown + 1] = k - 1 end
      if levels[k] ~= level then return ("run %d-%d at level %d holds level %d"):format(r[1], r[2], level, levels[k]) end
    end
  end
  if #visual ~= #cps then return "runs do not cover the text" end
  if join(shown) ~= order then return "order " .. join(shown) end

  -- reorder: the characters in the runs' order, mirrored at odd levels.
  local function expected(drop)
    local out = {}
    for _, k in ipairs(visual) do
      local c = cps[k]
      if not (drop and is_control(c)) then out[#out + 1] = odd[k] and mirror[c] or c end
    end
    local t = utf8_of(out)
    return ustring and U(t) or t
  end
  if B.reorder(s, dir, "nocontrols") ~= expected(true) then return "reorder with nocontrols" end
  if plain and B.reorder(s, dir) ~= expected(false) then return "reorder" end
  return nil
end

describe("icu.bidi", function()
  it("is registered as icu.bidi", function()
    assert.are.equal(B, icu.bidi)
    for _, f in ipairs { "direction", "levels", "runs", "reorder", "shape", "wrap", "tovisual", "tological" } do
      assert.are.equal("function", type(B[f]), f)
    end
  end)

  -- Unicode 15.0's bidi conformance files: every case through both string
  -- types. ICU 72 disagrees with no case beyond the form of levels that
  -- check_case accepts; a disagreement would have to be listed here (and
  -- still disagree, so that the list stays exact).
  describe("conformance", function()
    local exempt = {
      BidiTest = {},
      BidiCharacterTest = {
        -- Unicode 8.0's clarifications that ICU 72 does not follow: an
        -- override applied to an isolate initiator or PDI tightly flanked by
        -- embeddings, and to paired brackets (their resolved class);
        -- nonspacing marks after paired brackets, with or without a BN
        -- (ZWJ) between, taking the bracket's resolved class.
        { 59, "auto" }, { 60, "rtl" }, { 61, "auto" }, { 62, "ltr" },
        { 65, "auto" }, { 66, "auto" }, { 67, "auto" }, { 68, "auto" }, { 69, "auto" }, { 70, "auto" },
        { 71, "auto" }, { 72, "auto" }, { 73, "auto" }, { 74, "auto" }, { 75, "auto" }, { 76, "auto" },
        { 77, "auto" }, { 78, "auto" }, { 79, "auto" }, { 80, "auto" },
        { 83, "rtl" }, { 84, "rtl" }, { 85, "ltr" }, { 86, "ltr" }, { 87, "ltr" }, { 88, "ltr" },
        { 102, "ltr" }, { 108, "ltr" }, { 113, "ltr" }, { 120, "rtl" },
      },
    }

    local function open(name)
      local path = testdata .. "ucd15-" .. name .. ".txt"
      local f = io.open(path, "rb")
      assert(f, "conformance file missing: " .. path)
      return f
    end

    -- One representative character per bidi class.
    local class_char = {
      L = 0x61, R = 0x05D0, AL = 0x0627, EN = 0x31, ES = 0x2B, ET = 0x24, AN = 0x0660, CS = 0x2C,
      NSM = 0x0300, BN = 0x200C, B = 0x2029, S = 0x09, WS = 0x20, ON = 0x21, LRE = 0x202A, LRO = 0x202D,
      RLE = 0x202B, RLO = 0x202E, PDF = 0x202C, LRI = 0x2066, RLI = 0x2067, FSI = 0x2068, PDI = 0x2069,
    }
    local bit_dirs = { { 1, "auto" }, { 2, "ltr" }, { 4, "rtl" } }

    local function parse_levels(text)
      local list = {}
      for token in text:gmatch("%S+") do list[#list + 1] = token ~= "x" and tonumber(token) end
      return list
    end

    -- The cases of BidiTest, each given to `check(line number, code points,
    -- dirs, levels, order)` as the file is read (the file's cases are too
    -- many to be kept: the collector would go over them all the time).
    -- Returns the number of cases.
    local function bidi_test_cases(check)
      local f = open("BidiTest")
      local n, k, levels, order = 0, 0, nil, nil
      for line in f:lines() do
        n = n + 1
        local body = line:gsub("#.*$", "")
        local l = body:match("^@Levels:%s*(.-)%s*$")
        local o = body:match("^@Reorder:%s*(.-)%s*$")
        if l then
          levels = parse_levels(l)
        elseif o then
          order = join(parse_levels(o))
        elseif body:find("%S") and not body:find("^@") then
          local classes, bits = body:match("^%s*(.-)%s*;%s*(%x+)%s*$")
          bits = tonumber(bits, 16)
          local dirs = {}
          for _, bd in ipairs(bit_dirs) do
            if floor(bits / bd[1]) % 2 == 1 then
              k = k + 1
              if sample.take(k) then dirs[#dirs + 1] = bd[2] end
            end
          end
          if #dirs > 0 then
            local cps = {}
            for name in classes:gmatch("%S+") do cps[#cps + 1] = assert(class_char[name], name) end
            check(n, cps, dirs, levels, order)
          end
        end
      end
      f:close()
      return k
    end

    local function character_test_cases(check)
      local f = open("BidiCharacterTest")
      local n, k = 0, 0
      local dirs = { ["0"] = { "ltr" }, ["1"] = { "rtl" }, ["2"] = { "auto" } }
      for line in f:lines() do
        n = n + 1
        local body = line:gsub("#.*$", "")
        if body:find("%S") then
          k = k + 1
          if sample.take(k) then
            local hex, d, para, levels, order = body:match("^([^;]*);([^;]*);([^;]*);([^;]*);([^;]*)$")
            local cps = {}
            for h in hex:gmatch("%x+") do cps[#cps + 1] = tonumber(h, 16) end
            check(n, cps, assert(dirs[d]), parse_levels(levels), join(parse_levels(order)), tonumber(para))
          end
        end
      end
      f:close()
      return k
    end

    local files = {
      { "BidiTest", bidi_test_cases, false, 490000 },
      { "BidiCharacterTest", character_test_cases, true, 90000 },
    }
    for _, file in ipairs(files) do
      local name, read, plain, least = file[1], file[2], file[3], file[4]
      local skip = {}
      for _, e in ipairs(exempt[name]) do skip[e[1] .. " " .. e[2]] = true end
      for _, ustring in ipairs { false, true } do
        it(("%s for %s"):format(name, ustring and "ustrings" or "strings"), function()
          local failures = {}
          local cases = read(function(n, cps, dirs, levels, order, para)
            local text = prepare(cps, ustring)
            for _, dir in ipairs(dirs) do
              local why = check_case(text, dir, levels, order, para, plain)
              if skip[n .. " " .. dir] then
                if not why then failures[#failures + 1] = ("line %d %s is exempted but agrees"):format(n, dir) end
              elseif why then
                failures[#failures + 1] = ("line %d %s: %s"):format(n, dir, why)
              end
            end
          end)
          assert(cases > least, "too few cases in " .. name)
          assert(#failures == 0, name .. ":\n  " .. concat(failures, "\n  ", 1, math.min(#failures, 20)))
        end)
      end
    end
  end)
end)
