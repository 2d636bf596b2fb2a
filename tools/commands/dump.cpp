// tarvek dump FILE [FIRST LAST] [--strict]
#include <cstdio>
#include <string>
#include <vector>

#include "image/hex_reading.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/report.h"
#include "tools/cli/text_writes.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

constexpr std::uint64_t row_size = 16;

// The rows of a dump, from a cursor over the image's segments that only
// goes up, written out in large pieces.
class DumpWriter {
public:
    DumpWriter(const image::Image& image, std::uint64_t first, std::uint64_t end)
        : image_(image), first_(first), end_(end), segment_(image.first_reaching(static_cast<std::uint32_t>(first))) {}

    void run() {
        std::uint64_t row = first_ / row_size * row_size;
        while (row < end_) {
            const std::uint64_t next = next_defined(std::max(row, first_));
            if (next >= end_) {
                gap(std::max(row, first_), end_);
                break;
            }
            const std::uint64_t data_row = next / row_size * row_size;
            // Whole rows without data are one line.
            if (data_row > row) {
                gap(std::max(row, first_), data_row);
                row = data_row;
            }
            print_row(row);
            row += row_size;
        }
        flush();
    }

private:
    // The lowest defined address at or above address, or end_.
    std::uint64_t next_defined(std::uint64_t address) {
        while (segment_ < image_.segment_count() && image_.segment(segment_).end() <= address) ++segment_;
        if (segment_ == image_.segment_count()) return end_;
        return std::max<std::uint64_t>(image_.segment(segment_).first, address);
    }

    void gap(std::uint64_t from, std::uint64_t to) {
        if (from >= to) return;
        char line[96];
        std::snprintf(line, sizeof line, "0x%08X  -- %llu undefined bytes to 0x%08X --\n",
                      static_cast<unsigned>(from), static_cast<unsigned long long>(to - from),
                      static_cast<unsigned>(to - 1));
        text_ += line;
    }

    void print_row(std::uint64_t row) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string hex;
        std::string ascii;
        for (std::uint64_t address = row; address < row + row_size; ++address) {
            if (address == row + 8) hex += ' ';
            std::uint8_t value = 0;
            if (address < first_ || address >= end_) {
                hex += "   ";  // outside the range asked for
                ascii += ' ';
            } else if (!byte_at(address, value)) {
                hex += " --";
                ascii += ' ';
            } else {
                hex += ' ';
                hex += digits[value >> 4];
                hex += digits[value & 15];
                ascii += value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '.';
            }
        }
        char address_text[16];
        std::snprintf(address_text, sizeof address_text, "0x%08X ", static_cast<unsigned>(row));
        text_ += address_text;
        text_ += hex;
        text_ += "  |";
        text_ += ascii;
        text_ += "|\n";
        if (text_.size() > (1 << 16)) flush();
    }

    bool byte_at(std::uint64_t address, std::uint8_t& value) {
        while (segment_ < image_.segment_count() && image_.segment(segment_).end() <= address) ++segment_;
        if (segment_ == image_.segment_count()) return false;
        const image::Segment& segment = image_.segment(segment_);
        if (segment.first > address) return false;
        value = image_.bytes(segment)[address - segment.first];
        return true;
    }

    void flush() {
        write_text(stdout, text_.data(), text_.size());
        text_.clear();
    }

    const image::Image& image_;
    std::uint64_t first_;
    std::uint64_t end_;
    std::size_t segment_;
    std::string text_;
};

}  // namespace

int run_dump(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    std::vector<image::AddressRange> ranges;
    std::string error;
    if (arguments.positionals.size() == 2) return usage_error(command, "FIRST and LAST, both or neither");
    const std::vector<std::string> texts(arguments.positionals.begin() + 1, arguments.positionals.end());
    if (!texts.empty() && !parse_range_pairs(texts, ranges, error)) return usage_error(command, error);
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    image::HexReading reading;
    if (!read_checked_input(context, arguments, input, reading, error)) return failure(command, error);
    const image::Image& image = reading.image;
    if (image.empty()) return failure(command, input.name() + ": no data");
    const image::AddressRange range = ranges.empty() ? image::AddressRange{image.lowest(), image.highest()} : ranges[0];
    DumpWriter(image, range.first, std::uint64_t{range.last} + 1).run();
    return exit_success;
}

}  // namespace tarvek::cli
