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

/* ---- Debug log ---------------------------------------------------------- */

/* ---- Wait window, wait cursor and progress dialog ----------------------- */

/* ---- Timer, random numbers, system queries, stack scrub ----------------- */

#ifdef __cplusplus
}
#endif

#endif /* TARVEK_H */
