// The image model: segments of bytes made by writes (later over earlier, in
// any order), and the one-pass reading of a HEX file into it, which must
// agree with the library's own exports byte for byte: readhexfiletobuffer
// over windows, readhexfilestartaddress for the start record. Generated
// files mix records in and out of order, over one another, through 0xFFFFFFFF
// and damaged as a killed writer or an editor leaves them; the corpus of
// real files is read in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/hex_reading.h"
#include "image/hex_saving.h"
#include "image/image.h"
#include "image/image_builder.h"
#include "image/image_compare.h"
#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/images.h"
#include "tests/support/library.h"

namespace {

using tarvek::image::HexReading;
using tarvek::image::HexSaveOptions;
using tarvek::image::SaveResult;
using tarvek::image::Image;
using tarvek::image::ImageBuilder;
using tarvek::image::PassedOverKind;
using tarvek::image::ReadResult;
using tarvek::image::Segment;
using tarvek::image::StartAddress;
using tarvek::image::StartKind;
using tarvek::test::AddressMap;
using tarvek::test::NotedLine;
using tarvek::test::NotedText;
using tarvek::test::Write;
using tarvek::test::built;
using tarvek::test::describe_segments;
using tarvek::test::hex32;
using tarvek::test::hex_file;
using tarvek::test::library;
using tarvek::test::noted_text;
using tarvek::test::passed_over_lines;
using tarvek::test::record;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

using Bytes = std::vector<std::uint8_t>;

AddressMap model_window(const Image& image, std::uint32_t first, std::uint32_t last) {
    AddressMap values;
    for (const Segment& segment : image) {
        for (std::uint64_t address = std::max<std::uint64_t>(segment.first, first);
             address <= std::min<std::uint64_t>(segment.last, last); ++address)
            values[static_cast<std::uint32_t>(address)] = image.bytes(segment)[address - segment.first];
    }
    return values;
}

// The library's image over first..last: an address is defined where reads
// into buffers of 0x00 and of 0xFF agree.
AddressMap library_window(const std::string& path, std::uint32_t first, std::uint32_t last) {
    AddressMap values;
    Bytes zeros(static_cast<std::size_t>(last - first) + 1, 0x00);
    Bytes ones(zeros.size(), 0xFF);
    library().readhexfiletobuffer(path.c_str(), zeros.data(), first, last, nullptr, nullptr);
    library().readhexfiletobuffer(path.c_str(), ones.data(), first, last, nullptr, nullptr);
    for (std::size_t index = 0; index < zeros.size(); ++index)
        if (zeros[index] == ones[index]) values[first + static_cast<std::uint32_t>(index)] = zeros[index];
    return values;
}

// ---- the builder

TEST(ImageBuilder, WritesAsTable) {
    struct Case {
        const char* what;
        std::vector<Write> writes;
        const char* segments;
    } cases[] = {
        {"nothing", {}, ""},
        {"in order, touching: one segment", {{0x10, {1, 2}}, {0x12, {3}}, {0x13, {4, 5}}},
         "0x00000010..0x00000014: 01 02 03 04 05"},
        {"in order with a gap", {{0x10, {1, 2}}, {0x20, {3}}},
         "0x00000010..0x00000011: 01 02; 0x00000020..0x00000020: 03"},
        {"a later write over an earlier one", {{0x10, {1, 2, 3, 4}}, {0x11, {9, 9}}},
         "0x00000010..0x00000013: 01 09 09 04"},
        {"a later write over two and the gap between", {{0x10, {1, 2}}, {0x14, {5, 6}}, {0x11, {7, 7, 7, 7}}},
         "0x00000010..0x00000015: 01 07 07 07 07 06"},
        {"descending, touching: one segment", {{0x20, {3}}, {0x1F, {2}}, {0x1E, {1}}},
         "0x0000001E..0x00000020: 01 02 03"},
        {"out of order, apart", {{0x30, {3}}, {0x10, {1}}, {0x20, {2}}},
         "0x00000010..0x00000010: 01; 0x00000020..0x00000020: 02; 0x00000030..0x00000030: 03"},
        {"the same address three times: the last wins", {{0x10, {1}}, {0x10, {2}}, {0x10, {3}}},
         "0x00000010..0x00000010: 03"},
        {"an earlier write inside a later long one", {{0x12, {9}}, {0x10, {1, 2, 3, 4}}},
         "0x00000010..0x00000013: 01 02 03 04"},
        {"through 0xFFFFFFFF into 0", {{0xFFFFFFFE, {1, 2, 3, 4}}},
         "0x00000000..0x00000001: 03 04; 0xFFFFFFFE..0xFFFFFFFF: 01 02"},
        {"up to 0xFFFFFFFF, then from 0", {{0xFFFFFFFF, {1}}, {0, {2}}},
         "0x00000000..0x00000000: 02; 0xFFFFFFFF..0xFFFFFFFF: 01"},
        {"0xFF is data", {{0x10, {0xFF, 0xFF}}}, "0x00000010..0x00000011: FF FF"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(describe_segments(built(row.writes)), row.segments);
    }
}

// Random writes against a plain map painted in the same order, in order
// and out of it, short and long, through 0xFFFFFFFF.
TEST(ImageBuilder, AgreesWithAMapOnRandomWrites) {
    std::mt19937 random(25);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<Write> writes;
        AddressMap expected;
        const bool ascending = round % 3 == 0;
        std::uint32_t next = round % 5 == 0 ? 0xFFFFF000u : pick(0x10000);
        for (int count = 1 + static_cast<int>(pick(60)); count > 0; --count) {
            const std::uint32_t address = ascending ? next : (round % 5 == 0 ? 0xFFFFF000u : 0) + pick(0x1400);
            Bytes bytes(pick(9) == 0 ? 1 + pick(600) : 1 + pick(20));
            for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
            for (std::size_t index = 0; index < bytes.size(); ++index)
                expected[address + static_cast<std::uint32_t>(index)] = bytes[index];
            next = address + static_cast<std::uint32_t>(bytes.size()) + (pick(3) == 0 ? pick(40) : 0);
            writes.push_back({address, std::move(bytes)});
        }
        const Image image = built(writes);
        AddressMap got;
        std::uint64_t previous_end = 0;
        for (const Segment& segment : image) {
            EXPECT_TRUE(segment.first > previous_end || (previous_end == 0 && &segment == image.begin()))
                << "segments in order and apart";
            previous_end = segment.end();
            for (std::uint64_t index = 0; index < segment.length(); ++index)
                got[static_cast<std::uint32_t>(segment.first + index)] = image.bytes(segment)[index];
        }
        EXPECT_EQ(got, expected);
        if (HasFailure()) return;
    }
}

TEST(Image, LookupsAsTable) {
    const Image image = built({{0x10, {1, 2, 3}}, {0x20, {4}}, {0xFFFFFFFF, {5}}});
    EXPECT_EQ(image.defined_count(), 5u);
    EXPECT_EQ(image.lowest(), 0x10u);
    EXPECT_EQ(image.highest(), 0xFFFFFFFFu);
    struct Case {
        std::uint32_t address;
        std::size_t segment;  // no_segment: undefined
        std::size_t reaching;
    } cases[] = {
        {0x0F, Image::no_segment, 0}, {0x10, 0, 0}, {0x12, 0, 0}, {0x13, Image::no_segment, 1},
        {0x20, 1, 1}, {0x21, Image::no_segment, 2}, {0xFFFFFFFF, 2, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(hex32(row.address));
        EXPECT_EQ(image.find(row.address), row.segment);
        EXPECT_EQ(image.first_reaching(row.address), row.reaching);
        std::uint8_t value = 0;
        EXPECT_EQ(image.at(row.address, value), row.segment != Image::no_segment);
    }
    Bytes window(0x14, 0);
    image.copy_out(0x0E, window.size(), window.data(), 0xEE);
    const Bytes expected = {0xEE, 0xEE, 1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                            0xEE, 0xEE, 4, 0xEE};
    EXPECT_EQ(window, expected);
    Bytes top(2, 0);
    image.copy_out(0xFFFFFFFE, 2, top.data(), 0);
    EXPECT_EQ(top, (Bytes{0, 5}));
}

TEST(Image, EqualityTakesTheStartRecordByTypeAndValue) {
    Image first = built({{0x10, {1, 2}}});
    Image second = built({{0x10, {1}}, {0x11, {2}}});
    EXPECT_TRUE(first == second);
    first.set_start(StartAddress::segment(0x1000, 0x0100));
    second.set_start(StartAddress::linear(0x10000100));
    EXPECT_EQ(first.start().value, second.start().value);
    EXPECT_FALSE(first == second) << "03 1000:0100 is not 05 0x10000100";
    EXPECT_EQ(first.start().entry_point(), 0x00010100u);
    second.set_start(StartAddress::segment(0x1000, 0x0100));
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first == built({{0x10, {1, 3}}}));
}

// ---- where two images differ

Bytes counting(std::size_t count, std::uint8_t from) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) bytes[index] = static_cast<std::uint8_t>(from + index);
    return bytes;
}

Bytes part(const Bytes& bytes, std::size_t from, std::size_t count) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
}


std::string kind_word(tarvek::image::DifferenceKind kind) {
    switch (kind) {
        case tarvek::image::DifferenceKind::values: return "values";
        case tarvek::image::DifferenceKind::only_first: return "first";
        case tarvek::image::DifferenceKind::only_second: return "second";
    }
    return "";
}

// "KIND FIRST+LENGTH" for each run.
std::vector<std::string> differences(const Image& first, const Image& second) {
    tarvek::heap::Vector<tarvek::image::Difference> runs;
    EXPECT_TRUE(tarvek::image::find_differences(first, second, runs));
    std::vector<std::string> text;
    for (const tarvek::image::Difference& run : runs)
        text.push_back(kind_word(run.kind) + " " + hex32(run.first) + "+" + std::to_string(run.length));
    return text;
}

TEST(ImageCompare, DifferencesAsTable) {
    const Bytes sixteen = counting(16, 0x10);
    Bytes changed = sixteen;
    changed[3] = 0xEE;
    changed[9] = 0xEE;
    changed[10] = 0xEE;
    struct Case {
        const char* what;
        std::vector<Write> first, second;
        std::vector<std::string> runs;
    } cases[] = {
        {"equal", {{0x10, sixteen}}, {{0x10, part(sixteen, 0, 5)}, {0x15, part(sixteen, 5, 11)}}, {}},
        {"both empty", {}, {}, {}},
        {"bytes that differ, in runs", {{0x10, sixteen}}, {{0x10, changed}},
         {"values 0x00000013+1", "values 0x00000019+2"}},
        {"one defines more at each end", {{0x10, sixteen}}, {{0x14, part(sixteen, 4, 4)}},
         {"first 0x00000010+4", "first 0x00000018+8"}},
        {"the other defines a gap's bytes", {{0x10, {1}}, {0x14, {2}}}, {{0x10, {1, 0, 0, 0, 2}}},
         {"second 0x00000011+3"}},
        {"kinds that touch stay apart", {{0x10, {1, 2}}}, {{0x11, {3, 4}}},
         {"first 0x00000010+1", "values 0x00000011+1", "second 0x00000012+1"}},
        {"apart from each other", {{0x10, {1}}}, {{0xFFFFFFFF, {1}}}, {"first 0x00000010+1", "second 0xFFFFFFFF+1"}},
        {"long runs, word by word", {{0, Bytes(100, 0)}}, {{0, Bytes(100, 1)}}, {"values 0x00000000+100"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(differences(built(row.first), built(row.second)), row.runs);
    }
}

// Against the address maps of both, address by address.
TEST(ImageCompare, AgreesWithTheMapsOfRandomImages) {
    std::mt19937 random(99);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<Write> writes[2];
        for (int count = static_cast<int>(pick(12)); count > 0; --count) {
            const std::uint32_t address = 0xFFFFFF00u + pick(0x300);  // through 0xFFFFFFFF too
            Bytes bytes(1 + pick(40));
            for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(pick(3));  // equal bytes come often
            writes[0].push_back({address, bytes});
            if (pick(3) != 0) {
                for (std::uint8_t& byte : bytes)
                    if (pick(4) == 0) byte = static_cast<std::uint8_t>(pick(3));
                writes[1].push_back({address + pick(3), bytes});
            }
        }
        for (int count = static_cast<int>(pick(4)); count > 0; --count)
            writes[1].push_back({0xFFFFFF00u + pick(0x300), Bytes(1 + pick(20), 1)});
        const Image first = built(writes[0]);
        const Image second = built(writes[1]);
        const AddressMap a = model_window(first, 0, 0xFFFFFFFF);
        const AddressMap b = model_window(second, 0, 0xFFFFFFFF);
        std::vector<std::string> expected;
        std::string open_kind;
        std::uint64_t open_first = 0, open_end = 0;
        const auto close = [&] {
            if (!open_kind.empty())
                expected.push_back(open_kind + " " + hex32(open_first) + "+" + std::to_string(open_end - open_first));
            open_kind.clear();
        };
        AddressMap both = a;
        both.insert(b.begin(), b.end());
        for (const auto& [address, ignored] : both) {
            const bool in_a = a.count(address) != 0, in_b = b.count(address) != 0;
            const std::string kind =
                in_a && in_b ? (a.at(address) == b.at(address) ? "" : "values") : in_a ? "first" : "second";
            if (kind != open_kind || address != open_end) close();
            if (kind.empty()) continue;
            if (open_kind.empty()) open_first = address;
            open_kind = kind;
            open_end = std::uint64_t{address} + 1;
        }
        close();
        EXPECT_EQ(differences(first, second), expected);
        if (HasFailure()) return;
    }
}

// ---- reading a HEX file

HexReading read_text(const std::string& text) {
    HexReading reading;
    EXPECT_EQ(tarvek::image::read_hex_file(hex_file("read.hex", text).c_str(), reading), ReadResult::ok);
    return reading;
}

// "LINE KIND" for each line passed over, the entries' runs written out.
TEST(HexReading, PassedOverAsTable) {
    const std::string long_line = std::string(2047, '0') + ":01004000427D";  // the rest is a record
    // Each line with what it is noted for.
    const std::vector<NotedLine> rows = {
        {":020000001122CB", ""},
        {"", ""},
        {"hello", "no_start_code"},
        {"0100050055A5", "no_start_code"},
        {":01X0000011EE", "bad_header"},
        {":0100", "bad_header"},
        {":020000060000F8", "unknown_record_type"},
        {":02000004GG00F8", "bad_address_record"},
        {":0400100000AA", "data_cut_short"},
        {":02002000AABB", "bad_checksum"},
        {":02002000AABB00", "bad_checksum"},
        {":0400000A01020304EB", "unknown_record_type"},
        {":0400100508000101DD", "unread_start_record"},
        {":040000050800", "incomplete_start_record"},
        {long_line, "no_start_code long_line"},
        {":0400000508000101ED", ""},
        {":00000001ff", ""},
        // The data reader stops there; the start-address reader goes on to
        // the upper-case line, and takes a start record on the way.
        {":0100300077D8", "after_end_of_file"},
        {":040000031000FC00ED", ""},
        {":00000001FF", "after_end_of_file"},
        {":040000050000000AED", "after_end_of_file"},
        {"", ""},
    };
    const NotedText noted = noted_text(rows);
    const HexReading reading = read_text(noted.text);
    EXPECT_EQ(passed_over_lines(reading), noted.notes);
    EXPECT_EQ(reading.passed_over_lines, noted.notes.size());
    EXPECT_EQ(reading.lines, rows.size());
    EXPECT_TRUE(reading.end_of_file);
    EXPECT_EQ(reading.end_of_file_line, 17u);
    EXPECT_EQ(reading.image.start(), StartAddress::segment(0x1000, 0xFC00));
    EXPECT_EQ(reading.start_line, 19u);
    // The long line's record and the cut one hold data too, as the library
    // reads them; the incomplete start record was taken, then overtaken.
    EXPECT_EQ(describe_segments(reading.image),
              "0x00000000..0x00000001: 11 22; 0x00000010..0x00000011: 00 AA; 0x00000020..0x00000021: AA BB; "
              "0x00000040..0x00000040: 42");
    EXPECT_EQ(reading.record_counts[0x00], 5u);
    EXPECT_EQ(reading.record_counts[0x04], 1u);
    EXPECT_EQ(reading.record_counts[0x05], 3u);
    EXPECT_EQ(reading.record_counts[0x01], 1u);
    EXPECT_EQ(reading.record_counts[0x03], 0u) << "after the End Of File record nothing is counted";
}

TEST(HexReading, RunsOfLinesPassedOverAreOneEntry) {
    const HexReading reading = read_text("a\nb\nc\n:0100000001FE\nd\n\ne\n");
    ASSERT_EQ(reading.passed_over.size(), 3u);
    EXPECT_EQ(reading.passed_over[0].line, 1u);
    EXPECT_EQ(reading.passed_over[0].lines, 3u);
    EXPECT_EQ(reading.passed_over[1].line, 5u);
    EXPECT_EQ(reading.passed_over[2].line, 7u) << "a blank line between ends the run";
    EXPECT_EQ(reading.passed_over_lines, 5u);
    EXPECT_FALSE(reading.end_of_file);
}

TEST(HexReading, StartRecordAsTable) {
    const std::string data = ":0100000001FE\n";
    const std::string linear = ":0400000508000101ED\n";
    const std::string segment = ":040000031000FC00ED\n";
    struct Case {
        const char* what;
        std::string hex;
        StartAddress start;
    } cases[] = {
        {"none", data, {}},
        {"type 05", data + linear, StartAddress::linear(0x08000101)},
        {"type 03", data + segment, StartAddress::segment(0x1000, 0xFC00)},
        {"the last wins", data + linear + segment, StartAddress::segment(0x1000, 0xFC00)},
        {"only a start record", linear + ":00000001FF\n", StartAddress::linear(0x08000101)},
        {"incomplete: the pairs before the cut", data + ":04000005080001\n", StartAddress::linear(0x080001)},
        {"past the upper-case End Of File line: not read", data + ":00000001FF\n" + segment, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = hex_file("start.hex", row.hex);
        HexReading reading;
        ASSERT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
        EXPECT_EQ(reading.image.start(), row.start);
        std::uint32_t value = 0;
        const int result = library().readhexfilestartaddress(path.c_str(), &value);
        EXPECT_EQ(result == HEXFILE_OK, row.start.kind != StartKind::none);
        if (result == HEXFILE_OK) {
            EXPECT_EQ(value, row.start.value);
        }
    }
}

TEST(HexReading, Failures) {
    HexReading reading;
    EXPECT_EQ(tarvek::image::read_hex_file(temp_path("missing.hex").c_str(), reading), ReadResult::cannot_open);
    EXPECT_EQ(tarvek::image::read_hex_file("", reading), ReadResult::cannot_open);
    const std::string empty = hex_file("empty.hex", "");
    ASSERT_EQ(tarvek::image::read_hex_file(empty.c_str(), reading), ReadResult::ok);
    EXPECT_TRUE(reading.image.empty());
    EXPECT_EQ(reading.records(), 0u);
    EXPECT_EQ(reading.lines, 0u);
}

// A window that begins after an invalid pair of a record: the library's
// reader does not read the pairs below its window and so stores the ones
// after the bad pair; the image, as a read from below, stops at it.
TEST(HexReading, AWindowPastABadPairIsTheLibrarysOwnCase) {
    const std::string path = hex_file("bad-pair.hex", ":04000000AAGGCCDD00\n");
    HexReading reading;
    ASSERT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
    EXPECT_EQ(describe_segments(reading.image), "0x00000000..0x00000000: AA");
    EXPECT_EQ(model_window(reading.image, 0, 3), library_window(path, 0, 3));
    EXPECT_EQ(library_window(path, 2, 3), (AddressMap{{2, 0xCC}, {3, 0xDD}}));
}

// ---- generated files against the library

// A file and what its writer knows it holds: which lines it made to be
// passed over and why, the start record, the records by type.
struct Generated {
    std::string text;
    std::vector<std::string> passed_over;  // "LINE KIND"
    StartAddress start;
    bool end_of_file = false;
    std::map<int, std::uint64_t> record_counts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> windows;
};

class FileGenerator {
public:
    explicit FileGenerator(std::uint32_t seed) : random_(seed) {}

    Generated make() {
        file_ = Generated{};
        line_ = 0;
        upper_ = 0;
        segment_ = 0;
        before_end_ = true;
        start_search_ = true;
        line_end_ = pick(2) ? "\n" : "\r\n";
        lower_case_ = pick(3) == 0;
        const std::uint32_t middle = 0x1000u + (pick(0xFFFD) << 16);
        const std::uint32_t regions[] = {0, middle, 0xFFFFF000u};
        for (const std::uint32_t base : regions) {
            // A record that starts in a region may run 254 bytes past it;
            // the top one's run on into the one at 0.
            file_.windows.push_back({base, base == 0xFFFFF000u ? 0xFFFFFFFFu : base + 0x10FF});
            const std::uint32_t from = base + pick(0x800);
            file_.windows.push_back({from, from + pick(0x800)});
        }
        const int lines = 10 + static_cast<int>(pick(120));
        const int end_at = pick(4) == 0 ? -1 : static_cast<int>(pick(static_cast<std::uint32_t>(lines)));
        for (int index = 0; index < lines; ++index) {
            if (index == end_at) {
                const bool upper_case = pick(2) == 0;
                emit(upper_case ? ":00000001FF" : ":00000001ff", "", 0x01);
                file_.end_of_file = true;
                before_end_ = false;
                // The start-address reader stops at the upper-case line only.
                if (upper_case) start_search_ = false;
                continue;
            }
            const std::uint32_t choice = pick(40);
            if (choice < 24) {
                data_record(regions[pick(3)] + pick(0x1000));
            } else if (choice < 27) {
                start_record();
            } else if (choice == 27) {
                emit("", "", -1);
            } else if (choice == 28) {
                emit("not a record", "no_start_code", -1);
            } else if (choice == 29) {
                emit(":1G0000", "bad_header", -1);
            } else if (choice == 30) {
                emit(text_record(0x06, 0, {1, 2}), "unknown_record_type", 0x06);
            } else if (choice == 31) {
                emit(":02000004GG00F8", "bad_address_record", 0x04);
            } else if (choice == 32) {
                emit(text_record(0x05, 0x0010, {1, 2, 3, 4}), "unread_start_record", 0x05);
            } else if (choice == 33) {
                long_line();
            } else {
                data_record(regions[pick(3)] + pick(0x1000));
            }
        }
        return std::move(file_);
    }

private:
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

    std::string text_record(unsigned type, unsigned offset, const Bytes& data) {
        std::string line = record(type, offset, data, "");
        if (lower_case_)
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return line;
    }

    // A line of the file; kinds are what it is noted for (space apart)
    // before the End Of File record. After it every line that is not blank
    // is noted as such, whatever it is. type: of a record the walk counts.
    void emit(const std::string& line, const std::string& kinds, int type) {
        ++line_;
        file_.text += line + line_end_;
        if (before_end_ && type >= 0) ++file_.record_counts[type];
        const std::string noted = before_end_ ? kinds : line.empty() ? "" : "after_end_of_file";
        for (std::size_t begin = 0; begin < noted.size();) {
            const std::size_t end = std::min(noted.find(' ', begin), noted.size());
            file_.passed_over.push_back(std::to_string(line_) + " " + noted.substr(begin, end - begin));
            begin = end + 1;
        }
    }

    // Base records as needed, then a data record of 0..255 bytes at
    // address, perhaps cut short or with a wrong checksum.
    void data_record(std::uint32_t address) {
        const std::uint32_t segment = pick(4) == 0 ? pick(0x1000) : 0;
        const std::uint32_t below = address - segment * 16;
        if (segment != segment_) {
            const Bytes value = {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
            emit(text_record(0x02, 0, value), "", 0x02);
            segment_ = segment;
        }
        if ((below >> 16) != upper_) {
            upper_ = below >> 16;
            emit(text_record(0x04, 0, {static_cast<std::uint8_t>(upper_ >> 8), static_cast<std::uint8_t>(upper_)}), "",
                 0x04);
        }
        Bytes bytes(pick(6) == 0 ? pick(256) : pick(33));
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random_());
        std::string line = text_record(0x00, below & 0xFFFF, bytes);
        const std::size_t pairs_end = 9 + 2 * bytes.size();
        std::string kind;
        const std::uint32_t damage = pick(10);
        if (damage == 0) {
            const std::size_t kept = pick(static_cast<std::uint32_t>(line.size()));
            line.resize(kept);
            kind = kept == 0 ? "" : kept < 9 ? "bad_header" : kept < pairs_end ? "data_cut_short" : "bad_checksum";
        } else if (damage == 1) {
            line[line.size() - 1] = line[line.size() - 1] == '0' ? '1' : '0';
            kind = "bad_checksum";
        }
        emit(line, kind, line.size() >= 9 ? 0x00 : -1);
    }

    void start_record() {
        const std::uint32_t value = static_cast<std::uint32_t>(random_());
        const bool segment = pick(2) == 0;
        std::string line = text_record(segment ? 0x03 : 0x05, 0,
                                       {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
        std::uint32_t pairs = 4;
        if (pick(5) == 0) {
            pairs = pick(4);
            line.resize(9 + 2 * pairs + pick(2));  // perhaps a lone digit after them
        }
        const bool taken = start_search_;
        if (taken) {
            const std::uint32_t kept = pairs == 0 ? 0 : value >> (8 * (4 - pairs));
            file_.start = {segment ? StartKind::segment : StartKind::linear, kept};
        }
        // After the End Of File record a start record is noted only when the
        // start-address reader does not take it.
        const std::string kind = pairs < 4 ? "incomplete_start_record" : "";
        if (before_end_ || !taken) {
            emit(line, kind, segment ? 0x03 : 0x05);
            return;
        }
        ++line_;
        file_.text += line + line_end_;
        if (!kind.empty()) file_.passed_over.push_back(std::to_string(line_) + " " + kind);
    }

    // 2047 characters that are no record, then a record: the reader reads
    // the rest of the line as a line of its own.
    void long_line() {
        const std::uint32_t address = (upper_ << 16) + segment_ * 16;
        const std::string tail = text_record(0x00, 0, {0x42});
        file_.windows.push_back({address, address});
        emit(std::string(2047, '0') + tail, "no_start_code long_line", 0x00);
    }

    std::mt19937 random_;
    Generated file_;
    std::uint64_t line_ = 0;
    std::uint32_t upper_ = 0;    // the bases in force
    std::uint32_t segment_ = 0;
    bool before_end_ = true;     // no End Of File record yet
    bool start_search_ = true;   // the start-address reader reads on
    const char* line_end_ = "\n";
    bool lower_case_ = false;
};

TEST(HexReading, AgreesWithTheLibraryOnGeneratedFiles) {
    FileGenerator generator(2025);
    const std::string path = temp_path("generated.hex");
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Generated file = generator.make();
        write_bytes(path, file.text);
        HexReading reading;
        ASSERT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
        std::uint32_t lowest = 0, highest = 0;
        const int result = library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFF, &lowest, &highest);
        ASSERT_EQ(result == HEXFILE_NO_DATA, reading.image.empty());
        if (!reading.image.empty()) {
            EXPECT_EQ(reading.image.lowest(), lowest);
            EXPECT_EQ(reading.image.highest(), highest);
        }
        for (const auto& [first, last] : file.windows) {
            SCOPED_TRACE(hex32(first) + ".." + hex32(last));
            EXPECT_EQ(model_window(reading.image, first, last), library_window(path, first, last));
        }
        std::uint32_t start = 0;
        const int start_result = library().readhexfilestartaddress(path.c_str(), &start);
        EXPECT_EQ(start_result == HEXFILE_OK, reading.image.start().kind != StartKind::none);
        EXPECT_EQ(reading.image.start(), file.start);
        if (start_result == HEXFILE_OK) {
            EXPECT_EQ(start, reading.image.start().value);
        }
        EXPECT_EQ(passed_over_lines(reading), file.passed_over);
        EXPECT_EQ(reading.end_of_file, file.end_of_file);
        std::map<int, std::uint64_t> counts;
        for (int type = 0; type < 256; ++type)
            if (reading.record_counts[type] != 0) counts[type] = reading.record_counts[type];
        EXPECT_EQ(counts, file.record_counts);
        if (HasFailure()) return;  // one file tells enough
    }
}

// ---- the corpus, read in place

TEST(HexReading, AgreesWithTheLibraryOnTheCorpus) {
    const std::vector<std::string> files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        HexReading reading;
        ASSERT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
        EXPECT_EQ(reading.passed_over.size(), 0u) << "published files, read cleanly";
        std::uint32_t lowest = 0, highest = 0;
        ASSERT_EQ(library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFF, &lowest, &highest), HEXFILE_OK);
        ASSERT_FALSE(reading.image.empty());
        EXPECT_EQ(reading.image.lowest(), lowest);
        EXPECT_EQ(reading.image.highest(), highest);
        // Each segment with the gaps around it, a window at a time.
        for (std::size_t index = 0; index < reading.image.segment_count(); ++index) {
            const Segment& segment = reading.image.segment(index);
            const std::uint32_t first = segment.first == 0 ? 0 : segment.first - 1;
            const std::uint32_t last = segment.last == 0xFFFFFFFF ? segment.last : segment.last + 1;
            EXPECT_EQ(model_window(reading.image, first, last), library_window(path, first, last)) << hex32(first);
        }
        std::uint32_t start = 0;
        const int start_result = library().readhexfilestartaddress(path.c_str(), &start);
        EXPECT_EQ(start_result == HEXFILE_OK, reading.image.start().kind != StartKind::none);
        if (start_result == HEXFILE_OK) {
            EXPECT_EQ(start, reading.image.start().value);
        }
    }
}

// ---- saving as Intel HEX

class TextOf final : public tarvek::image::TextSink {
public:
    bool write(const char* text, std::size_t length) noexcept override {
        text_.append(text, length);
        return true;
    }
    std::string text_;
};

std::string saved_text(const Image& image, bool end_of_file_record = true) {
    HexSaveOptions options;
    options.line_end = {"\n", 1};
    options.end_of_file_record = end_of_file_record;
    TextOf sink;
    EXPECT_EQ(tarvek::image::save_hex(image, sink, options), SaveResult::ok);
    return sink.text_;
}

TEST(HexSaving, TextAsTable) {
    const std::string end = ":00000001FF\n";
    const Bytes ff(4, 0xFF);
    const Bytes run = counting(24, 0x40);
    const Bytes across = counting(16, 0x80);
    const Bytes top = counting(16, 0xC0);
    const auto upper = [](unsigned page) {
        return record(0x04, 0, {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)});
    };
    Image segment_start = built({});
    segment_start.set_start(StartAddress::segment(0x1000, 0x0100));
    Image linear_start = built({{0x10, {0xAA}}});
    linear_start.set_start(StartAddress::linear(0x10000100));
    struct Case {
        const char* what;
        const Image& image;
        bool end_record;
        std::string text;
    };
    const Image ff_image = built({{0x08004400, ff}});
    const Image run_image = built({{0x0C, run}});
    const Image across_image = built({{0xFFF8, across}});
    const Image top_image = built({{0xFFFFFFF0, top}});
    const Image pages_image = built({{0x20, {1}}, {0x30000, {2}}, {0x30010, {3}}, {0x7FFFF, {4}}});
    const Image empty_image = built({});
    const Case cases[] = {
        {"bytes of 0xFF are data", ff_image, true, upper(0x0800) + record(0x00, 0x4400, ff) + end},
        {"records stop at multiples of 16", run_image, true,
         record(0x00, 0x0C, part(run, 0, 4)) + record(0x00, 0x10, part(run, 4, 16)) +
             record(0x00, 0x20, part(run, 20, 4)) + end},
        {"across a 64 KiB page", across_image, true,
         record(0x00, 0xFFF8, part(across, 0, 8)) + upper(1) + record(0x00, 0, part(across, 8, 8)) + end},
        {"up to 0xFFFFFFFF", top_image, true, upper(0xFFFF) + record(0x00, 0xFFF0, top) + end},
        {"page 0 needs no announcing, each other page once", pages_image, true,
         record(0x00, 0x20, {1}) + upper(3) + record(0x00, 0, {2}) + record(0x00, 0x10, {3}) + upper(7) +
             record(0x00, 0xFFFF, {4}) + end},
        {"type 03 stays type 03, CS:IP as it was", segment_start, true, ":0400000310000100E8\n" + end},
        {"type 05 stays type 05, after the data", linear_start, true,
         record(0x00, 0x10, {0xAA}) + ":0400000510000100E6\n" + end},
        {"without the End Of File record", ff_image, false, upper(0x0800) + record(0x00, 0x4400, ff)},
        {"nothing at all", empty_image, true, end},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(saved_text(row.image, row.end_record), row.text);
    }
}

TEST(HexSaving, LongSegmentsGoThroughTheRunsOfFullRecords) {
    // Over 1 MiB of text, so that the runs fill and flush the block.
    Bytes bytes(0x30008);
    for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<std::uint8_t>(index * 7);
    Image image = built({{0x0001FFFC, bytes}});
    std::string expected;
    std::uint64_t address = 0x0001FFFC;
    std::size_t done = 0;
    unsigned page = 0;
    while (done < bytes.size()) {
        if ((address >> 16) != page) {
            page = static_cast<unsigned>(address >> 16);
            expected += record(0x04, 0, {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)});
        }
        const std::size_t count = std::min<std::size_t>(16 - address % 16, bytes.size() - done);
        expected += record(0x00, static_cast<unsigned>(address & 0xFFFF), part(bytes, done, count));
        done += count;
        address += count;
    }
    EXPECT_TRUE(saved_text(image) == expected + ":00000001FF\n");
}

// Images of many shapes: few and many segments, in one page and spread
// over the whole space, runs of 0xFF, both start records.
Image random_image(std::mt19937& random) {
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    std::vector<Write> writes;
    const bool spread = pick(2) == 0;
    for (int count = 1 + static_cast<int>(pick(40)); count > 0; --count) {
        const std::uint32_t address = spread ? static_cast<std::uint32_t>(random()) : 0x08000000u + pick(0x30000);
        Bytes bytes(pick(5) == 0 ? 1 + pick(3000) : 1 + pick(40));
        const bool erased = pick(4) == 0;
        for (std::uint8_t& byte : bytes) byte = erased ? 0xFF : static_cast<std::uint8_t>(random());
        writes.push_back({address, std::move(bytes)});
    }
    Image image = built(writes);
    const std::uint32_t start = pick(3);
    if (start == 1) image.set_start(StartAddress::linear(static_cast<std::uint32_t>(random())));
    if (start == 2)
        image.set_start(
            StartAddress::segment(static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random())));
    return image;
}

TEST(HexSaving, ReadingBackGivesTheSameImage) {
    std::mt19937 random(27);
    const std::string path = temp_path("saved.hex");
    write_bytes(path, std::string(5000, 'x'));  // replaced whole
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const Image image = random_image(random);
        HexSaveOptions options;
        options.end_of_file_record = round % 5 != 4;
        ASSERT_EQ(tarvek::image::save_hex_file(image, path.c_str(), options), SaveResult::ok);
        HexReading reading;
        ASSERT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
        EXPECT_TRUE(reading.image == image) << describe_segments(reading.image) << "\n" << describe_segments(image);
        EXPECT_EQ(reading.passed_over.size(), 0u);
        EXPECT_EQ(reading.end_of_file, options.end_of_file_record);
        if (HasFailure()) return;
    }
    const std::string nowhere = temp_path("no/such/folder.hex");
    EXPECT_EQ(tarvek::image::save_hex_file(built({}), nowhere.c_str()), SaveResult::cannot_open);
}

// What srec_cat reads from a saved file, as it writes it again in its own
// records: read back, the same image; its start address the processor's
// entry point; and no word on standard error (a file without an End Of
// File record would have one).
TEST(HexSaving, SrecCatReadsTheSameImage) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available (or under Wine)";
    std::mt19937 random(2727);
    const std::string path = temp_path("saved.hex");
    const std::string theirs = temp_path("srec_cat.hex");
    const std::string errors = temp_path("srec_cat.err");
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const Image image = random_image(random);
        ASSERT_EQ(tarvek::image::save_hex_file(image, path.c_str()), SaveResult::ok);
        const std::string command = "srec_cat '" + path + "' -intel -o '" + theirs + "' -intel 2>'" + errors + "'";
        ASSERT_EQ(tarvek::test::run_command(command), 0);
        EXPECT_EQ(tarvek::test::read_bytes(errors), "");
        HexReading reading;
        ASSERT_EQ(tarvek::image::read_hex_file(theirs.c_str(), reading), ReadResult::ok);
        EXPECT_EQ(describe_segments(reading.image), describe_segments(image));
        Image data_only = built({});
        ImageBuilder copy;
        ASSERT_TRUE(copy.write(image));
        ASSERT_TRUE(copy.finish(data_only, reading.image.start()));
        EXPECT_TRUE(data_only == reading.image) << "the bytes themselves";
        if (image.start().kind == StartKind::none) {
            EXPECT_EQ(reading.image.start().kind, StartKind::none);
        } else {
            EXPECT_EQ(reading.image.start(), StartAddress::linear(image.start().entry_point()));
        }
        // A compact image also as srec_cat's own binary, fill or not.
        if (!image.empty() && image.highest() - image.lowest() < 0x40000) {
            std::vector<std::uint8_t> zeros, ones;
            ASSERT_TRUE(tarvek::test::srec_cat_image(path, image.lowest(), image.highest(), 0x00, zeros));
            ASSERT_TRUE(tarvek::test::srec_cat_image(path, image.lowest(), image.highest(), 0xFF, ones));
            AddressMap defined;
            for (std::size_t index = 0; index < zeros.size(); ++index)
                if (zeros[index] == ones[index])
                    defined[image.lowest() + static_cast<std::uint32_t>(index)] = zeros[index];
            EXPECT_EQ(defined, model_window(image, image.lowest(), image.highest()));
        }
        if (HasFailure()) return;
    }
}

}  // namespace
