#!/bin/sh
# Builds uniweave and runs the whole test suite: the Lua specs under lua5.1 and
# luajit, then again against a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Installs missing packages first.
set -eu
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== 64-bit build: lua5.1 and luajit"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build (address, undefined): lua5.1"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DUW_SANITIZE=ON -DUW_TEST_LUAS=lua5.1 >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
