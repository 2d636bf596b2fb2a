/*
 * tarvek.h -- the interface of the Tarvek library: Tarvek.dll on 32-bit
 * Windows, libtarvek.so natively. C89 or C++98 and later.
 *
 * Calls. Every function is a plain C function exported by its undecorated
 * name with the caller-cleans-stack (cdecl) convention, TARVEK_CALL.
 * Arguments travel in 32-bit stack slots; an 8- or 16-bit argument is read at
 * its own width, so higher bits a caller passes along are ignored. An 8-bit
 * result defines only its 8 bits. A call needs no more stack alignment than
 * the convention promises (4 bytes on 32-bit Windows), on any thread.
 * Failures show in results only: no function lets an exception or error
 * escape or calls back into the host.
 *
 * Texts, file names included, are zero-terminated strings of 8-bit characters
 * in the host's ANSI code page: the DLL hands file names to the ANSI ("A")
 * functions of Windows, the native library hands their bytes to the system
 * unchanged. The library keeps no pointer to a host's text or buffer after a
 * call returns.
 *
 * Threads. The host calls the library from one thread at a time. These calls
 * may also run on several threads at once:
 *   - the HEX file functions (readhexfiletobuffer, writehexfilefrombuffer,
 *     writehexfilestartaddress, readhexfilestartaddress, readhexfilechecksum,
 *     readhexfilechecksum32) and hexfile_errors. Appends to one file from
 *     several threads or processes do not mix: each call locks the file while
 *     it reads what the file leaves in force and writes its records;
 *   - readhex, readhex2, readhex2_checked and the bit, byte, word and range
 *     functions (shiftleft to IsInRange), each thread on buffers of its own;
 *   - GetRandChar and GetRandInt: each thread draws from a generator of its
 *     own; the first call after the load seeds (and pauses) only once.
 * Everything else is for one thread at a time: the window switch, the debug
 * log and the seconds timer keep state without locks, and a window is used
 * only on the thread that created it.
 *
 * Loading the library by name. For each function f the header defines the
 * pointer type tarvek_f_fn, calling convention included (and from C++17
 * noexcept), for the address that GetProcAddress (or dlsym) finds under the
 * name "f". A host that only loads the library defines TARVEK_NO_PROTOTYPES
 * before including this header; the functions are then not declared, so its
 * pointers can carry their names:
 *
 *     #define TARVEK_NO_PROTOTYPES
 *     #include "tarvek.h"
 *     static tarvek_readhexfiletobuffer_fn readhexfiletobuffer;
 *     ...
 *     readhexfiletobuffer = (tarvek_readhexfiletobuffer_fn)GetProcAddress(library, "readhexfiletobuffer");
 *
 * GCC's -Wextra reports that cast from FARPROC as one between incompatible
 * function types; a cast through void (*)(void) first, the type GCC lets
 * stand for any function, keeps it quiet.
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

/* No function lets an exception out, and C++ hosts see that in the
 * declarations: noexcept from C++11 (MSVC reports its language version in
 * _MSVC_LANG, not in __cplusplus), throw() before. From C++17 noexcept is part
 * of a function's type, so the pointer types carry it too; before C++17 a
 * pointer type may not. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#  define TARVEK_NOEXCEPT noexcept
#elif defined(__cplusplus)
#  define TARVEK_NOEXCEPT throw()
#else
#  define TARVEK_NOEXCEPT
#endif
#if defined(__cpp_noexcept_function_type) || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#  define TARVEK_FN_NOEXCEPT noexcept
#else
#  define TARVEK_FN_NOEXCEPT
#endif

/* The version of the library this header describes: the DLL's version block
 * (file and product version) and the native library's file name
 * (libtarvek.so.1.2.9.129) carry the same numbers. The version of the file a
 * host has loaded is in that file: GetTarvekDllPath names it. */
#define TARVEK_VERSION_MAJOR 1
#define TARVEK_VERSION_MINOR 2
#define TARVEK_VERSION_BUILD 9
#define TARVEK_VERSION_REVISION 129
#define TARVEK_VERSION_STRING "1.2.9.129"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Module host ------------------------------------------------------- */

/* Characters of GetTarvekDllPath's buffer, the terminating zero included. */
#define TARVEK_DLL_PATH_SIZE 260

#ifndef TARVEK_NO_PROTOTYPES

/* Copies the full path of the library's own file (never the host's program)
 * into path, a buffer of TARVEK_DLL_PATH_SIZE characters: the file the DLL
 * was loaded from, wherever it was mapped; natively the shared object as the
 * loader names it (e.g. /usr/lib/libtarvek.so.1), made absolute as it loads. A
 * longer path is cut to 259 characters and terminated. A null path does
 * nothing. */
TARVEK_API void TARVEK_CALL GetTarvekDllPath(char *path) TARVEK_NOEXCEPT;

/* Switch window creation on or off for WaitWindow_Create and ProgBar_Create.
 * Off at load; calls do not nest, the last one decides. Windows already open
 * stay open and keep working. */
TARVEK_API void TARVEK_CALL Tarvek_Enable(void) TARVEK_NOEXCEPT;
TARVEK_API void TARVEK_CALL Tarvek_Disable(void) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef void (TARVEK_CALL *tarvek_GetTarvekDllPath_fn)(char *path) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_Tarvek_Enable_fn)(void) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_Tarvek_Disable_fn)(void) TARVEK_FN_NOEXCEPT;

/* ---- Hex digits -------------------------------------------------------- */

#ifndef TARVEK_NO_PROTOTYPES

/* Value 0..15 of one hex digit (0-9, A-F, a-f); 0xFF for any other
 * character, bytes from 0x80 up included. */
TARVEK_API uint8_t TARVEK_CALL readhex(uint8_t character) TARVEK_NOEXCEPT;

/* 16 * first + second for the hex digits text[0] and text[1]; 0x00FF when
 * either is not a digit (indistinguishable from the pair FF), so a string of
 * fewer than two characters gives 0x00FF. text[1] is read only when text[0]
 * is a digit; nothing after text[1] is read. text must not be null. */
TARVEK_API uint16_t TARVEK_CALL readhex2(const char *text) TARVEK_NOEXCEPT;

/* Like readhex2, but respects the end of the string: 0 for an empty string,
 * the digit itself for a one-digit string, and 0xFFFF (which no valid text
 * gives) when a character that is present is not a digit. text must not be
 * null. */
TARVEK_API uint16_t TARVEK_CALL readhex2_checked(const char *text) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef uint8_t (TARVEK_CALL *tarvek_readhex_fn)(uint8_t character) TARVEK_FN_NOEXCEPT;
typedef uint16_t (TARVEK_CALL *tarvek_readhex2_fn)(const char *text) TARVEK_FN_NOEXCEPT;
typedef uint16_t (TARVEK_CALL *tarvek_readhex2_checked_fn)(const char *text) TARVEK_FN_NOEXCEPT;

/* ---- HEX images: reader and writer ------------------------------------- */

/* Result codes of the HEX readers. */
#define HEXFILE_OK 0
#define HEXFILE_INTERNAL_ERROR 1
#define HEXFILE_OPEN_FAILED 2
#define HEXFILE_NO_DATA 3

/* Characters of hexfile_errors' buffer: the longest message (32) and its
 * terminating zero. */
#define HEXFILE_MESSAGE_SIZE 33

/* How the readers take a HEX file: line by line; on Windows as text (CR LF
 * ends a line, a Ctrl-Z ends the file), natively byte for byte; a UTF-8
 * byte-order mark (EF BB BF) that opens the file is no part of its first
 * line. A line that does not begin with ':' and a record whose byte count,
 * load offset or type is not a pair of hex digits are passed over; record
 * checksums are not checked. The address of data byte i of a data record
 * (type 00) is
 *     upper linear base * 0x10000 + segment base * 16 + load offset + i
 * modulo 2^32, the offset not wrapped within 64 KiB; the bases are the last
 * values of Extended Linear Address (04) and Extended Segment Address (02)
 * records, 0 at the start, and both count. Reading stops at the first End Of
 * File record (01). */

#ifndef TARVEK_NO_PROTOTYPES

/* Reads file_name and stores each data byte whose address lies in the window
 * first..last (both inclusive) at buffer[address - first]. buffer holds
 * last - first + 1 bytes, or is null to find the addresses only. Bytes the
 * file does not define keep what the host put there; of two records for one
 * address the later wins. Inside the window the first pair that is not hex
 * digits (or that the line's end cuts) ends its record's data.
 *   HEXFILE_OK              a data byte lay in the window: *lowest and
 *                           *highest receive the lowest and highest address
 *                           stored
 *   HEXFILE_NO_DATA         none did: *lowest receives 0xFFFFFFFF, *highest 0
 *   HEXFILE_OPEN_FAILED     file_name is null or empty, or the file cannot be
 *                           opened or read to its end (a directory, a read
 *                           error; bytes stored before the error stay), or it
 *                           is no regular file: a device, a pipe or FIFO, a
 *                           socket, a console or port is refused at once
 *   HEXFILE_INTERNAL_ERROR  last < first (the file is not opened), or no
 *                           memory for the line buffer
 * lowest and highest may be null; they are written for the first two results
 * only. A one-address window (first == last) is read like any other. */
TARVEK_API uint8_t TARVEK_CALL readhexfiletobuffer(const char *file_name, uint8_t *buffer, uint32_t first,
                                                   uint32_t last, uint32_t *lowest, uint32_t *highest) TARVEK_NOEXCEPT;

/* Writes the message of a HEX result code, with its terminating zero, into
 * text, a buffer of HEXFILE_MESSAGE_SIZE characters: "Unable to open file for
 * reading." for HEXFILE_OPEN_FAILED, "No data in selected range." for
 * HEXFILE_NO_DATA, "Internal error." for HEXFILE_INTERNAL_ERROR and every
 * other code but HEXFILE_OK. HEXFILE_OK or a null text writes nothing. */
TARVEK_API void TARVEK_CALL hexfile_errors(int32_t code, char *text) TARVEK_NOEXCEPT;

/* Appends buffer to file_name as Intel HEX data records (type 00) of at most
 * 16 bytes, creating the file; the byte for address A is buffer[A - start],
 * and the buffer is only read. Records are cut from start upward (not aligned
 * to 16, not split at 64 KiB) by this rule, with d = end - address at the
 * start of each record:
 *     d >= 15       16 bytes, address .. address + 15
 *     d = 1 to 14   d bytes, address .. end - 1
 * So with r = (end - start) % 16 the last record ends at end - 1, except for
 * r = 15, where a record of 16 ends at end itself. buffer holds end - start
 * bytes, or end - start + 1 for r = 15; end - start + 1 is always enough.
 * Example, start 0x1000: end 0x1023 writes 0x1000..0x100F, 0x1010..0x101F and
 * 0x1020..0x1022 (r = 3: the byte at end is not written); end 0x102F writes
 * 0x1000..0x100F, 0x1010..0x101F and 0x1020..0x102F (r = 15: it is).
 *
 * To write first..last exactly, as the tarvek command does: of its
 * n = last - first + 1 bytes, the w = n - n % 16 bytes of whole records go in
 * one call with end = first + w - 1 (a last stretch of 15 then ends the last
 * record at end), and the m = n % 16 bytes that remain in a call with start
 * first + w and end last + 1, or for m = 15 in two calls, of 14 bytes
 * (end = start + 14) and of 1. When last is 0xFFFFFFFF, where nothing lies
 * past it, the m bytes go first (end = first + m, 15 again as 14 and 1) and
 * the whole records after them, with end 0xFFFFFFFF; fewer than 16 bytes that
 * end at 0xFFFFFFFF cannot be written exactly. Each call's buffer points at
 * the byte for its own start.
 *
 * A record whose bytes all equal fill is left out. Before the first record it
 * writes, an Extended Segment Address record of 0 when the file leaves a
 * segment base in force; before every record whose upper 16 address bits
 * (those of its first address) differ from the bits in force, starting from
 * the file's, an Extended Linear Address record (04). So reading the whole
 * file puts every byte at its address. An unfinished last line of the file
 * gets a line break first; lines end in CR LF on Windows, LF natively. No End
 * Of File record is written: a later call appends to the same image.
 *
 * Only regular (disk) files are appended to. The call is one step: it locks
 * the file, waiting for another writer of this library (in any process) to
 * finish, reads what the file leaves in force and writes its records.
 *
 * Returns 0 when the records were appended (none when all were fill), and 1
 * when buffer or file_name is null or end <= start, when the file cannot be
 * opened for appending or read, or is no regular file (a device, a pipe or
 * FIFO, a socket, a console or port), when it holds an End Of File record or
 * on Windows a Ctrl-Z before its last byte (records behind either would never
 * be read), and when a write or the flush failed. On every 1 the file is byte
 * for byte as it was (a write that fails part way is taken back), except when
 * the close fails, which is reported but cannot be taken back. A missing file
 * is created when it can be opened, and may stay behind empty. On Windows a
 * Ctrl-Z that is the file's last byte is removed just before the first record
 * is written, as text-mode appending does, and only then. */
TARVEK_API uint8_t TARVEK_CALL writehexfilefrombuffer(const char *file_name, const uint8_t *buffer,
                                                      uint32_t start, uint32_t end, uint8_t fill) TARVEK_NOEXCEPT;

/* Appends a Start Linear Address record (type 05) for address to file_name,
 * creating it; an unfinished last line gets a line break first. Returns 0 on
 * success, and 1 when file_name is null, for the files that
 * writehexfilefrombuffer refuses and when the write or the close failed, with
 * the file left as writehexfilefrombuffer leaves it. */
TARVEK_API uint8_t TARVEK_CALL writehexfilestartaddress(const char *file_name, uint32_t address) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef uint8_t (TARVEK_CALL *tarvek_readhexfiletobuffer_fn)(const char *file_name, uint8_t *buffer, uint32_t first,
                                                             uint32_t last, uint32_t *lowest,
                                                             uint32_t *highest) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_hexfile_errors_fn)(int32_t code, char *text) TARVEK_FN_NOEXCEPT;
typedef uint8_t (TARVEK_CALL *tarvek_writehexfilefrombuffer_fn)(const char *file_name, const uint8_t *buffer,
                                                                uint32_t start, uint32_t end,
                                                                uint8_t fill) TARVEK_FN_NOEXCEPT;
typedef uint8_t (TARVEK_CALL *tarvek_writehexfilestartaddress_fn)(const char *file_name,
                                                                  uint32_t address) TARVEK_FN_NOEXCEPT;

/* ---- HEX images: start address and checksums ---------------------------- */

#ifndef TARVEK_NO_PROTOTYPES

/* Scans file_name, up to a line that begins with ":00000001FF" exactly (upper
 * case), for lines that begin with ":04000005" (Start Linear Address) or
 * ":04000003" (Start Segment Address). The last one wins; its value is its
 * four data pairs, most significant first, up to the first pair that is not
 * hex digits (0 when the first is not). A Start Segment Address comes back as its pairs stand: the
 * segment in the upper 16 bits, the offset in the lower 16 (not combined into
 * segment * 16 + offset). Record checksums are not checked.
 *   HEXFILE_OK              found: the value in *result
 *   HEXFILE_NO_DATA         no such record
 *   HEXFILE_OPEN_FAILED     the file cannot be opened or read to its end, or
 *                           is no regular file (as for readhexfiletobuffer)
 *   HEXFILE_INTERNAL_ERROR  file_name null or empty, result null, or no memory
 * *result is written for HEXFILE_OK only. */
TARVEK_API uint8_t TARVEK_CALL readhexfilestartaddress(const char *file_name, uint32_t *result) TARVEK_NOEXCEPT;

/* Sum, modulo 2^32, of the bytes of the file's image over first..last
 * (inclusive), the file read as readhexfiletobuffer reads it. The range is
 * cut into pieces at every 64 KiB boundary; when last < first lies in another
 * 64 KiB block it runs up through 0xFFFFFFFF and on from 0, and when it lies
 * in the same block the sum is 0. A piece counts only when the file defines a
 * byte in it; its undefined addresses then count as 0xFF. 0 as well when
 * file_name is null or empty or the file cannot be opened or read: a failure
 * cannot be told from a sum of 0. Example: bytes 01 02 03 04 05 06 at 0..5,
 * range 0..7: 0x15 + 0xFF + 0xFF = 0x213. */
TARVEK_API uint32_t TARVEK_CALL readhexfilechecksum(const char *file_name, uint32_t first, uint32_t last) TARVEK_NOEXCEPT;

/* As readhexfilechecksum, summing big-endian 32-bit words: each piece's words
 * are counted from its own first address, and its last word is padded with
 * 0xFF past the piece's end. Example: the bytes above, range 0..5:
 * 0x01020304 + 0x0506FFFF = 0x06090303. */
TARVEK_API uint32_t TARVEK_CALL readhexfilechecksum32(const char *file_name, uint32_t first, uint32_t last) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef uint8_t (TARVEK_CALL *tarvek_readhexfilestartaddress_fn)(const char *file_name,
                                                                 uint32_t *result) TARVEK_FN_NOEXCEPT;
typedef uint32_t (TARVEK_CALL *tarvek_readhexfilechecksum_fn)(const char *file_name, uint32_t first,
                                                              uint32_t last) TARVEK_FN_NOEXCEPT;
typedef uint32_t (TARVEK_CALL *tarvek_readhexfilechecksum32_fn)(const char *file_name, uint32_t first,
                                                                uint32_t last) TARVEK_FN_NOEXCEPT;

/* ---- Bits, bytes and words ---------------------------------------------- */

/* Bit k of a buffer is bit (0x80 >> k % 8) of byte k / 8: bit 0 is the most
 * significant bit of byte 0. The bit operations rewrite bytes 0 to L - 1 of
 * the buffer whole, L being the bytes that their region (bit_count + distance
 * bits, summed modulo 2^32; bit_count bits for reverse) spans; every bit there
 * that the result does not set becomes 0. Bytes from L on are neither read
 * nor written: when the sum wraps, input bits there read as 0 and bits moved
 * there are dropped. The buffer must hold L bytes; each returns the buffer
 * pointer it was given. Regions of any size are carried out. */

#ifndef TARVEK_NO_PROTOTYPES

/* Input bit k (k < bit_count) becomes bit k + distance; bits 0 to
 * distance - 1 become 0. Example: bit_count 12, distance 4 on AB CD EF gives
 * 0A BC EF. */
TARVEK_API uint8_t *TARVEK_CALL shiftleft(uint32_t bit_count, uint32_t distance,
                                          uint8_t *buffer) TARVEK_NOEXCEPT;

/* Input bit k + distance becomes bit k for the bit_count bits that remain;
 * bits 0 to distance - 1 are dropped and bits from bit_count on become 0.
 * With the same arguments it undoes shiftleft for bits 0 to bit_count - 1. */
TARVEK_API uint8_t *TARVEK_CALL shiftright(uint32_t bit_count, uint32_t distance,
                                           uint8_t *buffer) TARVEK_NOEXCEPT;

/* Input bit k (k < bit_count) becomes bit bit_count - 1 - k. */
TARVEK_API uint8_t *TARVEK_CALL reverse(uint32_t bit_count, uint8_t *buffer) TARVEK_NOEXCEPT;

/* Reverses the order of bytes 0 to byte_count - 1 in place; the buffer must
 * hold byte_count bytes. 0 and 1 leave it unchanged. */
TARVEK_API void TARVEK_CALL reverse_bytes(uint32_t byte_count, uint8_t *buffer) TARVEK_NOEXCEPT;

/* The value with its 8, 16 or 32 bits in reverse order (bit 0 becomes the
 * most significant). */
TARVEK_API uint8_t TARVEK_CALL reverse8(uint8_t value) TARVEK_NOEXCEPT;
TARVEK_API uint16_t TARVEK_CALL reverse16(uint16_t value) TARVEK_NOEXCEPT;
TARVEK_API uint32_t TARVEK_CALL reverse32(uint32_t value) TARVEK_NOEXCEPT;

/* The value with its 2 or 4 bytes in reverse order. */
TARVEK_API uint16_t TARVEK_CALL reverse16_bytes(uint16_t value) TARVEK_NOEXCEPT;
TARVEK_API uint32_t TARVEK_CALL reverse32_bytes(uint32_t value) TARVEK_NOEXCEPT;

/* 1 when low <= value <= high (unsigned), otherwise 0; reversed bounds
 * (low > high) give 0 for every value. */
TARVEK_API uint8_t TARVEK_CALL IsBetween(uint32_t value, uint32_t low, uint32_t high) TARVEK_NOEXCEPT;

/* 1 when count is not 0 and IsBetween(value, start, start + count - 1), the
 * end computed modulo 2^32 (so a range that runs past 0xFFFFFFFF holds
 * nothing, while one that ends exactly there holds its values), otherwise 0. */
TARVEK_API uint8_t TARVEK_CALL IsInRange(uint32_t value, uint32_t start, uint32_t count) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef uint8_t *(TARVEK_CALL *tarvek_shiftleft_fn)(uint32_t bit_count, uint32_t distance,
                                                    uint8_t *buffer) TARVEK_FN_NOEXCEPT;
typedef uint8_t *(TARVEK_CALL *tarvek_shiftright_fn)(uint32_t bit_count, uint32_t distance,
                                                     uint8_t *buffer) TARVEK_FN_NOEXCEPT;
typedef uint8_t *(TARVEK_CALL *tarvek_reverse_fn)(uint32_t bit_count, uint8_t *buffer) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_reverse_bytes_fn)(uint32_t byte_count, uint8_t *buffer) TARVEK_FN_NOEXCEPT;
typedef uint8_t (TARVEK_CALL *tarvek_reverse8_fn)(uint8_t value) TARVEK_FN_NOEXCEPT;
typedef uint16_t (TARVEK_CALL *tarvek_reverse16_fn)(uint16_t value) TARVEK_FN_NOEXCEPT;
typedef uint32_t (TARVEK_CALL *tarvek_reverse32_fn)(uint32_t value) TARVEK_FN_NOEXCEPT;
typedef uint16_t (TARVEK_CALL *tarvek_reverse16_bytes_fn)(uint16_t value) TARVEK_FN_NOEXCEPT;
typedef uint32_t (TARVEK_CALL *tarvek_reverse32_bytes_fn)(uint32_t value) TARVEK_FN_NOEXCEPT;
typedef uint8_t (TARVEK_CALL *tarvek_IsBetween_fn)(uint32_t value, uint32_t low, uint32_t high) TARVEK_FN_NOEXCEPT;
typedef uint8_t (TARVEK_CALL *tarvek_IsInRange_fn)(uint32_t value, uint32_t start, uint32_t count) TARVEK_FN_NOEXCEPT;

/* ---- Debug log ---------------------------------------------------------- */

/* The debug log is one HTML file at a fixed path: "c:\_VelmoraLogFile.htm" on
 * Windows; natively "_VelmoraLogFile.htm" in the home directory that the
 * password database gives the effective user ($HOME is not read), where a
 * symbolic link is not followed, a new file gets mode 0600 and anything but a
 * regular file of the user's is refused. The first writing call (LogMessage,
 * LogChar, LogTime, LogColor) after each load creates or empties it and
 * writes a header; while it cannot be opened, writing calls do nothing and
 * each tries again. The library never closes it, and flushes it when it is
 * unloaded. While logging is stopped (from load until LogStart, and after
 * LogStop) writing calls are dropped, and the first dropped call of each
 * stopped period writes a discard notice instead. */

#ifndef TARVEK_NO_PROTOTYPES

/* Let writing calls through to the log. Opens and writes nothing. */
TARVEK_API void TARVEK_CALL LogStart(void) TARVEK_NOEXCEPT;

/* Hold writing calls back; after a started period the next dropped call
 * writes a discard notice. Opens and writes nothing. */
TARVEK_API void TARVEK_CALL LogStop(void) TARVEK_NOEXCEPT;

/* Writes text byte for byte (markup, percent signs and all; no escaping) and
 * flushes the file. A null text counts as empty: only the flush. */
TARVEK_API void TARVEK_CALL LogMessage(const char *text) TARVEK_NOEXCEPT;

/* Writes one byte, whatever its value; a line feed is written as a line feed
 * followed by <br/>. Flushes. */
TARVEK_API void TARVEK_CALL LogChar(uint8_t character) TARVEK_NOEXCEPT;

/* Writes a line break and the local time of day as "HH:MM:SS:mmm : ".
 * Flushes. */
TARVEK_API void TARVEK_CALL LogTime(void) TARVEK_NOEXCEPT;

/* Switches the font colour of what follows to colour_name (an HTML colour)
 * unless it is empty or null or equals the current one byte for byte
 * (black after the header and after each discard notice). Names longer than
 * 179 characters are cut to 179. Flushes when it writes. */
TARVEK_API void TARVEK_CALL LogColor(const char *colour_name) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef void (TARVEK_CALL *tarvek_LogStart_fn)(void) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_LogStop_fn)(void) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_LogMessage_fn)(const char *text) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_LogChar_fn)(uint8_t character) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_LogTime_fn)(void) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_LogColor_fn)(const char *colour_name) TARVEK_FN_NOEXCEPT;

/* ---- Wait window, wait cursor and progress dialog ----------------------- */

/* Window objects are opaque; each belongs to the host from its creation until
 * it is passed to the matching close function, and is used only on the
 * thread that created it. Null stands for "no window" everywhere. A window
 * that the host leaves open when it unloads the library stays (the library
 * closes none) and from then on has the system's default dialog handling
 * only, until the host destroys it or its owner; its object is invalid. The
 * native library has no windows: the same calls work on stand-ins that show
 * nothing, and nothing outside the library can click their Cancel button. */

#ifndef TARVEK_NO_PROTOTYPES

/* Shows a modeless wait window (caption "Please wait...") with text, or with
 * "Please wait..." when text is null or empty, owned by the thread's active
 * window, and paints it before it returns. The text stays until the window
 * is closed. Null when windows are switched off or none could be made. */
TARVEK_API void *TARVEK_CALL WaitWindow_Create(const char *text) TARVEK_NOEXCEPT;

/* Destroys a wait window and frees its object; window is invalid afterwards.
 * Null does nothing. */
TARVEK_API void TARVEK_CALL WaitWindow_Close(void *window) TARVEK_NOEXCEPT;

/* Makes the system's hourglass the current cursor and returns the cursor that
 * was current before (null if there was none). Works whether windows are
 * switched on or off; keeps no state. */
TARVEK_API void *TARVEK_CALL SetWaitCursor(void) TARVEK_NOEXCEPT;

/* Makes cursor (usually a result of SetWaitCursor) current again. Null leaves
 * the current cursor in place. */
TARVEK_API void TARVEK_CALL StopWaitCursor(void *cursor) TARVEK_NOEXCEPT;

/* Shows a modeless progress dialog (caption "Please wait...") with text (or
 * "Please wait..."), a bar at 0 of 0..100 and a hidden Cancel button, owned
 * by the thread's active window, and makes it the active window. Null when
 * windows are switched off or none could be made. */
TARVEK_API void *TARVEK_CALL ProgBar_Create(const char *text) TARVEK_NOEXCEPT;

/* Moves the bar to position, unchecked: the bar shows a value outside 0..100
 * at the nearer end. Repaints at once; dispatches no messages. Null, or a
 * dialog whose window went with its owner: nothing. */
TARVEK_API void TARVEK_CALL ProgBar_SetState(void *window, int32_t position) TARVEK_NOEXCEPT;

/* Shows Cancel on the first call, then dispatches at most one waiting message
 * of the calling thread, for any of its windows (the host's window procedures
 * may run inside; they must not close this dialog), posts a quit it takes
 * again with code 0, and runs idle work. Returns 1 once Cancel has been
 * clicked (a click dispatched by the host's own message loop counts too),
 * else 0; null: 0 at once, without dispatching. */
TARVEK_API int32_t TARVEK_CALL ProgBar_CheckCancel(void *window) TARVEK_NOEXCEPT;

/* Destroys a progress dialog and frees its object; window is invalid
 * afterwards. Null does nothing. */
TARVEK_API void TARVEK_CALL ProgBar_Close(void *window) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef void *(TARVEK_CALL *tarvek_WaitWindow_Create_fn)(const char *text) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_WaitWindow_Close_fn)(void *window) TARVEK_FN_NOEXCEPT;
typedef void *(TARVEK_CALL *tarvek_SetWaitCursor_fn)(void) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_StopWaitCursor_fn)(void *cursor) TARVEK_FN_NOEXCEPT;
typedef void *(TARVEK_CALL *tarvek_ProgBar_Create_fn)(const char *text) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_ProgBar_SetState_fn)(void *window, int32_t position) TARVEK_FN_NOEXCEPT;
typedef int32_t (TARVEK_CALL *tarvek_ProgBar_CheckCancel_fn)(void *window) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_ProgBar_Close_fn)(void *window) TARVEK_FN_NOEXCEPT;

/* ---- Timer, random numbers, system queries, stack scrub ----------------- */

#ifndef TARVEK_NO_PROTOTYPES

/* Whole seconds from the reference time to now on the calendar clock (the low
 * 32 bits of the seconds since 1970-01-01 UTC), the difference taken modulo
 * 2^32 and read as signed: negative when the clock was set back. The
 * reference time is 0 at load; Seconds_Timer then makes now the reference,
 * Seconds_Timer_NoReset leaves it. */
TARVEK_API int32_t TARVEK_CALL Seconds_Timer(void) TARVEK_NOEXCEPT;
TARVEK_API int32_t TARVEK_CALL Seconds_Timer_NoReset(void) TARVEK_NOEXCEPT;

/* One pseudo-random byte from the calling thread's own generator (state *
 * 214013 + 2531011, bits 16 to 30, upper 8 of those 15), which shares nothing
 * with the host's rand(). The first random call after load seeds the calling
 * thread from the seconds clock and pauses 100 ms; other threads start from
 * state 1 and are never seeded. */
TARVEK_API uint8_t TARVEK_CALL GetRandChar(void) TARVEK_NOEXCEPT;

/* Four GetRandChar bytes as one word, the first drawn the most significant. */
TARVEK_API uint32_t TARVEK_CALL GetRandInt(void) TARVEK_NOEXCEPT;

/* Writes zeros over 64 KiB of the calling thread's stack just below the
 * caller's frame and over a 64 KiB heap block, which it then frees. Needs a
 * little over 64 KiB of free stack. */
TARVEK_API void TARVEK_CALL memclean(void) TARVEK_NOEXCEPT;

/* 1 on a Windows NT family system, otherwise 0. The native library answers
 * 0. */
TARVEK_API int32_t TARVEK_CALL IsWinNT(void) TARVEK_NOEXCEPT;

/* 1 on the NT family with a major version above 5 as GetVersionExA reports
 * it (Vista or later), otherwise 0 (XP, the Windows 95 family). The native
 * library answers 0. */
TARVEK_API int32_t TARVEK_CALL IsWinVista(void) TARVEK_NOEXCEPT;

#endif /* TARVEK_NO_PROTOTYPES */

typedef int32_t (TARVEK_CALL *tarvek_Seconds_Timer_fn)(void) TARVEK_FN_NOEXCEPT;
typedef int32_t (TARVEK_CALL *tarvek_Seconds_Timer_NoReset_fn)(void) TARVEK_FN_NOEXCEPT;
typedef uint8_t (TARVEK_CALL *tarvek_GetRandChar_fn)(void) TARVEK_FN_NOEXCEPT;
typedef uint32_t (TARVEK_CALL *tarvek_GetRandInt_fn)(void) TARVEK_FN_NOEXCEPT;
typedef void (TARVEK_CALL *tarvek_memclean_fn)(void) TARVEK_FN_NOEXCEPT;
typedef int32_t (TARVEK_CALL *tarvek_IsWinNT_fn)(void) TARVEK_FN_NOEXCEPT;
typedef int32_t (TARVEK_CALL *tarvek_IsWinVista_fn)(void) TARVEK_FN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARVEK_H */
