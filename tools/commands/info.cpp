// tarvek info FILE [--json] [--strict]
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "image/hex_reading.h"
#include "tools/cli/file_checksums.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/json.h"
#include "tools/cli/report.h"
#include "tools/cli/start_report.h"
#include "tools/cli/text_output.h"
#include "tools/cli/text_writes.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// What info tells: the image model's reading of the file, and the
// library's checksums over its range (tools/cli/file_checksums.h).
struct FileInfo {
    std::string name;
    image::HexReading reading;
    std::optional<std::uint32_t> byte_checksum;  // none without data
    std::optional<std::uint32_t> word_checksum;

    const image::Image& image() const { return reading.image; }
};

// Two hex digits, the way a record type is written in the hex file itself: 5 becomes "05".
std::string type_name(int type) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(type));
    return text;
}

std::string optional_hex(const std::optional<std::uint32_t>& value) { return value ? hex32(*value) : "none"; }

// The line of a segment, "  0x08000000..0x0800FFFF  65536 bytes" and the
// line end, at `at`: spelt at fixed places in one go, as a file may have a
// line like it for every 16 bytes of its data. Answers its length.
constexpr std::size_t longest_segment_line = 26 + 10 + 7;  // the length has up to 10 digits
static_assert(longest_segment_line <= TextOutput::room_beyond);

std::size_t spell_segment_line(const image::Segment& segment, char* at) noexcept {
    static constexpr char between[] = "..";
    static constexpr char after[] = " bytes\n";
    at[0] = ' ';
    at[1] = ' ';
    spell_hex32(segment.first, at + 2);
    std::memcpy(at + 12, between, 2);
    spell_hex32(segment.last, at + 14);
    at[24] = ' ';
    at[25] = ' ';
    char digits[20];
    const std::size_t first = spell_decimal(segment.length(), digits);
    const std::size_t count = sizeof digits - first;
    std::memcpy(at + 26, digits + first, count);
    std::memcpy(at + 26 + count, after, sizeof after - 1);
    return 26 + count + sizeof after - 1;
}

void print_text(const FileInfo& info) {
    const image::Image& image = info.image();
    TextOutput out;
    out << "file:            " << info.name << "\n";
    if (image.empty())
        out << "lowest address:  none (no data records)\nhighest address: none\n";
    else
        out << "lowest address:  " << hex32(image.lowest()) << "\nhighest address: " << hex32(image.highest()) << "\n";
    out << "start address:   " << (image.start().kind == image::StartKind::none ? "none" : hex32(image.start().value))
        << "\nbyte checksum:   " << optional_hex(info.byte_checksum) << "\nword checksum:   "
        << optional_hex(info.word_checksum) << "\n";
    if (image.start().kind != image::StartKind::none)
        out << "start record:    " << start_record_text(image.start()) << "\n";
    out << "segments:        " << std::uint64_t{image.segment_count()} << "\n";
    for (const image::Segment& segment : image) out.added(spell_segment_line(segment, out.room()));
    std::string counts;
    for (int type = 0; type < 256; ++type) {
        const std::uint64_t count = info.reading.record_counts[type];
        if (count != 0) counts += (counts.empty() ? "" : ", ") + type_name(type) + ": " + std::to_string(count);
    }
    out << "record types:    " << counts << "\nend of file:     "
        << (info.reading.end_of_file ? "yes" : "no (no End Of File record)") << "\n";
}

void optional_field(JsonWriter& json, const std::string& key, const std::optional<std::uint32_t>& value) {
    if (value)
        json.field(key, *value);
    else
        json.null_field(key);
}

void print_json(const FileInfo& info) {
    const image::Image& image = info.image();
    JsonWriter json(stdout);
    json.field("file", info.name);
    optional_field(json, "lowest_address", image.empty() ? std::nullopt : std::optional<std::uint32_t>(image.lowest()));
    optional_field(json, "highest_address",
                   image.empty() ? std::nullopt : std::optional<std::uint32_t>(image.highest()));
    start_address_json(json, "start_address", image.start());
    optional_field(json, "byte_checksum", info.byte_checksum);
    optional_field(json, "word_checksum", info.word_checksum);
    json.begin_array("segments");
    for (const image::Segment& segment : image)
        json.begin_object()
            .field("first_address", segment.first)
            .field("last_address", segment.last)
            .field("length", segment.length())
            .end();
    json.end();
    // Keys are the two-digit record types, as the text shows them.
    json.begin_object("record_types");
    for (int type = 0; type < 256; ++type)
        if (info.reading.record_counts[type] != 0) json.field(type_name(type), info.reading.record_counts[type]);
    json.end();
    json.field("end_of_file", info.reading.end_of_file);
    const std::string text = json.text();
    write_text(stdout, text.data(), text.size());
}

}  // namespace

int run_info(const Context& context, const Arguments& arguments) {
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(context.command, error);
    FileInfo info;
    info.name = input.name();
    if (!read_checked_input(context, arguments, input, info.reading, error)) return failure(context.command, error);
    const image::Image& image = info.image();
    if (info.reading.records() == 0)
        return failure(context.command, input.name() + ": no Intel HEX record found");
    if (!image.empty()) {
        const image::RangeChecksums sums =
            file_checksums(context.library, input.path(), info.reading, image.lowest(), image.highest());
        info.byte_checksum = sums.byte_sum;
        info.word_checksum = sums.word_sum;
    }
    if (arguments.flag("--json"))
        print_json(info);
    else
        print_text(info);
    return exit_success;
}

}  // namespace tarvek::cli
