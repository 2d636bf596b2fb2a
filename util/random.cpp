#include "util/random.h"

#include <atomic>

#include "platform/platform.h"

namespace tarvek::util {

namespace {

constexpr std::uint32_t multiplier = 214013;
constexpr std::uint32_t increment = 2531011;
constexpr std::uint32_t pause_after_seeding_ms = 100;

// 0 at load, 1 once the first byte has been drawn; never cleared. Atomic,
// so that first calls racing on several threads still seed (and pause) once.
std::atomic<std::uint8_t> generator_seeded{0};

// The calling thread's generator state, 1 until seeded; private to the
// library, so a generator that the host uses itself shares nothing with it.
// The thread's word starts at 0, so it holds the state with its lowest bit
// flipped.
std::uint32_t generator_state() noexcept { return platform::thread_word() ^ 1u; }
void set_generator_state(std::uint32_t state) noexcept { platform::set_thread_word(state ^ 1u); }

// Advances the state once (modulo 2^32) and yields its bits 16 to 30.
std::uint32_t draw() noexcept {
    const std::uint32_t state = generator_state() * multiplier + increment;
    set_generator_state(state);
    return (state >> 16) & 0x7FFFu;
}

}  // namespace

std::uint8_t random_byte(SecondsClock clock, Pause pause) noexcept {
    if (generator_seeded.exchange(1) == 0) {
        set_generator_state(clock());
        draw();  // the first draw after seeding is thrown away
        pause(pause_after_seeding_ms);
    }
    return static_cast<std::uint8_t>(draw() >> 7);
}

std::uint32_t random_word(SecondsClock clock, Pause pause) noexcept {
    std::uint32_t word = 0;
    for (int byte = 0; byte < 4; ++byte) word = (word << 8) | random_byte(clock, pause);
    return word;
}

}  // namespace tarvek::util
