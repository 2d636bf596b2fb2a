// Exports: LogStart, LogStop, LogMessage, LogChar, LogTime, LogColor.
#include "tarvek.h"

#include "log/debug_log.h"

extern "C" {

// Forwards the C log exports one to one to the tarvek::log operations, holding no state here;
// noexcept keeps exceptions from unwinding into a C caller.
void TARVEK_CALL LogStart(void) noexcept { tarvek::log::start(); }
void TARVEK_CALL LogStop(void) noexcept { tarvek::log::stop(); }
void TARVEK_CALL LogMessage(const char* text) noexcept { tarvek::log::write_text(text); }
void TARVEK_CALL LogChar(uint8_t character) noexcept { tarvek::log::write_character(character); }
void TARVEK_CALL LogTime(void) noexcept { tarvek::log::write_time_stamp(); }
// Passed on unchecked: switch_colour itself handles null and over-long names.
void TARVEK_CALL LogColor(const char* colour_name) noexcept { tarvek::log::switch_colour(colour_name); }

}  // extern "C"
