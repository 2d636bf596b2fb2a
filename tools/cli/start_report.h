// A start record as the commands show it: in the text, its value, and for
// type 03 the segment and offset; in JSON, one object for every command.
#pragma once

#include <string>

#include "image/image.h"
#include "tools/cli/json.h"

namespace tarvek::cli {

// "none", "0x08000101", or "0x1000FC00 (type 03, segment:offset 0x1000:0xFC00)".
std::string start_summary(const image::StartAddress& start);

// "type 05", or "type 03, segment:offset 0x1000:0xFC00, linear address 0x0001FC00".
std::string start_record_text(const image::StartAddress& start);

// null, or {"value": N, "record_type": 5} with, for type 03, "segment",
// "offset" and "linear_address" (segment * 16 + offset).
void start_address_json(JsonWriter& json, const std::string& key, const image::StartAddress& start);

}  // namespace tarvek::cli
