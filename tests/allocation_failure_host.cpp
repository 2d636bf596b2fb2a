// A Windows host that makes every allocation of Tarvek.dll fail and checks
// that each export which allocates answers with its failure result instead
// of ending the process.
//
//   allocation_failure_host.exe [RUNTIME_DLL]
//
// With RUNTIME_DLL (the toolchain's libgcc_s_dw2-1.dll) that DLL is loaded
// first, as every host built with MinGW and its shared runtime has it: the
// DLL's start-up code then hands its unwind tables to that copy, so a throw
// inside the DLL could no longer reach its catch and would end the host.
//
// Allocations fail through the DLL's own import table: its entries for the
// C runtime's malloc, calloc and realloc are pointed at functions that answer
// null while failing is on. Nothing else in the process is touched.
//
// Prints one line per case; the exit status is the number of cases that
// failed (a terminated host exits with 3 and prints a line of its runtime).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvek.h"

namespace {

bool failing = false;

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
Malloc real_malloc = nullptr;
Calloc real_calloc = nullptr;
Realloc real_realloc = nullptr;
int refused_allocations = 0;

void* __cdecl failing_malloc(std::size_t size) {
    if (failing) return ++refused_allocations, nullptr;
    return real_malloc(size);
}
void* __cdecl failing_calloc(std::size_t count, std::size_t size) {
    if (failing) return ++refused_allocations, nullptr;
    return real_calloc(count, size);
}
void* __cdecl failing_realloc(void* block, std::size_t size) {
    if (failing) return ++refused_allocations, nullptr;
    return real_realloc(block, size);
}

template <class T>
T* at_rva(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// Points the module's import of msvcrt.dll!name at replacement; returns the
// function it pointed at, or null when the module does not import it.
void* redirect_import(HMODULE module, const char* name, void* replacement) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = at_rva<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* import = at_rva<IMAGE_IMPORT_DESCRIPTOR>(module, entry.VirtualAddress); import->Name != 0;
         ++import) {
        if (_stricmp(at_rva<char>(module, import->Name), "msvcrt.dll") != 0) continue;
        auto* names = at_rva<IMAGE_THUNK_DATA>(module, import->OriginalFirstThunk);
        auto* bound = at_rva<IMAGE_THUNK_DATA>(module, import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++bound) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = at_rva<IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&bound->u1.Function, sizeof bound->u1.Function, PAGE_READWRITE, &protection);
            void* previous = reinterpret_cast<void*>(bound->u1.Function);
            bound->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&bound->u1.Function, sizeof bound->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

template <class Function>
Function resolve(HMODULE module, const char* name) {
    auto* address = reinterpret_cast<void*>(GetProcAddress(module, name));
    if (address == nullptr) {
        std::printf("FAIL: Tarvek.dll has no export %s\n", name);
        std::exit(100);
    }
    return reinterpret_cast<Function>(address);
}

std::string file_bytes(const char* name) {
    std::string bytes;
    if (FILE* file = std::fopen(name, "rb")) {
        char block[4096];
        std::size_t count;
        while ((count = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, count);
        std::fclose(file);
    }
    return bytes;
}

void write_file(const char* name, const char* text) {
    FILE* file = std::fopen(name, "wb");
    std::fputs(text, file);
    std::fclose(file);
}

int failures = 0;

void expect(const char* what, std::uint32_t got, std::uint32_t expected) {
    const bool ok = got == expected;
    std::printf("%s %s: %lu (expected %lu)\n", ok ? "ok  " : "FAIL", what,
                static_cast<unsigned long>(got), static_cast<unsigned long>(expected));
    if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        // Its own dependencies (libwinpthread-1.dll) lie beside it; the
        // loader looks there for a path written with backslashes.
        std::string runtime = argv[1];
        for (char& c : runtime)
            if (c == '/') c = '\\';
        if (LoadLibraryExA(runtime.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) == nullptr) {
            std::printf("FAIL: cannot load %s (error %lu)\n", argv[1], GetLastError());
            return 100;
        }
        std::printf("loaded %s before Tarvek.dll\n", argv[1]);
    }
    HMODULE library = LoadLibraryA("Tarvek.dll");
    if (library == nullptr) {
        std::printf("FAIL: cannot load Tarvek.dll (error %lu)\n", GetLastError());
        return 100;
    }
    real_malloc = reinterpret_cast<Malloc>(redirect_import(library, "malloc", reinterpret_cast<void*>(failing_malloc)));
    real_calloc = reinterpret_cast<Calloc>(redirect_import(library, "calloc", reinterpret_cast<void*>(failing_calloc)));
    real_realloc =
        reinterpret_cast<Realloc>(redirect_import(library, "realloc", reinterpret_cast<void*>(failing_realloc)));
    if (real_malloc == nullptr || real_calloc == nullptr || real_realloc == nullptr) {
        std::printf("FAIL: Tarvek.dll does not import malloc, calloc and realloc from msvcrt.dll\n");
        return 100;
    }

    const auto read_image = resolve<tarvek_readhexfiletobuffer_fn>(library, "readhexfiletobuffer");
    const auto write_image = resolve<tarvek_writehexfilefrombuffer_fn>(library, "writehexfilefrombuffer");
    const auto write_start = resolve<tarvek_writehexfilestartaddress_fn>(library, "writehexfilestartaddress");
    const auto read_start = resolve<tarvek_readhexfilestartaddress_fn>(library, "readhexfilestartaddress");
    const auto checksum = resolve<tarvek_readhexfilechecksum_fn>(library, "readhexfilechecksum");
    const auto checksum32 = resolve<tarvek_readhexfilechecksum32_fn>(library, "readhexfilechecksum32");
    const auto scrub = resolve<tarvek_memclean_fn>(library, "memclean");
    const auto enable = resolve<tarvek_Tarvek_Enable_fn>(library, "Tarvek_Enable");
    const auto wait_create = resolve<tarvek_WaitWindow_Create_fn>(library, "WaitWindow_Create");
    const auto wait_close = resolve<tarvek_WaitWindow_Close_fn>(library, "WaitWindow_Close");
    const auto progress_create = resolve<tarvek_ProgBar_Create_fn>(library, "ProgBar_Create");
    const auto progress_set = resolve<tarvek_ProgBar_SetState_fn>(library, "ProgBar_SetState");
    const auto progress_check = resolve<tarvek_ProgBar_CheckCancel_fn>(library, "ProgBar_CheckCancel");
    const auto progress_close = resolve<tarvek_ProgBar_Close_fn>(library, "ProgBar_Close");

    // A file with data and a start address, written by this host.
    const char* image_file = "allocation_failure_image.hex";
    const char* image_text =
        ":10000000000102030405060708090A0B0C0D0E0F78\n:0400000508000100EE\n:00000001FF\n";
    write_file(image_file, image_text);
    const char* append_file = "allocation_failure_append.hex";
    const char* append_text = ":0400000508000100EE\n";
    std::uint8_t image[0x20] = {};
    std::uint32_t lowest = 0, highest = 0, start = 0;

    // Each export first with its allocations, then without.
    for (const bool fail : {false, true}) {
        const std::string when = fail ? " without memory" : "";
        write_file(append_file, append_text);
        failing = fail;
        const std::uint32_t read = read_image(image_file, image, 0, 0x1F, &lowest, &highest);
        const std::uint32_t start_result = read_start(image_file, &start);
        const std::uint32_t sum = checksum(image_file, 0, 0xFFFFFFFF);
        const std::uint32_t sum32 = checksum32(image_file, 0, 0xFFFFFFFF);
        const std::uint32_t appended = write_image(append_file, image, 0x100, 0x110, 0xFF);
        const std::uint32_t start_appended = write_start(append_file, 0x08000101);
        scrub();
        enable();
        void* wait = wait_create("waiting");
        void* progress = progress_create("working");
        failing = false;
        expect(("readhexfiletobuffer" + when).c_str(), read, fail ? HEXFILE_INTERNAL_ERROR : HEXFILE_OK);
        expect(("readhexfilestartaddress" + when).c_str(), start_result, fail ? HEXFILE_INTERNAL_ERROR : HEXFILE_OK);
        expect(("readhexfilechecksum" + when).c_str(), sum, fail ? 0 : 0x78 + 0xFFu * (0x10000 - 16));
        expect(("readhexfilechecksum32 is zero" + when).c_str(), sum32 == 0, fail);
        expect(("writehexfilefrombuffer" + when).c_str(), appended, fail ? 1 : 0);
        expect(("writehexfilestartaddress" + when).c_str(), start_appended, fail ? 1 : 0);
        expect(("refused append leaves the file as it was" + when).c_str(),
               file_bytes(append_file) == append_text, fail);
        expect(("WaitWindow_Create answers null" + when).c_str(), wait == nullptr, fail);
        expect(("ProgBar_Create answers null" + when).c_str(), progress == nullptr, fail);
        wait_close(wait);
        progress_close(progress);
    }

    // A dialog made with memory, then driven without: no control can be
    // looked up, nothing is offered, and closing it frees it all the same.
    enable();
    void* progress = progress_create("working");
    expect("ProgBar_Create with memory", progress != nullptr, 1);
    failing = true;
    progress_set(progress, 50);
    const std::int32_t cancelled = progress_check(progress);
    progress_close(progress);
    failing = false;
    expect("ProgBar_CheckCancel without memory", static_cast<std::uint32_t>(cancelled), 0);

    expect("allocations were refused", refused_allocations > 0, 1);
    std::remove(image_file);
    std::remove(append_file);
    FreeLibrary(library);
    std::printf("%d failed\n", failures);
    return failures;
}
