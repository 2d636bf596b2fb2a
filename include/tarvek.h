/*
 * tarvek.h -- the interface of the Tarvek library.
 *
 * Every function is a plain C function exported by its undecorated name with
 * the caller-cleans-stack (cdecl) convention. Arguments travel in 32-bit stack
 * slots; an 8- or 16-bit argument is read at its own width, so higher bits a
 * caller passes along are ignored. An 8-bit result defines only its 8 bits.
 * Texts are zero-terminated strings of 8-bit characters in the host's ANSI
 * code page. Failures are reported through results only; no function calls
 * back into the host or lets an error escape.
 */
#ifndef TARVEK_H
#define TARVEK_H

#include <stdint.h>

#if defined(_WIN32)
#  define TARVEK_CALL __cdecl
#  if defined(TARVEK_BUILDING_LIBRARY)
#    define TARVEK_API /* exported through Tarvek.def */
#  else
#    define TARVEK_API __declspec(dllimport)
#  endif
#else
#  define TARVEK_CALL
#  if defined(TARVEK_BUILDING_LIBRARY)
#    define TARVEK_API __attribute__((visibility("default")))
#  else
#    define TARVEK_API
#  endif
#endif

/* No function lets an exception out; C++ hosts see that in the type. */
#ifdef __cplusplus
#  define TARVEK_NOEXCEPT noexcept
#else
#  define TARVEK_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Module host ------------------------------------------------------- */

/* Copies the full path of the library file itself (not the host's program)
 * into path, cut to 260 characters including the terminating zero.
 * A null path does nothing. */
TARVEK_API void TARVEK_CALL GetTarvekDllPath(char *path) TARVEK_NOEXCEPT;

/* Switch window creation on or off for WaitWindow_Create and ProgBar_Create.
 * Off at load; calls do not nest, the last one decides. Open windows stay. */
TARVEK_API void TARVEK_CALL Tarvek_Enable(void) TARVEK_NOEXCEPT;
TARVEK_API void TARVEK_CALL Tarvek_Disable(void) TARVEK_NOEXCEPT;

/* ---- Hex digits -------------------------------------------------------- */

/* Value 0..15 of one hex digit (0-9, A-F, a-f); 0xFF for any other
 * character. Only the low 8 bits of the argument count. */
TARVEK_API uint8_t TARVEK_CALL readhex(uint8_t character) TARVEK_NOEXCEPT;

/* 16 * first + second for two hex digits at text[0], text[1]; 0x00FF when
 * either is not a digit (indistinguishable from the pair FF). text[1] is read
 * only when text[0] is a digit. text must not be null. */
TARVEK_API uint16_t TARVEK_CALL readhex2(const char *text) TARVEK_NOEXCEPT;

/* Like readhex2, but respects the end of the string: 0 for an empty string,
 * the digit itself for a one-digit string, and 0xFFFF when a character that
 * is present is not a digit. text must not be null. */
TARVEK_API uint16_t TARVEK_CALL readhex2_checked(const char *text) TARVEK_NOEXCEPT;

/* ---- HEX images: reader and writer ------------------------------------- */

/* Result codes of the HEX readers. */
#define HEXFILE_OK 0
#define HEXFILE_INTERNAL_ERROR 1
#define HEXFILE_OPEN_FAILED 2
#define HEXFILE_NO_DATA 3

/* Reads the Intel HEX file file_name and stores each data byte whose address
 * lies in first..last (inclusive) at buffer[address - first]; buffer holds
 * last - first + 1 bytes, or is null for a scan. Returns HEXFILE_OK with the
 * lowest and highest address found (pointers may be null), HEXFILE_NO_DATA
 * (0xFFFFFFFF and 0 handed back), HEXFILE_OPEN_FAILED when the file cannot
 * be opened or read, HEXFILE_INTERNAL_ERROR when last < first. */
TARVEK_API uint8_t TARVEK_CALL readhexfiletobuffer(const char *file_name, uint8_t *buffer, uint32_t first,
                                                   uint32_t last, uint32_t *lowest, uint32_t *highest) TARVEK_NOEXCEPT;

/* Writes the message of a HEX result code, with its terminating zero, into
 * text (at least 33 characters). Code 0 or a null text writes nothing. */
TARVEK_API void TARVEK_CALL hexfile_errors(int32_t code, char *text) TARVEK_NOEXCEPT;

/* Appends data records of at most 16 bytes for buffer (the byte for address
 * A at A - start; end - start + 1 bytes are always enough) to file_name,
 * creating it. Records made only of fill are left out; Extended Linear
 * Address records announce the upper bits. Returns 0 on success, 1 when
 * buffer is null, end <= start, the file cannot be opened, already holds an
 * End Of File record, or a write or the close failed. */
TARVEK_API uint8_t TARVEK_CALL writehexfilefrombuffer(const char *file_name, const uint8_t *buffer,
                                                      uint32_t start, uint32_t end, uint8_t fill) TARVEK_NOEXCEPT;

/* Appends a Start Linear Address record for address to file_name, creating
 * it. Returns 0 on success, 1 on the failures of writehexfilefrombuffer. */
TARVEK_API uint8_t TARVEK_CALL writehexfilestartaddress(const char *file_name, uint32_t address) TARVEK_NOEXCEPT;

/* ---- HEX images: start address and checksums ---------------------------- */

/* Scans file_name up to the line ":00000001FF" for Start Linear (":04000005")
 * and Start Segment (":04000003") Address records; the last one wins, its four
 * pairs as they stand (up to the first invalid one). Returns HEXFILE_OK with
 * the value in *result, HEXFILE_NO_DATA when there is none, HEXFILE_OPEN_FAILED
 * when the file cannot be read, HEXFILE_INTERNAL_ERROR for a null or empty name
 * or a null result. *result is written only for HEXFILE_OK. */
TARVEK_API uint8_t TARVEK_CALL readhexfilestartaddress(const char *file_name, uint32_t *result) TARVEK_NOEXCEPT;

/* Sum of the bytes of the file's image over first..last (inclusive; wraps
 * through 0xFFFFFFFF when last < first lies in another 64 KiB block), modulo
 * 2^32. Each 64 KiB piece of the range counts only when the file defines a
 * byte in it; its undefined addresses then count as 0xFF. Returns 0 when the
 * file cannot be read. */
TARVEK_API uint32_t TARVEK_CALL readhexfilechecksum(const char *file_name, uint32_t first, uint32_t last) TARVEK_NOEXCEPT;

/* As readhexfilechecksum, summing big-endian 32-bit words counted from each
 * piece's first address; a piece's last word is padded with 0xFF. */
TARVEK_API uint32_t TARVEK_CALL readhexfilechecksum32(const char *file_name, uint32_t first, uint32_t last) TARVEK_NOEXCEPT;

/* ---- Bits, bytes and words ---------------------------------------------- */

/* Bit k of a buffer is bit (0x80 >> k % 8) of byte k / 8: bit 0 is the most
 * significant bit of byte 0. The bit operations rewrite bytes 0 to L - 1 of
 * the buffer whole, L being the bytes that their region (bit_count + distance
 * bits, summed modulo 2^32; bit_count bits for reverse) spans; every bit there
 * that the result does not set becomes 0, and bytes from L on are untouched.
 * The buffer must hold L bytes; each returns the buffer pointer it was given. */

/* Input bit k (k < bit_count) becomes bit k + distance; bits 0 to
 * distance - 1 become 0. */
TARVEK_API uint8_t *TARVEK_CALL shiftleft(uint32_t bit_count, uint32_t distance,
                                          uint8_t *buffer) TARVEK_NOEXCEPT;

/* Input bit k + distance becomes bit k for the bit_count bits that remain;
 * bits 0 to distance - 1 are dropped and bits from bit_count on become 0. */
TARVEK_API uint8_t *TARVEK_CALL shiftright(uint32_t bit_count, uint32_t distance,
                                           uint8_t *buffer) TARVEK_NOEXCEPT;

/* Input bit k (k < bit_count) becomes bit bit_count - 1 - k. */
TARVEK_API uint8_t *TARVEK_CALL reverse(uint32_t bit_count, uint8_t *buffer) TARVEK_NOEXCEPT;

/* Reverses the order of bytes 0 to byte_count - 1 in place; the buffer must
 * hold byte_count bytes. 0 and 1 leave it unchanged. */
TARVEK_API void TARVEK_CALL reverse_bytes(uint32_t byte_count, uint8_t *buffer) TARVEK_NOEXCEPT;

/* The value with its 8, 16 or 32 bits in reverse order (bit 0 becomes the
 * most significant). Only the low 8 or 16 bits of the argument count. */
TARVEK_API uint8_t TARVEK_CALL reverse8(uint8_t value) TARVEK_NOEXCEPT;
TARVEK_API uint16_t TARVEK_CALL reverse16(uint16_t value) TARVEK_NOEXCEPT;
TARVEK_API uint32_t TARVEK_CALL reverse32(uint32_t value) TARVEK_NOEXCEPT;

/* The value with its 2 or 4 bytes in reverse order. Only the low 16 bits of
 * the argument of reverse16_bytes count. */
TARVEK_API uint16_t TARVEK_CALL reverse16_bytes(uint16_t value) TARVEK_NOEXCEPT;
TARVEK_API uint32_t TARVEK_CALL reverse32_bytes(uint32_t value) TARVEK_NOEXCEPT;

/* 1 when low <= value <= high (unsigned), otherwise 0; reversed bounds
 * (low > high) give 0 for every value. */
TARVEK_API uint8_t TARVEK_CALL IsBetween(uint32_t value, uint32_t low, uint32_t high) TARVEK_NOEXCEPT;

/* 1 when count is not 0 and IsBetween(value, start, start + count - 1), the
 * end computed modulo 2^32 (so a range that wraps past 0xFFFFFFFF holds
 * nothing), otherwise 0. */
TARVEK_API uint8_t TARVEK_CALL IsInRange(uint32_t value, uint32_t start, uint32_t count) TARVEK_NOEXCEPT;

/* ---- Debug log ---------------------------------------------------------- */

/* The debug log is one HTML file at a fixed path: "c:\_VelmoraLogFile.htm" on
 * Windows, "_VelmoraLogFile.htm" in the user's home directory natively. The
 * first writing call after each load creates or empties it and writes a
 * header; the library never closes it, and flushes it when it is unloaded.
 * While logging is stopped (from load until LogStart, and after LogStop)
 * writing calls are dropped, and the first dropped call of each stopped
 * period writes a discard notice instead. */

/* Let writing calls through to the log. Opens and writes nothing. */
TARVEK_API void TARVEK_CALL LogStart(void) TARVEK_NOEXCEPT;

/* Hold writing calls back; the next dropped call writes a discard notice.
 * Opens and writes nothing. */
TARVEK_API void TARVEK_CALL LogStop(void) TARVEK_NOEXCEPT;

/* Writes text byte for byte (markup, percent signs and all; no escaping) and
 * flushes the file. A null text counts as empty: only the flush. */
TARVEK_API void TARVEK_CALL LogMessage(const char *text) TARVEK_NOEXCEPT;

/* Writes one byte, whatever its value; a line feed is written as a line feed
 * followed by <br/>. Only the low 8 bits of the argument count. Flushes. */
TARVEK_API void TARVEK_CALL LogChar(uint8_t character) TARVEK_NOEXCEPT;

/* Writes a line break and the local time of day as "HH:MM:SS:mmm : ".
 * Flushes. */
TARVEK_API void TARVEK_CALL LogTime(void) TARVEK_NOEXCEPT;

/* Switches the font colour of what follows to colour_name (an HTML colour)
 * unless it is empty or null or equals the current one byte for byte
 * (black after the header and after each discard notice). Names longer than
 * 179 characters are cut to 179. Flushes when it writes. */
TARVEK_API void TARVEK_CALL LogColor(const char *colour_name) TARVEK_NOEXCEPT;

/* ---- Wait window, wait cursor and progress dialog ----------------------- */

/* Window objects are opaque; each belongs to the host from its creation until
 * it is passed to the matching close function, and is used only on the
 * thread that created it. Null stands for "no window" everywhere. */

/* Shows a modeless wait window (caption "Please wait...") with text, or with
 * "Please wait..." when text is null or empty, owned by the thread's active
 * window. Null when windows are switched off or none could be made. */
TARVEK_API void *TARVEK_CALL WaitWindow_Create(const char *text) TARVEK_NOEXCEPT;

/* Destroys a wait window and frees its object; window is invalid afterwards.
 * Null does nothing. */
TARVEK_API void TARVEK_CALL WaitWindow_Close(void *window) TARVEK_NOEXCEPT;

/* Makes the system's hourglass the current cursor and returns the cursor that
 * was current before (null if there was none). Keeps no state. */
TARVEK_API void *TARVEK_CALL SetWaitCursor(void) TARVEK_NOEXCEPT;

/* Makes cursor (usually a result of SetWaitCursor) current again. Null leaves
 * the current cursor in place. */
TARVEK_API void TARVEK_CALL StopWaitCursor(void *cursor) TARVEK_NOEXCEPT;

/* Shows a modeless progress dialog with text (or "Please wait..."), a bar at
 * 0 of 0..100 and a hidden Cancel button, and makes it the active window.
 * Null when windows are switched off or none could be made. */
TARVEK_API void *TARVEK_CALL ProgBar_Create(const char *text) TARVEK_NOEXCEPT;

/* Moves the bar to position, unchecked: the bar shows a value outside 0..100
 * at the nearer end. Repaints at once; dispatches no messages. Null: nothing. */
TARVEK_API void TARVEK_CALL ProgBar_SetState(void *window, int32_t position) TARVEK_NOEXCEPT;

/* Shows Cancel on the first call, then dispatches at most one waiting message
 * of the calling thread (a quit it takes is posted again with code 0) and
 * runs idle work. Returns 1 once Cancel has been clicked, else 0; null: 0 at
 * once, without pumping. */
TARVEK_API int32_t TARVEK_CALL ProgBar_CheckCancel(void *window) TARVEK_NOEXCEPT;

/* Destroys a progress dialog and frees its object; window is invalid
 * afterwards. Null does nothing. */
TARVEK_API void TARVEK_CALL ProgBar_Close(void *window) TARVEK_NOEXCEPT;

/* ---- Timer, random numbers, system queries, stack scrub ----------------- */

/* Whole seconds from the reference time to now on the calendar clock (the low
 * 32 bits of the seconds since 1970-01-01 UTC), the difference taken modulo
 * 2^32 and read as signed: negative when the clock was set back. The
 * reference time is 0 at load; Seconds_Timer then makes now the reference,
 * Seconds_Timer_NoReset leaves it. */
TARVEK_API int32_t TARVEK_CALL Seconds_Timer(void) TARVEK_NOEXCEPT;
TARVEK_API int32_t TARVEK_CALL Seconds_Timer_NoReset(void) TARVEK_NOEXCEPT;

/* One pseudo-random byte from the calling thread's own generator (state *
 * 214013 + 2531011, bits 16 to 30, upper 8 of those 15). The first call after
 * load seeds the calling thread from the seconds clock and pauses 100 ms;
 * other threads start from state 1 and are never seeded. */
TARVEK_API uint8_t TARVEK_CALL GetRandChar(void) TARVEK_NOEXCEPT;

/* Four GetRandChar bytes as one word, the first drawn the most significant. */
TARVEK_API uint32_t TARVEK_CALL GetRandInt(void) TARVEK_NOEXCEPT;

/* Writes zeros over 64 KiB of the calling thread's stack just below the
 * caller's frame and over a 64 KiB heap block, which it then frees. Needs a
 * little over 64 KiB of free stack. No result. */
TARVEK_API void TARVEK_CALL memclean(void) TARVEK_NOEXCEPT;

/* 1 on a Windows NT family system, otherwise 0. The native (non-Windows)
 * build answers 0. */
TARVEK_API int32_t TARVEK_CALL IsWinNT(void) TARVEK_NOEXCEPT;

/* 1 on the NT family with a major version above 5 (Vista or later),
 * otherwise 0 (XP, the Windows 95 family). The native build answers 0. */
TARVEK_API int32_t TARVEK_CALL IsWinVista(void) TARVEK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARVEK_H */
