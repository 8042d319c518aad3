#!/bin/sh
# Builds uniweave and runs the whole test suite in stages, each a CMake preset
# of CMakePresets.json with a build directory of its own (one module per Lua
# ABI; LuaJIT shares Lua 5.1's):
#   uniweave64  build/                the 64-bit module for Lua 5.1; specs under lua5.1, luajit and uwhost
#   lua52       build-lua5.2/         the module for Lua 5.2; specs under lua5.2
#   lua53       build-lua5.3/         the module for Lua 5.3; specs under lua5.3
#   lua54       build-lua5.4/         the module for Lua 5.4; specs under lua5.4
#   asan        build-asan/           Lua 5.1 with AddressSanitizer and UBSan; specs under lua5.1 and luajit (with and without the FFI front)
#   asan54      build-asan-lua5.4/    Lua 5.4 with AddressSanitizer and UBSan; specs under lua5.4
#   uniweave32  build32/              the 32-bit x86 module (Lua 5.1); specs under the 32-bit uwhost
# Installs missing packages first.
set -eu
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

stage() {
  echo "== $1"
  # UW_TESTS=ON: every test's tool must be there, so that none is left out;
  # UW_TEST_SAMPLE=1: every case of the conformance files is checked.
  cmake --preset "$2" -DUW_TESTS=ON -DUW_TEST_SAMPLE=1 >/dev/null
  cmake --build --preset "$2" -j "$jobs"
  ctest --preset "$2" -j "$jobs"
}

stage "64-bit build for Lua 5.1: lua5.1, luajit and uwhost" uniweave64
stage "64-bit build for Lua 5.2: lua5.2" lua52
stage "64-bit build for Lua 5.3: lua5.3" lua53
stage "64-bit build for Lua 5.4: lua5.4" lua54
stage "sanitizer build (address, undefined): lua5.1, luajit" asan
stage "sanitizer build (address, undefined): lua5.4" asan54
stage "32-bit build (x86): uwhost" uniweave32
