// The exports for Motorola S-records and for telling a file's format: the
// tools' S-record reader and saver over the same handle as Intel HEX.
#include <new>

#include "image_module/image_handle.h"

#include "hexfile/line_source.h"
#include "image/file_format.h"
#include "image/srec_saving.h"

namespace image = tarvek::image;
namespace hexfile = tarvek::hexfile;

namespace {

int32_t format_code(image::FileFormat format) noexcept {
    switch (format) {
        case image::FileFormat::intel_hex: return TARVEK_IMAGE_FORMAT_IHEX;
        case image::FileFormat::srec: return TARVEK_IMAGE_FORMAT_SREC;
        case image::FileFormat::unknown: return TARVEK_IMAGE_FORMAT_UNKNOWN;
    }
    return TARVEK_IMAGE_FORMAT_UNKNOWN;
}

int32_t save_code(image::SrecSaveResult result) noexcept {
    switch (result) {
        case image::SrecSaveResult::ok: return TARVEK_IMAGE_OK;
        case image::SrecSaveResult::cannot_open: return TARVEK_IMAGE_CANNOT_CREATE;
        case image::SrecSaveResult::cannot_write: return TARVEK_IMAGE_CANNOT_WRITE;
        case image::SrecSaveResult::out_of_memory: return TARVEK_IMAGE_OUT_OF_MEMORY;
        case image::SrecSaveResult::address_too_large: return TARVEK_IMAGE_ADDRESS_TOO_LARGE;
        case image::SrecSaveResult::header_too_long: return TARVEK_IMAGE_HEADER_TOO_LONG;
        case image::SrecSaveResult::bad_type: return TARVEK_IMAGE_BAD_ARGUMENT;
    }
    return TARVEK_IMAGE_CANNOT_WRITE;
}

bool fits_in_memory(uint64_t size) noexcept { return size <= tarvek::heap::Array<char>::max_count(); }

}  // namespace

extern "C" {

int32_t TARVEK_IMAGE_CALL tarvek_image_read_srec_file(const char* file_name, tarvek_image** result) noexcept {
    if (result == nullptr) return TARVEK_IMAGE_BAD_ARGUMENT;
    *result = nullptr;
    tarvek_image* const made = new (std::nothrow) tarvek_image;
    if (made == nullptr) return TARVEK_IMAGE_OUT_OF_MEMORY;
    image::SrecReading reading;
    const image::ReadResult read = image::read_srec_file(file_name, reading);
    return tarvek::image_module::hand_over(read, reading, made, result);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_read_srec_text(const uint8_t* text, uint64_t size,
                                                      tarvek_image** result) noexcept {
    if (result == nullptr || (text == nullptr && size > 0)) return TARVEK_IMAGE_BAD_ARGUMENT;
    *result = nullptr;
    if (!fits_in_memory(size)) return TARVEK_IMAGE_OUT_OF_MEMORY;
    tarvek_image* const made = new (std::nothrow) tarvek_image;
    if (made == nullptr) return TARVEK_IMAGE_OUT_OF_MEMORY;
    image::SrecReading reading;
    hexfile::LineSource lines(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size),
                              hexfile::system_line_ends());
    const image::ReadResult read = image::read_srec_lines(lines, reading, size);
    return tarvek::image_module::hand_over(read, reading, made, result);
}

int32_t TARVEK_IMAGE_CALL tarvek_image_file_format(const char* file_name) noexcept {
    if (file_name == nullptr || file_name[0] == '\0') return TARVEK_IMAGE_FORMAT_UNKNOWN;
    return format_code(image::format_of_file(file_name));
}

int32_t TARVEK_IMAGE_CALL tarvek_image_text_format(const uint8_t* text, uint64_t size) noexcept {
    if (text == nullptr || !fits_in_memory(size)) return TARVEK_IMAGE_FORMAT_UNKNOWN;
    return format_code(image::format_of_text(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
}

int32_t TARVEK_IMAGE_CALL tarvek_image_save_srec_file(const tarvek_image* handle, const char* file_name,
                                                      int32_t data_type, const uint8_t* header,
                                                      uint64_t header_length) noexcept {
    if (handle == nullptr || (header == nullptr && header_length > 0)) return TARVEK_IMAGE_BAD_ARGUMENT;
    if (header_length > image::longest_srec_header) return TARVEK_IMAGE_HEADER_TOO_LONG;
    image::SrecSaveOptions options;
    options.data_type = data_type;
    options.header = header;
    options.header_length = static_cast<std::size_t>(header_length);
    return save_code(image::save_srec_file(handle->reading.image, file_name, options));
}

}  // extern "C"
