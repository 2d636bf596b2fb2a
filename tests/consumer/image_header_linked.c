/* A host that links the image library, compiled (not linked) by
 * compile_header.sh in every C and C++ mode: each function stored in a
 * pointer of its _fn type, so a type that differs from the declaration stops
 * the compile. */
#include "tarvek_image.h"

struct image_exports {
    tarvek_image_read_hex_file_fn read_hex_file;
    tarvek_image_result_message_fn result_message;
    tarvek_image_free_fn free;
    tarvek_image_segment_count_fn segment_count;
    tarvek_image_segment_fn segment;
    tarvek_image_bounds_fn bounds;
    tarvek_image_copy_fn copy;
    tarvek_image_start_fn start;
    tarvek_image_passed_over_lines_fn passed_over_lines;
    tarvek_image_passed_over_count_fn passed_over_count;
    tarvek_image_passed_over_lines_of_fn passed_over_lines_of;
    tarvek_image_passed_over_fn passed_over;
    tarvek_image_reason_name_fn reason_name;
    tarvek_image_reason_text_fn reason_text;
};

void take_image_exports(struct image_exports *exports);

void take_image_exports(struct image_exports *exports) {
    exports->read_hex_file = tarvek_image_read_hex_file;
    exports->result_message = tarvek_image_result_message;
    exports->free = tarvek_image_free;
    exports->segment_count = tarvek_image_segment_count;
    exports->segment = tarvek_image_segment;
    exports->bounds = tarvek_image_bounds;
    exports->copy = tarvek_image_copy;
    exports->start = tarvek_image_start;
    exports->passed_over_lines = tarvek_image_passed_over_lines;
    exports->passed_over_count = tarvek_image_passed_over_count;
    exports->passed_over_lines_of = tarvek_image_passed_over_lines_of;
    exports->passed_over = tarvek_image_passed_over;
    exports->reason_name = tarvek_image_reason_name;
    exports->reason_text = tarvek_image_reason_text;
}
