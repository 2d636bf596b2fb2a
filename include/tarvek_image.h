/*
 * tarvek_image.h -- HEX images as the tarvek command sees them: a second
 * library, TarvekImage.dll on Windows, libtarvek_image.so natively, beside
 * Tarvek.dll / libtarvek.so and independent of it. C89 or C++98 and later.
 *
 * An image is a HEX file read once, whole: its defined addresses as sorted
 * segments of bytes (a byte of 0xFF is data like any other), the start record
 * with its type, and what the reading passed over, line by line. The bytes
 * and addresses are those readhexfiletobuffer of tarvek.h stores over the
 * whole address space, 0..0xFFFFFFFF: both bases added modulo 2^32, later
 * data over earlier, a record's data up to its first pair that is not hex
 * digits. (A window of readhexfiletobuffer that begins inside a record after
 * such a pair also stores the record's pairs past it; the image does not.)
 *
 * Calls. Every function is a plain C function exported by its undecorated
 * name with the caller-cleans-stack (cdecl) convention, TARVEK_IMAGE_CALL,
 * and needs no more stack alignment than the convention promises. Failures
 * show in results only: no exception or error escapes, nothing calls back.
 * File names are zero-terminated strings of 8-bit characters in the host's
 * ANSI code page, as for tarvek.h. Texts the library returns are its own and
 * stay valid while it is loaded.
 *
 * Threads. Images are independent: several threads may read files at once,
 * and may query one image at once; tarvek_image_free must not run beside
 * another call on the same image.
 *
 * Loading the library by name: for each function f the header defines the
 * pointer type f_fn for the address GetProcAddress (or dlsym) finds under
 * "f". A host that only loads the library defines
 * TARVEK_IMAGE_NO_PROTOTYPES before including this header.
 */
#ifndef TARVEK_IMAGE_H
#define TARVEK_IMAGE_H

#include <stdint.h>

#if defined(_WIN32)
#  define TARVEK_IMAGE_CALL __cdecl
#  if defined(TARVEK_BUILDING_IMAGE_LIBRARY)
#    define TARVEK_IMAGE_API /* exported through TarvekImage.def */
#  else
#    define TARVEK_IMAGE_API __declspec(dllimport)
#  endif
#else
#  define TARVEK_IMAGE_CALL
#  if defined(TARVEK_BUILDING_IMAGE_LIBRARY)
#    define TARVEK_IMAGE_API __attribute__((visibility("default")))
#  else
#    define TARVEK_IMAGE_API
#  endif
#endif

/* As in tarvek.h: noexcept for C++ hosts, in the pointer types from C++17. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#  define TARVEK_IMAGE_NOEXCEPT noexcept
#elif defined(__cplusplus)
#  define TARVEK_IMAGE_NOEXCEPT throw()
#else
#  define TARVEK_IMAGE_NOEXCEPT
#endif
#if defined(__cpp_noexcept_function_type) || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#  define TARVEK_IMAGE_FN_NOEXCEPT noexcept
#else
#  define TARVEK_IMAGE_FN_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An image, owned by the caller from a successful read until
 * tarvek_image_free. */
typedef struct tarvek_image tarvek_image;

/* Results of tarvek_image_read_hex_file. */
#define TARVEK_IMAGE_OK 0
#define TARVEK_IMAGE_CANNOT_OPEN 1   /* no such file, or no regular one; the name null or empty */
#define TARVEK_IMAGE_CANNOT_READ 2   /* a read failed before the end: what follows is unknown */
#define TARVEK_IMAGE_OUT_OF_MEMORY 3
#define TARVEK_IMAGE_BAD_ARGUMENT 4  /* image is null */
/* Results of the calls that make, change or save an image. */
#define TARVEK_IMAGE_OUT_OF_RANGE 5    /* the bytes would reach past 0xFFFFFFFF */
#define TARVEK_IMAGE_CANNOT_CREATE 6   /* the output file could not be opened or created */
#define TARVEK_IMAGE_CANNOT_WRITE 7    /* a write, or closing the output file, failed */
#define TARVEK_IMAGE_CONFLICT 8        /* merged images define an address with different values */
#define TARVEK_IMAGE_BAD_START_TYPE 9  /* a start type that is none of the three below */
#define TARVEK_IMAGE_BAD_RANGE 10      /* a range whose first address is above its last, or no range */
#define TARVEK_IMAGE_ADDRESS_TOO_LARGE 11  /* an address or the start address beyond the S-record type asked */
#define TARVEK_IMAGE_HEADER_TOO_LONG 12    /* an S-record header over 252 bytes */
#define TARVEK_IMAGE_START_CANNOT_MOVE 13  /* the start address cannot move with the data (offset) */

/* What a file or text holds, from its first character that is not blank. */
#define TARVEK_IMAGE_FORMAT_UNKNOWN 0
#define TARVEK_IMAGE_FORMAT_IHEX 1
#define TARVEK_IMAGE_FORMAT_SREC 2

/* Checks of tarvek_image_crc, by their catalogue parameters. */
#define TARVEK_IMAGE_CRC32 0              /* zlib's: reflected 0x04C11DB7, FFFFFFFF in and out */
#define TARVEK_IMAGE_CRC32C 1             /* Castagnoli: reflected 0x1EDC6F41, FFFFFFFF in and out */
#define TARVEK_IMAGE_CRC16_CCITT_FALSE 2  /* 0x1021, FFFF in, not reflected */
#define TARVEK_IMAGE_CRC16_XMODEM 3       /* 0x1021, 0 in, not reflected */
#define TARVEK_IMAGE_CRC16_MODBUS 4       /* reflected 0x8005, FFFF in */
#define TARVEK_IMAGE_SUM8 5               /* the bytes' sum modulo 256 */

/* How tarvek_image_merge treats an address that images define with
 * different values. */
#define TARVEK_IMAGE_OVERLAP_ERROR 0  /* a conflict: nothing is merged */
#define TARVEK_IMAGE_OVERLAP_FIRST 1  /* the earliest image that defines it gives its value */
#define TARVEK_IMAGE_OVERLAP_LAST 2   /* the latest one does */

/* Start record types: none, Start Segment Address, Start Linear Address. */
#define TARVEK_IMAGE_NO_START 0
#define TARVEK_IMAGE_START_SEGMENT 3
#define TARVEK_IMAGE_START_LINEAR 5

/* Why the reading passed over a line or took it only in part. Lines in a row
 * passed over for the same reason are one entry. */
#define TARVEK_IMAGE_NO_START_CODE 1            /* not blank, and not beginning with ':' */
#define TARVEK_IMAGE_BAD_HEADER 2               /* the record header cut short or not hex digits */
#define TARVEK_IMAGE_LONG_LINE 3                /* over 2047 characters: the rest read as lines of its own */
#define TARVEK_IMAGE_UNKNOWN_RECORD_TYPE 4      /* a type above 05 */
#define TARVEK_IMAGE_BAD_ADDRESS_RECORD 5       /* an extended address record without a valid value */
#define TARVEK_IMAGE_DATA_CUT_SHORT 6           /* the data pairs end before the byte count */
#define TARVEK_IMAGE_BAD_CHECKSUM 7             /* wrong or missing; the record is taken as it is */
#define TARVEK_IMAGE_UNREAD_START_RECORD 8      /* type 03 or 05 of another byte count or load offset */
#define TARVEK_IMAGE_INCOMPLETE_START_RECORD 9  /* fewer than four valid value pairs */
#define TARVEK_IMAGE_AFTER_END_OF_FILE 10       /* after the End Of File record, where the reader stops */
/* The same for an image read from S-records. */
#define TARVEK_IMAGE_SREC_NO_START_CODE 11      /* not blank, and not beginning with 'S' */
#define TARVEK_IMAGE_SREC_BAD_HEADER 12         /* no type digit, or the count or address cut short or no digits */
#define TARVEK_IMAGE_SREC_LONG_LINE 13          /* over 2047 characters: the rest read as lines of its own */
#define TARVEK_IMAGE_SREC_RESERVED_TYPE 14      /* S4 */
#define TARVEK_IMAGE_SREC_DATA_CUT_SHORT 15     /* the data pairs end before the byte count */
#define TARVEK_IMAGE_SREC_BAD_CHECKSUM 16       /* wrong or missing; the record is taken as it is */
#define TARVEK_IMAGE_SREC_EXTRA_CHARACTERS 17   /* characters after the checksum */
#define TARVEK_IMAGE_SREC_WRONG_COUNT 18        /* an S5 or S6 record that disagrees with the data records */
#define TARVEK_IMAGE_SREC_AFTER_TERMINATION 19  /* after the S7, S8 or S9 record, where the reading stops */

#ifndef TARVEK_IMAGE_NO_PROTOTYPES

/* Reads file_name whole, in one pass, and sets *image to the new image (null
 * on every result but TARVEK_IMAGE_OK). A file without a single record is an
 * empty image like any other: the caller decides what that means. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_read_hex_file(const char *file_name,
                                                                      tarvek_image **image) TARVEK_IMAGE_NOEXCEPT;

/* Reads the size characters at text as tarvek_image_read_hex_file reads a
 * file that holds them (text mode on Windows), and sets *image to the new
 * image (null on every result but TARVEK_IMAGE_OK). text may be null when
 * size is 0. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_read_hex_text(const uint8_t *text, uint64_t size,
                                                                      tarvek_image **image) TARVEK_IMAGE_NOEXCEPT;

/* Reads an S-record file, or text in memory, whole, as the tarvek command
 * reads one: leniently, each line passed over or taken in part noted
 * (TARVEK_IMAGE_SREC_NO_START_CODE ..), the termination record's address a
 * linear start address. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_read_srec_file(const char *file_name,
                                                                       tarvek_image **image) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_read_srec_text(const uint8_t *text, uint64_t size,
                                                                       tarvek_image **image) TARVEK_IMAGE_NOEXCEPT;

/* TARVEK_IMAGE_FORMAT_IHEX, _SREC or _UNKNOWN (also for a file that cannot
 * be read) for a file or text in memory. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_file_format(const char *file_name) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_text_format(const uint8_t *text,
                                                                    uint64_t size) TARVEK_IMAGE_NOEXCEPT;

/* A new image with no defined address and no start record. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_create(tarvek_image **image) TARVEK_IMAGE_NOEXCEPT;

/* Defines the size bytes at address, address + 1, ... with the values at
 * bytes, over whatever the image defined there. TARVEK_IMAGE_OUT_OF_RANGE
 * (the image unchanged) when they would reach past 0xFFFFFFFF. Within one
 * segment the bytes are overwritten in place; bytes that add addresses cost
 * a copy of the image. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_write(tarvek_image *image, uint32_t address,
                                                              const uint8_t *bytes,
                                                              uint64_t size) TARVEK_IMAGE_NOEXCEPT;

/* Sets the start record: type TARVEK_IMAGE_NO_START (value ignored),
 * _START_SEGMENT (CS in the upper, IP in the lower 16 bits of value) or
 * _START_LINEAR (EIP). */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_set_start(tarvek_image *image, uint8_t type,
                                                                  uint32_t value) TARVEK_IMAGE_NOEXCEPT;

/* Replaces whatever file_name holds with the image as Intel HEX, exactly its
 * defined bytes and its start record as it came, ended by an End Of File
 * record when end_of_file_record is not 0; creates the file when missing. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_save_hex_file(const tarvek_image *image,
                                                                      const char *file_name,
                                                                      int32_t end_of_file_record) TARVEK_IMAGE_NOEXCEPT;

/* Replaces whatever file_name holds with the image's bytes from its lowest
 * to its highest defined address, fill where none is defined; an empty
 * image makes an empty file. The start record has no place in it. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_save_binary_file(const tarvek_image *image,
                                                                         const char *file_name,
                                                                         uint8_t fill) TARVEK_IMAGE_NOEXCEPT;

/* Replaces whatever file_name holds with the image as S-records: a header
 * record with the header_length bytes at header (none given: an empty one),
 * data records of type data_type (1, 2, 3 for S1, S2, S3; 0 for the
 * smallest that holds every address and the start address), a count record
 * and, with a start address, the termination record (a type 03 start
 * record as its entry point, CS * 16 + IP). */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_save_srec_file(const tarvek_image *image,
                                                                       const char *file_name, int32_t data_type,
                                                                       const uint8_t *header,
                                                                       uint64_t header_length) TARVEK_IMAGE_NOEXCEPT;

/* Edits of the image in place; the start record stays as it stands but for
 * offset's move_start. On a failure the image is unchanged.
 * fill: every address of first..last the image does not define gets value.
 * crop / exclude: only / all but the addresses within one of the count
 * ranges, ranges[2 i] .. ranges[2 i + 1] (in any order; they may overlap).
 * offset: every byte moved by delta addresses; TARVEK_IMAGE_OUT_OF_RANGE
 * when one would leave 0..0xFFFFFFFF. With move_start nonzero the start
 * address moves with them, as the tarvek command's offset moves it: type 05
 * by delta, type 03 by moving its segment by delta / 16;
 * TARVEK_IMAGE_START_CANNOT_MOVE when it cannot (a type 03 record and a
 * delta that is no multiple of 16 or takes the segment out of 0..0xFFFF, or
 * a type 05 address that would leave 0..0xFFFFFFFF). */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_fill(tarvek_image *image, uint32_t first, uint32_t last,
                                                             uint8_t value) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_crop(tarvek_image *image, const uint32_t *ranges,
                                                             uint32_t count) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_exclude(tarvek_image *image, const uint32_t *ranges,
                                                                uint32_t count) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_offset(tarvek_image *image, int64_t delta,
                                                               int32_t move_start) TARVEK_IMAGE_NOEXCEPT;

/* The calls of the main library's writehexfilefrombuffer that together
 * write exactly count bytes placed at start (the split its contract in
 * tarvek.h gives): three words a call, the index in the run of its first
 * byte and its start and end arguments, at most 3 calls, so calls holds 9
 * words; their number in *call_count, 0 when no set of calls can write them
 * (fewer than 16 bytes that end at 0xFFFFFFFF). TARVEK_IMAGE_BAD_ARGUMENT
 * for a null pointer, count 0 or a run past 0xFFFFFFFF. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_writer_calls(uint32_t start, uint32_t count,
                                                                     uint32_t *calls,
                                                                     uint32_t *call_count) TARVEK_IMAGE_NOEXCEPT;

/* The check algorithm (TARVEK_IMAGE_CRC32 .. TARVEK_IMAGE_SUM8) of the
 * image's addresses first..last in order, fill standing in for each one it
 * does not define, in *value; how many bytes the value takes (4, 2 or 1) in
 * *width when not null. TARVEK_IMAGE_BAD_ARGUMENT for another algorithm. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_crc(const tarvek_image *image, int32_t algorithm,
                                                            uint32_t first, uint32_t last, uint8_t fill,
                                                            uint32_t *value, uint32_t *width) TARVEK_IMAGE_NOEXCEPT;

/* Merges images[0 .. count) into a new image, *merged, by overlap
 * (TARVEK_IMAGE_OVERLAP_ERROR, _FIRST, _LAST); it has no start record.
 * Under TARVEK_IMAGE_OVERLAP_ERROR, images that define an address with
 * different values give TARVEK_IMAGE_CONFLICT, *merged null, and (each
 * pointer may be null) the lowest such address in *conflict_address and
 * the indexes of the earliest image that defines it and of the earliest
 * that defines it otherwise in *earlier and *later. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_merge(const tarvek_image *const *images, uint32_t count,
                                                              int32_t overlap, tarvek_image **merged,
                                                              uint32_t *conflict_address, uint32_t *earlier,
                                                              uint32_t *later) TARVEK_IMAGE_NOEXCEPT;

/* A short message for a result of any call here ("" for
 * TARVEK_IMAGE_OK, "unknown result" for a code it never returns). */
TARVEK_IMAGE_API const char *TARVEK_IMAGE_CALL tarvek_image_result_message(int32_t code) TARVEK_IMAGE_NOEXCEPT;

/* Frees the image and its bytes; null does nothing. */
TARVEK_IMAGE_API void TARVEK_IMAGE_CALL tarvek_image_free(tarvek_image *image) TARVEK_IMAGE_NOEXCEPT;

/* How many segments: runs of defined addresses with none defined just before
 * or just after them, in rising address order. 0 for a null image. */
TARVEK_IMAGE_API uint32_t TARVEK_IMAGE_CALL tarvek_image_segment_count(const tarvek_image *image) TARVEK_IMAGE_NOEXCEPT;

/* Segment index: its first and last address, and a pointer to its
 * last - first + 1 bytes, owned by the image. Returns 1, or 0 (nothing
 * written) when there is no such segment. Any of the three may be null. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_segment(const tarvek_image *image, uint32_t index,
                                                                uint32_t *first, uint32_t *last,
                                                                const uint8_t **bytes) TARVEK_IMAGE_NOEXCEPT;

/* The lowest and highest defined address within first..last (inclusive).
 * Returns 1, or 0 (nothing written) when the window holds no defined address
 * or last < first. Either pointer may be null. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_bounds(const tarvek_image *image, uint32_t first,
                                                               uint32_t last, uint32_t *lowest,
                                                               uint32_t *highest) TARVEK_IMAGE_NOEXCEPT;

/* Copies the bytes at first..last (inclusive) into buffer, which holds
 * last - first + 1 bytes: buffer[A - first] is the byte at A, fill where none
 * is defined. Returns 1, or 0 (nothing written) when last < first or the
 * image or buffer is null. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_copy(const tarvek_image *image, uint32_t first,
                                                             uint32_t last, uint8_t *buffer,
                                                             uint8_t fill) TARVEK_IMAGE_NOEXCEPT;

/* The start record's type: TARVEK_IMAGE_NO_START, _START_SEGMENT or
 * _START_LINEAR; for the last two *value (when not null) is the record's four
 * bytes, most significant first: EIP, or CS in the upper and IP in the lower
 * 16 bits. The record taken is the one readhexfilestartaddress takes. */
TARVEK_IMAGE_API uint8_t TARVEK_IMAGE_CALL tarvek_image_start(const tarvek_image *image,
                                                              uint32_t *value) TARVEK_IMAGE_NOEXCEPT;

/* How many lines the reading passed over or took in part (the sum of the
 * entries' lines), and how many entries. */
TARVEK_IMAGE_API uint64_t TARVEK_IMAGE_CALL tarvek_image_passed_over_lines(const tarvek_image *image) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API uint64_t TARVEK_IMAGE_CALL tarvek_image_passed_over_count(const tarvek_image *image) TARVEK_IMAGE_NOEXCEPT;

/* How many of those lines were passed over for the reason kind. */
TARVEK_IMAGE_API uint64_t TARVEK_IMAGE_CALL tarvek_image_passed_over_lines_of(const tarvek_image *image,
                                                                              int32_t kind) TARVEK_IMAGE_NOEXCEPT;

/* Entry index, in line order: its reason (TARVEK_IMAGE_NO_START_CODE ..
 * TARVEK_IMAGE_AFTER_END_OF_FILE; from S-records TARVEK_IMAGE_SREC_NO_START_CODE
 * .. TARVEK_IMAGE_SREC_AFTER_TERMINATION) as the result, the 1-based number
 * of its first line in *line and how many lines in a row in *lines (either
 * may be null). 0 (nothing written) when there is no such entry. */
TARVEK_IMAGE_API int32_t TARVEK_IMAGE_CALL tarvek_image_passed_over(const tarvek_image *image, uint64_t index,
                                                                    uint64_t *line,
                                                                    uint64_t *lines) TARVEK_IMAGE_NOEXCEPT;

/* A fixed word for a reason, for scripts ("bad_checksum"), and a short
 * phrase for people; "" for a code that is no reason. */
TARVEK_IMAGE_API const char *TARVEK_IMAGE_CALL tarvek_image_reason_name(int32_t kind) TARVEK_IMAGE_NOEXCEPT;
TARVEK_IMAGE_API const char *TARVEK_IMAGE_CALL tarvek_image_reason_text(int32_t kind) TARVEK_IMAGE_NOEXCEPT;

#endif /* TARVEK_IMAGE_NO_PROTOTYPES */

typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_read_hex_file_fn)(const char *file_name,
                                                                   tarvek_image **image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_read_hex_text_fn)(const uint8_t *text, uint64_t size,
                                                                   tarvek_image **image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_create_fn)(tarvek_image **image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_write_fn)(tarvek_image *image, uint32_t address,
                                                           const uint8_t *bytes,
                                                           uint64_t size) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_set_start_fn)(tarvek_image *image, uint8_t type,
                                                               uint32_t value) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_save_hex_file_fn)(const tarvek_image *image, const char *file_name,
                                                                   int32_t end_of_file_record) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_save_binary_file_fn)(const tarvek_image *image,
                                                                      const char *file_name,
                                                                      uint8_t fill) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_merge_fn)(const tarvek_image *const *images, uint32_t count,
                                                           int32_t overlap, tarvek_image **merged,
                                                           uint32_t *conflict_address, uint32_t *earlier,
                                                           uint32_t *later) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_read_srec_file_fn)(const char *file_name,
                                                                    tarvek_image **image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_read_srec_text_fn)(const uint8_t *text, uint64_t size,
                                                                    tarvek_image **image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_file_format_fn)(const char *file_name) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_text_format_fn)(const uint8_t *text,
                                                                 uint64_t size) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_save_srec_file_fn)(const tarvek_image *image,
                                                                    const char *file_name, int32_t data_type,
                                                                    const uint8_t *header,
                                                                    uint64_t header_length) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_fill_fn)(tarvek_image *image, uint32_t first, uint32_t last,
                                                          uint8_t value) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_crop_fn)(tarvek_image *image, const uint32_t *ranges,
                                                          uint32_t count) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_exclude_fn)(tarvek_image *image, const uint32_t *ranges,
                                                             uint32_t count) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_offset_fn)(tarvek_image *image, int64_t delta,
                                                            int32_t move_start) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_writer_calls_fn)(uint32_t start, uint32_t count, uint32_t *calls,
                                                                  uint32_t *call_count) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_crc_fn)(const tarvek_image *image, int32_t algorithm,
                                                         uint32_t first, uint32_t last, uint8_t fill,
                                                         uint32_t *value, uint32_t *width) TARVEK_IMAGE_FN_NOEXCEPT;
typedef const char *(TARVEK_IMAGE_CALL *tarvek_image_result_message_fn)(int32_t code) TARVEK_IMAGE_FN_NOEXCEPT;
typedef void (TARVEK_IMAGE_CALL *tarvek_image_free_fn)(tarvek_image *image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef uint32_t (TARVEK_IMAGE_CALL *tarvek_image_segment_count_fn)(const tarvek_image *image) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_segment_fn)(const tarvek_image *image, uint32_t index,
                                                             uint32_t *first, uint32_t *last,
                                                             const uint8_t **bytes) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_bounds_fn)(const tarvek_image *image, uint32_t first,
                                                            uint32_t last, uint32_t *lowest,
                                                            uint32_t *highest) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_copy_fn)(const tarvek_image *image, uint32_t first, uint32_t last,
                                                          uint8_t *buffer, uint8_t fill) TARVEK_IMAGE_FN_NOEXCEPT;
typedef uint8_t (TARVEK_IMAGE_CALL *tarvek_image_start_fn)(const tarvek_image *image,
                                                           uint32_t *value) TARVEK_IMAGE_FN_NOEXCEPT;
typedef uint64_t (TARVEK_IMAGE_CALL *tarvek_image_passed_over_lines_fn)(const tarvek_image *image)
    TARVEK_IMAGE_FN_NOEXCEPT;
typedef uint64_t (TARVEK_IMAGE_CALL *tarvek_image_passed_over_count_fn)(const tarvek_image *image)
    TARVEK_IMAGE_FN_NOEXCEPT;
typedef uint64_t (TARVEK_IMAGE_CALL *tarvek_image_passed_over_lines_of_fn)(const tarvek_image *image,
                                                                           int32_t kind) TARVEK_IMAGE_FN_NOEXCEPT;
typedef int32_t (TARVEK_IMAGE_CALL *tarvek_image_passed_over_fn)(const tarvek_image *image, uint64_t index,
                                                                 uint64_t *line,
                                                                 uint64_t *lines) TARVEK_IMAGE_FN_NOEXCEPT;
typedef const char *(TARVEK_IMAGE_CALL *tarvek_image_reason_name_fn)(int32_t kind) TARVEK_IMAGE_FN_NOEXCEPT;
typedef const char *(TARVEK_IMAGE_CALL *tarvek_image_reason_text_fn)(int32_t kind) TARVEK_IMAGE_FN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARVEK_IMAGE_H */
