#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Usage: tools/deps.sh [extra package ...]
set -eu
pkgs="build-essential cmake pkg-config libicu-dev lua5.1 liblua5.1-0-dev luajit libluajit-5.1-dev lua5.2 liblua5.2-dev lua5.3 liblua5.3-dev lua5.4 liblua5.4-dev lua-busted lua-check libgtest-dev luarocks unicode-data $*"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# The 32-bit x86 build: gcc in -m32 mode, the i386 ICU and Lua 5.1 libraries,
# and the i386 C modules busted loads (lfs, system; term has a stand-in in
# tests/support), and GoogleTest for the C++ tests. No lua5.1:i386: it would
# replace the 64-bit interpreter.
pkgs32="gcc-multilib g++-multilib libicu-dev:i386 liblua5.1-0-dev:i386 lua-filesystem:i386 lua-system:i386 libgtest-dev:i386"
missing32=""
for p in $pkgs32; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing32="$missing32 $p"
done
[ -z "$missing$missing32" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
if [ -n "$missing32" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
fi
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
