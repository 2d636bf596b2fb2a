// Bit strings, byte arrays, word reversal, byte swaps and range tests
// through the loaded library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/library.h"
#if defined(_WIN32)
#include "tests/support/stack_probe.h"
#endif

namespace {

using tarvek::test::library;
using Bytes = std::vector<std::uint8_t>;

// Turns a buffer into text such as "0A BC " so that a failed EXPECT_EQ prints both buffers in
// full. Two buffers give equal text exactly when their sizes and bytes agree, and an empty buffer
// gives an empty string.
std::string hex(const Bytes& bytes) {
    std::string text;
    // Room for two digits, the space and the terminating null, which is exactly what one byte
    // formats to.
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

// Bytes that m bits occupy, with m a 32-bit count as the library sees it.
std::uint32_t span(std::uint32_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

// ---- a bit-by-bit model of the three bit operations ----------------------

// Bit k of a buffer: byte k / 8, mask 0x80 >> k % 8.
bool bit_of(const Bytes& bytes, std::uint64_t k) { return (bytes[k / 8] >> (7 - k % 8)) & 1; }
// Can turn a bit on but not off, so the target has to start as zeros for the result to mean
// anything. Bit 9, for instance, lands in byte 1 with mask 0x40. The caller keeps k inside the
// buffer.
void set_bit(Bytes& bytes, std::uint64_t k) { bytes[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8)); }

// Selects the export to call and the matching rule in the model. The same three values drive the
// tables, the model and the calls, so a new operation needs a case in each switch below.
enum class Operation { shift_left, shift_right, reverse };

const char* name_of(Operation operation) {
    switch (operation) {
        case Operation::shift_left: return "shiftleft";
        case Operation::shift_right: return "shiftright";
        case Operation::reverse: return "reverse";
    }
    // Reached just by a value outside the three enumerators.
    return "?";
}

// Gives L, the number of bytes from the start of the buffer that an operation rewrites. The sum n
// + s is taken in 32 bits on purpose: 0xFFFFFFFF + 3 becomes 2, which spans one byte. For reverse
// the distance plays no part.
std::uint32_t rewritten_bytes(Operation operation, std::uint32_t n, std::uint32_t s) {
    return operation == Operation::reverse ? span(n) : span(n + s);
}

// The rule read literally: start from zeros over the L rewritten bytes and,
// for every input bit in ascending order, set its destination. For regions
// whose sums do not wrap; `input` holds the L bytes.
Bytes model(Operation operation, std::uint32_t n, std::uint32_t s, const Bytes& input) {
    // Bits that receive no input bit must end as 0, and set_bit cannot clear them, so the output
    // starts out zeroed rather than as a copy of the input.
    Bytes output(input.size(), 0);
    // A 64-bit index keeps k + s exact. The destination and source must still fall inside the L
    // bytes, which holds as long as n + s fits in 32 bits.
    for (std::uint64_t k = 0; k < n; ++k) {
        switch (operation) {
            // A left shift moves bits to higher indices, that is, towards later bytes. With n = 3
            // and s = 2, 0xE5 (1110 0101) has bits 0 to 2 set; they go to bits 2 to 4 and give
            // 0x38.
            case Operation::shift_left:
                if (bit_of(input, k)) set_bit(output, k + s);
                break;
            // Here the loop index is the destination and the source lies s bits further on. With n
            // = 3 and s = 5, bits 5 to 7 of 0xE5 are 1, 0, 1 and become bits 0 to 2, giving 0xA0.
            case Operation::shift_right:
                if (bit_of(input, k + s)) set_bit(output, k);
                break;
            // The mirror is around the n bits, not around the whole bytes. For n = 12, bit 0 goes
            // to bit 11, so AB CD turns into 3D 50: the low half of CD is not part of the string
            // and the last four bits end as 0.
            case Operation::reverse:
                if (bit_of(input, k)) set_bit(output, n - 1 - k);
                break;
        }
    }
    return output;
}

// Runs the export on a heap block of exactly the L bytes it may touch, so
// that AddressSanitizer reports any access beyond them.
Bytes run(Operation operation, std::uint32_t n, std::uint32_t s, const Bytes& input) {
    const auto& lib = library();
    const std::size_t size = input.size();
    // An empty region still gets one allocated byte, so the export receives an ordinary address.
    // Nothing is copied in or out of it in that case.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(input.begin(), input.end(), block.get());
    // Starts as null so that a call that was not made fails the pointer comparison below.
    std::uint8_t* result = nullptr;
    switch (operation) {
        case Operation::shift_left: result = lib.shiftleft(n, s, block.get()); break;
        case Operation::shift_right: result = lib.shiftright(n, s, block.get()); break;
        case Operation::reverse: result = lib.reverse(n, block.get()); break;
    }
    // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns Bytes.
    EXPECT_EQ(result, block.get()) << "did not return the buffer";
    // Reads the result from the block itself and not through the returned pointer, so a wrong
    // return value is reported above without also upsetting the byte comparison.
    return Bytes(block.get(), block.get() + size);
}

// ---- worked examples ------------------------------------------------------

struct BitCase {
    // Decides which export the row is passed to.
    Operation operation;
    std::uint32_t n;
    std::uint32_t s;  // unused by reverse
    Bytes input;      // the buffer, including bytes past L that must stay
    // The whole buffer after the call, so it has as many bytes as the input and repeats the bytes
    // past L unchanged.
    Bytes expected;
};

// In the row with n = 16 and s = 3, the sum 19 spans three bytes: 0x1234 moved by three bits gives
// 02 46 80, and the fourth byte keeps its FF. A count of 0 with distance 5 still clears one byte,
// because the region follows from the sum; with both at 0 the region is empty and 5A stays.
const BitCase worked_examples[] = {
    {Operation::shift_left, 12, 4, {0xAB, 0xCD, 0xEF}, {0x0A, 0xBC, 0xEF}},
    {Operation::shift_left, 3, 2, {0xE5, 0x77}, {0x38, 0x77}},
    {Operation::shift_left, 16, 3, {0x12, 0x34, 0xFF, 0xFF}, {0x02, 0x46, 0x80, 0xFF}},
    {Operation::shift_left, 0, 5, {0xFF, 0xFF}, {0x00, 0xFF}},
    {Operation::shift_left, 4, 0, {0xFF}, {0xF0}},
    {Operation::shift_left, 0, 0, {0x5A}, {0x5A}},
    {Operation::shift_right, 4, 0, {0xFF}, {0xF0}},
    {Operation::shift_right, 0, 0, {0x5A}, {0x5A}},
    {Operation::shift_right, 12, 4, {0x0A, 0xBC, 0xEF}, {0xAB, 0xC0, 0xEF}},
    {Operation::shift_right, 12, 4, {0xAB, 0xCD, 0xEF}, {0xBC, 0xD0, 0xEF}},
    {Operation::shift_right, 3, 5, {0xE5, 0x77}, {0xA0, 0x77}},
    {Operation::shift_right, 0, 9, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0xFF}},
    {Operation::shift_right, 16, 3, {0x02, 0x46, 0x9F, 0xFF}, {0x12, 0x34, 0x00, 0xFF}},
    {Operation::reverse, 16, 0, {0x12, 0x34}, {0x2C, 0x48}},
    {Operation::reverse, 12, 0, {0xAB, 0xCD}, {0x3D, 0x50}},
    {Operation::reverse, 9, 0, {0xC0, 0x7F}, {0x01, 0x80}},
    {Operation::reverse, 4, 0, {0xFF}, {0xF0}},
    {Operation::reverse, 0, 0, {0x5A}, {0x5A}},
};

// Calls the exports on the full row buffer instead of going through run, because run hands over
// just the bytes that may be rewritten and these rows also carry bytes behind them.
TEST(BitStrings, WorkedExamples) {
    const auto& lib = library();
    int row = 0;
    for (const BitCase& c : worked_examples) {
        SCOPED_TRACE("row " + std::to_string(row++) + ": " + name_of(c.operation) + " n=" + std::to_string(c.n) +
                     " s=" + std::to_string(c.s) + " on " + hex(c.input));
        // The exports work in place, so each row needs a copy of its own; the table is const and
        // c.input is still wanted for the trace.
        Bytes buffer = c.input;
        std::uint8_t* result = nullptr;
        switch (c.operation) {
            case Operation::shift_left: result = lib.shiftleft(c.n, c.s, buffer.data()); break;
            case Operation::shift_right: result = lib.shiftright(c.n, c.s, buffer.data()); break;
            case Operation::reverse: result = lib.reverse(c.n, buffer.data()); break;
        }
        EXPECT_EQ(result, buffer.data());
        EXPECT_EQ(hex(buffer), hex(c.expected));
    }
}

// shiftright with the same counts undoes shiftleft for bits 0 to n - 1, and
// reverse twice restores them; the other bits of the L bytes end as 0.
TEST(BitStrings, InversePairsRestoreTheString) {
    const auto& lib = library();
    // A fixed seed repeats the same bytes in each run, which makes a failure reproducible.
    std::mt19937 random(5);
    const struct {
        std::uint32_t n, s;
    } cases[] = {{1, 0}, {5, 3}, {12, 4}, {64, 1}, {333, 77}, {32000 - 13, 13}, {50000, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " s=" + std::to_string(c.s));
        // Sized for the shifted string, not for the n bits alone: after shiftleft the last bit
        // sits at n + s - 1, and it has to survive until shiftright brings it back.
        Bytes original(span(c.n + c.s));
        for (auto& byte : original) byte = static_cast<std::uint8_t>(random());
        // The expected result is the original with the bits from n on cleared. For n = 5 and s = 3
        // that is one byte masked with 0xF8.
        Bytes kept(original.size(), 0);
        for (std::uint32_t k = 0; k < c.n; ++k)
            if (bit_of(original, k)) set_bit(kept, k);

        Bytes shifted = original;
        // The inner call's return value is the outer call's buffer, so this also depends on
        // shiftleft returning the pointer it was given.
        lib.shiftright(c.n, c.s, lib.shiftleft(c.n, c.s, shifted.data()));
        EXPECT_EQ(shifted, kept) << "shiftright after shiftleft";

        // reverse takes no distance and rewrites span(n) bytes, so it gets just that many. Its
        // expectation is the same prefix of kept.
        Bytes reversed(original.begin(), original.begin() + span(c.n));
        lib.reverse(c.n, lib.reverse(c.n, reversed.data()));
        EXPECT_EQ(reversed, Bytes(kept.begin(), kept.begin() + span(c.n))) << "reverse twice";
    }
}

// ---- against the model ---------------------------------------------------

// Counts around byte and word boundaries, at the old 32000-bit limit and
// beyond it.
const std::uint32_t interesting_counts[] = {0,  1,  2,  7,  8,  9,  15,  16,  17,   31,    32,    33,    63,
                                            64, 65, 71, 72, 73, 127, 128, 129, 1000, 31999, 32000, 32001, 100003};

TEST(BitStrings, AgreeWithABitByBitModel) {
    std::mt19937 random(20261222);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> counts;  // (n, s)
    // The 25 counts up to 40000 meet all ten distances, while 100003 meets the five up to 9. That
    // gives 255 fixed pairs before the random ones are added.
    for (std::uint32_t n : interesting_counts)
        for (std::uint32_t s : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 31999u, 32000u})
            if (n <= 40000 || s <= 9) counts.emplace_back(n, s);
    // One pair in three is drawn below 70000 and the others below 300, so most of them fall where
    // short strings and leftover bits matter, while long regions still occur.
    for (int extra = 0; extra < 300; ++extra) {
        const std::uint32_t limit = extra % 3 == 0 ? 70000 : 300;
        counts.emplace_back(random() % limit, random() % limit);
    }
    for (const auto& [n, s] : counts) {
        for (Operation operation : {Operation::shift_left, Operation::shift_right, Operation::reverse}) {
            SCOPED_TRACE(std::string(name_of(operation)) + " n=" + std::to_string(n) + " s=" + std::to_string(s));
            // The input holds exactly L bytes. Both model and run take their region size from it,
            // so another length here would change what is being compared.
            Bytes input(rewritten_bytes(operation, n, s));
            for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
            const Bytes expected = model(operation, n, s, input);
            const Bytes actual = run(operation, n, s, input);
            // Must be fatal: the three-iterator std::mismatch below walks the expected bytes for
            // as long as the actual ones last.
            ASSERT_EQ(actual.size(), expected.size());
            // Reports the first differing byte instead of dumping both buffers, which can be over
            // 17000 bytes long. The message operands are evaluated on failure alone, when
            // mismatch.first points at a real byte and may be dereferenced.
            const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
            EXPECT_TRUE(mismatch.first == actual.end())
                << "first difference at byte " << (mismatch.first - actual.begin()) << ": got 0x" << std::hex
                << int(*mismatch.first) << ", want 0x" << int(*mismatch.second);
        }
    }
}

// reverse meets in the middle of the string: every count up to five 64-bit
// word pairs, so that each padding (8 * L - n) meets every number of bytes
// left over between the two ends, with and without whole word pairs before.
TEST(BitStrings, ReverseOfEveryShortCountAgreesWithTheModel) {
    std::mt19937 random(13);
    // The limit is 648 bits: five pairs of 64-bit words are 640 bits, and the extra 8 bits carry
    // the count through every padding once more after the fifth pair.
    for (std::uint32_t n = 0; n <= 5 * 2 * 64 + 8; ++n) {
        SCOPED_TRACE("reverse n=" + std::to_string(n));
        Bytes input(span(n));
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        // At most 81 bytes are involved here, so printing the whole buffers as text stays
        // readable.
        EXPECT_EQ(hex(run(Operation::reverse, n, 0, input)), hex(model(Operation::reverse, n, 0, input)));
    }
}

// Bytes from L on are never written, whatever the region's size.
TEST(BitStrings, BytesFromTheSpanOnAreUntouched) {
    // These rows call the exports directly because the buffer needs room behind the region. The
    // block in run ends at L, so there would be no following bytes to compare.
    std::mt19937 random(7);
    const struct {
        Operation operation;
        std::uint32_t n, s;
    } cases[] = {
        {Operation::shift_left, 3, 2},         {Operation::shift_left, 32000 - 5, 5}, {Operation::shift_left, 0, 70001},
        {Operation::shift_right, 9, 0},        {Operation::shift_right, 0, 32000},    {Operation::shift_right, 123, 45678},
        {Operation::reverse, 32000, 0},        {Operation::reverse, 1, 0},            {Operation::reverse, 64007, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.operation)) + " n=" + std::to_string(c.n) + " s=" + std::to_string(c.s));
        const std::uint32_t rewritten = rewritten_bytes(c.operation, c.n, c.s);
        // The last 24 bytes lie past the region and act as guards.
        Bytes buffer(rewritten + 24);
        // Setting the lowest bit keeps each byte from being 0, so a guard byte that gets cleared
        // shows up as a change.
        for (auto& byte : buffer) byte = static_cast<std::uint8_t>(random() | 1);
        const Bytes before = buffer;
        // The model zeroes as many bytes as it is given, so it gets the region without the guards.
        // For shift_left with n = 0 and s = 70001 this is 8751 bytes, and they are all expected to
        // be 0.
        const Bytes expected = model(c.operation, c.n, c.s, Bytes(before.begin(), before.begin() + rewritten));
        const auto& lib = library();
        switch (c.operation) {
            case Operation::shift_left: lib.shiftleft(c.n, c.s, buffer.data()); break;
            case Operation::shift_right: lib.shiftright(c.n, c.s, buffer.data()); break;
            case Operation::reverse: lib.reverse(c.n, buffer.data()); break;
        }
        // Two separate checks over one buffer: the first L bytes against the model, then the
        // guards against their values before the call. A failure thus tells a wrong result from a
        // write too far.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
        EXPECT_TRUE(std::equal(before.begin() + rewritten, before.end(), buffer.begin() + rewritten))
            << "a byte past the first " << rewritten << " changed";
    }
}

// When bit count + distance passes 2^32, the region is the wrapped sum's
// span; bits still move by the exact distance, those that would land past
// the rewritten bytes are dropped, and no input is read past them (the
// blocks are exactly L bytes long).
TEST(BitStrings, WrappedSumsStayInsideTheRewrittenBytes) {
    // The expected bytes are written out by hand, because model would index past its input with
    // such counts. For n = 0xFFFFFFFF and s = 18 the sum wraps to 17, so L is 3. Shifting left
    // takes bit 0 of 0x81 to bit 18 (mask 0x20 in the third byte), and bit 7 would reach bit 25
    // and is dropped. Shifting right brings bits 18 to 23 to the front, giving 0xFC.
    const struct {
        const char* what;
        Operation operation;
        std::uint32_t n, s;
        Bytes input, expected;
    } cases[] = {
        {"sum wraps to 0: nothing rewritten", Operation::shift_left, 0xFFFFFFFFu, 1, {}, {}},
        {"sum wraps to 0: nothing rewritten", Operation::shift_right, 0xFFFFFFFFu, 1, {}, {}},
        {"sum 2: bits 0..4 move to 3..7", Operation::shift_left, 0xFFFFFFFFu, 3, {0xFF}, {0x1F}},
        {"sum 2: bits 3..7 move to 0..4", Operation::shift_right, 0xFFFFFFFFu, 3, {0xFF}, {0xF8}},
        {"sum 8, distance past the byte", Operation::shift_left, 0xFFFFFFF8u, 16, {0xFF}, {0x00}},
        {"sum 8, distance past the byte", Operation::shift_right, 0xFFFFFFF8u, 16, {0xFF}, {0x00}},
        {"sum 17, 3 bytes", Operation::shift_left, 0xFFFFFFFFu, 18, {0x81, 0x42, 0xFF}, {0x00, 0x00, 0x20}},
        {"sum 17, 3 bytes", Operation::shift_right, 0xFFFFFFFFu, 18, {0x81, 0x42, 0xFF}, {0xFC, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.operation)) + ", " + c.what);
        EXPECT_EQ(hex(run(c.operation, c.n, c.s, c.input)), hex(c.expected));
    }
}

// ---- byte arrays -----------------------------------------------------------

TEST(ByteArrays, ReverseBytes) {
    // Several inputs are longer than n, and the bytes from n on have to stay in place: with n = 4,
    // the trailing 5 remains last.
    const struct {
        std::uint32_t n;
        Bytes input, expected;
    } cases[] = {
        {4, {1, 2, 3, 4, 5}, {4, 3, 2, 1, 5}},
        {0, {1, 2}, {1, 2}},
        {1, {1, 2}, {1, 2}},
        {2, {1, 2, 3}, {2, 1, 3}},
        {5, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " on " + hex(c.input));
        // The reversal happens in place, so the row's input is copied first.
        Bytes buffer = c.input;
        library().reverse_bytes(c.n, buffer.data());
        EXPECT_EQ(hex(buffer), hex(c.expected));
    }
}

TEST(ByteArrays, ReverseBytesOfLongArraysInExactBlocks) {
    std::mt19937 random(3);
    // Odd and even lengths, with 15, 16 and 17 next to each other. An odd length has a middle byte
    // that must keep its place.
    for (std::uint32_t n : {3u, 15u, 16u, 17u, 4000u, 4001u, 65537u}) {
        Bytes input(n);
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        // A heap block of exactly n bytes, so that a tool watching the heap can notice an access
        // behind it.
        std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[n]);
        std::copy(input.begin(), input.end(), block.get());
        library().reverse_bytes(n, block.get());
        // Comparing with the input read backwards avoids a second reversal routine that would
        // itself have to be right.
        EXPECT_TRUE(std::equal(input.rbegin(), input.rend(), block.get())) << "n=" << n;
    }
}

// ---- words -----------------------------------------------------------------

// Bit i of the value becomes bit width - 1 - i, one bit at a time.
std::uint32_t model_reverse(std::uint32_t value, int width) {
    std::uint32_t result = 0;
    // For width 8 and value 0x12, bits 1 and 4 are set and become bits 6 and 3, which is 0x48.
    // Bits at or above width are not looked at, so the result fits in width bits.
    for (int i = 0; i < width; ++i)
        if ((value >> i) & 1) result |= 1u << (width - 1 - i);
    return result;
}

TEST(Words, WorkedExamples) {
    const auto& lib = library();
    const struct {
        // Picks the export, and with it the type the value is converted to before the call.
        int width;
        std::uint32_t value, reversed;
    } reversals[] = {
        {8, 0x01, 0x80},         {8, 0x80, 0x01},         {8, 0x12, 0x48},         {8, 0xA0, 0x05},
        {8, 0x0F, 0xF0},         {8, 0x00, 0x00},         {8, 0xFF, 0xFF},         {16, 0x0001, 0x8000},
        {16, 0x1234, 0x2C48},    {16, 0x00FF, 0xFF00},    {16, 0xF00F, 0xF00F},    {32, 0x00000001, 0x80000000},
        {32, 0x12345678, 0x1E6A2C48}, {32, 0x0000FFFF, 0xFFFF0000},
    };
    for (const auto& c : reversals) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " value " + std::to_string(c.value));
        switch (c.width) {
            // The result is narrower than c.reversed and widens for the comparison, so the table
            // can hold results of all three widths in one 32-bit field.
            case 8: EXPECT_EQ(lib.reverse8(static_cast<std::uint8_t>(c.value)), c.reversed); break;
            case 16: EXPECT_EQ(lib.reverse16(static_cast<std::uint16_t>(c.value)), c.reversed); break;
            default: EXPECT_EQ(lib.reverse32(c.value), c.reversed); break;
        }
    }
    const struct {
        int width;
        // Here the order of the bytes changes but not the bits inside them, so 0x1234 gives
        // 0x3412, where the bit reversal above gives 0x2C48.
        std::uint32_t value, swapped;
    } swaps[] = {
        {16, 0x1234, 0x3412}, {16, 0x00FF, 0xFF00}, {16, 0xAB00, 0x00AB},
        {32, 0x12345678, 0x78563412}, {32, 0x000000FF, 0xFF000000}, {32, 0xAABBCCDD, 0xDDCCBBAA},
    };
    for (const auto& c : swaps) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " value " + std::to_string(c.value));
        if (c.width == 16)
            EXPECT_EQ(lib.reverse16_bytes(static_cast<std::uint16_t>(c.value)), c.swapped);
        else
            EXPECT_EQ(lib.reverse32_bytes(c.value), c.swapped);
    }
}

TEST(Words, Reverse8AndReverse16OverEveryValue) {
    const auto& lib = library();
    // ASSERT ends the test at the first wrong value; with EXPECT, one broken rule could print tens
    // of thousands of failures.
    for (std::uint32_t value = 0; value < 0x100; ++value)
        ASSERT_EQ(lib.reverse8(static_cast<std::uint8_t>(value)), model_reverse(value, 8)) << value;
    // The counter is 32 bits wide because it has to reach 0x10000 to end the loop; a 16-bit
    // counter would wrap to 0 before that.
    for (std::uint32_t value = 0; value < 0x10000; ++value) {
        ASSERT_EQ(lib.reverse16(static_cast<std::uint16_t>(value)), model_reverse(value, 16)) << value;
        ASSERT_EQ(lib.reverse16_bytes(static_cast<std::uint16_t>(value)), ((value & 0xFF) << 8) | (value >> 8))
            << value;
    }
}

TEST(Words, Reverse32AndByteSwapOnRandomValues) {
    const auto& lib = library();
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        // std::mt19937 produces 32-bit numbers, so the values are spread over the full argument
        // range, which is too large to walk through completely here.
        const std::uint32_t value = random();
        ASSERT_EQ(lib.reverse32(value), model_reverse(value, 32)) << std::hex << value;
        // Moves each of the four bytes to its mirrored place. For 0x12345678 the terms are
        // 0x78000000, 0x00560000, 0x00003400 and 0x00000012, which join to 0x78563412. The two
        // masks drop the neighbouring bytes that the shifts by 8 bring along.
        const std::uint32_t swapped =
            (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) | (value >> 24);
        ASSERT_EQ(lib.reverse32_bytes(value), swapped) << std::hex << value;
    }
}

// The 8- and 16-bit arguments are read at their own width: a caller that
// fills the whole slot (a 32-bit stack slot on i686, a 64-bit register on
// x64) gets the answer for the low bits, and only the result's own bits are
// defined.
TEST(Words, NarrowArgumentsAreReadAtTheirOwnWidth) {
    using Slot = std::uintptr_t;
    using Wide = std::uint32_t(TARVEK_CALL*)(Slot);
    // Garbage in the upper half of a 64-bit register (none on i686).
    constexpr auto upper = static_cast<Slot>(0xA5A5A5A5ull << 32);
    // Through void (*)(): the cast between unrelated function types is intended.
    const auto widen = [](auto function) { return reinterpret_cast<Wide>(reinterpret_cast<void (*)()>(function)); };
    const auto& lib = library();
    const struct {
        const char* name;
        // The narrow export seen as a function taking a full slot, so the call can pass bits that
        // the real parameter type would strip.
        Wide function;
        Slot slot;
        // The mask limits the comparison to the result's own width. For slot 0xDEADBE01, reverse8
        // must work on 0x01 and give 0x80 in the low byte, whatever the rest of the returned
        // register holds.
        std::uint32_t expected, result_mask;
    } cases[] = {
        {"reverse8", widen(lib.reverse8), 0xDEADBE01u, 0x80, 0xFF},
        {"reverse8", widen(lib.reverse8), 0xFFFFFF12u, 0x48, 0xFF},
        {"reverse8", widen(lib.reverse8), 0x00000100u, 0x00, 0xFF},
        {"reverse16", widen(lib.reverse16), 0xDEAD0001u, 0x8000, 0xFFFF},
        {"reverse16", widen(lib.reverse16), 0xFFFF1234u, 0x2C48, 0xFFFF},
        {"reverse16", widen(lib.reverse16), 0x00010000u, 0x0000, 0xFFFF},
        {"reverse16_bytes", widen(lib.reverse16_bytes), 0xDEAD1234u, 0x3412, 0xFFFF},
        {"reverse16_bytes", widen(lib.reverse16_bytes), 0xFFFF00FFu, 0xFF00, 0xFFFF},
        {"reverse8", widen(lib.reverse8), upper | 0xDEADBE01u, 0x80, 0xFF},
        {"reverse16", widen(lib.reverse16), upper | 0xFFFF1234u, 0x2C48, 0xFFFF},
        {"reverse16_bytes", widen(lib.reverse16_bytes), upper | 0xDEAD1234u, 0x3412, 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(c.slot) & c.result_mask, c.expected) << c.name << " slot 0x" << std::hex << c.slot;
}

// ---- range tests -----------------------------------------------------------

TEST(Ranges, IsBetween) {
    // Both bounds belong to the range, so 1 and 10 are inside [1, 10]. With low above high nothing
    // is inside. Arguments are unsigned, so 0xFFFFFFFF is the largest value and not -1.
    const struct {
        std::uint32_t value, low, high;
        std::uint8_t expected;
        const char* what;
    } cases[] = {
        {5, 1, 10, 1, "inside"},
        {1, 1, 10, 1, "at the low bound"},
        {10, 1, 10, 1, "at the high bound"},
        {5, 5, 5, 1, "single value"},
        {0, 1, 10, 0, "below"},
        {11, 1, 10, 0, "above"},
        {5, 10, 1, 0, "reversed bounds are not exchanged"},
        {0xFFFFFFFFu, 0, 10, 0, "unsigned comparison"},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1, "the whole space"},
        {0, 0, 0xFFFFFFFFu, 1, "the whole space, bottom"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(library().IsBetween(c.value, c.low, c.high), c.expected)
            << c.what << ": " << c.value << " in [" << c.low << ", " << c.high << "]";
}

TEST(Ranges, IsInRange) {
    // The last value in the range is start + count - 1 in 32 bits. Start 0xFFFFFF00 with count
    // 0x100 ends at 0xFFFFFFFF and still works; count 0x101 wraps the end to 0, and then even the
    // start value is expected to be outside. Count 0 is empty, also at start 0, where the formula
    // alone would give 0xFFFFFFFF as the end.
    const struct {
        std::uint32_t value, start, count;
        std::uint8_t expected;
        const char* what;
    } cases[] = {
        {0x1000, 0x1000, 1, 1, "one-value range"},
        {0x1001, 0x1000, 1, 0, "just past a one-value range"},
        {0x10FF, 0x1000, 0x100, 1, "last value"},
        {0x1100, 0x1000, 0x100, 0, "just past the end"},
        {0x0FFF, 0x1000, 0x100, 0, "just before the start"},
        {0x1000, 0x1000, 0, 0, "count 0 holds nothing"},
        {0, 0, 0, 0, "count 0 at 0"},
        {0xFFFFFFFFu, 0xFFFFFF00u, 0x100, 1, "ends exactly at 0xFFFFFFFF"},
        {0xFFFFFF00u, 0xFFFFFF00u, 0x101, 0, "end wraps to 0"},
        {0, 0, 0xFFFFFFFFu, 1, "end 0xFFFFFFFE, bottom"},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, "end 0xFFFFFFFE"},
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 1, "end exactly 0xFFFFFFFF"},
        {5, 2, 0xFFFFFFFFu, 0, "end wraps to 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(library().IsInRange(c.value, c.start, c.count), c.expected)
            << c.what << ": " << c.value << " from " << c.start << " count " << c.count;
}

#if defined(_WIN32) && !defined(_WIN64)
// Caller-cleans: each export leaves its argument slots on the stack.
TEST(CallingConvention, BitExportsLeaveTheirArgumentsOnTheStack) {
    const auto& lib = library();
    // Large enough for the calls below: three bits shifted by two touch one byte, reversing nine
    // bits touches two, and reverse_bytes is given four.
    std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The address fits a 32-bit slot because this branch is built for 32-bit Windows alone.
    const auto address = reinterpret_cast<std::uint32_t>(buffer);
    const struct {
        const char* name;
        const void* function;
        // The arguments in declaration order, one 32-bit slot each; the 8-bit and 16-bit ones take
        // a full slot too.
        std::vector<std::uint32_t> slots;
    } cases[] = {
        {"shiftleft", reinterpret_cast<const void*>(lib.shiftleft), {3, 2, address}},
        {"shiftright", reinterpret_cast<const void*>(lib.shiftright), {3, 2, address}},
        {"reverse", reinterpret_cast<const void*>(lib.reverse), {9, address}},
        {"reverse_bytes", reinterpret_cast<const void*>(lib.reverse_bytes), {4, address}},
        {"reverse8", reinterpret_cast<const void*>(lib.reverse8), {0x12}},
        {"reverse16", reinterpret_cast<const void*>(lib.reverse16), {0x1234}},
        {"reverse32", reinterpret_cast<const void*>(lib.reverse32), {0x12345678}},
        {"reverse16_bytes", reinterpret_cast<const void*>(lib.reverse16_bytes), {0x1234}},
        {"reverse32_bytes", reinterpret_cast<const void*>(lib.reverse32_bytes), {0x12345678}},
        {"IsBetween", reinterpret_cast<const void*>(lib.IsBetween), {5, 1, 10}},
        {"IsInRange", reinterpret_cast<const void*>(lib.IsInRange), {5, 1, 10}},
    };
    for (const auto& c : cases) {
        // A caller-cleans function returns with the stack pointer still below its arguments, so
        // the expected number of removed bytes is 0. A callee-cleans one with three slots would
        // remove 12.
        EXPECT_EQ(tarvek_bytes_popped(c.function, c.slots.data(), static_cast<std::uint32_t>(c.slots.size())), 0u)
            << c.name << " removed its arguments: not caller-cleans";
    }
}
#elif defined(_WIN64)
TEST(CallingConvention, BitExportsLeaveTheirArgumentsOnTheStack) {
    // Skipping under the same name keeps the test visible in the x64 run, where there is no
    // difference between the conventions to measure.
    GTEST_SKIP() << tarvek::test::one_x64_convention;
}
#endif

}  // namespace
