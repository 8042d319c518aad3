#!/bin/sh
# Runs one busted spec under one interpreter against the module in UW_BINARY_DIR.
# Usage: run_busted.sh INTERPRETER FILE [busted options]
set -eu
interp=$1; spec=$2; shift 2
here=$(cd "$(dirname "$0")" && pwd)
export LUA_CPATH="$UW_BINARY_DIR/?.so;;"
# support/ holds stand-ins for what busted needs and a 32-bit host may lack.
export LUA_PATH="$here/?.lua;$here/support/?.lua;;"
exec $interp "$(command -v busted)" --output=utfTerminal "$@" "$spec"
