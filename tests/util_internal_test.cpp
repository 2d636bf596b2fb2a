// The timer and the random generator against a seconds clock that the test
// sets, through the inner code's clock and pause parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "util/random.h"
#include "util/seconds_timer.h"

namespace {

std::uint32_t clock_value = 0;
int clock_reads = 0;
std::uint32_t test_clock() noexcept {
    ++clock_reads;
    return clock_value;
}

std::vector<std::uint32_t> pauses;
void test_pause(std::uint32_t milliseconds) noexcept { pauses.push_back(milliseconds); }

TEST(RandomNumbersWithASetClock, WorkedExampleSeededAt1234567890) {
    clock_value = 1234567890;
    EXPECT_EQ(tarvek::util::random_word(test_clock, test_pause), 0x1C4D9847u);
    EXPECT_EQ(clock_reads, 1) << "the clock is read once, by the seeding";
    EXPECT_EQ(pauses, std::vector<std::uint32_t>{100}) << "one pause of 100 ms, after seeding";

    // Seeded once: later draws continue the sequence without clock or pause.
    // Draws 6 to 9 after the seed 1234567890 are 19670, 28241, 27551, 24744.
    clock_value = 1;
    const std::uint8_t expected[] = {19670 >> 7, 28241 >> 7, 27551 >> 7, 24744 >> 7};
    for (std::uint8_t byte : expected) EXPECT_EQ(tarvek::util::random_byte(test_clock, test_pause), byte);
    EXPECT_EQ(clock_reads, 1);
    EXPECT_EQ(pauses.size(), 1u);
}

// Each step: the clock's reading, whether the call resets, and the result.
TEST(SecondsTimerWithASetClock, DifferencesModulo2To32ReadAsSigned) {
    const struct {
        std::uint32_t clock;
        bool reset;
        std::int32_t expected;
        const char* what;
    } steps[] = {
        {1234567890u, false, 1234567890, "reference 0 at load"},
        {1234567890u, true, 1234567890, "the first reset counts from 0 too"},
        {1234567890u, true, 0, "two resets within one second"},
        {1234567900u, false, 10, "no reset"},
        {1234567905u, false, 15, "no reset leaves the reference"},
        {1234567800u, true, -90, "clock set back"},
        {1234567790u, false, -10, "still behind the reference"},
        {0xFFFFFFF0u, true, -1234567816, "more than 2^31 ahead reads negative"},
        {0x00000010u, true, 32, "the low 32 bits wrap"},
        {0x80000010u, true, INT32_MIN, "exactly 2^31 apart"},
    };
    for (const auto& step : steps) {
        clock_value = step.clock;
        const std::int32_t result = step.reset ? tarvek::util::seconds_since_reference_then_reset(test_clock)
                                               : tarvek::util::seconds_since_reference(test_clock);
        EXPECT_EQ(result, step.expected) << step.what;
    }
}

}  // namespace
