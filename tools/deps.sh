#!/bin/sh
# Installs the Debian packages a task needs, when missing.
# Usage: tools/deps.sh [--list] [SET | package ...]
#   SET is one of
#     build    the compiler, CMake, pkg-config and ICU
#     lua5.1, luajit, lua5.2, lua5.3, lua5.4
#              that interpreter and the headers its module is built with
#              (./tour.sh INTERPRETER installs build and INTERPRETER)
#     test     everything ./test.sh needs: build, every interpreter, busted,
#              luacheck, GoogleTest, luarocks and the 32-bit x86 build's packages
#   (default: test); any other word is a Debian package. --list prints the
#   packages the arguments name and installs nothing.
# Debian's `lua` and `luac` commands are kept as they were (see
# tools/lua_alternatives.sh): installing lua5.2 or lua5.3 would move them there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
[ $# -gt 0 ] || set -- test

pkgs=""
pkgs32=""
add_set() {
  case $1 in
    build) pkgs="$pkgs build-essential cmake pkg-config libicu-dev" ;;
    lua5.1) pkgs="$pkgs lua5.1 liblua5.1-0-dev" ;;
    luajit) pkgs="$pkgs luajit liblua5.1-0-dev" ;;
    lua5.2|lua5.3|lua5.4) pkgs="$pkgs $1 lib$1-dev" ;;
    test)
      for s in build lua5.1 luajit lua5.2 lua5.3 lua5.4; do add_set $s; done
      pkgs="$pkgs libluajit-5.1-dev lua-busted lua-check libgtest-dev luarocks"
      # The 32-bit x86 build: gcc in -m32 mode, the i386 ICU and Lua 5.1
      # libraries, the i386 C modules busted loads (lfs, system; term has a
      # stand-in in tests/support), and GoogleTest for the C++ tests. No
      # lua5.1:i386: it would replace the 64-bit interpreter.
      pkgs32="$pkgs32 gcc-multilib g++-multilib libicu-dev:i386 liblua5.1-0-dev:i386 lua-filesystem:i386"
      pkgs32="$pkgs32 lua-system:i386 libgtest-dev:i386" ;;
    *) pkgs="$pkgs $1" ;;
  esac
}
for a in "$@"; do add_set "$a"; done

if [ $list = 1 ]; then
  for p in $pkgs $pkgs32; do echo "$p"; done | awk '!seen[$0]++'
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=""
for p in $pkgs; do
  installed "$p" || case " $missing " in *" $p "*) ;; *) missing="$missing $p" ;; esac
done
missing32=""
for p in $pkgs32; do
  installed "$p" || case " $missing32 " in *" $p "*) ;; *) missing32="$missing32 $p" ;; esac
done
[ -z "$missing$missing32" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
if [ -n "$missing32" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
fi
state=$(mktemp "${TMPDIR:-/tmp}/uw-lua-alternatives.XXXXXX")
"$here/lua_alternatives.sh" save "$state"
# set back however the installation ends
trap '$SUDO "$here/lua_alternatives.sh" restore "$state"; rm -f "$state"' EXIT
apt_get update -qq
if [ -n "$missing" ]; then
  echo "installing:$missing"
  apt_get install -y -qq $missing
fi
if [ -n "$missing32" ]; then
  # Without recommends: liblua5.1-0-dev:i386 recommends libtool-bin:i386,
  # which would replace the amd64 one.
  echo "installing:$missing32"
  apt_get install -y -qq --no-install-recommends $missing32
fi
