/*
 * Loads the shared library at run time and fills one process-wide HostLibrary with pointers to its
 * exports. Four small helpers, written once for Windows and once for dlopen systems, hide how a
 * library is located, opened, searched and asked for its error, so load_host_library is the same
 * for both. It tries the candidate files in order, then binds each export by name. The member
 * functions call through those pointers or build on path(), so they need a successful load first;
 * log_path() alone does not.
 */
#include "tools/host_library.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarvek::cli {

namespace {

#if defined(_WIN32)
// A bare name: the loader looks in the program's own folder first.
std::vector<std::string> library_files() { return {"Tarvek.dll"}; }
void* open_library(const std::string& file) { return LoadLibraryA(file.c_str()); }
void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
// GetLastError holds the code of the latest failing call on this thread, so this has to be called
// right after the load that failed.
std::string load_error() { return "error " + std::to_string(GetLastError()); }
#else
// dlopen does not look beside the program, so the paths are spelled out:
// beside it (the build folder), then where an installed tree keeps it.
std::vector<std::string> library_files() {
    char self[PATH_MAX] = {};
    // readlink writes no terminating zero and returns -1 on failure, hence the explicit length,
    // with 0 in place of an error.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    // Keeps the final slash: "/opt/bin/tarvek" gives "/opt/bin/". With no slash, npos + 1 is 0 and
    // the folder is empty.
    const std::string folder = program.substr(0, program.find_last_of('/') + 1);
    return {folder + "libtarvek.so.1", folder + TARVEK_LIBDIR_FROM_BINDIR "/libtarvek.so.1"};
}
// RTLD_NOW makes unresolved symbols fail here, where the error is reported, and not at some later
// call.
void* open_library(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* find_symbol(void* library, const char* name) { return dlsym(library, name); }
// dlerror returns null when there is nothing to report, and a std::string must not be built from
// null.
std::string load_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}
#endif

// Function is deduced from the slot, so the cast relies on the field's type matching the export.
// Only a missing name is detected, not a different signature.
template <class Function>
bool bind(void* library, const char* name, Function& slot, std::string& error) {
    slot = reinterpret_cast<Function>(find_symbol(library, name));
    if (slot == nullptr) error = std::string("the library has no export ") + name;
    return slot != nullptr;
}

}  // namespace

// The library is given no buffer size, so its texts must fit in 64 characters with the terminating
// zero.
std::string HostLibrary::message(int code) const {
    char text[64] = {};
    hexfile_errors(code, text);
    return text;
}

std::string HostLibrary::path() const {
    char text[TARVEK_DLL_PATH_SIZE] = {};
    GetTarvekDllPath(text);
    return text;
}

#if defined(_WIN32)
// The fixed file version of the version block, as four numbers.
std::string HostLibrary::version() const {
    const std::string file = path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return "unknown";
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // info is set to point into block, so the numbers must be formatted while block is alive.
    if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length))
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{HIWORD(info->dwFileVersionMS)},
                  unsigned{LOWORD(info->dwFileVersionMS)}, unsigned{HIWORD(info->dwFileVersionLS)},
                  unsigned{LOWORD(info->dwFileVersionLS)});
    return text;
}

std::string HostLibrary::log_path() const { return "c:\\_VelmoraLogFile.htm"; }
#else
// A shared object carries its version in its real file name: libtarvek.so.1.2.9.129.
std::string HostLibrary::version() const {
    char real[PATH_MAX];
    // Follows the symbolic links, since the name that was loaded ends in .so.1 and carries just
    // the first number.
    if (realpath(path().c_str(), real) == nullptr) return "unknown";
    const std::string name(real);
    // The last ".so." is taken, so a folder with such a name does not matter; at + 4 skips those
    // four characters.
    const auto at = name.rfind(".so.");
    return at == std::string::npos ? "unknown" : name.substr(at + 4);
}

// The home directory of the effective user as the password database names it.
std::string HostLibrary::log_path() const {
    // The entry lies in storage that a later getpwuid call may overwrite, so the folder is copied
    // at once.
    const passwd* entry = getpwuid(geteuid());
    const std::string home = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
    return home.empty() || home[0] != '/' ? "(no home directory: no log)" : home + "/_VelmoraLogFile.htm";
}
#endif

const HostLibrary* load_host_library(std::string& error) {
    // Static, so the returned pointer stays valid until the program ends; a second call would fill
    // the same object.
    static HostLibrary exports;
    void* library = nullptr;
    for (const std::string& file : library_files()) {
        library = open_library(file);
        if (library != nullptr) break;
        // Keeps the first failure, the one for the preferred place. The caller has to pass an
        // empty error, or its old text would stay.
        if (error.empty()) error = "cannot load " + file + ": " + load_error();
    }
    if (library == nullptr) return nullptr;
    // An earlier candidate may have failed before this one loaded; its message must not outlast
    // the success.
    error.clear();
    // && stops at the first missing export, so error names that one and the slots after it stay
    // unset.
    const bool bound = bind(library, "GetTarvekDllPath", exports.GetTarvekDllPath, error) &&
                       bind(library, "Tarvek_Enable", exports.Tarvek_Enable, error) &&
                       bind(library, "readhexfiletobuffer", exports.readhexfiletobuffer, error) &&
                       bind(library, "hexfile_errors", exports.hexfile_errors, error) &&
                       bind(library, "writehexfilefrombuffer", exports.writehexfilefrombuffer, error) &&
                       bind(library, "writehexfilestartaddress", exports.writehexfilestartaddress, error) &&
                       bind(library, "readhexfilestartaddress", exports.readhexfilestartaddress, error) &&
                       bind(library, "readhexfilechecksum", exports.readhexfilechecksum, error) &&
                       bind(library, "readhexfilechecksum32", exports.readhexfilechecksum32, error) &&
                       bind(library, "LogStart", exports.LogStart, error) &&
                       bind(library, "LogMessage", exports.LogMessage, error) &&
                       bind(library, "LogTime", exports.LogTime, error) &&
                       bind(library, "LogColor", exports.LogColor, error) &&
                       bind(library, "ProgBar_Create", exports.ProgBar_Create, error) &&
                       bind(library, "ProgBar_SetState", exports.ProgBar_SetState, error) &&
                       bind(library, "ProgBar_CheckCancel", exports.ProgBar_CheckCancel, error) &&
                       bind(library, "ProgBar_Close", exports.ProgBar_Close, error);
    // A library that lacks a single export is refused as a whole, so a command never meets a null
    // pointer among these.
    return bound ? &exports : nullptr;
}

}  // namespace tarvek::cli
