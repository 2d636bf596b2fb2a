#include "tools/cli/start_report.h"

#include <cstdio>

#include "tools/cli/report.h"

namespace tarvek::cli {

namespace {

std::string hex16(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string segment_offset(const image::StartAddress& start) {
    return "segment:offset " + hex16(start.code_segment()) + ":" + hex16(start.instruction_pointer());
}

}  // namespace

std::string start_summary(const image::StartAddress& start) {
    if (start.kind == image::StartKind::none) return "none";
    if (start.kind == image::StartKind::linear) return hex32(start.value);
    return hex32(start.value) + " (type 03, " + segment_offset(start) + ")";
}

std::string start_record_text(const image::StartAddress& start) {
    if (start.kind != image::StartKind::segment) return "type 05";
    return "type 03, " + segment_offset(start) + ", linear address " + hex32(start.entry_point());
}

void start_address_json(JsonWriter& json, const std::string& key, const image::StartAddress& start) {
    if (start.kind == image::StartKind::none) {
        json.null_field(key);
        return;
    }
    json.begin_object(key).field("value", start.value).field("record_type", int{start.record_type()});
    if (start.kind == image::StartKind::segment)
        json.field("segment", std::uint32_t{start.code_segment()})
            .field("offset", std::uint32_t{start.instruction_pointer()})
            .field("linear_address", start.entry_point());
    json.end();
}

}  // namespace tarvek::cli
