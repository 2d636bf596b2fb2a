// The exports that make images from memory and change them: HEX text, bytes
// at an address, a start record, a merge of images.
#include <cstring>
#include <new>

#include "image_module/image_handle.h"

#include "image/image_builder.h"
#include "image/image_merge.h"

namespace image = tarvek::image;
namespace heap = tarvek::heap;

namespace {

constexpr std::uint64_t address_space = std::uint64_t{1} << 32;

bool fits_in_memory(std::uint64_t size) noexcept { return size <= heap::Array<std::uint8_t>::max_count(); }

// The whole image and the new bytes laid over it, through the builder, so
// that the segments come out joined and sorted as for any reading.
bool rebuild_with(image::Image& model, std::uint32_t address, const std::uint8_t* bytes, std::uint64_t size) noexcept {
    image::ImageBuilder builder;
    // A hint: without room for all at once the store grows as it goes.
    const std::uint64_t total = model.defined_count() + size;
    if (fits_in_memory(total)) builder.reserve(static_cast<std::size_t>(total));
    image::Image made;
    if (!builder.write(model) || !builder.write(address, bytes, size) || !builder.finish(made, model.start()))
        return false;
    model = static_cast<image::Image&&>(made);
    return true;
}

image::StartAddress start_of(std::uint8_t type, std::uint32_t value) noexcept {
    if (type == TARVEK_IMAGE_START_LINEAR) return image::StartAddress::linear(value);
    return image::StartAddress::segment(static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value));
}

}  // namespace

extern "C" {

int32_t TARVEK_IMAGE_CALL tarvek_image_read_hex_text(const uint8_t* text, uint64_t size,
                                                     tarvek_image** result) noexcept {
    if (result == nullptr || (text == nullptr && size > 0)) return TARVEK_IMAGE_BAD_ARGUMENT;
    *result = nullptr;
    if (!fits_in_memory(size)) return TARVEK_IMAGE_OUT_OF_MEMORY;
    tarvek_image* const made = new (std::nothrow) tarvek_image;
    if (made == nullptr) return TARVEK_IMAGE_OUT_OF_MEMORY;
    const image::ReadResult read = image::read_hex_text(reinterpret_cast<const char*>(text),
                                                        static_cast<std::size_t>(size), made->reading);
    return tarvek::image_module::hand_over(read, made, result);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_create(tarvek_image** result) noexcept {
    if (result == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    *result = new (std::nothrow) tarvek_image;
    return *result == nullptr ? TARVEK_IMAGE_OUT_OF_MEMORY : TARVEK_IMAGE_OK;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_write(tarvek_image* handle, uint32_t address, const uint8_t* bytes,
                                             uint64_t size) noexcept {
    if (handle == nullptr || (bytes == nullptr && size > 0)) return TARVEK_IMAGE_BAD_ARGUMENT;
    if (size == 0) return TARVEK_IMAGE_OK;
    if (size > address_space - address) return TARVEK_IMAGE_OUT_OF_RANGE;
    if (!fits_in_memory(size)) return TARVEK_IMAGE_OUT_OF_MEMORY;
    image::Image& model = handle->reading.image;
    const std::size_t holder = model.find(address);
    if (holder != image::Image::no_segment && model.segment(holder).last >= address + (size - 1)) {
        // The addresses stay as they are: only the segment's bytes change,
        // which the image owns and hands out as const to its readers alone.
        const image::Segment& segment = model.segment(holder);
        auto* const slots = const_cast<std::uint8_t*>(model.bytes(segment)) + (address - segment.first);
        std::memmove(slots, bytes, static_cast<std::size_t>(size));
        return TARVEK_IMAGE_OK;
    }
    return rebuild_with(model, address, bytes, size) ? TARVEK_IMAGE_OK : TARVEK_IMAGE_OUT_OF_MEMORY;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_set_start(tarvek_image* handle, uint8_t type, uint32_t value) noexcept {
    if (handle == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    if (type == TARVEK_IMAGE_NO_START) {
        handle->reading.image.set_start({});
        return TARVEK_IMAGE_OK;
    }
    if (type != TARVEK_IMAGE_START_SEGMENT && type != TARVEK_IMAGE_START_LINEAR) return TARVEK_IMAGE_BAD_START_TYPE;
    handle->reading.image.set_start(start_of(type, value));
    return TARVEK_IMAGE_OK;
}

int32_t TARVEK_IMAGE_CALL tarvek_image_merge(const tarvek_image* const* images, uint32_t count, int32_t overlap,
                                             tarvek_image** merged, uint32_t* conflict_address, uint32_t* earlier,
                                             uint32_t* later) noexcept {
    if (merged == nullptr || (images == nullptr && count > 0)) return TARVEK_IMAGE_BAD_ARGUMENT;
    *merged = nullptr;
    image::OverlapRule rule;
    switch (overlap) {
        case TARVEK_IMAGE_OVERLAP_ERROR: rule = image::OverlapRule::error; break;
        case TARVEK_IMAGE_OVERLAP_FIRST: rule = image::OverlapRule::first; break;
        case TARVEK_IMAGE_OVERLAP_LAST: rule = image::OverlapRule::last; break;
        default: return TARVEK_IMAGE_BAD_ARGUMENT;
    }
    heap::Vector<const image::Image*> inputs;
    for (uint32_t index = 0; index < count; ++index) {
        if (images[index] == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
        if (!inputs.push_back(&images[index]->reading.image)) return TARVEK_IMAGE_OUT_OF_MEMORY;
    }
    tarvek_image* const made = new (std::nothrow) tarvek_image;
    if (made == nullptr) return TARVEK_IMAGE_OUT_OF_MEMORY;
    image::MergeConflict conflict;
    const image::MergeResult result = image::merge_images(inputs.begin(), count, rule, made->reading.image, conflict);
    if (result != image::MergeResult::ok) {
        delete made;
        if (result == image::MergeResult::out_of_memory) return TARVEK_IMAGE_OUT_OF_MEMORY;
        if (conflict_address != nullptr) *conflict_address = conflict.first;
        if (earlier != nullptr) *earlier = static_cast<uint32_t>(conflict.earlier);
        if (later != nullptr) *later = static_cast<uint32_t>(conflict.later);
        return TARVEK_IMAGE_CONFLICT;
    }
    *merged = made;
    return TARVEK_IMAGE_OK;
}

}  // extern "C"
