#!/bin/sh
# Quick start: installs the packages the tour needs that are missing (the
# build's and the interpreter's; ./test.sh installs the rest), builds uniweave
# in build/ and runs the tour of every module against it.
# Usage: ./tour.sh [lua5.1|luajit|lua5.2|lua5.3|lua5.4]
set -eu
cd "$(dirname "$0")"
interp=${1:-lua5.1}
# One module per Lua ABI: build/ serves lua5.1 and luajit, build-lua5.x/ the others.
case $interp in
  lua5.2|lua5.3|lua5.4) dir=build-$interp; lua=$interp ;;
  lua5.1|luajit) dir=build; lua=lua5.1 ;;
  *) sed -n '5p' "$0" | sed 's/^# //' >&2; exit 2 ;;
esac
tools/deps.sh build "$interp"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUW_LUA=$lua >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
LUA_CPATH="$PWD/$dir/?.so;;" exec "$interp" examples/tour.lua
