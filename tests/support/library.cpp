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
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
std::string last_error() { return "error " + std::to_string(GetLastError()); }
#else
constexpr const char* library_file = TARVEK_LIBRARY_FILE;  // set by the build

void* open_library() { return dlopen(library_file, RTLD_NOW | RTLD_LOCAL); }
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
std::string last_error() {
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
}
#endif

[[noreturn]] void give_up(const std::string& what) {
    std::fprintf(stderr, "tarvek test loader: %s\n", what.c_str());
    std::exit(2);
}

struct Loaded {
    void* handle = nullptr;
    Exports exports{};
    std::vector<std::string> names;

    template <class Function>
    void bind(const char* name, Function& slot) {
        void* symbol = find_symbol(handle, name);
        if (symbol == nullptr) give_up(std::string("export missing: ") + name);
        slot = reinterpret_cast<Function>(symbol);
        names.emplace_back(name);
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

        // debug log

        // wait window, wait cursor and progress dialog

        // timer, random numbers, system queries, stack scrub
    }
};

const Loaded& loaded() {
    static const Loaded instance;
    return instance;
}

}  // namespace

const Exports& library() { return loaded().exports; }
void* library_handle() { return loaded().handle; }
const std::vector<std::string>& export_names() { return loaded().names; }

}  // namespace tarvek::test
