// Exports: Seconds_Timer, Seconds_Timer_NoReset, GetRandChar, GetRandInt,
// memclean, IsWinNT, IsWinVista.
#include "tarvek.h"

#include "util/random.h"
#include "util/seconds_timer.h"
#include "util/stack_scrub.h"
#include "util/system_queries.h"

namespace util = tarvek::util;

extern "C" {

// Both timers share one reference time. After a reset at second 100, Seconds_Timer_NoReset at 107
// gives 7, and Seconds_Timer at 110 gives 10 and moves the reference to 110.
int32_t TARVEK_CALL Seconds_Timer(void) noexcept { return util::seconds_since_reference_then_reset(); }
int32_t TARVEK_CALL Seconds_Timer_NoReset(void) noexcept { return util::seconds_since_reference(); }

// The first draw after load, here or in GetRandInt, also seeds the generator and pauses 100 ms.
uint8_t TARVEK_CALL GetRandChar(void) noexcept { return util::random_byte(); }
uint32_t TARVEK_CALL GetRandInt(void) noexcept { return util::random_word(); }

void TARVEK_CALL memclean(void) noexcept { util::scrub_stack_and_heap(); }

int32_t TARVEK_CALL IsWinNT(void) noexcept { return util::is_nt_family() ? 1 : 0; }
int32_t TARVEK_CALL IsWinVista(void) noexcept { return util::is_vista_or_later() ? 1 : 0; }

}  // extern "C"
