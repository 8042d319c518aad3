#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Usage: tools/deps.sh [extra package ...]
set -eu
pkgs="build-essential cmake pkg-config libicu-dev lua5.1 liblua5.1-0-dev luajit libluajit-5.1-dev lua-busted luarocks $*"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
