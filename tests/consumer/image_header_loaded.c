/* A host that loads the image library by name, compiled (not linked) by
 * compile_header.sh: with TARVEK_IMAGE_NO_PROTOTYPES its own pointers carry
 * the functions' names, and its calls read as calls of the library. */
#define TARVEK_IMAGE_NO_PROTOTYPES
#include "tarvek_image.h"

static tarvek_image_read_hex_file_fn tarvek_image_read_hex_file;
static tarvek_image_result_message_fn tarvek_image_result_message;
static tarvek_image_free_fn tarvek_image_free;
static tarvek_image_segment_count_fn tarvek_image_segment_count;
static tarvek_image_segment_fn tarvek_image_segment;
static tarvek_image_bounds_fn tarvek_image_bounds;
static tarvek_image_copy_fn tarvek_image_copy;
static tarvek_image_start_fn tarvek_image_start;
static tarvek_image_passed_over_lines_fn tarvek_image_passed_over_lines;
static tarvek_image_passed_over_count_fn tarvek_image_passed_over_count;
static tarvek_image_passed_over_lines_of_fn tarvek_image_passed_over_lines_of;
static tarvek_image_passed_over_fn tarvek_image_passed_over;
static tarvek_image_reason_name_fn tarvek_image_reason_name;
static tarvek_image_reason_text_fn tarvek_image_reason_text;

/* The host's lookup (GetProcAddress, dlsym), as in header_loaded.c. */
void find_export(const char *name, void *slot);
uint64_t defined_bytes(const char *file_name);

static void bind_image_exports(void) {
    find_export("tarvek_image_read_hex_file", &tarvek_image_read_hex_file);
    find_export("tarvek_image_result_message", &tarvek_image_result_message);
    find_export("tarvek_image_free", &tarvek_image_free);
    find_export("tarvek_image_segment_count", &tarvek_image_segment_count);
    find_export("tarvek_image_segment", &tarvek_image_segment);
    find_export("tarvek_image_bounds", &tarvek_image_bounds);
    find_export("tarvek_image_copy", &tarvek_image_copy);
    find_export("tarvek_image_start", &tarvek_image_start);
    find_export("tarvek_image_passed_over_lines", &tarvek_image_passed_over_lines);
    find_export("tarvek_image_passed_over_count", &tarvek_image_passed_over_count);
    find_export("tarvek_image_passed_over_lines_of", &tarvek_image_passed_over_lines_of);
    find_export("tarvek_image_passed_over", &tarvek_image_passed_over);
    find_export("tarvek_image_reason_name", &tarvek_image_reason_name);
    find_export("tarvek_image_reason_text", &tarvek_image_reason_text);
}

/* How many addresses the file defines; 0 when it cannot be read. */
uint64_t defined_bytes(const char *file_name) {
    tarvek_image *image;
    const uint8_t *bytes;
    uint64_t total = 0;
    uint32_t index, first, last;
    bind_image_exports();
    if (tarvek_image_read_hex_file(file_name, &image) != TARVEK_IMAGE_OK) return 0;
    for (index = 0; tarvek_image_segment(image, index, &first, &last, &bytes); ++index) {
        total += last;
        total -= first;
        total += 1;
    }
    tarvek_image_free(image);
    return total;
}
