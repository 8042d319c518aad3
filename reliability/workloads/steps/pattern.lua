-- The pattern functions of both families (find, match, gmatch, gsub).
return function(W, add)
  local us, u8 = icu.ustring, icu.utf8
  local subjects = { "", "hello world", "xab", "aaab", "foo_bar 42 baz", "héllo wörld 日本 😀x",
    "THE (quick) [brown] fox", "a,b,,c,", ("abc "):rep(200), "\237\160\128\255 bad utf8" }
  local patterns = { "", "a(b)", "()a()", "%a+", "[%w_]+", "%!a+", "%!A", "(%a+) (%a+)", "a-b", "a?ab",
    "[]", "[^]", "[a-]", "[z-a]", "%bxy", "%b()", "%f[%a]%a+", "x*", ".-", "^h", "d$", "(a)%1",
    "%", "[a", "(a", "a)", "%bx", "%f", "%9", "((((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))",
    "[%!l%d]+", "%!s", ".", "..?.-" }
  local function family(name, lib, wrap, plain_arg)
    add(name .. ".find_match", function()
      local out = {}
      for _, s in ipairs(subjects) do
        local S = wrap(s)
        for _, p in ipairs(patterns) do
          local P = wrap(p)
          out[#out + 1] = W.try(lib.find, S, P)
          out[#out + 1] = W.try(lib.match, S, P)
          out[#out + 1] = W.try(lib.find, S, P, -1)
          out[#out + 1] = W.try(lib.match, S, P, 100)
          out[#out + 1] = W.try(lib.find, S, P, 3, plain_arg)
        end
      end
      out[#out + 1] = W.try(lib.find, {}, wrap"a")
      out[#out + 1] = W.try(lib.match, wrap"a", wrap"a", "x")
      return table.concat(out, ";")
    end)
    add(name .. ".gmatch", function()
      local out = {}
      for _, s in ipairs(subjects) do
        for _, p in ipairs { "%a*", "x*", "(%a)(%a?)", "()", "[^,]*", "%!a", "..", "(a" } do
          local got = {}
          local ok, err = pcall(function()
            for a, b in lib.gmatch(wrap(s), wrap(p)) do
              got[#got + 1] = W.digest(a, b)
              if #got > 2000 then break end
            end
          end)
          if not ok and err == W.MEMERR then error(err, 0) end
          out[#out + 1] = ok and table.concat(got, "|") or "error"
        end
      end
      local it = lib.gmatch(wrap"ab", wrap".", wrap"extra")
      out[#out + 1] = W.digest(it(), it(), it(), it())
      return table.concat(out, ";")
    end)
    add(name .. ".gsub", function()
      local out = {}
      local tbl = { [wrap"hello"] = wrap"HI", [wrap"world"] = false, [wrap"a"] = wrap"" }
      local repls = { wrap"[%0]", wrap"%1-%1", wrap"%%1", wrap"%9", wrap"%x%", tbl,
        function(a, b) if a == wrap"b" then return nil end return b or a end,
        function() return 1 end, function() return "lua" end, function() return {} end, true }
      for _, s in ipairs(subjects) do
        for _, p in ipairs { "%a+", "(%a)(%a*)", "x*", "^h", "", "%s", "(a" } do
          for _, r in ipairs(repls) do
            out[#out + 1] = W.try(lib.gsub, wrap(s), wrap(p), r)
            out[#out + 1] = W.try(lib.gsub, wrap(s), wrap(p), r, 2)
          end
          out[#out + 1] = W.try(lib.gsub, wrap(s), wrap(p), wrap"z", 0)
        end
      end
      -- replacement functions that match again and collect while the outer gsub runs
      out[#out + 1] = W.try(lib.gsub, wrap("one two three"), wrap"%a+", function(w)
        collectgarbage()
        return (lib.gsub(w, wrap".", wrap"%0%0"))
      end)
      return table.concat(out, ";")
    end)
  end
  if W.available(us.find, us.decode("a"), us.decode("a")) then
    family("ustring", us, function(s) return us.decode(s) or us.empty end, true)
  end
  if u8 and W.available(u8.find, "a", "a") then
    family("utf8", u8, function(s) return s end, true)
  end
end
