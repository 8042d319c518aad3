// Helpers of every module that holds ICU handles in Lua values (collator,
// stringprep, transliterator, spoof, ...): module tables, handle values and
// the failure results of ICU calls that parse.
#pragma once

#include "frame/frame.h"

#include <unicode/parseerr.h>

namespace uw::svc {

// Creates (or reuses) the module table registered under `name`, leaves it on
// the stack and returns its absolute index.
inline int push_module_table(lua_State* L, const char* name) {
    return open_module(L, name, nullptr);
}

// A handle value is a full userdata holding one ICU handle pointer. Releasing
// it stores a null pointer and removes the metatable, so the value is no
// longer recognised by the type test; a null handle is refused all the same
// (a script can only reach one through the debug library).
template <class Handle>
Handle* check_handle(lua_State* L, int arg, int mt_index, const char* word) {
    Handle* h = *static_cast<Handle**>(check_type(L, arg, mt_index, word));
    if (!h) {
        lua_pushfstring(L, "expecting %s", word);
        luaL_argerror(L, arg, lua_tostring(L, -1));
    }
    return h;
}

// The handle of argument `arg` for the plain metamethods, which have no
// upvalues: the value must carry the metatable registered as `registry_name`.
// A null handle is returned as is.
template <class Handle>
Handle* check_handle_slot(lua_State* L, int arg, const char* registry_name, const char* word,
                          Handle*** slot) {
    lua_getfield(L, LUA_REGISTRYINDEX, registry_name);
    int mt = lua_gettop(L);
    Handle** box = static_cast<Handle**>(check_type(L, arg, mt, word));
    lua_pop(L, 1);
    if (slot) *slot = box;
    return *box;
}

// Pushes a new handle userdata without metatable, its handle null. The
// userdata is made before ICU opens the handle, so no allocation can fail
// while an open handle is owned by no one.
template <class Handle>
Handle** push_handle_box(lua_State* L) {
    Handle** box = static_cast<Handle**>(lua_newuserdata(L, sizeof(Handle*)));
    *box = nullptr;
    return box;
}

// Gives the handle box at the top of the stack its handle and the metatable
// at mt_index.
template <class Handle>
void seal_handle_box(lua_State* L, Handle** box, Handle* h, int mt_index) {
    *box = h;
    lua_pushvalue(L, mt_index);
    lua_setmetatable(L, -2);
}

// Removes the metatable of the value at arg (after its handle was released).
inline void drop_metatable(lua_State* L, int arg) {
    lua_pushnil(L);
    lua_setmetatable(L, arg);
}

// The failure results of the conversions that report where the input was
// refused: nil, the ICU error name, the parse line and the parse offset.
inline int parse_failure(lua_State* L, UErrorCode status, const UParseError& pe) {
    lua_pushnil(L);
    lua_pushstring(L, u_errorName(status));
    lua_pushinteger(L, pe.line);
    lua_pushinteger(L, pe.offset);
    return 4;
}

}  // namespace uw::svc
