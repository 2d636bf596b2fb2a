// The exports that save an image to a file: Intel HEX through the tools'
// writer, and binary from the lowest to the highest defined address.
#include <cstring>

#include "image_module/image_handle.h"

#include "hexfile/file.h"
#include "image/hex_saving.h"

namespace image = tarvek::image;
namespace hexfile = tarvek::hexfile;

namespace {

int32_t save_code(image::SaveResult result) noexcept {
    switch (result) {
        case image::SaveResult::ok: return TARVEK_IMAGE_OK;
        case image::SaveResult::cannot_open: return TARVEK_IMAGE_CANNOT_CREATE;
        case image::SaveResult::cannot_write: return TARVEK_IMAGE_CANNOT_WRITE;
        case image::SaveResult::out_of_memory: return TARVEK_IMAGE_OUT_OF_MEMORY;
    }
    return TARVEK_IMAGE_CANNOT_WRITE;
}

// Gaps are written from one block of fill, so that a sparse image costs no
// memory of the size of its span.
constexpr std::size_t fill_block = 64 * 1024;

bool write_fill(hexfile::File& file, const std::uint8_t* block, std::uint64_t count) noexcept {
    while (count > 0) {
        const std::size_t piece = count < fill_block ? static_cast<std::size_t>(count) : fill_block;
        if (!file.write(block, piece)) return false;
        count -= piece;
    }
    return true;
}

bool write_span(hexfile::File& file, const image::Image& model, const std::uint8_t* block) noexcept {
    std::uint64_t next = model.empty() ? 0 : model.lowest();
    for (const image::Segment& segment : model) {
        if (!write_fill(file, block, segment.first - next)) return false;
        // A segment of 4 GiB does not fit in one write of a 32-bit size.
        const std::uint8_t* bytes = model.bytes(segment);
        for (std::uint64_t left = segment.length(); left > 0;) {
            const std::size_t piece = left < (1u << 30) ? static_cast<std::size_t>(left) : (1u << 30);
            if (!file.write(bytes, piece)) return false;
            bytes += piece;
            left -= piece;
        }
        next = segment.end();
    }
    return true;
}

}  // namespace

extern "C" {

int32_t TARVEK_IMAGE_CALL tarvek_image_save_hex_file(const tarvek_image* handle, const char* file_name,
                                                     int32_t end_of_file_record) noexcept {
    if (handle == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    image::HexSaveOptions options;
    options.end_of_file_record = end_of_file_record != 0;
    return save_code(image::save_hex_file(handle->reading.image, file_name, options));
}

int32_t TARVEK_IMAGE_CALL tarvek_image_save_binary_file(const tarvek_image* handle, const char* file_name,
                                                        uint8_t fill) noexcept {
    if (handle == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    if (file_name == nullptr || file_name[0] == '\0') return TARVEK_IMAGE_CANNOT_CREATE;
    std::int64_t size = 0;
    hexfile::File file = hexfile::File::for_appending(file_name, size);
    if (!file.is_open()) return TARVEK_IMAGE_CANNOT_CREATE;
    if (size != 0 && !file.truncate(0)) return TARVEK_IMAGE_CANNOT_WRITE;
    tarvek::heap::Array<std::uint8_t> block(fill_block);
    if (!block) return TARVEK_IMAGE_OUT_OF_MEMORY;
    std::memset(block.get(), fill, fill_block);
    const bool written = write_span(file, handle->reading.image, block.get());
    const bool closed = file.close();
    return written && closed ? TARVEK_IMAGE_OK : TARVEK_IMAGE_CANNOT_WRITE;
}

}  // extern "C"
