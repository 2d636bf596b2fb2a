// The arguments of the commands that edit an image: address ranges as
// FIRST LAST pairs or as a list "A-B,C-D", a signed offset, and bytes
// spelt as hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_edit.h"

namespace tarvek::cli {

// Ranges from texts taken two at a time (FIRST LAST ...); false, with the
// usage error, for an odd count, a bad number or a LAST below its FIRST.
bool parse_range_pairs(const std::vector<std::string>& texts, std::vector<image::AddressRange>& ranges,
                       std::string& error);

// Ranges from "A-B,C-D,..."; false, with the usage error, as above.
bool parse_range_list(const std::string& name, const std::string& text, std::vector<image::AddressRange>& ranges,
                      std::string& error);

// "-0x1000", "+16", "0x20": a whole number of either sign whose magnitude is
// at most 0xFFFFFFFF, in the number forms of every other argument.
bool parse_delta(const std::string& text, std::int64_t& delta, std::string& error);

// "DEADBEEF", "de ad be ef", "DE:AD:BE:EF": bytes in the order they go to
// memory, two hex digits each, spaces, colons or commas between bytes
// allowed. No 0x: a number would raise the question of byte order.
bool parse_hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace tarvek::cli
