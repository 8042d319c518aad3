#!/bin/sh
# Keeps Debian's `lua` and `luac` commands (the alternatives lua-interpreter
# and lua-compiler) as they were across a package installation: installing
# lua5.2 or lua5.3 moves them there (priority 120 over lua5.1's 110), and the
# default build serves Lua 5.1 only.
# Usage: tools/lua_alternatives.sh save FILE     record both alternatives in FILE
#        tools/lua_alternatives.sh restore FILE  set them back to what FILE records
# An alternative that did not exist before is pointed at lua5.1 (luac5.1), the
# choice installing Lua 5.1 alone gives, when that is installed.
# UW_ALTERNATIVES: the update-alternatives command (default: update-alternatives;
# tools/check_deps.sh points it at a private alternatives database).
set -eu
alt=${UW_ALTERNATIVES:-update-alternatives}
action=${1:-}; file=${2:-}
[ -n "$file" ] || { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

# value NAME: "MODE PATH" of an alternative, or "none".
value() {
  $alt --query "$1" 2>/dev/null | awk '/^Status:/ { s = $2 } /^Value:/ { v = $2 } END { print (v == "" ? "none" : s " " v) }'
}

# has NAME PATH: PATH is one of the choices of NAME.
has() { $alt --query "$1" 2>/dev/null | grep -qx "Alternative: $2"; }

case $action in
  save)
    : > "$file"
    for name in lua-interpreter lua-compiler; do
      echo "$name $(value $name)" >> "$file"
    done ;;
  restore)
    while read -r name mode path; do
      now=$(value "$name")
      if [ "$mode" = none ]; then
        # Absent before: what installing Lua 5.1 alone gives.
        case $name in lua-interpreter) path=/usr/bin/lua5.1 ;; *) path=/usr/bin/luac5.1 ;; esac
        has "$name" "$path" || continue
      fi
      [ "${now#* }" != "$path" ] || continue
      if has "$name" "$path"; then
        # update-alternatives keeps a choice set this way in manual mode.
        $alt --set "$name" "$path" >/dev/null
        echo "kept $name at $path"
      else
        echo "lua_alternatives: $path is no longer an alternative for $name" >&2
      fi
    done < "$file" ;;
  *) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
