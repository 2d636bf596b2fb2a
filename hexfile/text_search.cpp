#include "hexfile/text_search.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#endif

namespace tarvek::hexfile {

namespace {

using Word = std::uintptr_t;
constexpr Word ones = ~Word{0} / 0xFF;  // 0x0101...
constexpr Word highs = ones * 0x80;     // 0x8080...

// Nonzero when some byte of `word` is zero. A false mark can only sit
// above a real zero byte, so the first marked byte is found by a byte scan.
constexpr Word zero_byte_marks(Word word) { return (word - ones) & ~word & highs; }

char* first_byte_of(char* data, std::size_t size, char wanted, char also) {
    for (std::size_t at = 0; at < size; ++at)
        if (data[at] == wanted || data[at] == also) return data + at;
    return nullptr;
}

}  // namespace

// Two words a step: the C runtime's memchr of the 32-bit DLL goes byte by
// byte, and the two searches share each load.
char* find_line_end_scalar(char* data, std::size_t size, char also) noexcept {
    const Word line_feeds = ones * '\n';
    const Word others = ones * static_cast<unsigned char>(also);
    std::size_t at = 0;
    for (; at + 2 * sizeof(Word) <= size; at += 2 * sizeof(Word)) {
        Word first, second;
        std::memcpy(&first, data + at, sizeof first);
        std::memcpy(&second, data + at + sizeof(Word), sizeof second);
        const Word marks = zero_byte_marks(first ^ line_feeds) | zero_byte_marks(first ^ others) |
                           zero_byte_marks(second ^ line_feeds) | zero_byte_marks(second ^ others);
        if (marks) break;
    }
    return first_byte_of(data + at, size - at, '\n', also);
}

#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("sse2")))
char* find_line_end_sse2(char* data, std::size_t size, char also) noexcept {
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i others = _mm_set1_epi8(also);
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feeds), _mm_cmpeq_epi8(chunk, others));
        if (const int mask = _mm_movemask_epi8(hits))
            return data + at + __builtin_ctz(static_cast<unsigned>(mask));
    }
    return first_byte_of(data + at, size - at, '\n', also);
}
#else
char* find_line_end_sse2(char* data, std::size_t size, char also) noexcept {
    return find_line_end_scalar(data, size, also);
}
#endif

char* find_line_end(char* data, std::size_t size, char also, bool sse2) noexcept {
    return sse2 ? find_line_end_sse2(data, size, also) : find_line_end_scalar(data, size, also);
}

}  // namespace tarvek::hexfile
