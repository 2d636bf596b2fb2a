// S-records in the image model: the lenient reading (what it passes over
// and why, line by line; the header, the count records held against the
// data, the start address of the termination record), the saving (record
// types, record boundaries, counts, the start address as an entry point,
// refusals where an address does not fit), a file's format told from its
// content; and what srec_cat and objcopy make of the files, and the model
// of theirs, natively.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/file_format.h"
#include "image/hex_reading.h"
#include "image/hex_saving.h"
#include "image/image.h"
#include "image/image_builder.h"
#include "image/srec_reading.h"
#include "image/srec_saving.h"
#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/images.h"

namespace {

using tarvek::image::FileFormat;
using tarvek::image::HexReading;
using tarvek::image::Image;
using tarvek::image::ImageBuilder;
using tarvek::image::ReadResult;
using tarvek::image::Segment;
using tarvek::image::SrecReading;
using tarvek::image::SrecSaveOptions;
using tarvek::image::SrecSaveResult;
using tarvek::image::StartAddress;
using tarvek::image::StartKind;
using tarvek::test::NotedLine;
using tarvek::test::NotedText;
using tarvek::test::Write;
using tarvek::test::built;
using tarvek::test::describe_with_start;
using tarvek::test::hex32;
using tarvek::test::hex_file;
using tarvek::test::noted_text;
using tarvek::test::passed_over_lines;
using tarvek::test::srec;
using tarvek::test::temp_path;

using Bytes = std::vector<std::uint8_t>;

SrecReading read_text(const std::string& text) {
    const std::string path = hex_file("read.s19", text);
    SrecReading reading;
    EXPECT_EQ(tarvek::image::read_srec_file(path.c_str(), reading), ReadResult::ok);
    return reading;
}

// ---- the format of a file

TEST(FileFormat, FromTheFirstCharacterThatIsNotBlank) {
    struct Row {
        std::string text;
        FileFormat format;
    } rows[] = {
        {":00000001FF\n", FileFormat::intel_hex},
        {"S00600004142B4\n", FileFormat::srec},
        {"\xEF\xBB\xBFS9030000FC\n", FileFormat::srec},
        {"\r\n\n  \t:00000001FF\n", FileFormat::intel_hex},
        {"s9030000FC\n", FileFormat::unknown},
        {std::string("\0\x01S", 3), FileFormat::unknown},
        {"", FileFormat::unknown},
        {"\n\n", FileFormat::unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(tarvek::image::format_of_text(row.text.data(), row.text.size()), row.format);
        EXPECT_EQ(tarvek::image::format_of_file(hex_file("format.txt", row.text).c_str()), row.format);
    }
    EXPECT_EQ(tarvek::image::format_of_file(temp_path("missing.s19").c_str()), FileFormat::unknown);
}

// ---- reading

TEST(SrecReading, PassedOverAsTable) {
    // The rest of a long line is no record: S-records are never that long.
    const std::string long_line = std::string(2047, '0') + srec(1, 0x40, {0x42});
    const auto bare = [](std::string line) { return line.substr(0, line.size() - 1); };
    // Each line with what it is noted for.
    const std::vector<NotedLine> rows = {
        {bare(srec(0, 0, {'h', 'i'})), ""},
        {bare(srec(1, 0x0000, {0x11, 0x22})), ""},
        {"", ""},
        {"   ", ""},
        {"hello", "no_start_code"},
        {":0100050055A5", "no_start_code"},
        {"SX0500001122C7", "bad_header"},
        {"S1", "bad_header"},
        {"S1050G", "bad_header"},
        {"S10100FE", "bad_header"},  // a count of 1 leaves no room for the address
        {"S10500", "bad_header"},    // the address cut short
        {bare(srec(4, 0)), "reserved_type"},
        {"S1070010AABB", "data_cut_short"},
        {"S1050020AABB00", "bad_checksum"},
        {"S1050020AABB", "bad_checksum"},
        {bare(srec(1, 0x30, {0xCC})) + "  ", ""},
        {bare(srec(1, 0x31, {0xDD})) + "77", "extra_characters"},
        {bare(long_line), "no_start_code long_line"},
        {bare(srec(5, 6)), ""},  // the data records with a valid header so far
        {bare(srec(5, 3)), "wrong_count"},
        {bare(srec(9, 0x1234)), ""},
        {bare(srec(1, 0x50, {0xEE})), "after_termination"},
        {bare(srec(9, 0x4321)), "after_termination"},
    };
    const NotedText noted = noted_text(rows);
    const SrecReading reading = read_text(noted.text);
    EXPECT_EQ(passed_over_lines(reading), noted.notes);
    EXPECT_EQ(reading.passed_over_lines, noted.notes.size());
    EXPECT_EQ(reading.lines, rows.size());
    EXPECT_TRUE(reading.has_header);
    EXPECT_EQ(std::string(reading.header.begin(), reading.header.end()), "hi");
    EXPECT_EQ(reading.termination_type, 9);
    EXPECT_EQ(reading.termination_line, 21u);
    EXPECT_EQ(reading.image.start(), StartAddress::linear(0x1234));
    // The cut record and those with a wrong checksum hold data, as for
    // the HEX reader; nothing after the termination record is read.
    EXPECT_EQ(describe_with_start(reading.image),
              "0x00000000..0x00000001: 11 22; 0x00000010..0x00000011: AA BB; 0x00000020..0x00000021: AA BB; "
              "0x00000030..0x00000031: CC DD; start 05 0x00001234");
    EXPECT_EQ(reading.record_counts[1], 6u) << "those with a valid header";
    EXPECT_EQ(reading.record_counts[4], 1u);
    EXPECT_EQ(reading.record_counts[5], 2u);
}

TEST(SrecReading, StartAddressHeaderAndCountsAsTable) {
    const std::string data = srec(3, 0x08000000, {1, 2, 3});
    struct Case {
        const char* what;
        std::string text;
        StartAddress start;
        int termination;
        std::string header;  // "-" for no header record
        std::size_t problems;
    } cases[] = {
        {"none", data, {}, 0, "-", 0},
        {"S7: 32 bits", data + srec(7, 0x08000101), StartAddress::linear(0x08000101), 7, "-", 0},
        {"S8: 24 bits", data + srec(8, 0x123456), StartAddress::linear(0x123456), 8, "-", 0},
        {"S9: 16 bits, any data type", data + srec(9, 0xFFFE), StartAddress::linear(0xFFFE), 9, "-", 0},
        {"only the first termination", data + srec(9, 1) + srec(9, 2), StartAddress::linear(1), 9, "-", 1},
        {"the first header", srec(0, 0, {'A'}) + srec(0, 0, {'B'}) + data, {}, 0, "A", 0},
        {"an empty header", srec(0, 0) + data, {}, 0, "", 0},
        {"S6 counts too", data + data + srec(6, 2), {}, 0, "-", 0},
        {"a count of none before any data", srec(5, 0) + data, {}, 0, "-", 0},
        {"a count of the wrong number", data + srec(5, 2), {}, 0, "-", 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const SrecReading reading = read_text(row.text);
        EXPECT_EQ(reading.image.start(), row.start);
        EXPECT_EQ(reading.termination_type, row.termination);
        EXPECT_EQ(reading.has_header, row.header != "-");
        if (row.header != "-") {
            EXPECT_EQ(std::string(reading.header.begin(), reading.header.end()), row.header);
        }
        EXPECT_EQ(reading.passed_over.size(), row.problems);
    }
}

TEST(SrecReading, Failures) {
    SrecReading reading;
    EXPECT_EQ(tarvek::image::read_srec_file(temp_path("missing.s19").c_str(), reading), ReadResult::cannot_open);
    EXPECT_EQ(tarvek::image::read_srec_file("", reading), ReadResult::cannot_open);
    const SrecReading empty = read_text("");
    EXPECT_TRUE(empty.image.empty());
    EXPECT_EQ(empty.records(), 0u);
    EXPECT_EQ(empty.lines, 0u);
}

// ---- saving

class TextOf final : public tarvek::image::TextSink {
public:
    bool write(const char* text, std::size_t length) noexcept override {
        text_.append(text, length);
        return true;
    }
    std::string text_;
};

std::string saved_text(const Image& image, SrecSaveOptions options = {}) {
    options.line_end = {"\n", 1};
    TextOf sink;
    EXPECT_EQ(tarvek::image::save_srec(image, sink, options), SrecSaveResult::ok);
    return sink.text_;
}

Bytes counting(std::size_t count, std::uint8_t first = 0) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) bytes[index] = static_cast<std::uint8_t>(first + index);
    return bytes;
}

Bytes part(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

TEST(SrecSaving, TextAsTable) {
    const Bytes ff(4, 0xFF);
    const Bytes run = counting(24, 0x40);
    const Bytes header{'b', 'o', 'o', 't'};
    SrecSaveOptions as_s3;
    as_s3.data_type = 3;
    const Image ff_image = built({{0x4400, ff}});
    const Image run_image = built({{0x0C, run}});
    const Image s2_image = built({{0xFFFFFF, {7}}});
    const Image s3_image = built({{0x01000000, {8}}});
    const Image top_image = built({{0xFFFFFFFF, {9}}});
    const Image start_05 = built({{0x10, {1}}}, StartAddress::linear(0x10000));
    const Image start_03 = built({{0x10, {1}}}, StartAddress::segment(0x1000, 0x0100));
    const Image start_0 = built({{0x10, {1}}}, StartAddress::linear(0));
    const Image s2_start = built({{0xFFFFFF, {7}}}, StartAddress::linear(0x20));
    const Image s3_start = built({{0x01000000, {8}}}, StartAddress::linear(0x20));
    const Image empty_image = built({});
    struct Case {
        const char* what;
        const Image& image;
        SrecSaveOptions options;
        std::string text;
    } cases[] = {
        {"bytes of 0xFF are data; S1 below 64 KiB", ff_image, {}, srec(1, 0x4400, ff) + srec(5, 1)},
        {"records stop at multiples of 16", run_image, {},
         srec(1, 0x0C, part(run, 0, 4)) + srec(1, 0x10, part(run, 4, 16)) + srec(1, 0x20, part(run, 20, 4)) +
             srec(5, 3)},
        {"S2 up to 0xFFFFFF", s2_image, {}, srec(2, 0xFFFFFF, {7}) + srec(5, 1)},
        {"S3 above", s3_image, {}, srec(3, 0x01000000, {8}) + srec(5, 1)},
        {"up to 0xFFFFFFFF", top_image, {}, srec(3, 0xFFFFFFFF, {9}) + srec(5, 1)},
        {"S3 when asked", ff_image, as_s3, srec(3, 0x4400, ff) + srec(5, 1)},
        {"the start address takes a larger type", start_05, {}, srec(2, 0x10, {1}) + srec(5, 1) + srec(8, 0x10000)},
        {"type 03: its entry point", start_03, {}, srec(2, 0x10, {1}) + srec(5, 1) + srec(8, 0x10100)},
        {"a start address of 0 has its record", start_0, {}, srec(1, 0x10, {1}) + srec(5, 1) + srec(9, 0)},
        {"S8 with S2 records", s2_start, {}, srec(2, 0xFFFFFF, {7}) + srec(5, 1) + srec(8, 0x20)},
        {"S7 with S3 records", s3_start, {}, srec(3, 0x01000000, {8}) + srec(5, 1) + srec(7, 0x20)},
        {"nothing at all", empty_image, {}, srec(5, 0)},
    };
    const std::string empty_s0 = srec(0, 0);
    const std::string boot_s0 = srec(0, 0, header);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(saved_text(row.image, row.options), empty_s0 + row.text) << "an empty header by default";
        SrecSaveOptions options = row.options;
        options.with_header = false;
        EXPECT_EQ(saved_text(row.image, options), row.text);
        options.with_header = true;
        options.header = header.data();
        options.header_length = header.size();
        EXPECT_EQ(saved_text(row.image, options), boot_s0 + row.text);
    }
}

TEST(SrecSaving, CountRecordsAsTheyGrow) {
    const auto count_and_end = [](std::size_t records) {
        const std::string text = saved_text(built({{0, Bytes(records * 16, 0x5A)}}));
        const std::size_t end = text.rfind('S', text.size() - 2);
        return text.substr(text.rfind('S', end - 1));
    };
    EXPECT_EQ(count_and_end(0xFFFF), srec(2, 0xFFFE0, Bytes(16, 0x5A)) + srec(5, 0xFFFF));
    EXPECT_EQ(count_and_end(0x10000), srec(2, 0x0FFFF0, Bytes(16, 0x5A)) + srec(6, 0x10000));
}

TEST(SrecSaving, Refusals) {
    const Image high = built({{0x10000, {1}}});
    const Image high_start = built({{0x10, {1}}}, StartAddress::linear(0x01000000));
    const Bytes header(tarvek::image::longest_srec_header + 1, 'x');
    TextOf sink;
    SrecSaveOptions options;
    options.data_type = 1;
    EXPECT_EQ(tarvek::image::save_srec(high, sink, options), SrecSaveResult::address_too_large);
    options.data_type = 2;
    EXPECT_EQ(tarvek::image::save_srec(high_start, sink, options), SrecSaveResult::address_too_large);
    options.data_type = 4;
    EXPECT_EQ(tarvek::image::save_srec(high, sink, options), SrecSaveResult::bad_type);
    options = {};
    options.with_header = true;
    options.header = header.data();
    options.header_length = header.size();
    EXPECT_EQ(tarvek::image::save_srec(high, sink, options), SrecSaveResult::header_too_long);
    options.header_length = header.size() - 1;
    EXPECT_EQ(tarvek::image::save_srec(high, sink, options), SrecSaveResult::ok);
    EXPECT_EQ(sink.text_.substr(0, 4), "S0FF") << "the longest header fills the byte count";
    const std::string nowhere = temp_path("no/such/folder.s19");
    EXPECT_EQ(tarvek::image::save_srec_file(high, nowhere.c_str()), SrecSaveResult::cannot_open);
}

// Images of many shapes: few and many segments, in one page and spread
// over the whole space, runs of 0xFF, both start records.
Image random_image(std::mt19937& random) {
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    std::vector<Write> writes;
    const std::uint32_t spread = pick(3);  // below 64 KiB, below 16 MiB, anywhere
    for (int count = 1 + static_cast<int>(pick(40)); count > 0; --count) {
        const std::uint32_t address = static_cast<std::uint32_t>(random()) >> (spread == 0 ? 17 : spread == 1 ? 9 : 0);
        Bytes bytes(pick(5) == 0 ? 1 + pick(3000) : 1 + pick(40));
        const bool erased = pick(4) == 0;
        for (std::uint8_t& byte : bytes) byte = erased ? 0xFF : static_cast<std::uint8_t>(random());
        writes.push_back({address, std::move(bytes)});
    }
    const std::uint32_t start = pick(3);
    const auto value = static_cast<std::uint32_t>(random()) >> (spread == 0 ? 17 : spread == 1 ? 9 : 0);
    return built(writes, start == 1   ? StartAddress::linear(value)
                         : start == 2 ? StartAddress::segment(static_cast<std::uint16_t>(value >> 4),
                                                              static_cast<std::uint16_t>(value & 0xF))
                                      : StartAddress{});
}

// The image as S-records carry it: the start address a linear entry point.
Image as_srec_carries(const Image& image) {
    ImageBuilder copy;
    EXPECT_TRUE(copy.write(image));
    Image result;
    const StartAddress start =
        image.start().kind == StartKind::none ? StartAddress{} : StartAddress::linear(image.start().entry_point());
    EXPECT_TRUE(copy.finish(result, start));
    return result;
}

TEST(SrecSaving, ReadingBackGivesTheSameImage) {
    std::mt19937 random(2719);
    const std::string path = temp_path("saved.s19");
    tarvek::test::write_bytes(path, std::string(5000, 'x'));  // replaced whole
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const Image image = random_image(random);
        SrecSaveOptions options;
        options.data_type = round % 4 == 3 ? 3 : 0;
        ASSERT_EQ(tarvek::image::save_srec_file(image, path.c_str(), options), SrecSaveResult::ok);
        SrecReading reading;
        ASSERT_EQ(tarvek::image::read_srec_file(path.c_str(), reading), ReadResult::ok);
        const Image expected = as_srec_carries(image);
        EXPECT_TRUE(reading.image == expected) << describe_with_start(reading.image) << "\n" << describe_with_start(expected);
        EXPECT_EQ(reading.passed_over.size(), 0u);
        EXPECT_EQ(reading.termination_type != 0, image.start().kind != StartKind::none);
        if (HasFailure()) return;
    }
}

// srec_cat and objcopy read a saved file without a word (but srec_cat's
// on a file without a start address) and write the same image as Intel HEX (objcopy names an entry point below 1 MiB as CS:IP,
// srec_cat as EIP); and srec_cat's own S-records, of each address length,
// read to the image they were made from, nothing passed over.
TEST(SrecSaving, PeersReadTheSameImageAndWeReadTheirs) {
    const bool srec_cat = tarvek::test::have_tool("srec_cat");
    const bool objcopy = tarvek::test::have_tool("objcopy");
    if (!srec_cat && !objcopy) GTEST_SKIP() << "neither srec_cat nor objcopy available (or under Wine)";
    std::mt19937 random(2727);
    const std::string saved = temp_path("saved.srec");
    const std::string theirs = temp_path("theirs.hex");
    const std::string errors = temp_path("peer.err");
    // srec_cat warns of a file without a start address, as it writes one.
    const auto read_theirs = [&](const Image& expected) {
        if (expected.start().kind != StartKind::none) {
            EXPECT_EQ(tarvek::test::read_bytes(errors), "");
        }
        HexReading reading;
        ASSERT_EQ(tarvek::image::read_hex_file(theirs.c_str(), reading), ReadResult::ok);
        EXPECT_EQ(describe_with_start(as_srec_carries(reading.image)), describe_with_start(expected));
        EXPECT_TRUE(as_srec_carries(reading.image) == expected);
    };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const Image image = random_image(random);
        const Image expected = as_srec_carries(image);
        ASSERT_EQ(tarvek::image::save_srec_file(image, saved.c_str()), SrecSaveResult::ok);
        if (srec_cat) {
            SCOPED_TRACE("srec_cat");
            ASSERT_EQ(tarvek::test::run_command("srec_cat '" + saved + "' -motorola -o '" + theirs + "' -intel 2>'" +
                                                errors + "'"),
                      0);
            read_theirs(expected);
        }
        if (objcopy) {
            SCOPED_TRACE("objcopy");
            ASSERT_EQ(tarvek::test::run_command("objcopy -I srec -O ihex '" + saved + "' '" + theirs + "' 2>'" +
                                                errors + "'"),
                      0);
            read_theirs(expected);
        }
        if (srec_cat) {
            const std::string hex = temp_path("source.hex");
            const std::string made = temp_path("made.srec");
            ASSERT_EQ(tarvek::image::save_hex_file(image, hex.c_str()), tarvek::image::SaveResult::ok);
            const int length = 2 + round % 3;
            const int needed = tarvek::image::smallest_srec_type(image) + 1;
            ASSERT_EQ(tarvek::test::run_command("srec_cat '" + hex + "' -intel -o '" + made +
                                                "' -motorola -address-length=" +
                                                std::to_string(length < needed ? needed : length) + " 2>'" + errors +
                                                "'"),
                      0);
            SrecReading reading;
            ASSERT_EQ(tarvek::image::read_srec_file(made.c_str(), reading), ReadResult::ok);
            EXPECT_TRUE(reading.image == expected) << describe_with_start(reading.image) << "\n" << describe_with_start(expected);
            EXPECT_EQ(reading.passed_over.size(), 0u);
            EXPECT_TRUE(reading.has_header) << "srec_cat writes one";
        }
        if (HasFailure()) return;
    }
}

}  // namespace
