-- icu.idna: UTS #46 conversions of names and labels, over Lua strings (UTF-8)
-- and ustrings, and Unicode's IDNA conformance file.
local sample = require "sample"
local testdata = require "data"
describe("icu.idna UTS #46", function()
  local U = require "icu.ustring"
  local U8 = require "icu.utf8"
  local I = require "icu.idna"

  local function pack(...) return { n = select("#", ...), ... } end

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  it("publishes ICU's option bits", function()
    local expected = {
      CHECK_BIDI = 4, CHECK_CONTEXTJ = 8, NONTRANSITIONAL_TO_ASCII = 16, NONTRANSITIONAL_TO_UNICODE = 32,
      CHECK_CONTEXTO = 64, USE_STD3_RULES = 2,
    }
    for k, v in pairs(expected) do assert.are.equal(v, I[k], k) end
    for _, f in ipairs { "nametoascii", "nametounicode", "labeltoascii", "labeltounicode" } do
      assert.are.equal("function", type(I[f]), f)
    end
  end)

  describe("the conformance file", function()
    local f = testdata.open("icu72-IdnaTestV2.txt")
    local lines = {}
    local number = 0
    local k = 0
    for line in f:lines() do
      number = number + 1
      local data = line:gsub("#.*", "")
      if data:find(";") then k = k + 1 end
      if data:find(";") and sample.take(k) then
        local fields = {}
        for field in (data .. ";"):gmatch("([^;]*);") do
          field = field:gsub("^[ \t]+", ""):gsub("[ \t]+$", "")
          fields[#fields + 1] = field:gsub("\\u(%x%x%x%x)", function(h) return U8.char(tonumber(h, 16)) end)
            :gsub("\\x{(%x+)}", function(h) return U8.char(tonumber(h, 16)) end)
        end
        local source = fields[1]
        local uni = fields[2] ~= "" and fields[2] or source
        local uni_status = fields[3] ~= "" and fields[3] or "[]"
        local ascii_n = fields[4] ~= "" and fields[4] or uni
        local ascii_n_status = fields[5] ~= "" and fields[5] or uni_status
        local ascii_t = fields[6] ~= "" and fields[6] or ascii_n
        local ascii_t_status = fields[7] ~= "" and fields[7] or ascii_n_status
        lines[#lines + 1] = {
          number = number, source = source,
          { "nametounicode", "nontransitional", uni, uni_status ~= "[]" },
          { "nametoascii", "nontransitional", ascii_n, ascii_n_status ~= "[]" },
          { "nametoascii", "transitional", ascii_t, ascii_t_status ~= "[]" },
        }
      end
    end
    f:close()

    local base = I.USE_STD3_RULES + I.CHECK_BIDI + I.CHECK_CONTEXTJ
    local options = {
      transitional = base,
      nontransitional = base + I.NONTRANSITIONAL_TO_ASCII + I.NONTRANSITIONAL_TO_UNICODE,
    }

    -- Errors are expected exactly where the file gives a status; without one
    -- the result is the file's text.
    local function check(convert, from)
      local bad = {}
      for _, line in ipairs(lines) do
        for _, case in ipairs(line) do
          local r = pack(I[case[1]](from(line.source), options[case[2]]))
          local what = ("line %d %s %s"):format(line.number, case[1], case[2])
          if case[4] then
            if r[1] ~= nil or type(r[2]) ~= "string" or not r[2]:match("^UIDNA_ERROR_") or r.n ~= 3
              or convert(r[3]) == nil then
              bad[#bad + 1] = what .. ": no error reported"
            end
          elseif r.n ~= 1 or convert(r[1]) ~= case[3] then
            bad[#bad + 1] = what .. (": gave %q, %s"):format(tostring(convert(r[1])), tostring(r[2]))
          end
          if #bad > 5 then break end
        end
      end
      assert.is_true(#lines > 6000 / sample.stride)
      assert.are.same({}, bad)
    end

    it("passes as Lua strings", function()
      check(function(s) return type(s) == "string" and s or nil end, function(s) return s end)
    end)
    it("passes as ustrings", function()
      check(function(s) return U.isustring(s) and U.encode(s) or nil end, U)
    end)
  end)

  describe("conversions", function()
    local fussball = "fu\195\159ball.de"

    it("follow the URL standard without options", function()
      -- { function, input, options, expected }
      local cases = {
        { "nametoascii", fussball, nil, "xn--fuball-cta.de" },
        { "nametoascii", fussball, 0, "fussball.de" },
        { "nametoascii", "FU\195\159BALL.DE", nil, "xn--fuball-cta.de" },
        { "nametounicode", "xn--fuball-cta.de", nil, fussball },
        { "nametounicode", "xn--fuball-cta.de", 0, fussball },
        { "nametounicode", "FUSSBALL.de", nil, "fussball.de" },
        { "nametoascii", "b\195\188cher.example", I.USE_STD3_RULES, "xn--bcher-kva.example" },
        { "labeltoascii", "b\195\188cher", nil, "xn--bcher-kva" },
        { "labeltounicode", "xn--bcher-kva", nil, "b\195\188cher" },
        { "nametoascii", "a_b.example", nil, "a_b.example" },
        { "nametoascii", "\239\188\161\239\188\162\239\188\163.com", nil, "abc.com" },
        { "nametoascii", "example.com", 0x10000 + I.NONTRANSITIONAL_TO_ASCII, "example.com" },
      }
      for _, k in ipairs(cases) do
        assert.are.same({ n = 1, k[4] }, pack(I[k[1]](k[2], k[3])), k[1] .. " " .. k[2])
        assert.are.same({ n = 1, U(k[4]) }, pack(I[k[1]](U(k[2]), k[3])), k[1] .. " " .. k[2])
      end
      -- Unknown bits are ignored: the same as the nontransitional bit alone.
      assert.are.equal("xn--fuball-cta.de", I.nametoascii(fussball, 0x10000 + I.NONTRANSITIONAL_TO_ASCII))
    end)

    it("report every error bit with ICU's output", function()
      -- { function, input, options, error names, output }
      local cases = {
        { "nametoascii", "xn--a.xn--mgba3a4f16a", nil, "UIDNA_ERROR_INVALID_ACE_LABEL", "xn--a\239\191\189.xn--mgba3a4f16a" },
        { "nametoascii", "-\216\167a", nil, "UIDNA_ERROR_LEADING_HYPHEN,UIDNA_ERROR_BIDI", "xn---a-ctd" },
        { "nametoascii", "\216\167\226\128\141", nil, "UIDNA_ERROR_BIDI,UIDNA_ERROR_CONTEXTJ", "xn--mgb473k" },
        { "nametoascii", "\216\167a..b", nil, "UIDNA_ERROR_EMPTY_LABEL,UIDNA_ERROR_BIDI", "xn--a-ymc..b" },
        { "nametoascii", "a_b.example", I.USE_STD3_RULES, "UIDNA_ERROR_DISALLOWED", "a\239\191\189b.example" },
        { "nametoascii", "-ab-.example", nil, "UIDNA_ERROR_LEADING_HYPHEN,UIDNA_ERROR_TRAILING_HYPHEN", "-ab-.example" },
        { "nametoascii", "a..b", nil, "UIDNA_ERROR_EMPTY_LABEL", "a..b" },
        { "labeltoascii", "a.b", nil, "UIDNA_ERROR_LABEL_HAS_DOT", "a\239\191\189b" },
        { "labeltoascii", ("a"):rep(64), nil, "UIDNA_ERROR_LABEL_TOO_LONG", ("a"):rep(64) },
        { "nametounicode", "a\226\128\141b", nil, "UIDNA_ERROR_CONTEXTJ", "a\226\128\141b" },
        { "nametoascii", "\204\129a", nil, "UIDNA_ERROR_LEADING_COMBINING_MARK", "\239\191\189a" },
        { "nametoascii", "a\255b", nil, "UIDNA_ERROR_DISALLOWED", "a\239\191\189b" },
      }
      for _, k in ipairs(cases) do
        assert.are.same({ n = 3, nil, k[4], k[5] }, pack(I[k[1]](k[2], k[3])), k[2])
        if k[2] ~= "a\255b" then
          assert.are.same({ n = 3, nil, k[4], U(k[5]) }, pack(I[k[1]](U(k[2]), k[3])), k[2])
        end
      end
      assert.are.same({ n = 3, nil, "UIDNA_ERROR_CONTEXTO_PUNCTUATION", "xn--ab-0ea" },
        pack(I.nametoascii("a\194\183b", I.CHECK_CONTEXTO)))
      assert.are.same({ n = 3, nil, "UIDNA_ERROR_CONTEXTO_DIGITS", "xn--9hb20a" },
        pack(I.nametoascii("\217\161\219\177", I.CHECK_CONTEXTO)))
      assert.are.equal("xn--ab-0ea", I.nametoascii("a\194\183b"))
    end)

    -- ICU's UTF-8 entry points refuse a name that ends in a full stop and
    -- characters mapped away ("a." and a soft hyphen: EMPTY_LABEL), where its
    -- UTF-16 ones accept it as a name ending in a full stop; both types give
    -- the UTF-16 answer.
    it("give the same answer for either string type", function()
      -- { input, answer of nametoascii and nametounicode }
      local cases = {
        { "a.\194\173", "a." },
        { "a.\194\173\194\173", "a." },
        { "a.b.\226\128\139", "a.b." },
        { "a.\205\143", "a." },
        { "a.\239\184\143", "a." },
        { "a.\225\160\139", "a." },
      }
      for _, f in ipairs { "nametoascii", "nametounicode" } do
        for _, k in ipairs(cases) do
          assert.are.same({ n = 1, k[2] }, pack(I[f](k[1])), f .. " " .. k[1])
          assert.are.same({ n = 1, U(k[2]) }, pack(I[f](U(k[1]))), f .. " " .. k[1])
        end
        assert.are.same({ n = 3, nil, "UIDNA_ERROR_EMPTY_LABEL", "" }, pack(I[f]("\194\173")))
        assert.are.same({ n = 3, nil, "UIDNA_ERROR_EMPTY_LABEL", U"" }, pack(I[f](U"\194\173")))
      end
    end)

    -- Long names are converted in chunks of labels; the errors that concern
    -- the whole name are those of the whole name.
    it("convert names of many labels", function()
      for _, k in ipairs { 100, 5000 } do
        local name = ("b\195\188cher."):rep(k)
        local ascii = ("xn--bcher-kva."):rep(k)
        assert.are.same({ n = 3, nil, "UIDNA_ERROR_DOMAIN_NAME_TOO_LONG", ascii }, pack(I.nametoascii(name)))
        assert.are.same({ n = 3, nil, "UIDNA_ERROR_DOMAIN_NAME_TOO_LONG", U(ascii) }, pack(I.nametoascii(U(name))))
        assert.are.same({ n = 1, name }, pack(I.nametounicode(ascii)))
        assert.are.same({ n = 1, U(name) }, pack(I.nametounicode(U(ascii))))
        -- A right-to-left label at the end makes the name one whose labels
        -- must all pass the bidi rule: the label "1a" at the start does not.
        local rtl = "1a." .. ("b."):rep(k) .. "\215\144"
        assert.are.same({ n = 3, nil, "UIDNA_ERROR_BIDI", rtl }, pack(I.nametounicode(rtl)))
        assert.are.same({ n = 1, "1a." .. ("b."):rep(k) .. "x" }, pack(I.nametounicode("1a." .. ("b."):rep(k) .. "x")))
      end
      -- Characters mapped away at the end leave a name ending in a full stop.
      local short = ("a."):rep(50)
      assert.are.same({ n = 1, short }, pack(I.nametoascii(short .. ("\194\173"):rep(3000))))
      assert.are.same({ n = 1, U(short) }, pack(I.nametounicode(U(short .. ("\194\173"):rep(3000)))))
    end)

    it("check their arguments", function()
      fails_with("bad argument #1 .*string or ustring expected, got no value", I.nametoascii)
      fails_with("bad argument #1 .*string or ustring expected, got nil", I.nametoascii, nil)
      fails_with("bad argument #1 .*string or ustring expected, got table", I.labeltounicode, {})
      fails_with("bad argument #2 .*number expected", I.nametounicode, "a", "b")
      assert.are.equal("12", I.nametoascii(12))
    end)
  end)
end)
