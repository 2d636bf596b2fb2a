// The module path query, as a host sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    GetModuleFileNameA(static_cast<HMODULE>(tarvek::test::library_handle()), path, MAX_PATH);
    return path;
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(library().readhex), &info) == 0) return "";
    return info.dli_fname;
#endif
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(ModulePath, NullBufferIsIgnored) { library().GetTarvekDllPath(nullptr); }

TEST(ModulePath, NamesTheLibraryFileNotTheProgram) {
    char path[260 + 16];
    std::memset(path, '#', sizeof path);
    library().GetTarvekDllPath(path);
    const std::size_t length = strnlen(path, 260);
    ASSERT_LT(length, 260u) << "no terminator within 260 characters";
    for (std::size_t i = 260; i < sizeof path; ++i) ASSERT_EQ(path[i], '#') << "written past 260 at " << i;

    EXPECT_EQ(std::string(path), loaded_file_name());
#if defined(_WIN32)
    EXPECT_STRCASEEQ(base_name(path).c_str(), "Tarvek.dll");
#else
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

    ASSERT_EQ(chdir(file.substr(0, slash).c_str()), 0);
    void* handle = dlopen(("./" + file.substr(slash + 1)).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto query = reinterpret_cast<decltype(&::GetTarvekDllPath)>(dlsym(handle, "GetTarvekDllPath"));
    ASSERT_NE(query, nullptr);
    char path[260] = {};
    query(path);
    dlclose(handle);
    ASSERT_EQ(chdir(before), 0);

    EXPECT_EQ(path[0], '/') << "not a full path: " << path;
    struct stat reported {}, built {};
    ASSERT_EQ(stat(path, &reported), 0) << path;
    ASSERT_EQ(stat(file.c_str(), &built), 0) << file;
    EXPECT_TRUE(reported.st_dev == built.st_dev && reported.st_ino == built.st_ino)
        << path << " is not " << file;
}
#endif

}  // namespace
