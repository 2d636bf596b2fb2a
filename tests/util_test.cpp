// Seconds timer, random numbers, system queries and the stack scrub through
// the loaded library. CTest runs every case in a process of its own, so each
// starts with the state the library has at load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tests/support/library.h"

namespace {

using tarvek::test::library;

// The seconds clock as the library reads it: low 32 bits of the calendar time.
std::uint32_t clock_now() { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))); }

// ---- seconds timer ---------------------------------------------------------

// Before the first reset the reference time is 0, so both timers count from
// 1970; the first Seconds_Timer then makes now the reference.
TEST(SecondsTimer, CountsFromTheEpochUntilTheFirstReset) {
    const auto& lib = library();
    const std::uint32_t before = clock_now();
    const std::int32_t no_reset = lib.Seconds_Timer_NoReset();
    const std::int32_t first = lib.Seconds_Timer();
    const std::uint32_t after = clock_now();
    for (const std::int32_t result : {no_reset, first}) {
        EXPECT_GE(static_cast<std::uint32_t>(result), before);
        EXPECT_LE(static_cast<std::uint32_t>(result), after);
    }
    const std::int32_t since_reset = lib.Seconds_Timer_NoReset();
    EXPECT_GE(since_reset, 0);
    EXPECT_LE(static_cast<std::uint32_t>(since_reset), clock_now() - before);
}

// A reset starts a new interval; the no-reset timer leaves the reference
// alone, so while the clock runs forward its results do not decrease. The
// bounds are the whole seconds the clock moved between the calls.
TEST(SecondsTimer, ResetStartsANewIntervalAndNoResetKeepsIt) {
    const auto& lib = library();
    const std::uint32_t before_reference = clock_now();
    lib.Seconds_Timer();
    const std::uint32_t start = clock_now();
    const std::int32_t first = lib.Seconds_Timer_NoReset();
    const std::int32_t second = lib.Seconds_Timer_NoReset();
    const std::int32_t reset = lib.Seconds_Timer();
    const std::int32_t after_reset = lib.Seconds_Timer();
    const std::uint32_t end = clock_now();
    const auto moved = static_cast<std::int32_t>(end - start);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
    EXPECT_GE(reset, second);
    EXPECT_LE(reset, static_cast<std::int32_t>(end - before_reference));
    EXPECT_GE(after_reset, 0);
    EXPECT_LE(after_reset, moved);
    if (moved == 0) {
        EXPECT_EQ(after_reset, 0) << "two resets within one second of the clock";
    }
}

// ---- random numbers --------------------------------------------------------

// The generator written out independently: state * 214013 + 2531011 modulo
// 2^32, a draw is bits 16 to 30 of the new state, a byte its upper 8 bits.
struct ModelGenerator {
    std::uint32_t state;
    std::uint32_t draw() {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(draw() * 256 / 32768); }
    std::uint32_t word() {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) word = word * 256 + byte();
        return word;
    }
};

// The model agrees with the published example: seed 1234567890.
TEST(RandomNumbers, ModelFollowsTheWorkedExample) {
    ModelGenerator model{1234567890u};
    const std::uint32_t draws[] = {1178, 3658, 9904, 19467, 9096};
    for (std::uint32_t expected : draws) EXPECT_EQ(model.draw(), expected);
    ModelGenerator seeded{1234567890u};
    seeded.draw();
    EXPECT_EQ(seeded.word(), 0x1C4D9847u);
}

// The first call seeds the calling thread from the seconds clock, throws one
// draw away and then draws; the seed lies between two clock reads around it.
// Later calls continue the same sequence without seeding again.
TEST(RandomNumbers, FirstCallSeedsFromTheClock) {
    const auto& lib = library();
    const std::uint32_t before = clock_now();
    const std::uint32_t first_word = lib.GetRandInt();
    const std::uint32_t after = clock_now();
    std::vector<std::uint8_t> later;
    for (int i = 0; i < 8; ++i) later.push_back(lib.GetRandChar());
    const std::uint32_t later_word = lib.GetRandInt();

    int matching_seeds = 0;
    for (std::uint32_t seed = before; seed - before <= after - before; ++seed) {
        ModelGenerator model{seed};
        model.draw();
        if (model.word() != first_word) continue;
        ++matching_seeds;
        for (std::size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i], model.byte()) << "byte " << i;
        EXPECT_EQ(later_word, model.word());
    }
    EXPECT_EQ(matching_seeds, 1) << "no seed between " << before << " and " << after << " gives 0x" << std::hex
                                 << first_word;
}

// Only the first thread is seeded; every other thread draws from state 1,
// the same sequence in every process.
TEST(RandomNumbers, OtherThreadsDrawTheUnseededSequence) {
    const auto& lib = library();
    lib.GetRandChar();  // the seeding call, on this thread
    for (int thread = 0; thread < 2; ++thread) {
        std::vector<std::uint8_t> bytes;
        std::uint32_t word = 0;
        std::thread([&] {
            for (int i = 0; i < 4; ++i) bytes.push_back(lib.GetRandChar());
            word = lib.GetRandInt();
        }).join();
        EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 144, 49, 207})) << "thread " << thread;
        ModelGenerator model{1};
        for (int i = 0; i < 4; ++i) model.byte();
        EXPECT_EQ(word, model.word()) << "thread " << thread;
    }
}

// ---- system queries --------------------------------------------------------

#if defined(_WIN32)
// What the test program itself learns from the system it runs on.
struct RunningWindows {
    bool nt_family;
    unsigned major;
};

RunningWindows running_windows() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    return {info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion};
}

// The Windows version that a run under Wine was configured for (see
// tests/CMakeLists.txt), and the answers it must give.
TEST(SystemQueries, AnswerForTheConfiguredWindowsVersion) {
    const char* configured = std::getenv("TARVEK_WINDOWS_VERSION");
    if (configured == nullptr) GTEST_SKIP() << "no Windows version configured for this run";
    const struct {
        const char* version;
        std::int32_t nt, vista;
    } versions[] = {{"win98", 0, 0}, {"win2k", 1, 0}, {"winxp", 1, 0}, {"vista", 1, 1}, {"win7", 1, 1}, {"win10", 1, 1}};
    for (const auto& v : versions) {
        if (std::strcmp(v.version, configured) != 0) continue;
        EXPECT_EQ(library().IsWinNT(), v.nt) << configured;
        EXPECT_EQ(library().IsWinVista(), v.vista) << configured;
        return;
    }
    FAIL() << "unknown Windows version " << configured;
}

TEST(SystemQueries, AgreeWithTheRunningSystem) {
    const RunningWindows system = running_windows();
    EXPECT_EQ(library().IsWinNT(), system.nt_family ? 1 : 0);
    EXPECT_EQ(library().IsWinVista(), system.nt_family && system.major > 5 ? 1 : 0) << "major " << system.major;
}
#else
// Natively there is no Windows: neither the NT family nor Vista or later.
TEST(SystemQueries, NativeBuildIsNoWindows) {
    EXPECT_EQ(library().IsWinNT(), 0);
    EXPECT_EQ(library().IsWinVista(), 0);
}
#endif

// ---- stack scrub -----------------------------------------------------------

constexpr std::size_t scrub_bytes = 65536;
constexpr unsigned char paint = 0xA5;
// memclean's own frame words (return addresses, saved registers, the block's
// address, alignment) lie between the caller's stack pointer and the zeroed
// area; they are not checked.
constexpr std::size_t frame_allowance = 128;

// Fills the stack below the caller with a pattern that memclean must
// overwrite; volatile keeps the stores. Neither this nor the reading below
// is instrumented: a sanitizer's hooks at a function's entry and exit would
// write below the stack pointer themselves.
__attribute__((noinline, no_sanitize_address, no_sanitize_thread)) void paint_stack_below() {
    volatile unsigned char area[scrub_bytes + 16384];
    for (std::size_t i = 0; i < sizeof area; ++i) area[i] = paint;
}

struct StackBelow {
    std::size_t zero = 0;     // zero bytes in the checked part
    std::size_t painted = 0;  // bytes still holding the pattern there
};

// Paints the stack, optionally calls memclean, and then, without calling
// anything that would write below the stack pointer, counts what the 64 KiB
// below this frame hold (minus the frame words next to the stack pointer).
__attribute__((noinline, no_sanitize_address, no_sanitize_thread)) StackBelow read_stack_below(void (*scrub)()) {
    paint_stack_below();
    if (scrub != nullptr) scrub();
    const unsigned char* stack_pointer;
#if defined(__i386__)
    asm volatile("movl %%esp, %0" : "=r"(stack_pointer));
#elif defined(__x86_64__)
    asm volatile("movq %%rsp, %0" : "=r"(stack_pointer));
#elif defined(__aarch64__)
    asm volatile("mov %0, sp" : "=r"(stack_pointer));
#else
#error "no way to read the stack pointer on this processor"
#endif
    StackBelow below;
    const volatile unsigned char* cursor = stack_pointer - scrub_bytes;
    const volatile unsigned char* const end = stack_pointer - frame_allowance;
    for (; cursor < end; ++cursor) {
        const unsigned char byte = *cursor;
        below.zero += byte == 0;
        below.painted += byte == paint;
    }
    return below;
}

TEST(StackScrub, ZeroesTheStackBelowTheCaller) {
    constexpr std::size_t checked = scrub_bytes - frame_allowance;
    // Without memclean the pattern is there to see: the reading works.
    const StackBelow control = read_stack_below(nullptr);
    EXPECT_GE(control.painted, checked - 256) << "the stack below the frame does not hold the pattern";

    const StackBelow scrubbed = read_stack_below(library().memclean);
    EXPECT_EQ(scrubbed.zero, checked) << scrubbed.painted << " bytes still hold the pattern";
}

// A fill through a volatile pointer, so that painting a block that is freed
// right after is not dropped as a dead store.
void* (*const volatile fill)(void*, int, std::size_t) = std::memset;

struct HeapBlockAfter {
    bool same_block = false;  // the heap handed the painted block back
    std::size_t zero = 0;     // zero bytes past the heap's own words
    std::size_t painted = 0;  // bytes still holding the pattern there
};

// Paints a block of memclean's size and frees it, optionally calls memclean
// (whose block the heap takes from the same place), and reads what a new
// block of that size holds, past the words the heap writes into a freed block.
HeapBlockAfter heap_block_after(void (*scrub)()) {
    constexpr std::size_t heap_allowance = 64;
    void* const painted = std::malloc(scrub_bytes);
    if (painted == nullptr) return {};
    fill(painted, paint, scrub_bytes);
    std::free(painted);
    if (scrub != nullptr) scrub();
    auto* const again = static_cast<unsigned char*>(std::malloc(scrub_bytes));
    HeapBlockAfter after;
    after.same_block = again == painted;
    if (after.same_block) {
        for (std::size_t i = heap_allowance; i < scrub_bytes; ++i) {
            after.zero += again[i] == 0;
            after.painted += again[i] == paint;
        }
    }
    std::free(again);
    return after;
}

// Where the heap hands the same block back before and after (not under
// AddressSanitizer, which holds freed blocks back), the block memclean gave
// back holds zeros.
TEST(StackScrub, FreedHeapBlockHoldsZeros) {
    const auto& lib = library();  // loaded first: loading allocates
    const HeapBlockAfter control = heap_block_after(nullptr);
    if (!control.same_block) GTEST_SKIP() << "the heap does not hand the same block back";
    EXPECT_GT(control.painted, scrub_bytes / 2) << "without memclean the pattern is there to see";

    const HeapBlockAfter scrubbed = heap_block_after(lib.memclean);
    if (!scrubbed.same_block) GTEST_SKIP() << "the heap did not hand the same block back";
    EXPECT_EQ(scrubbed.painted, 0u);
    EXPECT_EQ(scrubbed.zero, scrub_bytes - 64);
}

}  // namespace
