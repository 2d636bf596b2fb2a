// shiftleft, shiftright and reverse on 32000-bit regions: the word-at-a-time
// kernels against the bit-by-bit loop over a zeroed 4000-byte work area that
// they replace. Checks that both give identical bytes, prints the time of
// each and the speed-up, and exits with 1 when a speed-up is below 20 or a
// result differs.
//
//   bit_operations_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Seconds per call, the best of several rounds; each call works on a fresh
// copy of the input so that every round does the same work.
double seconds_per_call(Operation operation, std::uint32_t n, std::uint32_t s, const Bytes& input, int repetitions,
                        Bytes& output) {
    double best = 1e9;
    Bytes buffer(input.size());
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repetitions; ++i) {
            std::memcpy(buffer.data(), input.data(), input.size());
            operation(n, s, buffer.data());
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / repetitions);
    }
    output = buffer;
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    std::mt19937 random(1);
    const struct {
        const char* name;
        std::uint32_t n, s;
        Operation bitwise, words;
    } cases[] = {
        {"shiftleft  n=31987 s=13", 31987, 13, bitwise_shift_left, tarvek::bits::shift_towards_end},
        {"shiftright n=31987 s=13", 31987, 13, bitwise_shift_right, tarvek::bits::shift_towards_start},
        {"reverse    n=32000     ", 32000, 0, bitwise_reverse, word_reverse},
        {"reverse    n=31995     ", 31995, 0, bitwise_reverse, word_reverse},
    };
    int status = 0;
    std::printf("%-24s %12s %12s %9s  %s\n", "operation", "bit loop", "words", "speed-up", "result");
    for (const auto& c : cases) {
        Bytes input(work_area_bytes);
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        Bytes bitwise_output, words_output;
        const double bitwise = seconds_per_call(c.bitwise, c.n, c.s, input, repetitions, bitwise_output);
        const double words = seconds_per_call(c.words, c.n, c.s, input, repetitions, words_output);
        const double speed_up = bitwise / words;
        const bool identical = bitwise_output == words_output;
        std::printf("%-24s %9.2f us %9.2f us %8.1fx  %s\n", c.name, bitwise * 1e6, words * 1e6, speed_up,
                    identical ? "identical" : "DIFFERENT");
        if (!identical || speed_up < required_speed_up) status = 1;
    }
    if (status != 0) std::printf("FAILED: a result differs or a speed-up is below %.0fx\n", required_speed_up);
    return status;
}
