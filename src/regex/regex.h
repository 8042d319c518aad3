// Internals shared by the files of icu.regex.
//
// A regex is a full userdata holding one URegularExpression pointer. The
// pointer is null once the handle has been closed (by __gc, by the end of a
// gmatch iteration, or for a private working copy by the function that made
// it), so a handle is never closed twice and a closed regex is never used.
//
// ICU does not copy subject texts: a handle points into the code units of the
// ustring given to uregex_setText. The text table (upvalue 4, weak keys) maps
// every regex to the ustring it points into, which keeps that ustring alive
// for as long as the regex is. It also maps every match object and capture
// entry to the subject its positions refer to, from which the text of the
// group is made when a script first reads its `value`.
#pragma once

#include "frame/frame.h"
#include "ustring/ustring.h"

#include <unicode/uregex.h>

namespace uw::rx {

// Upvalues of every closure of the module, in this order.
inline constexpr int regex_mt = lua_upvalueindex(1);
inline constexpr int ustring_mt = lua_upvalueindex(2);
inline constexpr int pool = lua_upvalueindex(3);
inline constexpr int texts = lua_upvalueindex(4);
inline constexpr int gmatch_iterator = lua_upvalueindex(5);
inline constexpr int match_mt = lua_upvalueindex(6);

// The handle slot of a regex userdata.
inline URegularExpression** slot(lua_State* L, int idx) {
    return static_cast<URegularExpression**>(lua_touserdata(L, idx));
}

// Argument `arg` must be a regex ("expecting regex") whose handle is still
// open ("regex is closed"). Returns the handle.
URegularExpression* check_regex(lua_State* L, int arg);

// Pushes a new regex userdata with a null handle and the regex metatable and
// returns its slot. The handle is stored after the userdata exists, so that
// no allocation can fail while ICU owns a handle that nothing would close.
URegularExpression** push_regex(lua_State* L);

// Closes the handle of the regex at idx (if open), drops its text record and
// nulls its slot.
void close_regex(lua_State* L, int idx);

// Records the ustring at `text` as the subject of the regex at `regex` and
// hands its code units to ICU. The record is made first and put back when
// ICU refuses, so the handle never points into an unrecorded text. Returns
// the status of uregex_setText.
UErrorCode set_text(lua_State* L, int regex, int text);

// Limits: uregex_clone gives a copy ICU's default limits, so every copy the
// module makes (clone, and the working copies of match, gmatch and split)
// goes through clone_regex, which carries the time and stack limits over.
URegularExpression* clone_regex(URegularExpression* re, UErrorCode* status);

// Matching that a host can interrupt: `run()` (an ICU call that matches with
// `re`) runs with a progress callback that stops ICU, with the status
// U_REGEX_STOPPED_BY_CALLER, once a hook is set on the state. The callback
// is removed again before the function returns, so the handle never keeps a
// pointer to this frame.
UBool keep_matching(const void* watch, int32_t steps);

// Installs the progress callback on `re` with the watch `w`, or removes it.
inline void arm(URegularExpression* re, const hook_watch* w) {
    UErrorCode st = U_ZERO_ERROR;
    uregex_setMatchCallback(re, w ? keep_matching : nullptr, w, &st);
}

template <class Run>
auto watched(lua_State* L, URegularExpression* re, Run run) -> decltype(run()) {
    hook_watch w = watch_hooks(L);
    arm(re, &w);
    auto r = run();
    arm(re, nullptr);
    return r;
}

// Loops of searches (replace, split) arm a handle once and disarm it when
// they end and before they run script code. Only a memory error or a
// malformed template can leave a handle armed with a watch that no longer
// exists; every search arms the handle before it runs, so such a callback is
// replaced before ICU could call it.

// The failure of a matching call: "interrupted" when the host stopped it,
// otherwise the hard failure with ICU's error name (U_REGEX_TIME_OUT,
// U_REGEX_STACK_OVERFLOW, ...).
[[noreturn]] void match_failure(lua_State* L, UErrorCode status);

// Pushes the code units [s, e) of `text` as an interned ustring; a span
// outside [0, len] (a group that took no part) gives the empty ustring.
void push_span(lua_State* L, const UChar* text, int32_t len, int32_t s, int32_t e);

// Pushes the match object of the current match of the regex at stack index
// `regex` (which must have one); `text` is the stack index of its subject.
// The `value` fields are made when first read (match_index).
void push_match(lua_State* L, int regex, int text);

// The Lua functions, by file.
// regex.cpp
int compile(lua_State* L);
int call(lua_State* L);
int clone(lua_State* L);
int decompile(lua_State* L);
int escape(lua_State* L);
int gc(lua_State* L);
int tostring(lua_State* L);
int match_tostring(lua_State* L);
// match.cpp: __index of the match metatable (the lazily made `value`)
int match_index(lua_State* L);
// match.cpp
int match(lua_State* L);
int gmatch(lua_State* L);
int gmatch_step(lua_State* L);
int text(lua_State* L);
int bounds(lua_State* L);
int transparentbounds(lua_State* L);
int anchoringbounds(lua_State* L);
int matches(lua_State* L);
int lookingat(lua_State* L);
int find(lua_State* L);
int reset(lua_State* L);
int value(lua_State* L);
int range(lua_State* L);
// replace.cpp
int replace(lua_State* L);
int split(lua_State* L);
// regex.cpp: limits
int timelimit(lua_State* L);
int stacklimit(lua_State* L);
int settimelimit(lua_State* L);
int setstacklimit(lua_State* L);

}  // namespace uw::rx
