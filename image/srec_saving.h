// Saving an image as Motorola S-records: exactly its defined bytes, 0xFF
// too. A header record (S0, empty or with the bytes given) opens the text; data records of one
// type (S1, S2 or S3: addresses of 16, 24 or 32 bits) hold up to 16 bytes
// and never cross a multiple of 16, as the HEX saver's do; a count record
// (S5, or S6 above 65535 records) and, when the image has a start address,
// the termination record of the data records' type (S9, S8 or S7) with it
// end the text. A type 03 start record has no S-record form: its entry
// point (CS * 16 + IP) is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/record.h"
#include "hexfile/writer.h"
#include "image/hex_saving.h"
#include "image/image.h"

namespace tarvek::image {

// A header record carries up to 252 bytes (its byte count is one byte).
inline constexpr std::size_t longest_srec_header = 252;

struct SrecSaveOptions {
    // 1, 2 or 3 for S1, S2 or S3 data records; 0 for the smallest whose
    // addresses hold every defined address and the start address.
    int data_type = 0;
    // A header record, empty unless header names its bytes: readers such as
    // srec_cat warn of a file without one.
    bool with_header = true;
    const std::uint8_t* header = nullptr;
    std::size_t header_length = 0;
    hexfile::LineEnd line_end = hexfile::written_line_end();  // the library's writer's
};

enum class SrecSaveResult {
    ok,
    cannot_open,        // the file could not be opened or created
    cannot_write,       // a write, or closing the file, failed
    out_of_memory,
    address_too_large,  // an address or the start address does not fit the data type asked for
    header_too_long,    // over longest_srec_header bytes
    bad_type,           // a data type other than 0 to 3
};

// The smallest data type (1, 2 or 3) whose addresses hold the image's
// highest address and its start address's entry point.
int smallest_srec_type(const Image& image) noexcept;

// Whether the image's addresses and start address fit data records of type data_type (1 to 3).
bool fits_srec_type(const Image& image, int data_type) noexcept;

SrecSaveResult save_srec(const Image& image, TextSink& sink, const SrecSaveOptions& options = {}) noexcept;

// Replaces whatever the file at path holds with the image's text, through
// the library's own file layer; creates the file when it is missing.
SrecSaveResult save_srec_file(const Image& image, const char* path, const SrecSaveOptions& options = {}) noexcept;

}  // namespace tarvek::image
