// What only the real binaries can show: the DLL's export table, the import
// table and PE header of every binary that ships, the DLL's calling
// convention and version block, and how it loads.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A file that lies beside this test program, as the package lays its
// binaries out side by side.
std::string beside_program(const char* file) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string path(program);
    return path.substr(0, path.find_last_of("\\/") + 1) + file;
}

// A PE file as it lies on disk, read without the loader, so a program can be
// looked at as well as the DLL: its headers, and where an RVA's bytes lie.
class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(IMAGE_DOS_HEADER) || bytes_[0] != 'M' || bytes_[1] != 'Z') return;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data());
        if (dos->e_lfanew <= 0 || static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > bytes_.size())
            return;
        headers_ = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes_.data() + dos->e_lfanew);
        if (headers_->Signature != IMAGE_NT_SIGNATURE) headers_ = nullptr;
    }

    // Null when the file is missing or no PE file of this program's width.
    const IMAGE_NT_HEADERS* headers() const { return headers_; }

    // What the RVA points at in the file, or null outside every section.
    template <class T>
    const T* at_rva(DWORD rva) const {
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers_);
        for (WORD i = 0; i < headers_->FileHeader.NumberOfSections; ++i, ++section) {
            if (rva < section->VirtualAddress || rva - section->VirtualAddress >= section->SizeOfRawData) continue;
            const std::size_t offset = section->PointerToRawData + (rva - section->VirtualAddress);
            return offset + sizeof(T) <= bytes_.size() ? reinterpret_cast<const T*>(bytes_.data() + offset) : nullptr;
        }
        return nullptr;
    }

private:
    std::vector<char> bytes_;
    const IMAGE_NT_HEADERS* headers_ = nullptr;
};

// Every import of the file as dll!function (dll in lower case), or
// dll!#ordinal for one imported by number; "?" for a table that points
// outside the file.
std::vector<std::string> imports_of(const PeFile& file) {
    const IMAGE_DATA_DIRECTORY& entry = file.headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> imports;
    if (entry.VirtualAddress == 0) return imports;
    for (DWORD descriptor_rva = entry.VirtualAddress;; descriptor_rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* import = file.at_rva<IMAGE_IMPORT_DESCRIPTOR>(descriptor_rva);
        if (import == nullptr) return {"?"};
        if (import->Name == 0) break;
        const char* name = file.at_rva<char>(import->Name);
        if (name == nullptr) return {"?"};
        const std::string library_name = lower_case(name);
        // The lookup table; in the file the address table holds the same
        // names, and an old linker leaves only that one.
        for (DWORD thunk_rva = import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk;;
             thunk_rva += sizeof(IMAGE_THUNK_DATA)) {
            const auto* thunk = file.at_rva<IMAGE_THUNK_DATA>(thunk_rva);
            if (thunk == nullptr) return {"?"};
            if (thunk->u1.AddressOfData == 0) break;
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
                imports.push_back(library_name + "!#" + std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal)));
                continue;
            }
            const auto* by_name = file.at_rva<IMAGE_IMPORT_BY_NAME>(static_cast<DWORD>(thunk->u1.AddressOfData));
            if (by_name == nullptr) return {"?"};
            imports.push_back(library_name + "!" + reinterpret_cast<const char*>(by_name->Name));
        }
    }
    return imports;
}

// Every binary of the package, as it lies in the build's bin folder: each
// is made for the same oldest system as the DLL, and says which subsystem it
// runs in.
const struct ShippedBinary {
    const char* file;
    WORD subsystem;
} shipped_binaries[] = {
    {"Tarvek.dll", IMAGE_SUBSYSTEM_WINDOWS_GUI},  // it has windows of its own
    {"TarvekImage.dll", IMAGE_SUBSYSTEM_WINDOWS_CUI},  // no windows: files and memory only
    {"tarvek.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI},  // the command
};

std::set<std::string> split_at_bars(const std::string& text) {
    std::set<std::string> parts;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t bar = std::min(text.find('|', from), text.size());
        parts.insert(text.substr(from, bar - from));
        from = bar + 1;
    }
    return parts;
}

TEST(ShippedBinaries, TheTableNamesEveryBinaryOfThePackage) {
    std::set<std::string> in_table;
    for (const ShippedBinary& binary : shipped_binaries) in_table.insert(binary.file);
    EXPECT_EQ(in_table, split_at_bars(TARVEK_SHIPPED_BINARIES));
}

TEST(ImportTable, NamesOnlyWindowsSystemLibraries) {
    const std::set<std::string> system_libraries = {
        "advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll",
        "version.dll",
    };
    for (const ShippedBinary& binary : shipped_binaries) {
        SCOPED_TRACE(binary.file);
        const PeFile file(beside_program(binary.file));
        ASSERT_NE(file.headers(), nullptr) << "cannot read " << beside_program(binary.file);
        std::set<std::string> libraries;
        for (const std::string& import : imports_of(file)) libraries.insert(import.substr(0, import.find('!')));
        EXPECT_FALSE(libraries.empty());
        for (const std::string& name : libraries) EXPECT_TRUE(system_libraries.count(name)) << "imports " << name;
    }
}

// The oldest system each build is made for: the PE headers say it, and the
// committed allow-lists hold the imports that system has.
#if defined(_WIN64)
constexpr const char* oldest_system = "Windows 7 SP1";
constexpr WORD oldest_major = 6, oldest_minor = 1;
#else
constexpr const char* oldest_system = "Windows XP SP3";
constexpr WORD oldest_major = 5, oldest_minor = 1;
#endif

// The committed lists of imports that the oldest system has (file names
// apart by '|'), without comments.
std::set<std::string> allowed_imports() {
    std::set<std::string> allowed;
    for (const std::string& list : split_at_bars(TARVEK_IMPORT_ALLOW_LISTS)) {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') allowed.insert(line);
        }
    }
    return allowed;
}

TEST(ImportTable, EveryImportExistsOnTheOldestSystem) {
    const std::set<std::string> allowed = allowed_imports();
    ASSERT_FALSE(allowed.empty()) << "cannot read " << TARVEK_IMPORT_ALLOW_LISTS;
    for (const ShippedBinary& binary : shipped_binaries) {
        SCOPED_TRACE(binary.file);
        const PeFile file(beside_program(binary.file));
        ASSERT_NE(file.headers(), nullptr) << "cannot read " << beside_program(binary.file);
        const std::vector<std::string> imports = imports_of(file);
        EXPECT_GT(imports.size(), 10u);
        for (const std::string& import : imports)
            EXPECT_TRUE(allowed.count(import)) << import << " is not in the list of " << oldest_system << " imports";
    }
}

TEST(ImportTable, TheCheckFindsAnUnlistedImport) {
    // This test program links the posix threads library, which imports
    // GetTickCount64 (Windows Vista, so not on the XP list; the shipped
    // binaries need it on no system): the walk must see it and the lists
    // refuse it.
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const PeFile file(program);
    ASSERT_NE(file.headers(), nullptr) << "cannot read " << program;
    const std::vector<std::string> imports = imports_of(file);
    EXPECT_NE(std::find(imports.begin(), imports.end(), "kernel32.dll!GetTickCount64"), imports.end());
    EXPECT_FALSE(allowed_imports().count("kernel32.dll!GetTickCount64"));
}

TEST(PeHeader, SaysTheOldestSystemAndItsSubsystem) {
    for (const ShippedBinary& binary : shipped_binaries) {
        SCOPED_TRACE(binary.file);
        const PeFile file(beside_program(binary.file));
        ASSERT_NE(file.headers(), nullptr) << "cannot read " << beside_program(binary.file);
        const IMAGE_OPTIONAL_HEADER& header = file.headers()->OptionalHeader;
        EXPECT_EQ(header.MajorOperatingSystemVersion, oldest_major);
        EXPECT_EQ(header.MinorOperatingSystemVersion, oldest_minor);
        EXPECT_EQ(header.MajorSubsystemVersion, oldest_major);
        EXPECT_EQ(header.MinorSubsystemVersion, oldest_minor);
        EXPECT_EQ(header.Subsystem, binary.subsystem);
    }
}

#if !defined(_WIN64)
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

PreferredPlace preferred_place(const std::string& path) {
    const PeFile file(path);
    if (file.headers() == nullptr) return {};
    return {static_cast<ULONG_PTR>(file.headers()->OptionalHeader.ImageBase),
            file.headers()->OptionalHeader.SizeOfImage};
}

TEST(Loading, ModulePathHoldsWhenLoadedAwayFromThePreferredBase) {
    if (library_already_loaded()) GTEST_SKIP() << "library loaded already in this process";
    // The loader finds the library beside the test program, whatever the
    // working folder is.
    const PreferredPlace place = preferred_place(beside_program("Tarvek.dll"));
    ASSERT_NE(place.base, 0u) << "cannot read " << beside_program("Tarvek.dll");
    void* blocker = VirtualAlloc(reinterpret_cast<void*>(place.base), place.size, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(blocker, nullptr) << "could not reserve the preferred base";
#if defined(_WIN64)
    // A 64-bit DLL relocated above 4 GiB: any address the library keeps in
    // 32 bits would be cut.
    const tarvek::test::HighMemory high;
#endif

    HMODULE module = LoadLibraryA("Tarvek.dll");
    ASSERT_NE(module, nullptr);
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
    EXPECT_STREQ(path, expected);
    const std::string name(path);
    EXPECT_STRCASEEQ(name.substr(name.find_last_of("\\/") + 1).c_str(), "Tarvek.dll");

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
