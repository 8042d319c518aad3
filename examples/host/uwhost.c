/*
 * uwhost: a small program that embeds Lua (5.1 to 5.4) the way the lua interpreter
 * does, and the example of a host that loads uniweave as a native module.
 *
 *   uwhost [options] [script [args]]
 *     -e chunk   run the string chunk
 *     -l name    require the module name
 *     -v         print the Lua version
 *     --         stop handling options
 *     -          run the standard input as the script (stops handling options)
 *
 * Options run in the order given, then the script. Without a script, -e or
 * -v, the standard input is run. The global `arg` holds the script name at
 * index 0, the script's arguments at 1..n and the program name and options
 * at the negative indexes; the script also receives its arguments as `...`.
 * An error is reported on stderr with a traceback and gives exit status 1;
 * os.exit sets any other status. Unlike lua, there is no interactive mode,
 * LUA_INIT is not read, and `arg` is set before the -e chunks run.
 *
 * The program exports the Lua API from its own image (CMake's ENABLE_EXPORTS,
 * that is -Wl,-E): Lua C modules such as uniweave do not link the Lua library
 * on Linux and take their lua_* symbols from the program that loads them,
 * whether through require or through package.loadlib.
 */
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* progname = "uwhost";

static void usage(const char* problem, const char* option) {
    fprintf(stderr,
            "%s: %s '%s'\n"
            "usage: %s [options] [script [args]]\n"
            "  -e chunk  run the string chunk\n"
            "  -l name   require the module name\n"
            "  -v        print the Lua version\n"
            "  --        stop handling options\n"
            "  -         run the standard input as the script\n",
            progname, problem, option, progname);
}

/* Prints the error on top of the stack, if any, and pops it. */
static int report(lua_State* L, int status) {
    if (status != 0 && !lua_isnil(L, -1)) {
        const char* msg = lua_tostring(L, -1);
        if (msg == NULL) msg = "(error object is not a string)";
        fprintf(stderr, "%s: %s\n", progname, msg);
        fflush(stderr);
        lua_pop(L, 1);
    }
    return status;
}

/* Message handler of every call: appends a traceback to string errors. */
static int traceback(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

/* Calls the function below its nargs arguments, with the traceback handler. */
static int docall(lua_State* L, int nargs) {
    int base = lua_gettop(L) - nargs;
    int status;
    lua_pushcfunction(L, traceback);
    lua_insert(L, base);
    status = lua_pcall(L, nargs, 0, base);
    lua_remove(L, base);
    return status;
}

static int run_chunk(lua_State* L, const char* chunk) {
    int status = luaL_loadbuffer(L, chunk, strlen(chunk), "=(command line)");
    if (status == 0) status = docall(L, 0);
    return report(L, status);
}

static int run_require(lua_State* L, const char* name) {
    lua_getglobal(L, "require");
    lua_pushstring(L, name);
    return report(L, docall(L, 1));
}

/* Loads the script (NULL: the standard input) and calls it with argv[first..]. */
static int run_script(lua_State* L, const char* fname, char** argv, int first, int argc) {
    int status = luaL_loadfile(L, fname);
    int i;
    if (status == 0) {
        luaL_checkstack(L, argc - first, "too many arguments to script");
        for (i = first; i < argc; i++) lua_pushstring(L, argv[i]);
        status = docall(L, argc - first);
    }
    return report(L, status);
}

/* The value of an option that takes one: the rest of argv[*i] or argv[*i + 1]. */
static const char* option_value(char** argv, int argc, int* i) {
    if (argv[*i][2] != '\0') return argv[*i] + 2;
    if (*i + 1 < argc) return argv[++*i];
    return NULL;
}

/* Finds the script's index in argv (argc when there is none), checking the
 * options before it. Returns -1 after a usage message on a bad option. */
static int find_script(char** argv, int argc, int* has_run_option) {
    int i;
    for (i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-') return i;
        if (a[1] == '\0') return i;  /* "-": the standard input */
        if (strcmp(a, "--") == 0) return i + 1;
        if (a[1] == 'e' || a[1] == 'l') {
            if (option_value(argv, argc, &i) == NULL) {
                usage("missing argument to", a);
                return -1;
            }
            if (a[1] == 'e') *has_run_option = 1;
        } else if (strcmp(a, "-v") == 0) {
            *has_run_option = 1;
        } else {
            usage("unrecognized option", a);
            return -1;
        }
    }
    return argc;
}

/* arg[k - script] = argv[k] for every k. */
static void set_arg(lua_State* L, char** argv, int argc, int script) {
    int k;
    lua_createtable(L, argc - script > 0 ? argc - script : 0, script + 1);
    for (k = 0; k < argc; k++) {
        lua_pushstring(L, argv[k]);
        lua_rawseti(L, -2, k - script);
    }
    lua_setglobal(L, "arg");
}

struct host_args {
    int argc;
    char** argv;
    int status;
};

static int host_main(lua_State* L) {
    struct host_args* h = (struct host_args*)lua_touserdata(L, 1);
    char** argv = h->argv;
    int argc = h->argc;
    int has_run_option = 0;
    int script = find_script(argv, argc, &has_run_option);
    int i;
    h->status = 1;
    if (script < 0) return 0;
    luaL_openlibs(L);
    if (script < argc) set_arg(L, argv, argc, script);
    for (i = 1; i < script && i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) break;
        if (strcmp(a, "-v") == 0) {
            printf("%s (%s embedded in %s)\n", LUA_RELEASE, LUA_COPYRIGHT, progname);
            fflush(stdout);
        } else if (a[1] == 'e') {
            if (run_chunk(L, option_value(argv, argc, &i))) return 0;
        } else if (a[1] == 'l') {
            if (run_require(L, option_value(argv, argc, &i))) return 0;
        }
    }
    if (script < argc) {
        const char* fname = strcmp(argv[script], "-") == 0 ? NULL : argv[script];
        if (run_script(L, fname, argv, script + 1, argc)) return 0;
    } else if (!has_run_option) {
        if (run_script(L, NULL, argv, argc, argc)) return 0;
    }
    h->status = 0;
    return 0;
}

int main(int argc, char** argv) {
    struct host_args h;
    lua_State* L;
    int status;
    if (argc > 0 && argv[0] && argv[0][0]) progname = argv[0];
    L = luaL_newstate();
    if (L == NULL) {
        fprintf(stderr, "%s: cannot create the Lua state: not enough memory\n", progname);
        return EXIT_FAILURE;
    }
    h.argc = argc;
    h.argv = argv;
    h.status = 1;
    lua_pushcfunction(L, host_main);
    lua_pushlightuserdata(L, &h);
    status = lua_pcall(L, 1, 0, 0);
    report(L, status);
    lua_close(L);
    return (status || h.status) ? EXIT_FAILURE : EXIT_SUCCESS;
}
