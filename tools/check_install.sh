#!/bin/sh
# Installs uniweave the two ways a user would, each into a temporary place, and
# loads it from there, for Lua 5.1 (under lua5.1 and luajit) and for Lua 5.4
# (under lua5.4):
#   1. cmake --install, with the prefixes /usr and /usr/local staged through
#      DESTDIR (their module directories must be on the interpreters' default
#      search path) and with a private prefix reached through LUA_CPATH;
#   2. luarocks make into a private rocks tree, with no rocks server configured
#      and a private HOME, so nothing is downloaded and no user setting applies;
#      one copy of the sources serves Lua 5.1 and then Lua 5.4, as one
#      checkout does, and the rock builds no host program.
# Every installed module must load with require "icu.ustring" and
# require "icu.regex" (both found in icu.so by Lua's all-in-one loader), and
# require "uniweave" (found in uniweave.so) must give icu.utf8; no installed
# file may link a Lua library; the reference, the editor definitions, the
# tour, the licence and the changelog are installed under share/doc/uniweave.
# Usage: tools/check_install.sh [SOURCE_DIR]
#   UW_JOBS: parallel compile jobs (default 4); UW_KEEP_TMP=1 keeps the files.
set -eu
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
jobs=${UW_JOBS:-4}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/uw-install.XXXXXX")
if [ "${UW_KEEP_TMP:-}" = 1 ]; then
  echo "files kept in $tmp"
else
  trap 'rm -rf "$tmp"' EXIT
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# The script each interpreter runs against an installed module. LUA_CPATH
# names only the installed directory, so nothing else can be picked up.
cat > "$tmp/probe.lua" <<'EOF'
local u = require "icu.ustring"
local r = require "icu.regex"
assert(type(u) == "table" and u == icu.ustring and u == package.loaded["icu.ustring"], "icu.ustring")
assert(type(r) == "table" and r == icu.regex and r == package.loaded["icu.regex"], "icu.regex")
assert(require("icu")._VERSION == "4.2.1", "icu._VERSION")
assert(require("uniweave") == icu.utf8, "require \"uniweave\"")
local text = u.decode("Grüße, Ἀθῆναι, 北京 😀")
assert(u.isustring(text) and tostring(text) == "Grüße, Ἀθῆναι, 北京 😀", "ustring round trip")
if r.compile then
  local m = r.compile("\\p{Han}+"):match(text)
  assert(m and tostring(m.value) == "北京", "regex match")
end
for _, name in ipairs { "utf8", "collator", "normalizer", "idna", "stringprep", "ufile" } do
  assert(type(require("icu." .. name)) == "table", "icu." .. name)
end
io.write("loaded ", jit and jit.version or _VERSION, "\n")
EOF

# probe DIR LABEL: require the module installed in DIR under every interpreter.
probe() {
  [ -f "$1/uniweave.so" ] || fail "$2: no uniweave.so in $1"
  [ -f "$1/icu.so" ] || fail "$2: no icu.so in $1"
  for f in "$1/uniweave.so" "$1/icu.so"; do
    if readelf -d "$f" | grep NEEDED | grep -qi lua; then
      fail "$2: $f links a Lua library"
    fi
  done
  for interp in $interps; do
    out=$(cd "$tmp" && LUA_CPATH="$1/?.so" LUA_PATH="" "$interp" probe.lua 2>&1) \
      || fail "$2 under $interp: $out"
    echo "ok   $2 under $interp: $out"
  done
}

# on_default_path DIR: DIR/?.so is on the default cpath of every interpreter.
on_default_path() {
  for interp in $interps; do
    cpath=$(env -u LUA_CPATH -u LUA_INIT "$interp" -e 'io.write(package.cpath)')
    case ";$cpath;" in
      *";$1/?.so;"*) echo "ok   $1 is on the default cpath of $interp" ;;
      *) fail "$1 is not on the default cpath of $interp ($cpath)" ;;
    esac
  done
}

# check VERSION: both ways for the module of one Lua version.
check() {
  ver=$1
  case $ver in
    5.1) interps="lua5.1 luajit" ;;
    *) interps="lua$ver" ;;
  esac
  echo "== cmake --install (Lua $ver)"
  build="$tmp/build-$ver"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUW_TESTS=OFF -DUW_BENCH=OFF \
    -DUW_LUA="lua$ver" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  for prefix in /usr /usr/local "$tmp/prefix-$ver"; do
    # Changing the prefix reconfigures only; the module is not rebuilt.
    cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    case $prefix in
      "$tmp"/*) stage=""; label="prefix $prefix" ;;
      *) stage="$tmp/stage"; label="prefix $prefix (staged)" ;;
    esac
    rm -rf "$tmp/stage"
    DESTDIR="$stage" cmake --install "$build" > "$tmp/install.log"
    dir=$(sed -n 's|^-- Installing: \(.*\)/uniweave\.so$|\1|p' "$tmp/install.log")
    [ -n "$dir" ] || { cat "$tmp/install.log"; fail "$label: uniweave.so not installed"; }
    [ -L "$dir/icu.so" ] || fail "$label: icu.so is not a link to uniweave.so"
    [ -z "$stage" ] || on_default_path "${dir#"$stage"}"
    probe "$dir" "cmake --install, $label"
  done
  doc="$tmp/prefix-$ver/share/doc/uniweave"
  for f in icu.md positions.md types/icu.d.lua examples/tour.lua LICENSE CHANGELOG.md; do
    [ -f "$doc/$f" ] || fail "cmake --install: $doc/$f is missing"
  done
  echo "ok   reference, editor definitions, tour, licence and changelog installed in $doc"

  echo "== luarocks make (Lua $ver)"
  rockspec=$(cd "$src" && ls ./*.rockspec)
  # A copy of the sources, so that the build directory of LuaRocks stays out
  # of the tree. The copy serves every version in turn, as a checkout does:
  # LuaRocks' build.luarocks/ of one version must not break the next.
  if [ ! -d "$tmp/rock" ]; then
    mkdir -p "$tmp/rock" "$tmp/home"
    (cd "$src" && tar -cf - CMakeLists.txt src "$rockspec" $(ls -d docs types examples LICENSE CHANGELOG.md 2>/dev/null)) \
      | tar -xf - -C "$tmp/rock"
  fi
  echo 'rocks_servers = {}' > "$tmp/luarocks-config.lua"
  tree="$tmp/tree-$ver"
  (cd "$tmp/rock" && HOME="$tmp/home" LUAROCKS_CONFIG="$tmp/luarocks-config.lua" \
    CMAKE_BUILD_PARALLEL_LEVEL="$jobs" \
    luarocks --lua-version "$ver" --tree "$tree" make "$rockspec" > "$tmp/luarocks.log" 2>&1) \
    || { cat "$tmp/luarocks.log"; fail "luarocks make"; }
  # The rock builds the module only, not the host program it does not install.
  [ ! -e "$tmp/rock/build.luarocks/uwhost" ] || fail "luarocks make built uwhost"
  listed=$(HOME="$tmp/home" LUAROCKS_CONFIG="$tmp/luarocks-config.lua" \
    luarocks --lua-version "$ver" --tree "$tree" list --porcelain)
  case $listed in
    uniweave*installed*) echo "ok   luarocks lists: $listed" ;;
    *) fail "luarocks list does not show uniweave: $listed" ;;
  esac
  probe "$tree/lib/lua/$ver" "luarocks make, tree $tree"
}

check 5.1
check 5.4
echo "install check passed"
