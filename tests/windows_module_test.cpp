// What only the real DLL can show: its export and import tables, the calling
// convention, the version block, and how it loads.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/high_memory.h"
#include "tests/support/library.h"
#include "tests/support/stack_probe.h"

namespace {

using tarvek::test::export_names;
using tarvek::test::library;
using tarvek::test::library_handle;

// The offset e_lfanew counts from the first byte of the image, so this works on a mapped module as
// well as on the head of a file read into a buffer, as preferred_place does. Nothing is checked
// here: the caller must know that a PE image starts at the pointer.
const IMAGE_NT_HEADERS* nt_headers(const void* module) {
    const auto* base = static_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// An RVA counts from the load address, so this holds only for a module that the loader has mapped;
// in the raw file the sections lie at other offsets. The result points into the module and dies
// with it.
template <class T>
const T* at_rva(const void* module, DWORD rva) {
    return reinterpret_cast<const T*>(static_cast<const BYTE*>(module) + rva);
}

TEST(ExportTable, NamedSortedNumberedFromOneAndUndecorated) {
    // Loads the DLL, so it has to come before library_handle().
    library();
    const void* module = library_handle();
    const IMAGE_DATA_DIRECTORY& entry =
        nt_headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // An RVA of 0 means that there is no export table; at_rva would then give the module's base,
    // and the DOS header would be read as a directory.
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* directory = at_rva<IMAGE_EXPORT_DIRECTORY>(module, entry.VirtualAddress);

    EXPECT_STREQ(at_rva<char>(module, directory->Name), "Tarvek.dll");
    EXPECT_EQ(directory->Base, 1u);
    // Equal counts alone would still allow two names for one function; together with ordinals[i]
    // == i below, every function has exactly one name.
    ASSERT_EQ(directory->NumberOfNames, directory->NumberOfFunctions) << "an export without a name";

    // Two parallel arrays: names[i] is the RVA of a name, ordinals[i] the index of its function,
    // counted from 0 without Base. The first name thus has index 0 and, with Base 1, ordinal 1.
    const auto* names = at_rva<DWORD>(module, directory->AddressOfNames);
    const auto* ordinals = at_rva<WORD>(module, directory->AddressOfNameOrdinals);
    std::vector<std::string> exported;
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        const std::string name = at_rva<char>(module, names[i]);
        SCOPED_TRACE(name);
        // Names in ascending byte order carry ordinals 1, 2, 3, ...
        EXPECT_EQ(ordinals[i], i) << "ordinal " << directory->Base + ordinals[i];
        // On 32-bit x86 a __stdcall function with two 4-byte arguments is decorated as _name@8 and
        // a __cdecl one as _name, so '@' and a leading underscore give away both forms.
        EXPECT_EQ(name.find('@'), std::string::npos) << "decorated";
        EXPECT_NE(name.front(), '_') << "decorated";
        // MAKEINTRESOURCEA leaves the upper bits of the pointer zero, by which GetProcAddress
        // knows a number from a name. Both ways must lead to the same address.
        EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(library_handle()),
                                 MAKEINTRESOURCEA(directory->Base + ordinals[i])),
                  GetProcAddress(static_cast<HMODULE>(library_handle()), name.c_str()));
        // The loader finds names by binary search, which needs ascending byte order. Strictly less
        // also rules out the same name twice in a row.
        if (!exported.empty()) {
            EXPECT_LT(std::strcmp(exported.back().c_str(), name.c_str()), 0) << "out of byte order";
        }
        exported.push_back(name);
    }

    // Exactly the functions that the public header declares.
    const std::set<std::string> declared(export_names().begin(), export_names().end());
    EXPECT_EQ(std::set<std::string>(exported.begin(), exported.end()), declared);
    // The set above swallows duplicates; comparing the sizes shows a name that is exported more
    // than once.
    EXPECT_EQ(exported.size(), declared.size());
}

TEST(ImportTable, NamesOnlyWindowsSystemLibraries) {
    library();
    const void* module = library_handle();
    const IMAGE_DATA_DIRECTORY& entry =
        nt_headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    const std::set<std::string> system_libraries = {
        "advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll",
        "version.dll",
    };
    // The descriptors carry no count: an entry whose Name is 0 ends the array.
    for (const auto* import = at_rva<IMAGE_IMPORT_DESCRIPTOR>(module, entry.VirtualAddress);
         import->Name != 0; ++import) {
        std::string name = at_rva<char>(module, import->Name);
        // Import tables keep whatever case the linker wrote, while Windows ignores case in DLL
        // names. The unsigned char matters because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(system_libraries.count(name)) << "imports " << name;
    }
}

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The oldest system each DLL is made for: the PE header says it, and the
// committed allow-list holds the imports that system has.
#if defined(_WIN64)
constexpr const char* oldest_system = "Windows 7 SP1";
// Windows 7 calls itself version 6.1 and Windows XP 5.1; PeHeader compares these numbers with the
// DLL's header.
constexpr WORD oldest_major = 6, oldest_minor = 1;
#else
constexpr const char* oldest_system = "Windows XP SP3";
constexpr WORD oldest_major = 5, oldest_minor = 1;
#endif

// The committed lists of imports that the oldest system has (file names
// apart by '|'), without comments.
std::set<std::string> allowed_imports() {
    std::set<std::string> allowed;
    const std::string lists = TARVEK_IMPORT_ALLOW_LISTS;
    // With "a|b" the first round takes from 0 to bar 1, the second from 2 to bar 3, the end of the
    // text; from is then 4 and the loop stops. The min turns npos into the length, so the last
    // name needs no '|' after it.
    for (std::size_t from = 0; from <= lists.size();) {
        const std::size_t bar = std::min(lists.find('|', from), lists.size());
        std::ifstream in(lists.substr(from, bar - from));
        // A file that cannot be opened yields no lines and adds nothing.
        // EveryImportExistsOnTheOldestSystem asserts that the whole set is not empty.
        for (std::string line; std::getline(in, line);) {
            // A carriage return left on the line would become part of the entry, which then
            // matches no import. A line holding nothing else becomes empty and is skipped below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Entries are kept letter for letter, so they must have the form that imports_of
            // builds: DLL name in lower case, function name in its own case. A '#' starts a
            // comment only in the first column, which leaves dll!#ordinal entries whole.
            if (!line.empty() && line[0] != '#') allowed.insert(line);
        }
        from = bar + 1;
    }
    return allowed;
}

// Every import of the loaded DLL as dll!function (dll in lower case), or
// dll!#ordinal for one imported by number.
std::vector<std::string> imports_of(const void* module) {
    const IMAGE_DATA_DIRECTORY& entry =
        nt_headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> imports;
    if (entry.VirtualAddress == 0) return imports;
    for (const auto* import = at_rva<IMAGE_IMPORT_DESCRIPTOR>(module, entry.VirtualAddress);
         import->Name != 0; ++import) {
        const std::string library_name = lower_case(at_rva<char>(module, import->Name));
        // The lookup table keeps the names after the loader has bound the thunks.
        const auto* thunk = at_rva<IMAGE_THUNK_DATA>(
            module, import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk);
        // Like the descriptors, the thunks end with a zero entry.
        for (; thunk->u1.AddressOfData != 0; ++thunk) {
            // The top bit marks an import by number and the low 16 bits hold it: in a 32-bit DLL
            // 0x80000011 becomes dll!#17. Without that bit the value is the RVA of a name.
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
                imports.push_back(library_name + "!#" + std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal)));
            } else {
                // The structure starts with a two-byte hint for the loader's search; the name
                // follows it.
                const auto* by_name = at_rva<IMAGE_IMPORT_BY_NAME>(module, thunk->u1.AddressOfData);
                imports.push_back(library_name + "!" + reinterpret_cast<const char*>(by_name->Name));
            }
        }
    }
    return imports;
}

TEST(ImportTable, EveryImportExistsOnTheOldestSystem) {
    library();
    const std::set<std::string> allowed = allowed_imports();
    ASSERT_FALSE(allowed.empty()) << "cannot read " << TARVEK_IMPORT_ALLOW_LISTS;
    const std::vector<std::string> imports = imports_of(library_handle());
    // Guards against a walk that ends too early: with an empty list the loop below would pass
    // without checking anything.
    EXPECT_GT(imports.size(), 10u);
    for (const std::string& import : imports)
        EXPECT_TRUE(allowed.count(import)) << import << " is not in the list of " << oldest_system << " imports";
}

TEST(ImportTable, TheCheckFindsAnUnlistedImport) {
    // This test program links the posix threads library, which imports
    // GetTickCount64 (Windows Vista, so not on the XP list; the DLL needs it
    // on no system): the walk must see it and the lists refuse it.
    const std::vector<std::string> imports = imports_of(GetModuleHandleA(nullptr));
    EXPECT_NE(std::find(imports.begin(), imports.end(), "kernel32.dll!GetTickCount64"), imports.end());
    EXPECT_FALSE(allowed_imports().count("kernel32.dll!GetTickCount64"));
}

TEST(PeHeader, SaysTheOldestSystemAndAGuiSubsystem) {
    library();
    const IMAGE_OPTIONAL_HEADER& header = nt_headers(library_handle())->OptionalHeader;
    // The header holds two version pairs. The loader refuses an image whose subsystem version is
    // newer than the running system, so that pair decides where the DLL loads at all.
    EXPECT_EQ(header.MajorOperatingSystemVersion, oldest_major);
    EXPECT_EQ(header.MinorOperatingSystemVersion, oldest_minor);
    EXPECT_EQ(header.MajorSubsystemVersion, oldest_major);
    EXPECT_EQ(header.MinorSubsystemVersion, oldest_minor);
    EXPECT_EQ(header.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

#if !defined(_WIN64)
// A pair that differs only in who removes the arguments: __stdcall pops its two 4-byte slots
// itself, 8 bytes, while __cdecl leaves them to the caller, 0 bytes.
std::uint32_t __stdcall callee_cleans(std::uint32_t a, std::uint32_t b) { return a + b; }
std::uint32_t __cdecl caller_cleans(std::uint32_t a, std::uint32_t b) { return a + b; }

// Calibrates the probe for the next test, which expects 0 everywhere and would also pass with a
// probe that could report nothing else.
TEST(CallingConvention, ProbeTellsTheConventionsApart) {
    const std::uint32_t slots[] = {1, 2};
    EXPECT_EQ(tarvek_bytes_popped(reinterpret_cast<const void*>(&callee_cleans), slots, 2), 8u);
    EXPECT_EQ(tarvek_bytes_popped(reinterpret_cast<const void*>(&caller_cleans), slots, 2), 0u);
}

// The functions are really called, so the slots must be valid arguments. Pointers fit into 32-bit
// slots because this branch is built for 32-bit only. With one slot per case, an export that
// cleaned up itself would show 4 instead of 0.
TEST(CallingConvention, ExportsLeaveTheirArgumentsOnTheStack) {
    const auto& lib = library();
    static const char pair[] = "12";
    char path[MAX_PATH];
    const struct {
        const char* name;
        const void* function;
        std::vector<std::uint32_t> slots;
    } cases[] = {
        {"readhex", reinterpret_cast<const void*>(lib.readhex), {0x41}},
        {"readhex2", reinterpret_cast<const void*>(lib.readhex2), {reinterpret_cast<std::uint32_t>(pair)}},
        {"readhex2_checked", reinterpret_cast<const void*>(lib.readhex2_checked),
         {reinterpret_cast<std::uint32_t>(pair)}},
        {"GetTarvekDllPath", reinterpret_cast<const void*>(lib.GetTarvekDllPath),
         {reinterpret_cast<std::uint32_t>(path)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvek_bytes_popped(c.function, c.slots.data(), static_cast<std::uint32_t>(c.slots.size())), 0u)
            << c.name << " removed its arguments: not caller-cleans";
    }
}
#else
// x64 Windows has a single convention, in which the caller owns the argument area. The tests keep
// their names there and report themselves as skipped.
TEST(CallingConvention, ProbeTellsTheConventionsApart) { GTEST_SKIP() << tarvek::test::one_x64_convention; }
TEST(CallingConvention, ExportsLeaveTheirArgumentsOnTheStack) {
    GTEST_SKIP() << tarvek::test::one_x64_convention;
}
#endif

// Call library() first: for a null handle GetModuleFileNameA gives the path of the test program.
// If the query fails, the zeroed buffer makes the result an empty string.
std::string module_file() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(static_cast<HMODULE>(library_handle()), path, MAX_PATH);
    return path;
}

TEST(VersionBlock, AsPublished) {
    library();
    const std::string file = module_file();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));

    // VerQueryValueA hands out pointers into block, so block must outlive them and nothing is
    // freed separately.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit numbers, the higher one first: 0x00010002 is 1, 2, which with 9,
    // 129 gives the version in the strings below.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00090081u);  // 9, 129
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00090081u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of language and code page; a second translation would make it
    // longer.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x040C);  // French
    EXPECT_EQ(translation[1], 1200);    // Unicode

    const struct {
        const char* key;
        const char* value;
    } strings[] = {
        {"FileVersion", "1, 2, 09, 0129"},      {"ProductVersion", "1, 2, 09, 0129"},
        {"FileDescription", "Tarvek DLL"},      {"InternalName", "Tarvek"},
        {"OriginalFilename", "Tarvek.DLL"},
    };
    for (const auto& s : strings) {
        // The folder name is the translation pair in hexadecimal: language 040C, then code page
        // 04B0, which is 1200.
        const std::string path = std::string("\\StringFileInfo\\040C04B0\\") + s.key;
        char* value = nullptr;
        ASSERT_TRUE(VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << s.key;
        EXPECT_STREQ(value, s.value) << s.key;
    }

    // The resource directory records a language of its own, apart from the translation inside the
    // block, so it is looked up separately.
    EXPECT_NE(FindResourceExA(static_cast<HMODULE>(library_handle()), MAKEINTRESOURCEA(16) /* RT_VERSION */,
                              MAKEINTRESOURCEA(1), MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)),
              nullptr)
        << "the version block is not in French";
}

// The tests below need a process in which the library is not loaded yet.
// CTest runs every test in a process of its own; run together, they skip.
bool library_already_loaded() { return GetModuleHandleA("Tarvek.dll") != nullptr; }

// A base of 0 stands for a file that could not be read or does not start with MZ.
struct PreferredPlace {
    ULONG_PTR base = 0;
    DWORD size = 0;
};

// The loader finds the library beside the test program, whatever the
// working folder is.
std::string library_beside_program() {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string path(program);
    // The + 1 keeps the separator. Without any separator npos + 1 wraps to 0, the folder part is
    // empty and the bare file name remains.
    return path.substr(0, path.find_last_of("\\/") + 1) + "Tarvek.dll";
}

// Reads the file instead of loading it, because the base is needed before the first load, and the
// loader may write the actual address into the mapped header.
PreferredPlace preferred_place(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> head(4096);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer also ends here, since an incomplete read sets the stream's
    // fail state.
    if (!in || head[0] != 'M' || head[1] != 'Z') return {};
    const auto* headers = nt_headers(head.data());
    return {static_cast<ULONG_PTR>(headers->OptionalHeader.ImageBase), headers->OptionalHeader.SizeOfImage};
}

TEST(Loading, ModulePathHoldsWhenLoadedAwayFromThePreferredBase) {
    if (library_already_loaded()) GTEST_SKIP() << "library loaded already in this process";
    const PreferredPlace place = preferred_place(library_beside_program());
    ASSERT_NE(place.base, 0u) << "cannot read " << library_beside_program();
    // Reserving the range without committing memory is enough to deny it to the loader, but it
    // must happen before LoadLibraryA. The call fails if something already occupies part of the
    // range.
    void* blocker = VirtualAlloc(reinterpret_cast<void*>(place.base), place.size, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(blocker, nullptr) << "could not reserve the preferred base";
#if defined(_WIN64)
    // A 64-bit DLL relocated above 4 GiB: any address the library keeps in
    // 32 bits would be cut.
    const tarvek::test::HighMemory high;
#endif

    HMODULE module = LoadLibraryA("Tarvek.dll");
    ASSERT_NE(module, nullptr);
    // Shows that the blocker worked; at the preferred base the path check below would prove
    // nothing about relocation.
    EXPECT_NE(reinterpret_cast<ULONG_PTR>(module), place.base) << "loaded at its preferred base after all";
#if defined(_WIN64)
    EXPECT_GE(reinterpret_cast<ULONG_PTR>(module), 0x100000000ull) << "loaded below 4 GiB after all";
#endif

    const auto get_path = reinterpret_cast<tarvek_GetTarvekDllPath_fn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetTarvekDllPath")));
    ASSERT_NE(get_path, nullptr);
    char path[MAX_PATH] = {};
    get_path(path);
    char expected[MAX_PATH] = {};
    GetModuleFileNameA(module, expected, MAX_PATH);
    // Windows' own answer for the handle is the reference. The library can only match it if it
    // asks with the address it was really loaded at.
    EXPECT_STREQ(path, expected);
    const std::string name(path);
    EXPECT_STRCASEEQ(name.substr(name.find_last_of("\\/") + 1).c_str(), "Tarvek.dll");

    // Unloading makes get_path dangle, so it follows the last use; both paths are in local
    // buffers. MEM_RELEASE demands a size of 0 and gives back the whole reservation.
    FreeLibrary(module);
    VirtualFree(blocker, 0, MEM_RELEASE);
}

// EnumWindows visits the top-level windows of other processes too, hence the comparison of process
// ids. The LPARAM carries the address of the caller's counter, and returning TRUE keeps the
// enumeration going.
BOOL CALLBACK count_own_window(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int own_top_level_windows() {
    int count = 0;
    EnumWindows(count_own_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Only the first load in a process runs the DLL's start-up code, so with the library already
// loaded this test would observe nothing.
TEST(Loading, ShowsNoWindowAndLeavesTheCursorAlone) {
    if (library_already_loaded()) GTEST_SKIP() << "library loaded already in this process";
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
    // Sets a known cursor, so that a change made during loading shows as a different handle.
    SetCursor(arrow);
    // Windows that the process already owns, hidden ones included, are counted beforehand so that
    // only the difference matters.
    const int windows_before = own_top_level_windows();

    HMODULE module = LoadLibraryA("Tarvek.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(own_top_level_windows(), windows_before);
    // Covers the calling thread only, which is the thread that ran the load.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    FreeLibrary(module);
}

}  // namespace
