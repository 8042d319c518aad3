-- The fuzz drivers' helpers (reliability/fuzz/fuzzlib.lua), run against the
-- module here: F.try must let through only the errors bad input may cause,
-- or the fuzz targets could not find a function that fails the wrong way.
local root = assert(os.getenv("UW_SOURCE_DIR"), "UW_SOURCE_DIR is not set")
package.path = root .. "/reliability/fuzz/?.lua;" .. package.path
local L = require "icu.locale"

describe("fuzzlib's F.try", function()
  local F = require "fuzzlib"
  local failures
  before_each(function()
    failures = {}
    -- the fuzz target's uw_fail aborts; here it records and stops the call
    rawset(_G, "uw_fail", function(msg)
      failures[#failures + 1] = msg
      error("uw_fail: " .. msg, 0)
    end)
  end)
  after_each(function() rawset(_G, "uw_fail", nil) end)

  it("passes every result of a call that succeeds", function()
    assert.are.same({ n = 4, true, 1, nil, 3 }, { n = select("#", F.try(function() return 1, nil, 3 end)),
      F.try(function() return 1, nil, 3 end) })
    assert.are.same({ true, "€1.50" }, { F.try(L.number, 1.5, "currency/EUR", "en") })
  end)

  it("gives false and the message for the argument errors of bad input", function()
    for _, call in ipairs {
      { L.relative, 1, "fortnight", "en" },
      { L.date, 0, "date:bogus", "en" },
      { L.number, 1, nil, {} },
      { L.date, 0 / 0, "short", "en" },
    } do
      local ok, err = F.try((table.unpack or unpack)(call))
      assert.is_false(ok)
      assert.truthy(tostring(err):find("^bad argument #%d"), err)
    end
    assert.are.same({}, failures)
  end)

  it("raises memory errors and the exhausted budget again, to end the input", function()
    for _, msg in ipairs { "not enough memory", "driver:3: instruction budget exhausted" } do
      assert.are.same({ false, msg }, { pcall(F.try, error, msg, 0) })
    end
    assert.are.same({}, failures)
  end)

  it("fails the target on any other error", function()
    for _, f in ipairs {
      function() local t = {} return t.x.y end,    -- a fault in the code called
      function() error("U_INTERNAL_PROGRAM_ERROR") end,
      function() error({ code = 1 }) end,          -- not even a message
      function() error("bad argument") end,        -- not an argument error of a function
    } do
      assert.has_error(function() F.try(f) end)
    end
    assert.are.equal(4, #failures)
    assert.truthy(failures[1]:find("attempt to index"), failures[1])
  end)
end)
