/*
 * Loads the library file once and hands out its exports as typed function pointers. The first
 * accessor that goes through loaded() builds the one Loaded object, whose constructor opens the
 * file and binds each name; its destructor closes the file at program exit unless unload_library()
 * did so before. Small wrappers with the same signatures on both platforms hide the Windows and
 * dlopen calls from the rest. load_library_file() and its two companions use these wrappers
 * directly and leave the Loaded object alone.
 */
#include "tests/support/library.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarvek::test {

namespace {

#if defined(_WIN32)
constexpr const char* library_file = "Tarvek.dll";  // beside the test program

void* open_library() { return LoadLibraryA(library_file); }
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
std::string last_error() { return "error " + std::to_string(GetLastError()); }
#else
constexpr const char* library_file = TARVEK_LIBRARY_FILE;  // set by the build

// RTLD_NOW resolves the library's undefined functions here, so one that cannot be found fails the
// load instead of a later call. RTLD_LOCAL keeps its names out of the symbol lookup of libraries
// loaded afterwards.
void* open_library() { return dlopen(library_file, RTLD_NOW | RTLD_LOCAL); }
void close_library(void* handle) { dlclose(handle); }
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
std::string last_error() {
    // dlerror() forgets a message once it has been read and returns null when there is none, and a
    // std::string must not be built from null.
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
}
#endif

// Called from the constructor of the static Loaded object, so std::exit() runs before that object
// counts as constructed, and its destructor is not called.
[[noreturn]] void give_up(const std::string& what) {
    std::fprintf(stderr, "tarvek test loader: %s\n", what.c_str());
    std::exit(2);
}

// Set once a test has unloaded the library that library() loaded.
bool unloaded_by_test = false;

struct Loaded {
    void* handle = nullptr;
    Exports exports{};
    std::vector<std::string> names;

    // Casts the address to the slot's own type with no check that the export has that signature,
    // so the name and the slot passed together must belong together. Names are recorded in call
    // order, which is why the calls follow the order of Exports.
    template <class Function>
    void bind(const char* name, Function& slot) {
        void* symbol = find_symbol(handle, name);
        if (symbol == nullptr) give_up(std::string("export missing: ") + name);
        slot = reinterpret_cast<Function>(symbol);
        names.emplace_back(name);
    }

    // A copy would close the same handle a second time.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    // A host unloads the library before it ends; so do the tests.
    ~Loaded() {
        if (!unloaded_by_test) close_library(handle);
    }

    Loaded() {
        handle = open_library();
        if (handle == nullptr) give_up(std::string("cannot load ") + library_file + ": " + last_error());
        bind("GetTarvekDllPath", exports.GetTarvekDllPath);
        bind("Tarvek_Enable", exports.Tarvek_Enable);
        bind("Tarvek_Disable", exports.Tarvek_Disable);
        bind("readhex", exports.readhex);
        bind("readhex2", exports.readhex2);
        bind("readhex2_checked", exports.readhex2_checked);

        // HEX images: reader and writer
        bind("readhexfiletobuffer", exports.readhexfiletobuffer);
        bind("hexfile_errors", exports.hexfile_errors);
        bind("writehexfilefrombuffer", exports.writehexfilefrombuffer);
        bind("writehexfilestartaddress", exports.writehexfilestartaddress);

        // HEX images: start address and checksums
        bind("readhexfilestartaddress", exports.readhexfilestartaddress);
        bind("readhexfilechecksum", exports.readhexfilechecksum);
        bind("readhexfilechecksum32", exports.readhexfilechecksum32);

        // bits, bytes and words
        bind("shiftleft", exports.shiftleft);
        bind("shiftright", exports.shiftright);
        bind("reverse", exports.reverse);
        bind("reverse_bytes", exports.reverse_bytes);
        bind("reverse8", exports.reverse8);
        bind("reverse16", exports.reverse16);
        bind("reverse32", exports.reverse32);
        bind("reverse16_bytes", exports.reverse16_bytes);
        bind("reverse32_bytes", exports.reverse32_bytes);
        bind("IsBetween", exports.IsBetween);
        bind("IsInRange", exports.IsInRange);

        // debug log
        bind("LogStart", exports.LogStart);
        bind("LogStop", exports.LogStop);
        bind("LogMessage", exports.LogMessage);
        bind("LogChar", exports.LogChar);
        bind("LogTime", exports.LogTime);
        bind("LogColor", exports.LogColor);

        // wait window, wait cursor and progress dialog
        bind("WaitWindow_Create", exports.WaitWindow_Create);
        bind("WaitWindow_Close", exports.WaitWindow_Close);
        bind("SetWaitCursor", exports.SetWaitCursor);
        bind("StopWaitCursor", exports.StopWaitCursor);
        bind("ProgBar_Create", exports.ProgBar_Create);
        bind("ProgBar_SetState", exports.ProgBar_SetState);
        bind("ProgBar_CheckCancel", exports.ProgBar_CheckCancel);
        bind("ProgBar_Close", exports.ProgBar_Close);

        // timer, random numbers, system queries, stack scrub
        bind("Seconds_Timer", exports.Seconds_Timer);
        bind("Seconds_Timer_NoReset", exports.Seconds_Timer_NoReset);
        bind("GetRandChar", exports.GetRandChar);
        bind("GetRandInt", exports.GetRandInt);
        bind("memclean", exports.memclean);
        bind("IsWinNT", exports.IsWinNT);
        bind("IsWinVista", exports.IsWinVista);
    }
};

const Loaded& loaded() {
    static const Loaded instance;
    return instance;
}

}  // namespace

const Exports& library() { return loaded().exports; }
// Builds the Loaded object first if nothing has done so yet. Call it once at most: each call
// closes the handle, and the flag only keeps the destructor from closing it again.
void unload_library() {
    close_library(loaded().handle);
    unloaded_by_test = true;
}
// Both platforms count the loads of a file. When library() holds it too, this returns the same
// module with its count raised, and the matching unload leaves it in memory.
void* load_library_file() { return open_library(); }
void unload_library_file(void* handle) { close_library(handle); }
void* library_export(void* handle, const char* name) { return find_symbol(handle, name); }
const char* library_file_name() { return library_file; }
void* library_handle() { return loaded().handle; }
const std::vector<std::string>& export_names() { return loaded().names; }

}  // namespace tarvek::test
