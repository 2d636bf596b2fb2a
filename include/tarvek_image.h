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
 * TARVEK_IMAGE_AFTER_END_OF_FILE) as the result, the 1-based number of its
 * first line in *line and how many lines in a row in *lines (either may be
 * null). 0 (nothing written) when there is no such entry. */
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
