#!/bin/sh
# Builds uniweave and runs the whole test suite in three stages, each a CMake
# preset of CMakePresets.json with a build directory of its own:
#   uniweave64  build/       the 64-bit module; specs under lua5.1, luajit and uwhost
#   asan        build-asan/  the same with AddressSanitizer and UBSan; specs under lua5.1
#   uniweave32  build32/     the 32-bit x86 module; specs under the 32-bit uwhost
# Installs missing packages first.
set -eu
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

stage() {
  echo "== $1"
  cmake --preset "$2" >/dev/null
  cmake --build --preset "$2" -j "$jobs"
  ctest --preset "$2" -j "$jobs"
}

stage "64-bit build: lua5.1, luajit and uwhost" uniweave64
stage "sanitizer build (address, undefined): lua5.1" asan
stage "32-bit build (x86): uwhost" uniweave32
