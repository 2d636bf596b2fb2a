// tarvek info FILE [--json]
#include <cstdio>
#include <string>

#include "tools/cli/files.h"
#include "tools/cli/hex_scan.h"
#include "tools/cli/json.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// What info tells: the library's answers first, then the scans'.
struct FileInfo {
    std::string name;
    std::uint32_t lowest = 0;
    // The two addresses also bound the range that the checksums below cover.
    std::uint32_t highest = 0;
    bool has_start = false;
    // Means something only when has_start is true, since 0 is itself a possible start address.
    std::uint32_t start = 0;  // as readhexfilestartaddress returns it
    hexfile::StartRecord start_record;
    std::uint32_t byte_checksum = 0;
    std::uint32_t word_checksum = 0;
    HexScan scan;
};

// A start segment address record holds the segment in the high half of the
// value and the offset in the low half; the processor starts at their
// linear address.
std::uint32_t start_segment(const FileInfo& info) { return info.start >> 16; }
std::uint32_t start_offset(const FileInfo& info) { return info.start & 0xFFFFu; }
// For 0x12340010 the segment is 0x1234 and the offset 0x0010, so the result is 0x12340 + 0x0010 =
// 0x12350. The largest result, from 0xFFFFFFFF, is 0x10FFEF, so 32 bits do not overflow.
std::uint32_t start_linear(const FileInfo& info) { return start_segment(info) * 16 + start_offset(info); }
// Decides in both printers whether segment, offset and linear address are shown. has_start comes
// first, as the record type has no meaning for a file without a start address.
bool segment_form(const FileInfo& info) {
    return info.has_start && info.start_record.type == hexfile::record_type::start_segment_address;
}

// Two hex digits, the way a record type is written in the hex file itself: 5 becomes "05".
std::string type_name(int type) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(type));
    return text;
}

// Four digits are enough for its two callers' values, since a segment and an offset are 16 bits
// each.
std::string hex16(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

void print_text(const FileInfo& info) {
    std::printf("file:            %s\n", info.name.c_str());
    std::printf("lowest address:  %s\n", hex32(info.lowest).c_str());
    std::printf("highest address: %s\n", hex32(info.highest).c_str());
    // The string from hex32 is a temporary, but it lives until the whole printf statement ends, so
    // its c_str stays valid for the call.
    std::printf("start address:   %s\n", info.has_start ? hex32(info.start).c_str() : "none");
    std::printf("byte checksum:   %s\n", hex32(info.byte_checksum).c_str());
    std::printf("word checksum:   %s\n", hex32(info.word_checksum).c_str());
    if (info.has_start) {
        if (segment_form(info)) {
            std::printf("start record:    type 03, segment:offset %s:%s, linear address %s\n",
                        hex16(start_segment(info)).c_str(), hex16(start_offset(info)).c_str(),
                        hex32(start_linear(info)).c_str());
        } else {
            // For other types the value is not split into segment and offset, so the start address
            // line above has already said it all.
            std::printf("start record:    type %s\n", type_name(info.start_record.type).c_str());
        }
    }
    std::printf("segments:        %zu\n", info.scan.segments.size());
    for (const Segment& segment : info.scan.segments)
        std::printf("  %s..%s  %llu bytes\n", hex32(segment.first).c_str(), hex32(segment.last).c_str(),
                    static_cast<unsigned long long>(segment.length()));
    // Joined in the order in which record_counts is walked, with a comma before each pair but the
    // first, as in "00: 12, 01: 1".
    std::string counts;
    for (const auto& [type, count] : info.scan.record_counts)
        counts += (counts.empty() ? "" : ", ") + type_name(type) + ": " + std::to_string(count);
    std::printf("record types:    %s\n", counts.c_str());
    // A missing End Of File record is reported here but does not make the command fail.
    std::printf("end of file:     %s\n", info.scan.end_of_file ? "yes" : "no (no End Of File record)");
}

void print_json(const FileInfo& info) {
    JsonWriter json;
    json.field("file", info.name)
        .field("lowest_address", info.lowest)
        .field("highest_address", info.highest);
    // The key is written either way: an object with the value and its record type, or null. The
    // three segment fields appear only for type 03.
    if (info.has_start) {
        json.begin_object("start_address").field("value", info.start).field("record_type", int{info.start_record.type});
        if (segment_form(info))
            json.field("segment", start_segment(info)).field("offset", start_offset(info))
                .field("linear_address", start_linear(info));
        json.end();
    } else {
        json.null_field("start_address");
    }
    json.field("byte_checksum", info.byte_checksum).field("word_checksum", info.word_checksum);
    json.begin_array("segments");
    for (const Segment& segment : info.scan.segments)
        json.begin_object().field("first", segment.first).field("last", segment.last)
            .field("length", segment.length()).end();
    json.end();
    // Keys are the two-digit record types, as the text shows them.
    json.begin_object("record_types");
    for (const auto& [type, count] : info.scan.record_counts) json.field(type_name(type), count);
    json.end();
    json.field("end_of_file", info.scan.end_of_file);
    std::fputs(json.text().c_str(), stdout);
}

}  // namespace

// The library is asked before the scans, so a file it cannot read is reported with its message.
// The printers run only when all answers are in, so a failure leaves standard output empty.
int run_info(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(context.command, error);
    const char* file = input.path().c_str();
    FileInfo info;
    info.name = input.name();
    // There is no buffer to fill: the call covers the whole address space just to learn the lowest
    // and highest address. Here HEXFILE_NO_DATA is a failure, unlike for the start address below.
    const int result = library.readhexfiletobuffer(file, nullptr, 0, 0xFFFFFFFFu, &info.lowest, &info.highest);
    if (result != HEXFILE_OK) return failure(context.command, input.name() + ": " + library.message(result));
    const int start_result = library.readhexfilestartaddress(file, &info.start);
    if (start_result != HEXFILE_OK && start_result != HEXFILE_NO_DATA)
        return failure(context.command, input.name() + ": " + library.message(start_result));
    info.has_start = start_result == HEXFILE_OK;
    // Needs lowest and highest from the first library call, so it cannot move above it.
    info.byte_checksum = library.readhexfilechecksum(file, info.lowest, info.highest);
    info.word_checksum = library.readhexfilechecksum32(file, info.lowest, info.highest);
    // The second scan runs only if the first succeeded, so error holds the message of the scan
    // that failed.
    if (!scan_hex_file(input.path(), info.scan, error) || !scan_start_record(input.path(), info.start_record, error))
        return failure(context.command, error);
    if (arguments.flag("--json"))
        print_json(info);
    else
        print_text(info);
    return exit_success;
}

}  // namespace tarvek::cli
