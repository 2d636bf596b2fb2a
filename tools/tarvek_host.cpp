// tarvek_host: loads the library the way a host does (LoadLibraryA / dlopen,
// exports by name) and reports which file it loaded and its version.
//
//   tarvek_host [LIBRARY]   LIBRARY defaults to the one beside this program.
#include <cstdio>
#include <string>

#include "tarvek.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
const char* const default_library = "Tarvek.dll";

void* load(const char* file) { return LoadLibraryA(file); }
void* symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// The version block's fixed file version, as four numbers.
std::string file_version(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return "unknown";
    // VerQueryValueA points info into this buffer, so block must stay alive until the numbers are
    // formatted.
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length))
        return "unknown";
    char text[64];
    // Each 32-bit half packs two 16-bit numbers, high word first: 0x00010002 and 0x00090081 print
    // as 1.2.9.129.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{HIWORD(info->dwFileVersionMS)},
                  unsigned{LOWORD(info->dwFileVersionMS)}, unsigned{HIWORD(info->dwFileVersionLS)},
                  unsigned{LOWORD(info->dwFileVersionLS)});
    return text;
}
#else
std::string beside_this_program(const char* name) {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminator, so its return value bounds the string. If it fails, path is
    // empty, find_last_of gives npos, npos + 1 wraps to 0, and the bare name is left for dlopen to
    // search for.
    std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.find_last_of('/') + 1) + name;
}
// default_library points into this string, so the string must be defined first and stay unchanged.
const std::string default_library_path = beside_this_program("libtarvek.so.1");
const char* const default_library = default_library_path.c_str();

void* load(const char* file) { return dlopen(file, RTLD_NOW); }
void* symbol(void* library, const char* name) { return dlsym(library, name); }

// A shared object carries its version in its real file name: libtarvek.so.1.2.9.129.
std::string file_version(const char* path) {
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr) return "unknown";
    const std::string name(real);
    const auto at = name.rfind(".so.");
    // The 4 skips ".so." itself. realpath has already followed links, so libtarvek.so.1 can still
    // yield the full number of the file behind it.
    return at == std::string::npos ? "unknown" : name.substr(at + 4);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : default_library;
    void* library = load(file);
    if (library == nullptr) {
        std::fprintf(stderr, "tarvek_host: cannot load %s\n", file);
        return 1;
    }
    // The pointer type comes from the declaration in tarvek.h, while the address is still found by
    // name.
    const auto get_path = reinterpret_cast<decltype(&::GetTarvekDllPath)>(symbol(library, "GetTarvekDllPath"));
    if (get_path == nullptr) {
        std::fprintf(stderr, "tarvek_host: %s has no GetTarvekDllPath\n", file);
        return 1;
    }
    char path[260] = {};
    get_path(path);
    std::printf("library: %s\n", path);
    // Looks up the path the library reported, not file, which may be a bare name that the loader
    // resolved by searching.
    std::printf("version: %s\n", file_version(path).c_str());
    return 0;
}
