// Every export called as a 32-bit host may call it: the i386 convention
// promises a stack aligned to 4 bytes and no more. MSVC and Delphi hosts, and
// threads started by CreateThread, call at any of 0, 4, 8 or 12 bytes past a
// 16-byte boundary, while MinGW-built programs such as the other tests keep 16
// at every call and so never show a callee that assumes it. Each case here
// runs through an assembly shim at all four offsets and must give what it
// gives at offset 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/library.h"
#include "tests/support/stack_probe.h"

namespace {

using tarvek::test::library;

#if defined(_WIN64)

TEST(StackAlignment, EveryExportAtEveryFourByteOffset) {
    GTEST_SKIP() << "the x64 convention keeps the stack aligned to 16 bytes at every call";
}
TEST(StackAlignment, ChecksumsOnThreadsStartedByTheSystem) {
    GTEST_SKIP() << "the x64 convention keeps the stack aligned to 16 bytes at every call";
}

#else

constexpr std::uint32_t offsets[] = {0, 4, 8, 12};

std::uint32_t slot(const void* pointer) { return reinterpret_cast<std::uint32_t>(pointer); }

template <class Function>
const void* address(Function function) {
    return reinterpret_cast<const void*>(function);
}

// One export with its argument slots. `prepare` runs before each call (fresh
// buffers, files, windows); `observe` turns the call's result into what must
// be the same at every offset (the result itself, a buffer, a file).
struct Call {
    const char* name;
    const void* function;
    std::function<std::vector<std::uint32_t>()> prepare;
    std::function<std::string(std::uint32_t result)> observe;
};

std::string result_only(std::uint32_t result) { return std::to_string(result); }
std::string nothing_to_compare(std::uint32_t) { return {}; }

std::uint32_t call_at(const Call& call, std::uint32_t offset) {
    const std::vector<std::uint32_t> slots = call.prepare ? call.prepare() : std::vector<std::uint32_t>{};
    return tarvek_call_at_stack_offset(call.function, slots.data(), static_cast<std::uint32_t>(slots.size()),
                                       offset);
}

// Runs every call at every offset; the names called go into `called`.
void run_at_every_offset(const std::vector<Call>& calls, std::set<std::string>& called) {
    for (const Call& call : calls) {
        called.insert(call.name);
        const std::string at_zero = call.observe(call_at(call, 0));
        for (const std::uint32_t offset : offsets) {
            EXPECT_EQ(call.observe(call_at(call, offset)), at_zero)
                << call.name << " with the stack " << offset << " bytes past a 16-byte boundary";
        }
    }
}

// Records of 16 and 32 bytes (the SSE2 paths take 16 bytes a step) in two
// 64 KiB blocks, and a start address.
std::string long_record_file() {
    using tarvek::test::record;
    std::vector<std::uint8_t> bytes(32);
    std::string text;
    for (unsigned line = 0; line < 8; ++line) {
        for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(line * 37 + i * 11);
        text += record(0, line * 32, bytes);
    }
    text += record(4, 0, {0x00, 0x01});
    for (unsigned line = 0; line < 4; ++line) {
        const std::vector<std::uint8_t> sixteen(bytes.begin() + line, bytes.begin() + line + 16);
        text += record(0, 0xFFC0 + line * 16, sixteen);
    }
    text += record(5, 0, {0x08, 0x00, 0x01, 0xC1});
    return text + record(1, 0, {});
}

struct Buffers {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x200);
    std::uint32_t lowest = 0, highest = 0, start = 0;
    char text[256] = {};
    std::uint8_t bits[40] = {};
    char path[TARVEK_DLL_PATH_SIZE] = {};
    void* window = nullptr;
};

std::string bytes_of(const void* data, std::size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

std::vector<Call> hex_calls(Buffers& b, const std::string& file, const std::string& written) {
    const auto& lib = library();
    static const char pair[] = "A5";
    const std::string name = file;
    const std::string output = written;
    return {
        {"readhex", address(lib.readhex), [] { return std::vector<std::uint32_t>{'c'}; }, result_only},
        {"readhex2", address(lib.readhex2), [] { return std::vector<std::uint32_t>{slot(pair)}; }, result_only},
        {"readhex2_checked", address(lib.readhex2_checked), [] { return std::vector<std::uint32_t>{slot(pair)}; },
         result_only},
        {"readhexfiletobuffer", address(lib.readhexfiletobuffer),
         [&b, name] {
             std::fill(b.image.begin(), b.image.end(), 0xEE);
             return std::vector<std::uint32_t>{slot(name.c_str()), slot(b.image.data()), 0x00000000,
                                               static_cast<std::uint32_t>(b.image.size() - 1), slot(&b.lowest),
                                               slot(&b.highest)};
         },
         [&b](std::uint32_t result) {
             return result_only(result) + bytes_of(b.image.data(), b.image.size()) + std::to_string(b.lowest) +
                    "-" + std::to_string(b.highest);
         }},
        {"hexfile_errors", address(lib.hexfile_errors),
         [&b] {
             std::memset(b.text, 0, sizeof b.text);
             return std::vector<std::uint32_t>{HEXFILE_NO_DATA, slot(b.text)};
         },
         [&b](std::uint32_t) { return std::string(b.text); }},
        {"readhexfilestartaddress", address(lib.readhexfilestartaddress),
         [&b, name] { return std::vector<std::uint32_t>{slot(name.c_str()), slot(&b.start)}; },
         [&b](std::uint32_t result) { return result_only(result) + "/" + std::to_string(b.start); }},
        {"readhexfilechecksum", address(lib.readhexfilechecksum),
         [name] { return std::vector<std::uint32_t>{slot(name.c_str()), 0x00000000, 0x0000FFFF}; }, result_only},
        {"readhexfilechecksum", address(lib.readhexfilechecksum),
         [name] { return std::vector<std::uint32_t>{slot(name.c_str()), 0x00000000, 0xFFFFFFFF}; }, result_only},
        {"readhexfilechecksum32", address(lib.readhexfilechecksum32),
         [name] { return std::vector<std::uint32_t>{slot(name.c_str()), 0x00000000, 0x0000FFFF}; }, result_only},
        {"readhexfilechecksum32", address(lib.readhexfilechecksum32),
         [name] { return std::vector<std::uint32_t>{slot(name.c_str()), 0x00000000, 0xFFFFFFFF}; }, result_only},
        {"writehexfilefrombuffer", address(lib.writehexfilefrombuffer),
         [&b, output] {
             DeleteFileA(output.c_str());
             for (std::size_t i = 0; i < b.image.size(); ++i) b.image[i] = static_cast<std::uint8_t>(i * 7);
             return std::vector<std::uint32_t>{slot(output.c_str()), slot(b.image.data()), 0x0800FFA0,
                                               0x0800FFA0 + 0x150, 0xFF};
         },
         [output](std::uint32_t result) { return result_only(result) + tarvek::test::read_bytes(output); }},
        {"writehexfilestartaddress", address(lib.writehexfilestartaddress),
         [output] {
             DeleteFileA(output.c_str());
             return std::vector<std::uint32_t>{slot(output.c_str()), 0x080001C1};
         },
         [output](std::uint32_t result) { return result_only(result) + tarvek::test::read_bytes(output); }},
    };
}

std::vector<Call> bit_calls(Buffers& b) {
    const auto& lib = library();
    const auto fresh_bits = [&b] {
        for (unsigned i = 0; i < sizeof b.bits; ++i) b.bits[i] = static_cast<std::uint8_t>(0x5A ^ (i * 29));
    };
    const auto bits_after = [&b](std::uint32_t result) {
        return std::to_string(result == slot(b.bits)) + bytes_of(b.bits, sizeof b.bits);
    };
    return {
        {"shiftleft", address(lib.shiftleft),
         [&b, fresh_bits] {
             fresh_bits();
             return std::vector<std::uint32_t>{250, 45, slot(b.bits)};
         },
         bits_after},
        {"shiftright", address(lib.shiftright),
         [&b, fresh_bits] {
             fresh_bits();
             return std::vector<std::uint32_t>{250, 45, slot(b.bits)};
         },
         bits_after},
        {"reverse", address(lib.reverse),
         [&b, fresh_bits] {
             fresh_bits();
             return std::vector<std::uint32_t>{301, slot(b.bits)};
         },
         bits_after},
        {"reverse_bytes", address(lib.reverse_bytes),
         [&b, fresh_bits] {
             fresh_bits();
             return std::vector<std::uint32_t>{sizeof b.bits - 3, slot(b.bits)};
         },
         [&b](std::uint32_t) { return bytes_of(b.bits, sizeof b.bits); }},
        {"reverse8", address(lib.reverse8), [] { return std::vector<std::uint32_t>{0x12}; }, result_only},
        {"reverse16", address(lib.reverse16), [] { return std::vector<std::uint32_t>{0x1234}; }, result_only},
        {"reverse32", address(lib.reverse32), [] { return std::vector<std::uint32_t>{0x12345678}; }, result_only},
        {"reverse16_bytes", address(lib.reverse16_bytes), [] { return std::vector<std::uint32_t>{0x1234}; },
         result_only},
        {"reverse32_bytes", address(lib.reverse32_bytes), [] { return std::vector<std::uint32_t>{0x12345678}; },
         result_only},
        {"IsBetween", address(lib.IsBetween), [] { return std::vector<std::uint32_t>{5, 1, 9}; }, result_only},
        {"IsInRange", address(lib.IsInRange), [] { return std::vector<std::uint32_t>{0xFFFFFFF0, 0xFFFFFF00, 0x200}; },
         result_only},
    };
}

std::vector<Call> log_calls() {
    const auto& lib = library();
    static const char message[] = "at any stack offset";
    static const char colour[] = "red";
    return {
        {"LogStart", address(lib.LogStart), nullptr, nothing_to_compare},
        {"LogMessage", address(lib.LogMessage), [] { return std::vector<std::uint32_t>{slot(message)}; },
         nothing_to_compare},
        {"LogChar", address(lib.LogChar), [] { return std::vector<std::uint32_t>{'x'}; }, nothing_to_compare},
        {"LogColor", address(lib.LogColor), [] { return std::vector<std::uint32_t>{slot(colour)}; },
         nothing_to_compare},
        {"LogTime", address(lib.LogTime), nullptr, nothing_to_compare},
        {"LogStop", address(lib.LogStop), nullptr, nothing_to_compare},
    };
}

// The windows: each call makes its own window, or works on one made just
// before by a plain call, and reads back what the window shows.
std::vector<Call> window_calls(Buffers& b) {
    const auto& lib = library();
    static const char text[] = "Aligned to four bytes only";
    const auto text_of = [](void* window) {
        char shown[128] = {};
        HWND dialog = nullptr;
        // The objects are opaque: the window to read is the active one.
        dialog = GetActiveWindow();
        if (window == nullptr || dialog == nullptr) return std::string("no window");
        GetWindowTextA(dialog, shown, sizeof shown);
        return std::string(shown);
    };
    const auto progress_dialog = [&b] {
        if (b.window == nullptr) b.window = library().ProgBar_Create(text);
        return b.window;
    };
    return {
        {"Tarvek_Enable", address(lib.Tarvek_Enable), nullptr, nothing_to_compare},
        {"WaitWindow_Create", address(lib.WaitWindow_Create), [] { return std::vector<std::uint32_t>{slot(text)}; },
         [](std::uint32_t result) {
             const bool made = result != 0;
             library().WaitWindow_Close(reinterpret_cast<void*>(result));
             return std::to_string(made);
         }},
        {"WaitWindow_Close", address(lib.WaitWindow_Close),
         [] { return std::vector<std::uint32_t>{slot(library().WaitWindow_Create(text))}; }, nothing_to_compare},
        {"ProgBar_Create", address(lib.ProgBar_Create), [] { return std::vector<std::uint32_t>{slot(text)}; },
         [text_of](std::uint32_t result) {
             void* window = reinterpret_cast<void*>(result);
             const std::string caption = text_of(window);
             library().ProgBar_Close(window);
             return caption;
         }},
        {"ProgBar_SetState", address(lib.ProgBar_SetState),
         [progress_dialog] { return std::vector<std::uint32_t>{slot(progress_dialog()), 40}; },
         nothing_to_compare},
        {"ProgBar_CheckCancel", address(lib.ProgBar_CheckCancel),
         [progress_dialog] { return std::vector<std::uint32_t>{slot(progress_dialog())}; }, result_only},
        {"ProgBar_Close", address(lib.ProgBar_Close),
         [&b, progress_dialog] {
             void* window = progress_dialog();
             b.window = nullptr;
             return std::vector<std::uint32_t>{slot(window)};
         },
         nothing_to_compare},
        {"SetWaitCursor", address(lib.SetWaitCursor), nullptr,
         [](std::uint32_t result) {
             library().StopWaitCursor(reinterpret_cast<void*>(result));
             return std::string();
         }},
        {"StopWaitCursor", address(lib.StopWaitCursor),
         [] { return std::vector<std::uint32_t>{slot(library().SetWaitCursor())}; }, nothing_to_compare},
        {"Tarvek_Disable", address(lib.Tarvek_Disable), nullptr, nothing_to_compare},
    };
}

std::vector<Call> utility_calls(Buffers& b) {
    const auto& lib = library();
    return {
        {"GetTarvekDllPath", address(lib.GetTarvekDllPath),
         [&b] {
             std::memset(b.path, 0, sizeof b.path);
             return std::vector<std::uint32_t>{slot(b.path)};
         },
         [&b](std::uint32_t) { return std::string(b.path); }},
        {"Seconds_Timer", address(lib.Seconds_Timer), nullptr, nothing_to_compare},
        {"Seconds_Timer_NoReset", address(lib.Seconds_Timer_NoReset), nullptr, nothing_to_compare},
        {"GetRandChar", address(lib.GetRandChar), nullptr, nothing_to_compare},
        {"GetRandInt", address(lib.GetRandInt), nullptr, nothing_to_compare},
        {"memclean", address(lib.memclean), nullptr, nothing_to_compare},
        {"IsWinNT", address(lib.IsWinNT), nullptr, result_only},
        {"IsWinVista", address(lib.IsWinVista), nullptr, result_only},
    };
}

TEST(StackAlignment, EveryExportAtEveryFourByteOffset) {
    const std::string file = tarvek::test::hex_file("long-records.hex", long_record_file());
    const std::string written = tarvek::test::temp_path("written.hex");
    Buffers buffers;
    std::set<std::string> called;
    run_at_every_offset(hex_calls(buffers, file, written), called);
    run_at_every_offset(bit_calls(buffers), called);
    run_at_every_offset(log_calls(), called);
    run_at_every_offset(window_calls(buffers), called);
    run_at_every_offset(utility_calls(buffers), called);

    // The fixture's data went through the paths under test: both blocks.
    EXPECT_NE(library().readhexfilechecksum(file.c_str(), 0, 0xFFFFFFFF), 0u);
    for (const std::string& name : tarvek::test::export_names())
        EXPECT_EQ(called.count(name), 1u) << name << " is not called at every offset";
}

// A thread's entry as the system calls it, with no realignment of its own: a
// plain stdcall function of one argument whose calls go out at whatever
// offset the system started the thread with, moved on by 4 for each step of
// the shim's own offset.
struct ThreadWork {
    const char* file;
    std::uint32_t offset;
    std::uint32_t sums[2];
};

DWORD WINAPI checksum_thread(void* parameter) {
    auto* work = static_cast<ThreadWork*>(parameter);
    const std::uint32_t whole[] = {slot(work->file), 0x00000000, 0xFFFFFFFF};
    work->sums[0] = tarvek_call_at_stack_offset(address(library().readhexfilechecksum), whole, 3, work->offset);
    work->sums[1] =
        tarvek_call_at_stack_offset(address(library().readhexfilechecksum32), whole, 3, work->offset);
    return 0;
}

DWORD WINAPI plain_checksum_thread(void* parameter) {
    auto* work = static_cast<ThreadWork*>(parameter);
    work->sums[0] = library().readhexfilechecksum(work->file, 0x00000000, 0xFFFFFFFF);
    work->sums[1] = library().readhexfilechecksum32(work->file, 0x00000000, 0xFFFFFFFF);
    return 0;
}

TEST(StackAlignment, ChecksumsOnThreadsStartedByTheSystem) {
    const std::string file = tarvek::test::hex_file("long-records.hex", long_record_file());
    const std::uint32_t byte_sum = library().readhexfilechecksum(file.c_str(), 0, 0xFFFFFFFF);
    const std::uint32_t word_sum = library().readhexfilechecksum32(file.c_str(), 0, 0xFFFFFFFF);
    ASSERT_NE(byte_sum, 0u);

    // Two at a time, as a host that checks two files at once.
    struct {
        LPTHREAD_START_ROUTINE entry;
        std::uint32_t offset;
    } const starts[] = {{plain_checksum_thread, 0}, {checksum_thread, 0}, {checksum_thread, 4},
                        {checksum_thread, 8},       {checksum_thread, 12}};
    for (const auto& start : starts) {
        ThreadWork work[2] = {{file.c_str(), start.offset, {}}, {file.c_str(), start.offset, {}}};
        HANDLE threads[2] = {CreateThread(nullptr, 0, start.entry, &work[0], 0, nullptr),
                             CreateThread(nullptr, 0, start.entry, &work[1], 0, nullptr)};
        ASSERT_NE(threads[0], nullptr);
        ASSERT_NE(threads[1], nullptr);
        EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 60000), WAIT_OBJECT_0);
        for (const ThreadWork& done : work) {
            EXPECT_EQ(done.sums[0], byte_sum) << "offset " << start.offset;
            EXPECT_EQ(done.sums[1], word_sum) << "offset " << start.offset;
        }
        CloseHandle(threads[0]);
        CloseHandle(threads[1]);
    }
}

#endif

}  // namespace
