-- busted asks lua-term whether its output is a terminal (to choose colours).
-- lua-term's C part is installed for the machine's own architecture only (its
-- Debian package cannot be co-installed for i386), so the 32-bit host finds
-- no term.core. This stand-in loads the real C module when there is one and
-- otherwise answers that no file is a terminal.
local name = ...
local searchers = package.searchers or package.loaders
local ok, loader = pcall(searchers[3], name)
if ok and type(loader) == "function" then return loader(name) end
return {
  isatty = function() return false end,
}
