#!/bin/sh
# The module exports exactly its luaopen* functions.
set -eu
lib=$1
extra=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^luaopen' || true)
if [ -n "$extra" ]; then
  echo "unexpected exports:"; echo "$extra"; exit 1
fi
want="luaopen luaopen_icu luaopen_icu_bidi luaopen_icu_char luaopen_icu_collator luaopen_icu_idna luaopen_icu_locale luaopen_icu_normalizer luaopen_icu_regex luaopen_icu_segment luaopen_icu_spoof luaopen_icu_stringprep luaopen_icu_transliterator luaopen_icu_ufile luaopen_icu_ustring luaopen_icu_utf8 luaopen_uniweave"
have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$have" != "$want" ]; then
  echo "exports differ: have [$have] want [$want]"; exit 1
fi
echo "exports ok: $have"
