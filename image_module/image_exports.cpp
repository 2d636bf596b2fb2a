// The exports of the image library: a HEX file read once into the image
// model, handed to a host as an opaque handle it queries and frees.
#include <cstddef>
#include <new>

#include "image_module/image_handle.h"

namespace image = tarvek::image;
namespace heap = tarvek::heap;

namespace {

constexpr int32_t first_kind = TARVEK_IMAGE_NO_START_CODE;
constexpr int32_t last_kind = TARVEK_IMAGE_AFTER_END_OF_FILE;
constexpr int32_t first_srec_kind = TARVEK_IMAGE_SREC_NO_START_CODE;
constexpr int32_t last_srec_kind = TARVEK_IMAGE_SREC_AFTER_TERMINATION;

// The header's reason codes follow the model's kinds in order, from 1, and
// the S-record reader's after them.
constexpr int32_t kind_code(image::PassedOverKind kind) noexcept { return static_cast<int32_t>(kind) + first_kind; }
static_assert(kind_code(image::PassedOverKind::after_end_of_file) == last_kind);
constexpr int32_t kind_code(image::SrecProblemKind kind) noexcept {
    return static_cast<int32_t>(kind) + first_srec_kind;
}
static_assert(kind_code(image::SrecProblemKind::after_termination) == last_srec_kind);
bool is_kind_code(int32_t code) noexcept { return code >= first_kind && code <= last_kind; }
bool is_srec_kind_code(int32_t code) noexcept { return code >= first_srec_kind && code <= last_srec_kind; }
image::PassedOverKind kind_of(int32_t code) noexcept {
    return static_cast<image::PassedOverKind>(code - first_kind);
}
image::SrecProblemKind srec_kind_of(int32_t code) noexcept {
    return static_cast<image::SrecProblemKind>(code - first_srec_kind);
}

// The handle's entries, whichever reader made them, as (line, lines, code).
struct Entry {
    uint64_t line;
    uint64_t lines;
    int32_t code;
};
uint64_t entry_count(const tarvek_image& handle) noexcept {
    return handle.from_srec ? handle.srec_passed_over.size() : handle.reading.passed_over.size();
}
Entry entry_at(const tarvek_image& handle, std::size_t index) noexcept {
    if (handle.from_srec) {
        const image::SrecPassedOver& entry = handle.srec_passed_over[index];
        return {entry.line, entry.lines, kind_code(entry.kind)};
    }
    const image::PassedOver& entry = handle.reading.passed_over[index];
    return {entry.line, entry.lines, kind_code(entry.kind)};
}

int32_t result_code(image::ReadResult result) noexcept {
    switch (result) {
        case image::ReadResult::ok: return TARVEK_IMAGE_OK;
        case image::ReadResult::cannot_open: return TARVEK_IMAGE_CANNOT_OPEN;
        case image::ReadResult::cannot_read: return TARVEK_IMAGE_CANNOT_READ;
        case image::ReadResult::out_of_memory: return TARVEK_IMAGE_OUT_OF_MEMORY;
    }
    return TARVEK_IMAGE_OUT_OF_MEMORY;
}

}  // namespace

namespace tarvek::image_module {

int32_t hand_over(image::ReadResult result, tarvek_image* made, tarvek_image** handle) noexcept {
    const int32_t code = result_code(result);
    if (code != TARVEK_IMAGE_OK) {
        delete made;
        return code;
    }
    *handle = made;
    return TARVEK_IMAGE_OK;
}

int32_t hand_over(image::ReadResult result, image::SrecReading& reading, tarvek_image* made,
                  tarvek_image** handle) noexcept {
    if (result == image::ReadResult::ok) {
        made->from_srec = true;
        made->reading.image = static_cast<image::Image&&>(reading.image);
        made->reading.passed_over_lines = reading.passed_over_lines;
        made->reading.lines = reading.lines;
        made->srec_passed_over = static_cast<heap::Vector<image::SrecPassedOver>&&>(reading.passed_over);
    }
    return hand_over(result, made, handle);
}

}  // namespace tarvek::image_module

extern "C" {

int32_t TARVEK_IMAGE_CALL tarvek_image_read_hex_file(const char* file_name, tarvek_image** result) noexcept {
    if (result == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    *result = nullptr;
    tarvek_image* const made = new (std::nothrow) tarvek_image;
    if (made == nullptr) return TARVEK_IMAGE_OUT_OF_MEMORY;
    return tarvek::image_module::hand_over(image::read_hex_file(file_name, made->reading), made, result);
}

const char* TARVEK_IMAGE_CALL tarvek_image_result_message(int32_t code) noexcept {
    switch (code) {
        case TARVEK_IMAGE_OK: return "";
        case TARVEK_IMAGE_CANNOT_OPEN: return "cannot be opened (no such file, or no regular one)";
        case TARVEK_IMAGE_CANNOT_READ: return "a read failed before the end of the file";
        case TARVEK_IMAGE_OUT_OF_MEMORY: return "not enough memory for the image";
        case TARVEK_IMAGE_BAD_ARGUMENT: return "an image, or the bytes, not given";
        case TARVEK_IMAGE_OUT_OF_RANGE: return "the bytes would reach past address 0xFFFFFFFF";
        case TARVEK_IMAGE_CANNOT_CREATE: return "the file cannot be created or opened for writing";
        case TARVEK_IMAGE_CANNOT_WRITE: return "a write to the file failed";
        case TARVEK_IMAGE_CONFLICT: return "the images define an address with different values";
        case TARVEK_IMAGE_BAD_START_TYPE: return "a start record type other than none, 03 or 05";
        case TARVEK_IMAGE_BAD_RANGE: return "a range whose first address is above its last, or no range";
        case TARVEK_IMAGE_ADDRESS_TOO_LARGE: return "an address does not fit the S-record type asked for";
        case TARVEK_IMAGE_HEADER_TOO_LONG: return "the S-record header is over 252 bytes";
        case TARVEK_IMAGE_START_CANNOT_MOVE: return "the start address cannot move with the data";
        default: return "unknown result";
    }
}

void TARVEK_IMAGE_CALL tarvek_image_free(tarvek_image* handle) noexcept { delete handle; }

uint32_t TARVEK_IMAGE_CALL tarvek_image_segment_count(const tarvek_image* handle) noexcept {
    // At most 2^31 segments fit in 4 GiB, each apart from the next.
    return handle == nullptr ? 0 : static_cast<uint32_t>(handle->reading.image.segment_count());
}

int32_t TARVEK_IMAGE_CALL tarvek_image_segment(const tarvek_image* handle, uint32_t index, uint32_t* first,
                                               uint32_t* last, const uint8_t** bytes) noexcept {
    if (handle == nullptr || index >= handle->reading.image.segment_count()) return 0;
    const image::Image& model = handle->reading.image;
    const image::Segment& segment = model.segment(index);
    if (first != nullptr) *first = segment.first;
    if (last != nullptr) *last = segment.last;
    if (bytes != nullptr) *bytes = model.bytes(segment);
    return 1;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_bounds(const tarvek_image* handle, uint32_t first, uint32_t last,
                                              uint32_t* lowest, uint32_t* highest) noexcept {
    if (handle == nullptr || last < first) return 0;
    const image::Image& model = handle->reading.image;
    const std::size_t low = model.first_reaching(first);
    if (low == model.segment_count() || model.segment(low).first > last) return 0;
    // The segment that reaches past last holds it, or lies above it and the
    // one before ends the window's data.
    const std::size_t high = model.first_reaching(last);
    const bool holds_last = high < model.segment_count() && model.segment(high).first <= last;
    if (lowest != nullptr) *lowest = model.segment(low).first > first ? model.segment(low).first : first;
    if (highest != nullptr) *highest = holds_last ? last : model.segment(high - 1).last;
    return 1;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_copy(const tarvek_image* handle, uint32_t first, uint32_t last,
                                            uint8_t* buffer, uint8_t fill) noexcept {
    if (handle == nullptr || buffer == nullptr || last < first) return 0;
    handle->reading.image.copy_out(first, std::uint64_t{last} - first + 1, buffer, fill);
    return 1;
}

uint8_t TARVEK_IMAGE_CALL tarvek_image_start(const tarvek_image* handle, uint32_t* value) noexcept {
    if (handle == nullptr) return TARVEK_IMAGE_NO_START;
    const image::StartAddress& start = handle->reading.image.start();
    if (start.kind != image::StartKind::none && value != nullptr) *value = start.value;
    return start.record_type();
}

uint64_t TARVEK_IMAGE_CALL tarvek_image_passed_over_lines(const tarvek_image* handle) noexcept {
    return handle == nullptr ? 0 : handle->reading.passed_over_lines;
}

uint64_t TARVEK_IMAGE_CALL tarvek_image_passed_over_count(const tarvek_image* handle) noexcept {
    return handle == nullptr ? 0 : entry_count(*handle);
}

uint64_t TARVEK_IMAGE_CALL tarvek_image_passed_over_lines_of(const tarvek_image* handle, int32_t kind) noexcept {
    if (handle == nullptr) return 0;
    uint64_t lines = 0;
    const uint64_t count = entry_count(*handle);
    for (std::size_t index = 0; index < count; ++index) {
        const Entry entry = entry_at(*handle, index);
        if (entry.code == kind) lines += entry.lines;
    }
    return lines;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_passed_over(const tarvek_image* handle, uint64_t index, uint64_t* line,
                                                   uint64_t* lines) noexcept {
    if (handle == nullptr || index >= entry_count(*handle)) return 0;
    const Entry entry = entry_at(*handle, static_cast<std::size_t>(index));
    if (line != nullptr) *line = entry.line;
    if (lines != nullptr) *lines = entry.lines;
    return entry.code;
}

const char* TARVEK_IMAGE_CALL tarvek_image_reason_name(int32_t kind) noexcept {
    if (is_srec_kind_code(kind)) return image::kind_name(srec_kind_of(kind));
    return is_kind_code(kind) ? image::kind_name(kind_of(kind)) : "";
}

const char* TARVEK_IMAGE_CALL tarvek_image_reason_text(int32_t kind) noexcept {
    if (is_srec_kind_code(kind)) return image::kind_reason(srec_kind_of(kind));
    return is_kind_code(kind) ? image::kind_reason(kind_of(kind)) : "";
}

}  // extern "C"
