// The module path query, and the header's version against the library's file,
// as a host sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/library.h"

namespace {

using tarvek::test::library;

// The library's file as the loader reports it, found without the library.
std::string loaded_file_name() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    // The buffer starts zeroed, so a failed call yields an empty string rather than stray bytes.
    GetModuleFileNameA(static_cast<HMODULE>(tarvek::test::library_handle()), path, MAX_PATH);
    return path;
#else
    Dl_info info{};
    // The address of an exported function lies inside the loaded library, so dladdr maps it back
    // to the file that the loader opened. The tested path query takes no part in this, which makes
    // the result an independent reference for it.
    if (dladdr(reinterpret_cast<void*>(library().readhex), &info) == 0) return "";
    return info.dli_fname;
#endif
}

std::string base_name(const std::string& path) {
    // Both separators count, so one helper serves Windows and POSIX paths: "/opt/x/libtarvek.so.1"
    // gives "libtarvek.so.1", and a name with no separator comes back whole.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(ModulePath, NullBufferIsIgnored) { library().GetTarvekDllPath(nullptr); }

TEST(ModulePath, NamesTheLibraryFileNotTheProgram) {
    constexpr std::size_t size = TARVEK_DLL_PATH_SIZE;
    // The 16 bytes beyond the documented size are a guard zone. They are filled with '#' before
    // the call and must still hold it afterwards.
    char path[size + 16];
    std::memset(path, '#', sizeof path);
    library().GetTarvekDllPath(path);
    // The bounded search keeps the test itself from running off the buffer when no terminator was
    // written; it then returns size and the assertion stops the test.
    const std::size_t length = strnlen(path, size);
    ASSERT_LT(length, size) << "no terminator within " << size << " characters";
    for (std::size_t i = size; i < sizeof path; ++i) ASSERT_EQ(path[i], '#') << "written past " << size << " at " << i;

    EXPECT_EQ(std::string(path), loaded_file_name());
#if defined(_WIN32)
    EXPECT_STRCASEEQ(base_name(path).c_str(), "Tarvek.dll");
#else
    // rfind with position 0 can match only at the start, so this is a prefix test that accepts a
    // version suffix after ".so".
    EXPECT_EQ(base_name(path).rfind("libtarvek.so", 0), 0u) << path;
    EXPECT_EQ(path[0], '/') << "not a full path: " << path;
#endif
}

#if !defined(_WIN32)
// A host may load the library by a name relative to its working directory and
// move elsewhere before it asks: the answer still names the library's file.
TEST(ModulePath, IsFullAfterALoadByARelativeName) {
    const std::string file = tarvek::test::library_file_name();
    const auto slash = file.find_last_of('/');
    ASSERT_NE(slash, std::string::npos) << file;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    // The order matters: enter the library's folder, load by a relative name, then leave before
    // asking. A relative path resolved only at query time would now be resolved against "/" and
    // name the wrong place.
    ASSERT_EQ(chdir(file.substr(0, slash).c_str()), 0);
    // The leading "./" puts a slash in the name, so dlopen takes it as a path and does not search
    // the library directories.
    void* handle = dlopen(("./" + file.substr(slash + 1)).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto query = reinterpret_cast<tarvek_GetTarvekDllPath_fn>(dlsym(handle, "GetTarvekDllPath"));
    ASSERT_NE(query, nullptr);
    char path[TARVEK_DLL_PATH_SIZE] = {};
    query(path);
    dlclose(handle);
    // The old directory is restored before the stat calls below, because `file` may itself be a
    // relative name.
    ASSERT_EQ(chdir(before), 0);

    EXPECT_EQ(path[0], '/') << "not a full path: " << path;
    struct stat reported {}, built {};
    ASSERT_EQ(stat(path, &reported), 0) << path;
    ASSERT_EQ(stat(file.c_str(), &built), 0) << file;
    // Device and inode identify the file itself, so a different spelling of the same path, such as
    // one with "/./" in it, still passes.
    EXPECT_TRUE(reported.st_dev == built.st_dev && reported.st_ino == built.st_ino)
        << path << " is not " << file;
}
#endif

// The versions that the library's file carries: the file and product version
// of the DLL's version block; natively the version in the name of the shared
// object's real file, libtarvek.so.MAJOR.MINOR.BUILD.REVISION.
std::vector<std::string> file_versions() {
#if defined(_WIN32)
    const std::string file = loaded_file_name();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The size is tested first, so an absent block never reaches the later calls. On success
    // `fixed` points into `block`, which must therefore outlive its use below.
    if (size == 0 || !GetFileVersionInfoA(file.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length))
        return {"no version block in " + file};
    const auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
               std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
    };
    return {dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
            dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS)};
#else
    // realpath follows symbolic links to the real, fully versioned file name. With a null buffer
    // it allocates the result, which is freed once base_name has made its own copy.
    char* real = realpath(loaded_file_name().c_str(), nullptr);
    if (real == nullptr) return {"cannot resolve " + loaded_file_name()};
    const std::string name = base_name(real);
    std::free(real);
    const std::string prefix = "libtarvek.so.";
    // A name that lacks the prefix becomes a message in place of a version, so the comparison in
    // the test fails and prints the reason.
    return {name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : "not a versioned name: " + name};
#endif
}

TEST(Version, HeaderMacrosMatchTheLibraryFile) {
    const std::string from_numbers = std::to_string(TARVEK_VERSION_MAJOR) + "." +
                                     std::to_string(TARVEK_VERSION_MINOR) + "." +
                                     std::to_string(TARVEK_VERSION_BUILD) + "." +
                                     std::to_string(TARVEK_VERSION_REVISION);
    EXPECT_EQ(from_numbers, TARVEK_VERSION_STRING);
    for (const std::string& version : file_versions()) EXPECT_EQ(version, TARVEK_VERSION_STRING);
}

}  // namespace
