// shiftleft, shiftright and reverse on 32000-bit regions: the word-at-a-time
// kernels against the bit-by-bit loop over a zeroed 4000-byte work area that
// they replace. Checks that both give identical bytes, prints the time per
// call of each (least and median over the rounds) and the speed-up (least
// and median of the rounds' own ratios), and exits with 1 when a median
// speed-up is below 20 or a result differs.
//
//   bit_operations_bench        (no arguments: the work is fixed)
//
// The verdict has to hold on a machine busy with other builds. So each round
// times a batch of the bit loop and a batch of the kernel back to back, in
// alternating order, and takes their ratio there: a clock change or a burst
// of load hits both sides of one round instead of one side of the whole
// measurement. A round that was preempted gives one outlying ratio, which
// the median of many rounds passes over. Every call works on a fresh copy of
// the input, counted on both sides, so the figure errs low if anything.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bits/bit_string.h"

namespace {

using tarvek::bits::byte_span;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t work_area_bytes = 4000;
constexpr double required_speed_up = 20.0;

bool bit_of(const std::uint8_t* bytes, std::uint32_t k) { return (bytes[k >> 3] >> (7 - (k & 7))) & 1; }
void set_bit(std::uint8_t* bytes, std::uint32_t k) { bytes[k >> 3] |= static_cast<std::uint8_t>(0x80 >> (k & 7)); }

// The bit-by-bit form: zero the work area, set each destination bit of a set
// input bit, copy the L bytes back.
void bitwise_shift_left(std::uint32_t n, std::uint32_t s, std::uint8_t* buffer) {
    std::uint8_t work[work_area_bytes];
    std::memset(work, 0, sizeof work);
    for (std::uint32_t k = 0; k < n; ++k)
        if (bit_of(buffer, k)) set_bit(work, k + s);
    std::memcpy(buffer, work, byte_span(n + s));
}

void bitwise_shift_right(std::uint32_t n, std::uint32_t s, std::uint8_t* buffer) {
    std::uint8_t work[work_area_bytes];
    std::memset(work, 0, sizeof work);
    for (std::uint32_t k = s; k < n + s; ++k)
        if (bit_of(buffer, k)) set_bit(work, k - s);
    std::memcpy(buffer, work, byte_span(n + s));
}

void bitwise_reverse(std::uint32_t n, std::uint32_t, std::uint8_t* buffer) {
    std::uint8_t work[work_area_bytes];
    std::memset(work, 0, sizeof work);
    for (std::uint32_t k = 0; k < n; ++k)
        if (bit_of(buffer, k)) set_bit(work, n - 1 - k);
    std::memcpy(buffer, work, byte_span(n));
}

void word_reverse(std::uint32_t n, std::uint32_t, std::uint8_t* buffer) {
    tarvek::bits::reverse_bit_string(n, buffer);
}

using Operation = void (*)(std::uint32_t, std::uint32_t, std::uint8_t*);

// Pinned work: a batch of either side lasts some 100 to 300 us natively,
// long enough for the clock and short enough to fit between preemptions.
constexpr int rounds = 301;
constexpr int bitwise_calls_per_batch = 2;
constexpr int words_calls_per_batch = 128;

struct Case {
    const char* name;
    std::uint32_t n, s;
    Operation bitwise, words;
};

// Seconds per call of one batch; `buffer` ends holding the last result.
double time_batch(const Case& c, Operation operation, int calls, const Bytes& input, Bytes& buffer) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        std::memcpy(buffer.data(), input.data(), input.size());
        operation(c.n, c.s, buffer.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double least_of(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

struct Measurement {
    std::vector<double> bitwise, words, speed_up;  // one entry per round
    bool identical = true;
};

Measurement measure(const Case& c, const Bytes& input) {
    Measurement m;
    Bytes bitwise_buffer(input.size()), words_buffer(input.size());
    for (int round = 0; round < rounds; ++round) {
        double bitwise, words;
        if (round % 2 == 0) {
            bitwise = time_batch(c, c.bitwise, bitwise_calls_per_batch, input, bitwise_buffer);
            words = time_batch(c, c.words, words_calls_per_batch, input, words_buffer);
        } else {
            words = time_batch(c, c.words, words_calls_per_batch, input, words_buffer);
            bitwise = time_batch(c, c.bitwise, bitwise_calls_per_batch, input, bitwise_buffer);
        }
        m.bitwise.push_back(bitwise);
        m.words.push_back(words);
        m.speed_up.push_back(bitwise / words);
        if (bitwise_buffer != words_buffer) m.identical = false;
    }
    return m;
}

}  // namespace

int main() {
    std::mt19937 random(1);
    const Case cases[] = {
        {"shiftleft  n=31987 s=13", 31987, 13, bitwise_shift_left, tarvek::bits::shift_towards_end},
        {"shiftright n=31987 s=13", 31987, 13, bitwise_shift_right, tarvek::bits::shift_towards_start},
        {"reverse    n=32000     ", 32000, 0, bitwise_reverse, word_reverse},
        {"reverse    n=31995     ", 31995, 0, bitwise_reverse, word_reverse},
    };
    int status = 0;
    std::printf("%d rounds, each %d calls of the bit loop and %d of the words; times per call\n", rounds,
                bitwise_calls_per_batch, words_calls_per_batch);
    std::printf("%-24s %21s %21s %17s  %s\n", "operation", "bit loop min/median", "words min/median",
                "speed-up min/med", "result");
    for (const auto& c : cases) {
        Bytes input(work_area_bytes);
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        const Measurement m = measure(c, input);
        const double speed_up = median_of(m.speed_up);
        std::printf("%-24s %8.2f / %8.2f us %8.2f / %8.2f us %7.1fx / %6.1fx  %s\n", c.name, least_of(m.bitwise) * 1e6,
                    median_of(m.bitwise) * 1e6, least_of(m.words) * 1e6, median_of(m.words) * 1e6,
                    least_of(m.speed_up), speed_up, m.identical ? "identical" : "DIFFERENT");
        if (!m.identical || speed_up < required_speed_up) status = 1;
    }
    if (status != 0) std::printf("FAILED: a result differs or a median speed-up is below %.0fx\n", required_speed_up);
    return status;
}
