-- icu.stringprep: profiles by type and from data files, preparation, and
-- the profile's life cycle.
describe("icu.stringprep", function()
  local U = require "icu.ustring"
  local S = require "icu.stringprep"
  local fixtures = os.getenv("UW_SOURCE_DIR") .. "/tests/fixtures/stringprep"

  local function pack(...) return { n = select("#", ...), ... } end

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  local function assert_failure(name, ...)
    local r = pack(...)
    assert.are.equal(4, r.n)
    assert.is_nil(r[1])
    assert.are.equal(name, r[2])
    assert.are.equal("number", type(r[3]))
    assert.are.equal("number", type(r[4]))
  end

  it("is registered as icu.stringprep with its functions and constants", function()
    assert.are.equal(S, icu.stringprep)
    local names = {
      "RFC3491_NAMEPREP", "RFC3530_NFS4_CS_PREP", "RFC3530_NFS4_CS_PREP_CI", "RFC3530_NFS4_CIS_PREP",
      "RFC3530_NFS4_MIXED_PREP_PREFIX", "RFC3530_NFS4_MIXED_PREP_SUFFIX", "RFC3722_ISCSI",
      "RFC3920_NODEPREP", "RFC3920_RESOURCEPREP", "RFC4011_MIB", "RFC4013_SASLPREP", "RFC4505_TRACE",
      "RFC4518_LDAP", "RFC4518_LDAP_CI",
    }
    for i, name in ipairs(names) do
      assert.are.equal(i - 1, S[name], name)
    end
    assert.are.equal(0, S.DEFAULT)
    assert.are.equal(1, S.ALLOW_UNASSIGNED)
    for _, f in ipairs { "open", "openbytype", "close", "prepare" } do
      assert.are.equal("function", type(S[f]))
    end
  end)

  describe("openbytype", function()
    it("opens every built-in profile", function()
      for t = S.RFC3491_NAMEPREP, S.RFC4518_LDAP_CI do
        local p = S.openbytype(t)
        assert.truthy(tostring(p):match("^icu%.stringprep profile: "), "type " .. t)
        assert.are.equal(S.prepare, p.prepare)
      end
      assert.truthy(S.openbytype(13.9))
    end)

    it("fails softly for types ICU does not have", function()
      for _, t in ipairs { 14, 15, 99, -1, 2 ^ 40, -2 ^ 40 } do
        local p, err = S.openbytype(t)
        assert.is_nil(p)
        assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", err)
      end
      fails_with("bad argument #1 .*number expected", S.openbytype)
      fails_with("bad argument #1 .*number expected", S.openbytype, "nameprep")
    end)
  end)

  describe("open", function()
    it("opens a profile data file by path and name", function()
      local p = assert(S.open(fixtures, "uwtest"))
      assert.are.equal(U"abc", p:prepare(U"ABC"))
      assert.are.equal(U"xyz", p:prepare(U"xyz"))
      assert_failure("U_STRINGPREP_PROHIBITED_ERROR", p:prepare(U"a!"))
      assert_failure("U_STRINGPREP_UNASSIGNED_ERROR", p:prepare(U"\205\184"))
      assert.are.equal(U"\205\184", p:prepare(U"\205\184", S.ALLOW_UNASSIGNED))
    end)

    it("fails softly when there is no such profile", function()
      local p, err = S.open(fixtures, "missing")
      assert.is_nil(p)
      assert.are.equal("U_FILE_ACCESS_ERROR", err)
      assert.is_nil((S.open("/nonexistent", "uwtest")))
    end)

    describe("checks a profile file before loading it", function()
      local function read(file)
        local f = assert(io.open(file, "rb"))
        local data = f:read("*a")
        f:close()
        return data
      end
      local fixture = read(fixtures .. "/uwtest.spp")
      -- Profiles are written to fresh names: ICU keeps the profiles it
      -- loaded by path and name.
      local base = os.tmpname()
      local dir, stem = base:match("^(.*)/([^/]*)$")
      local written = {}
      local function open_image(image)
        local name = stem .. "_" .. (#written + 1)
        local file = dir .. "/" .. name .. ".spp"
        written[#written + 1] = file
        local f = assert(io.open(file, "wb"))
        f:write(image)
        f:close()
        return S.open(dir, name)
      end
      teardown(function()
        for _, file in ipairs(written) do os.remove(file) end
        os.remove(base)
      end)

      local function le32(v)
        local t = {}
        for i = 1, 4 do
          t[i] = string.char(v % 256)
          v = math.floor(v / 256)
        end
        return table.concat(t)
      end

      it("accepts a well-formed profile written anew", function()
        local p = assert(open_image(fixture))
        assert.are.equal(U"abc", p:prepare(U"ABC"))
      end)

      it("refuses stated sizes beyond the file", function()
        -- the header and indexes of the fixture, a trie that claims 2 MB
        local crafted = fixture:sub(1, 32) .. le32(16 + 2 * (2 * 0x40000)) .. le32(0) .. fixture:sub(41, 96)
          .. "eirT" .. fixture:sub(101, 104) .. le32(0x40000) .. le32(0x40000)
        crafted = crafted .. ("\0"):rep(152 - #crafted)
        assert.are.same(pack(nil, "U_INVALID_FORMAT_ERROR"), pack(open_image(crafted)))
        for _, image in ipairs {
          fixture:sub(1, 20),                 -- cut inside the data header
          fixture:sub(1, 80),                 -- cut inside the indexes
          fixture:sub(1, #fixture - 2),       -- cut inside the mapping table
          fixture:sub(1, 96) .. "Trie" .. fixture:sub(101), -- wrong trie signature
        } do
          assert.are.same(pack(nil, "U_INVALID_FORMAT_ERROR"), pack(open_image(image)))
        end
      end)

      it("refuses or loads safely every corrupted copy of a profile", function()
        -- A profile either is refused or prepares text; nothing in between
        -- may read outside the file (the sanitizer build runs this too).
        local samples = { U"ABC", U"Stra\195\159e", U"a\204\129\204\128b", U"\240\159\152\128x", U"\237\160\128" }
        local seed = 7
        local function random(n)
          seed = (seed * 1103515245 + 12345) % 2147483648
          return seed % n
        end
        local refused = 0
        for _ = 1, 200 do
          local image = fixture
          for _ = 1, 1 + random(8) do
            local at = 1 + random(#image)
            image = image:sub(1, at - 1) .. string.char(random(256)) .. image:sub(at + 1)
          end
          local p, err = open_image(image)
          if p then
            for _, u in ipairs(samples) do p:prepare(u) end
            p:close()
          else
            refused = refused + 1
            assert.is_string(err)
          end
        end
        assert.is_true(refused > 0)
      end)
    end)

    it("reads the name before the path", function()
      fails_with("bad argument #2 .*string expected", S.open)
      fails_with("bad argument #2 .*string expected", S.open, fixtures)
      fails_with("bad argument #1 .*string expected", S.open, nil, "uwtest")
    end)
  end)

  describe("prepare", function()
    local nameprep = S.openbytype(S.RFC3491_NAMEPREP)

    it("maps text through the profile", function()
      assert.are.equal(U"hello", nameprep:prepare(U"HeLLo"))
      assert.are.equal(U"strasse", S.prepare(nameprep, U"Stra\195\159e"))
      assert.are.equal(U"b\195\188cher", nameprep:prepare(U"Bu\204\136cher"))
      assert.are.equal(U.empty, nameprep:prepare(U.empty))
      local long = U(("abc"):rep(1000))
      assert.are.equal(long, nameprep:prepare(U(("ABC"):rep(1000))))
    end)

    it("refuses unassigned code points unless allowed", function()
      local u = U"a\200\161" -- U+0221, unassigned in Unicode 3.2
      assert_failure("U_STRINGPREP_UNASSIGNED_ERROR", nameprep:prepare(u))
      assert_failure("U_STRINGPREP_UNASSIGNED_ERROR", nameprep:prepare(u, S.DEFAULT))
      assert.are.equal(u, nameprep:prepare(u, S.ALLOW_UNASSIGNED))
      -- the options are the low 32 bits of their integer part
      assert.are.equal(u, nameprep:prepare(u, 2^32 + S.ALLOW_UNASSIGNED))
      assert.are.equal(u, nameprep:prepare(u, 1.5))
      assert_failure("U_STRINGPREP_UNASSIGNED_ERROR", nameprep:prepare(u, 2^32))
    end)

    it("checks its arguments in order", function()
      fails_with("bad argument #1 .*expecting stringprep profile", S.prepare, U"x", U"x")
      fails_with("bad argument #2 .*expecting ustring", S.prepare, nameprep, "x")
      fails_with("bad argument #3 .*number expected", S.prepare, nameprep, U"x", "x")
    end)
  end)

  describe("close", function()
    it("releases the profile and its metatable", function()
      local p = S.openbytype(S.RFC3491_NAMEPREP)
      assert.are.equal(0, select("#", p:close()))
      assert.is_nil(getmetatable(p))
      assert.truthy(tostring(p):match("^userdata: "))
      fails_with("attempt to index", function() return p:prepare(U"x") end)
      fails_with("bad argument #1 .*expecting stringprep profile", S.prepare, p, U"x")
      fails_with("bad argument #1 .*expecting stringprep profile", S.close, p)
      collectgarbage()
      collectgarbage()
    end)
  end)

  describe("the metatable", function()
    local mt = getmetatable(S.openbytype(S.RFC3491_NAMEPREP))

    it("holds exactly __gc, __tostring and __index (and __name from Lua 5.3 on)", function()
      local keys = {}
      for k in pairs(mt) do if k ~= "__name" then keys[#keys + 1] = k end end
      table.sort(keys)
      assert.are.same({ "__gc", "__index", "__tostring" }, keys)
      assert.are.equal(S, mt.__index)
    end)

    it("releases a profile once when __gc is called directly", function()
      local p = S.openbytype(S.RFC3491_NAMEPREP)
      assert.are.equal(0, select("#", mt.__gc(p)))
      assert.is_nil(getmetatable(p))
      fails_with("bad argument #1 .*expecting stringprep profile", S.prepare, p, U"x")
      fails_with("bad argument #1 .*expecting stringprep profile", mt.__gc, p)
      fails_with("bad argument #1 .*expecting stringprep profile", mt.__tostring, p)
      collectgarbage()
    end)

    it("refuses other values in __gc and __tostring", function()
      local collator = require("icu.collator").open("en")
      for _, v in ipairs { 1, "x", {}, U"x", collator } do
        fails_with("bad argument #1 .*expecting stringprep profile", mt.__gc, v)
        fails_with("bad argument #1 .*expecting stringprep profile", mt.__tostring, v)
      end
      assert.is_true(collator:equals(U"a", U"a"))
    end)

    it("lets the collector release profiles", function()
      for _ = 1, 20 do S.openbytype(S.RFC4013_SASLPREP) end
      assert(S.open(fixtures, "uwtest"))
      collectgarbage()
      collectgarbage()
    end)

    it("survives a second opening of the module", function()
      local p = S.openbytype(S.RFC3491_NAMEPREP)
      local open = assert(package.loadlib(os.getenv("UW_BINARY_DIR") .. "/uniweave.so", "luaopen_icu_stringprep"))
      assert.are.equal(S, open("icu.stringprep", {}, 3))
      assert.are.equal(U"abc", p:prepare(U"ABC"))
      assert.are.equal(getmetatable(p), getmetatable(S.openbytype(S.RFC3491_NAMEPREP)))
    end)
  end)
end)
