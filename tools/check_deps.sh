#!/bin/sh
# Checks tools/deps.sh without installing anything:
#   1. the tour's sets name only what the default build and the interpreter
#      need (no test tool, no other Lua, nothing for the 32-bit build);
#   2. tools/lua_alternatives.sh keeps Debian's `lua` and `luac` choices
#      across an installation that adds Lua versions, on a private
#      alternatives database (update-alternatives --altdir/--admindir) in
#      which the interpreters' packages are "installed" by registering them
#      with their Debian priorities.
# Usage: tools/check_deps.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/uw-deps.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for interp in lua5.1 luajit lua5.4; do
  pkgs=$("$here/deps.sh" --list build "$interp" | tr '\n' ' ')
  for p in $pkgs; do
    case $p in
      *:i386|*multilib|lua-busted|lua-check|libgtest-dev|luarocks) fail "the tour under $interp installs $p" ;;
      lua5.[234]|liblua5.[234]-dev) [ "$p" = "$interp" ] || [ "$p" = "lib$interp-dev" ] || fail "the tour under $interp installs $p" ;;
      lua5.1|liblua5.1-0-dev) [ "$interp" != lua5.4 ] || fail "the tour under $interp installs $p" ;;
    esac
  done
  case " $pkgs " in *" $interp "*) ;; *) fail "the tour under $interp does not install $interp" ;; esac
  echo "ok   the tour under $interp installs: $pkgs"
done
for p in lua-busted lua-check libgtest-dev luarocks lua5.2 lua5.3 lua5.4 luajit libicu-dev:i386; do
  "$here/deps.sh" --list test | grep -qx "$p" || fail "the test set lacks $p"
done
echo "ok   the test set names the test tools, every interpreter and the 32-bit packages"

# A private alternatives database; Debian's lua5.x packages register
# lua-interpreter (and lua-compiler) with these priorities.
mkdir -p "$tmp/alt" "$tmp/admin" "$tmp/bin"
ua="update-alternatives --quiet --altdir $tmp/alt --admindir $tmp/admin"
export UW_ALTERNATIVES="$ua"
priority() { case $1 in 5.1) echo 110 ;; 5.2|5.3) echo 120 ;; 5.4) echo 20 ;; esac; }
install_lua() { # VERSION ...
  for v in "$@"; do
    $ua --install "$tmp/bin/lua" lua-interpreter "/usr/bin/lua$v" "$(priority "$v")"
    $ua --install "$tmp/bin/luac" lua-compiler "/usr/bin/luac$v" "$(priority "$v")"
  done
}
current() { $ua --query "$1" | sed -n 's/^Value: //p'; }
reset_db() { rm -rf "$tmp/alt" "$tmp/admin"; mkdir -p "$tmp/alt" "$tmp/admin"; }

# scenario LABEL BEFORE INSTALLED CHOICE EXPECTED: the Lua versions BEFORE are
# installed (CHOICE, when not "auto", is set by hand), the state is saved,
# INSTALLED are added, the state is restored: lua must be EXPECTED.
scenario() {
  reset_db
  [ -z "$2" ] || install_lua $2
  [ "$4" = auto ] || { $ua --set lua-interpreter "/usr/bin/lua$4"; $ua --set lua-compiler "/usr/bin/luac$4"; }
  "$here/lua_alternatives.sh" save "$tmp/state"
  install_lua $3
  "$here/lua_alternatives.sh" restore "$tmp/state" >/dev/null
  got=$(current lua-interpreter)
  [ "$got" = "/usr/bin/lua$5" ] || fail "$1: lua is $got, expected /usr/bin/lua$5"
  got=$(current lua-compiler)
  [ "$got" = "/usr/bin/luac$5" ] || fail "$1: luac is $got, expected /usr/bin/luac$5"
  echo "ok   $1: lua stays lua$5"
}
for v in 5.1 5.2 5.3 5.4; do [ -x "/usr/bin/lua$v" ] && [ -x "/usr/bin/luac$v" ] || fail "lua$v is not installed"; done
scenario "lua5.1 (auto), then 5.2-5.4 installed" "5.1" "5.2 5.3 5.4" auto 5.1
scenario "lua5.4 chosen by hand, then 5.1-5.3 installed" "5.4" "5.1 5.2 5.3" 5.4 5.4
scenario "no lua, then 5.1-5.4 installed" "" "5.1 5.2 5.3 5.4" auto 5.1
scenario "lua5.2 (auto), then 5.3 installed" "5.1 5.2" "5.3" auto 5.2

# deps.sh itself around an installation (as root, where it needs no sudo):
# apt-get is a stand-in on the PATH that "installs" the packages
# uw-check-lua5.x by registering lua5.x in the private database.
if [ "$(id -u)" -eq 0 ]; then
  reset_db
  install_lua 5.1
  mkdir -p "$tmp/fakebin"
  {
    echo '#!/bin/sh'
    echo 'for a in "$@"; do'
    echo '  case $a in uw-check-lua5.*) v=${a#uw-check-lua}'
    echo "    $ua --install $tmp/bin/lua lua-interpreter /usr/bin/lua\$v 120"
    echo "    $ua --install $tmp/bin/luac lua-compiler /usr/bin/luac\$v 120 ;;"
    echo '  esac'
    echo 'done'
  } > "$tmp/fakebin/apt-get"
  chmod +x "$tmp/fakebin/apt-get"
  PATH="$tmp/fakebin:$PATH" "$here/deps.sh" uw-check-lua5.2 uw-check-lua5.3 >/dev/null
  got=$(current lua-interpreter)
  [ "$got" = /usr/bin/lua5.1 ] || fail "deps.sh: after installing lua5.2 and lua5.3, lua is $got"
  echo "ok   deps.sh: lua stays lua5.1 across an installation of lua5.2 and lua5.3"
fi
echo "deps check passed"
