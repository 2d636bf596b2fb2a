// The exports that edit an image in place and check a range of it: the
// tools' edits and CRCs (image/image_edit.h, image/crc.h), each making a
// new image that takes the handle's place only when it succeeded.
#include "image_module/image_handle.h"

#include "image/crc.h"
#include "image/image_edit.h"
#include "image/writer_calls.h"

namespace image = tarvek::image;
namespace heap = tarvek::heap;

namespace {

int32_t edit_code(image::EditResult result) noexcept {
    switch (result) {
        case image::EditResult::ok: return TARVEK_IMAGE_OK;
        case image::EditResult::out_of_memory: return TARVEK_IMAGE_OUT_OF_MEMORY;
        case image::EditResult::outside_address_space: return TARVEK_IMAGE_OUT_OF_RANGE;
        case image::EditResult::bad_range: return TARVEK_IMAGE_BAD_RANGE;
    }
    return TARVEK_IMAGE_OUT_OF_MEMORY;
}

// The edit's output in the handle's place when it succeeded.
int32_t take(tarvek_image& handle, image::EditResult result, image::Image& output) noexcept {
    if (result == image::EditResult::ok) handle.reading.image = static_cast<image::Image&&>(output);
    return edit_code(result);
}

// The ranges' pairs as the edits take them; false without memory.
bool ranges_of(const uint32_t* pairs, uint32_t count, heap::Vector<image::AddressRange>& ranges) noexcept {
    for (uint32_t index = 0; index < count; ++index)
        if (!ranges.push_back({pairs[2 * std::size_t{index}], pairs[2 * std::size_t{index} + 1]})) return false;
    return true;
}

using RangeEdit = image::EditResult (*)(const image::Image&, const image::AddressRange*, std::size_t,
                                        image::Image&) noexcept;

int32_t edit_by_ranges(tarvek_image* handle, const uint32_t* pairs, uint32_t count, RangeEdit edit) noexcept {
    if (handle == nullptr || (pairs == nullptr && count > 0)) return TARVEK_IMAGE_BAD_ARGUMENT;
    heap::Vector<image::AddressRange> ranges;
    if (!ranges_of(pairs, count, ranges)) return TARVEK_IMAGE_OUT_OF_MEMORY;
    image::Image output;
    return take(*handle, edit(handle->reading.image, ranges.begin(), ranges.size(), output), output);
}

constexpr image::CrcAlgorithm algorithms[] = {
    image::CrcAlgorithm::crc32,        image::CrcAlgorithm::crc32c,       image::CrcAlgorithm::crc16_ccitt_false,
    image::CrcAlgorithm::crc16_xmodem, image::CrcAlgorithm::crc16_modbus, image::CrcAlgorithm::sum8,
};
static_assert(sizeof algorithms / sizeof algorithms[0] == image::crc_algorithm_count);
static_assert(TARVEK_IMAGE_SUM8 + 1 == image::crc_algorithm_count);

}  // namespace

extern "C" {

int32_t TARVEK_IMAGE_CALL tarvek_image_fill(tarvek_image* handle, uint32_t first, uint32_t last,
                                            uint8_t value) noexcept {
    if (handle == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    if (last < first) return TARVEK_IMAGE_BAD_RANGE;
    image::Image output;
    return take(*handle, image::fill_gaps(handle->reading.image, {first, last}, value, output), output);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_crop(tarvek_image* handle, const uint32_t* ranges, uint32_t count) noexcept {
    return edit_by_ranges(handle, ranges, count, image::crop);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_exclude(tarvek_image* handle, const uint32_t* ranges,
                                               uint32_t count) noexcept {
    return edit_by_ranges(handle, ranges, count, image::exclude);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_offset(tarvek_image* handle, int64_t delta, int32_t move_start) noexcept {
    if (handle == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    const image::Image& input = handle->reading.image;
    image::StartAddress start = input.start();
    if (move_start != 0 && image::moved_start(input.start(), delta, start) != image::StartMove::moved)
        return TARVEK_IMAGE_START_CANNOT_MOVE;
    image::Image output;
    const image::EditResult result = image::offset(input, delta, output);
    if (result == image::EditResult::ok) output.set_start(start);
    return take(*handle, result, output);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_writer_calls(uint32_t start, uint32_t count, uint32_t* calls,
                                                   uint32_t* call_count) noexcept {
    if (calls == nullptr || call_count == nullptr || count == 0 || std::uint64_t{start} + count > 0x100000000ull)
        return TARVEK_IMAGE_BAD_ARGUMENT;
    const image::WriterCalls plan = image::plan_writer_calls(start, count);
    for (const image::WriterCall& call : plan) {
        *calls++ = call.offset;
        *calls++ = call.start;
        *calls++ = call.end;
    }
    *call_count = static_cast<uint32_t>(plan.count);
    return TARVEK_IMAGE_OK;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_crc(const tarvek_image* handle, int32_t algorithm, uint32_t first,
                                           uint32_t last, uint8_t fill, uint32_t* value, uint32_t* width) noexcept {
    if (handle == nullptr || value == nullptr || algorithm < 0 ||
        algorithm >= static_cast<int32_t>(image::crc_algorithm_count))
        return TARVEK_IMAGE_BAD_ARGUMENT;
    if (last < first) return TARVEK_IMAGE_BAD_RANGE;
    const image::CrcAlgorithm chosen = algorithms[algorithm];
    *value = image::crc_of_range(handle->reading.image, chosen, first, last, fill);
    if (width != nullptr) *width = image::crc_width_bytes(chosen);
    return TARVEK_IMAGE_OK;
}

}  // extern "C"
