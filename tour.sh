#!/bin/sh
# Quick start: installs the packages that are missing, builds uniweave in
# build/ and runs the tour of every module against it.
# Usage: ./tour.sh [lua5.1|luajit]
set -eu
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" >/dev/null
LUA_CPATH="$PWD/build/?.so;;" exec "${1:-lua5.1}" examples/tour.lua
