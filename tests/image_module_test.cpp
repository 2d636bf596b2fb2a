// The image library as a host sees it: loaded by name (LoadLibraryA,
// dlopen), every export found under its plain name as a pointer of the type
// tarvek_image.h gives it, and each answer held against the image model the
// tools read the same file into.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#define TARVEK_IMAGE_NO_PROTOTYPES
#include "tarvek_image.h"

#include "image/hex_reading.h"
#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#if defined(_WIN32) && !defined(_WIN64)
#include "tests/support/stack_probe.h"
#endif

namespace {

using tarvek::image::HexReading;
using tarvek::image::ReadResult;
using tarvek::test::hex_file;
using tarvek::test::record;

using Bytes = std::vector<std::uint8_t>;

#if defined(_WIN32)
constexpr const char* library_file = "TarvekImage.dll";  // beside the test program
void* open_library() { return reinterpret_cast<void*>(LoadLibraryA(library_file)); }
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
constexpr const char* library_file = TARVEK_IMAGE_LIBRARY_FILE;  // set by the build
void* open_library() { return dlopen(library_file, RTLD_NOW | RTLD_LOCAL); }
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
#endif

struct Exports {
    tarvek_image_read_hex_file_fn read_hex_file;
    tarvek_image_result_message_fn result_message;
    tarvek_image_free_fn free;
    tarvek_image_segment_count_fn segment_count;
    tarvek_image_segment_fn segment;
    tarvek_image_bounds_fn bounds;
    tarvek_image_copy_fn copy;
    tarvek_image_start_fn start;
    tarvek_image_passed_over_lines_fn passed_over_lines;
    tarvek_image_passed_over_count_fn passed_over_count;
    tarvek_image_passed_over_lines_of_fn passed_over_lines_of;
    tarvek_image_passed_over_fn passed_over;
    tarvek_image_reason_name_fn reason_name;
    tarvek_image_reason_text_fn reason_text;
    tarvek_image_read_hex_text_fn read_hex_text;
    tarvek_image_create_fn create;
    tarvek_image_write_fn write;
    tarvek_image_set_start_fn set_start;
    tarvek_image_save_hex_file_fn save_hex_file;
    tarvek_image_save_binary_file_fn save_binary_file;
    tarvek_image_merge_fn merge;
    tarvek_image_read_srec_file_fn read_srec_file;
    tarvek_image_read_srec_text_fn read_srec_text;
    tarvek_image_file_format_fn file_format;
    tarvek_image_text_format_fn text_format;
    tarvek_image_save_srec_file_fn save_srec_file;
    tarvek_image_fill_fn fill;
    tarvek_image_crop_fn crop;
    tarvek_image_exclude_fn exclude;
    tarvek_image_offset_fn offset;
    tarvek_image_crc_fn crc;
};

template <class Function>
void bind(void* handle, const char* name, Function& slot) {
    void* const symbol = find_symbol(handle, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "%s: export missing: %s\n", library_file, name);
        std::exit(2);
    }
    slot = reinterpret_cast<Function>(symbol);
}

// Loaded once for the program, as a host would.
const Exports& image_library() {
    static const Exports exports = [] {
        void* const handle = open_library();
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s\n", library_file);
            std::exit(2);
        }
        Exports found{};
        bind(handle, "tarvek_image_read_hex_file", found.read_hex_file);
        bind(handle, "tarvek_image_result_message", found.result_message);
        bind(handle, "tarvek_image_free", found.free);
        bind(handle, "tarvek_image_segment_count", found.segment_count);
        bind(handle, "tarvek_image_segment", found.segment);
        bind(handle, "tarvek_image_bounds", found.bounds);
        bind(handle, "tarvek_image_copy", found.copy);
        bind(handle, "tarvek_image_start", found.start);
        bind(handle, "tarvek_image_passed_over_lines", found.passed_over_lines);
        bind(handle, "tarvek_image_passed_over_count", found.passed_over_count);
        bind(handle, "tarvek_image_passed_over_lines_of", found.passed_over_lines_of);
        bind(handle, "tarvek_image_passed_over", found.passed_over);
        bind(handle, "tarvek_image_reason_name", found.reason_name);
        bind(handle, "tarvek_image_reason_text", found.reason_text);
        bind(handle, "tarvek_image_read_hex_text", found.read_hex_text);
        bind(handle, "tarvek_image_create", found.create);
        bind(handle, "tarvek_image_write", found.write);
        bind(handle, "tarvek_image_set_start", found.set_start);
        bind(handle, "tarvek_image_save_hex_file", found.save_hex_file);
        bind(handle, "tarvek_image_save_binary_file", found.save_binary_file);
        bind(handle, "tarvek_image_merge", found.merge);
        bind(handle, "tarvek_image_read_srec_file", found.read_srec_file);
        bind(handle, "tarvek_image_read_srec_text", found.read_srec_text);
        bind(handle, "tarvek_image_file_format", found.file_format);
        bind(handle, "tarvek_image_text_format", found.text_format);
        bind(handle, "tarvek_image_save_srec_file", found.save_srec_file);
        bind(handle, "tarvek_image_fill", found.fill);
        bind(handle, "tarvek_image_crop", found.crop);
        bind(handle, "tarvek_image_exclude", found.exclude);
        bind(handle, "tarvek_image_offset", found.offset);
        bind(handle, "tarvek_image_crc", found.crc);
        return found;
    }();
    return exports;
}

// An image of the library, freed at the end of the scope.
struct LoadedImage {
    tarvek_image* image = nullptr;
    int32_t code;
    explicit LoadedImage(const std::string& path) : code(image_library().read_hex_file(path.c_str(), &image)) {}
    ~LoadedImage() { image_library().free(image); }
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;
};

// Everything the exports say of the file, against the model's reading.
void expect_as_the_model(const std::string& path) {
    const Exports& library = image_library();
    HexReading reading;
    ASSERT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
    const LoadedImage loaded(path);
    ASSERT_EQ(loaded.code, TARVEK_IMAGE_OK);
    ASSERT_NE(loaded.image, nullptr);
    const tarvek::image::Image& model = reading.image;

    ASSERT_EQ(library.segment_count(loaded.image), model.segment_count());
    for (uint32_t index = 0; index < model.segment_count(); ++index) {
        SCOPED_TRACE("segment " + std::to_string(index));
        uint32_t first = 0, last = 0;
        const uint8_t* bytes = nullptr;
        ASSERT_EQ(library.segment(loaded.image, index, &first, &last, &bytes), 1);
        const tarvek::image::Segment& segment = model.segment(index);
        EXPECT_EQ(first, segment.first);
        EXPECT_EQ(last, segment.last);
        const std::size_t length = static_cast<std::size_t>(segment.length());
        EXPECT_EQ(Bytes(bytes, bytes + length), Bytes(model.bytes(segment), model.bytes(segment) + length));
    }
    EXPECT_EQ(library.segment(loaded.image, static_cast<uint32_t>(model.segment_count()), nullptr, nullptr, nullptr),
              0);

    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(library.start(loaded.image, &value), model.start().record_type());
    EXPECT_EQ(value, model.start().record_type() == 0 ? 0xDEADBEEF : model.start().value);

    uint32_t lowest = 0, highest = 0;
    EXPECT_EQ(library.bounds(loaded.image, 0, 0xFFFFFFFF, &lowest, &highest), model.empty() ? 0 : 1);
    if (!model.empty()) {
        EXPECT_EQ(lowest, model.lowest());
        EXPECT_EQ(highest, model.highest());
        // A window from the lowest address, gaps filled.
        const uint32_t last = model.highest() - model.lowest() > 0xFFFF ? model.lowest() + 0xFFFF : model.highest();
        Bytes ours(last - model.lowest() + 1), expected(ours.size());
        EXPECT_EQ(library.copy(loaded.image, model.lowest(), last, ours.data(), 0x5A), 1);
        model.copy_out(model.lowest(), expected.size(), expected.data(), 0x5A);
        EXPECT_EQ(ours, expected);
    }

    EXPECT_EQ(library.passed_over_lines(loaded.image), reading.passed_over_lines);
    ASSERT_EQ(library.passed_over_count(loaded.image), reading.passed_over.size());
    uint64_t lines_by_kind[TARVEK_IMAGE_AFTER_END_OF_FILE + 1] = {};
    for (std::size_t index = 0; index < reading.passed_over.size(); ++index) {
        uint64_t line = 0, lines = 0;
        const int32_t kind = library.passed_over(loaded.image, index, &line, &lines);
        const tarvek::image::PassedOver& entry = reading.passed_over[index];
        EXPECT_EQ(std::string(library.reason_name(kind)), tarvek::image::kind_name(entry.kind));
        EXPECT_EQ(line, entry.line);
        EXPECT_EQ(lines, entry.lines);
        if (kind >= TARVEK_IMAGE_NO_START_CODE && kind <= TARVEK_IMAGE_AFTER_END_OF_FILE) lines_by_kind[kind] += lines;
    }
    EXPECT_EQ(library.passed_over(loaded.image, reading.passed_over.size(), nullptr, nullptr), 0);
    for (int32_t kind = TARVEK_IMAGE_NO_START_CODE; kind <= TARVEK_IMAGE_AFTER_END_OF_FILE; ++kind)
        EXPECT_EQ(library.passed_over_lines_of(loaded.image, kind), lines_by_kind[kind]) << "kind " << kind;
}

TEST(ImageLibrary, AnswersAsTheModelOnFilesOfEveryKind) {
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"two pages and a linear start",
         record(4, 0, {0x08, 0x00}) + record(0, 0x10, {0xAA, 0xBB}) + record(0, 0xFFFE, {0xFF, 0xFF}) +
             record(5, 0, {0x08, 0x00, 0x01, 0x01}) + ":00000001FF\n"},
        {"a segment base and a type 03 start",
         record(2, 0, {0x10, 0x00}) + record(0, 0x20, {1, 2, 3}) + record(3, 0, {0x10, 0x00, 0x01, 0x00}) +
             ":00000001FF\n"},
        {"through 0xFFFFFFFF to 0", record(4, 0, {0xFF, 0xFF}) + record(0, 0xFFFE, {1, 2, 3, 4}) + ":00000001FF\n"},
        {"a start record only", record(5, 0, {1, 2, 3, 4}) + ":00000001FF\n"},
        {"no record at all", "firmware\n"},
        {"damaged lines of several kinds",
         "note\n" + record(0, 0, {1, 2}) + ":0400100001020304AA\n:0400100001020304AB\n:04002000AABB\n"
             + ":0300000501020304\n:0A\n:00000001FF\n" + record(0, 0x40, {9})},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        expect_as_the_model(hex_file("model.hex", file.text));
    }
}

TEST(ImageLibrary, AnswersAsTheModelOnTheCorpus) {
    const std::vector<std::string> files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        expect_as_the_model(tarvek::test::corpus_dir() + "/" + name);
    }
}

TEST(ImageLibrary, ReadFailuresLeaveNoImage) {
    const Exports& library = image_library();
    const std::string missing = tarvek::test::temp_path("missing.hex");
    const std::string folder = missing.substr(0, missing.find_last_of("/\\"));
    const struct {
        const char* file_name;
        int32_t code;
    } cases[] = {
        {missing.c_str(), TARVEK_IMAGE_CANNOT_OPEN},
        {folder.c_str(), TARVEK_IMAGE_CANNOT_OPEN},
        {"", TARVEK_IMAGE_CANNOT_OPEN},
        {nullptr, TARVEK_IMAGE_CANNOT_OPEN},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.file_name == nullptr ? "null" : failure.file_name);
        int not_an_image = 0;
        tarvek_image* image = reinterpret_cast<tarvek_image*>(&not_an_image);  // must not be left as it was
        EXPECT_EQ(library.read_hex_file(failure.file_name, &image), failure.code);
        EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(library.read_hex_file(missing.c_str(), nullptr), TARVEK_IMAGE_BAD_ARGUMENT);
    for (const int32_t code : {TARVEK_IMAGE_CANNOT_OPEN, TARVEK_IMAGE_CANNOT_READ, TARVEK_IMAGE_OUT_OF_MEMORY,
                               TARVEK_IMAGE_BAD_ARGUMENT})
        EXPECT_STRNE(library.result_message(code), "") << code;
    EXPECT_STREQ(library.result_message(TARVEK_IMAGE_OK), "");
    EXPECT_STREQ(library.result_message(99), "unknown result");
}

TEST(ImageLibrary, NullImagesAndReasonsOutOfRangeAnswerNothing) {
    const Exports& library = image_library();
    uint32_t value = 7;
    EXPECT_EQ(library.segment_count(nullptr), 0u);
    EXPECT_EQ(library.segment(nullptr, 0, &value, &value, nullptr), 0);
    EXPECT_EQ(library.bounds(nullptr, 0, 0xFFFFFFFF, &value, &value), 0);
    EXPECT_EQ(library.copy(nullptr, 0, 0, reinterpret_cast<uint8_t*>(&value), 0), 0);
    EXPECT_EQ(library.start(nullptr, &value), TARVEK_IMAGE_NO_START);
    EXPECT_EQ(library.passed_over_lines(nullptr), 0u);
    EXPECT_EQ(library.passed_over_count(nullptr), 0u);
    EXPECT_EQ(library.passed_over(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(value, 7u);
    library.free(nullptr);
    for (const int32_t kind : {0, TARVEK_IMAGE_SREC_AFTER_TERMINATION + 1, -1}) {
        EXPECT_STREQ(library.reason_name(kind), "") << kind;
        EXPECT_STREQ(library.reason_text(kind), "") << kind;
    }
    for (int32_t kind = TARVEK_IMAGE_NO_START_CODE; kind <= TARVEK_IMAGE_SREC_AFTER_TERMINATION; ++kind)
        EXPECT_STRNE(library.reason_text(kind), "") << kind;
    EXPECT_STREQ(library.reason_name(TARVEK_IMAGE_BAD_CHECKSUM), "bad_checksum");
    EXPECT_STREQ(library.reason_name(TARVEK_IMAGE_DATA_CUT_SHORT), "data_cut_short");
}

TEST(ImageLibrary, BoundsAndCopiesOfWindows) {
    const Exports& library = image_library();
    // 0x10..0x13, 0x20..0x2F, 0xFFFFFFF0..0xFFFFFFFF.
    const std::string path = hex_file(
        "windows.hex", record(0, 0x10, {1, 2, 3, 4}) + record(0, 0x20, Bytes(16, 0xFF)) + record(4, 0, {0xFF, 0xFF}) +
                           record(0, 0xFFF0, Bytes(16, 0xEE)) + ":00000001FF\n");
    const LoadedImage loaded(path);
    ASSERT_EQ(loaded.code, TARVEK_IMAGE_OK);
    ASSERT_EQ(library.segment_count(loaded.image), 3u);
    const struct {
        uint32_t first, last;
        int32_t found;
        uint32_t lowest, highest;
    } windows[] = {
        {0, 0xFFFFFFFF, 1, 0x10, 0xFFFFFFFF},
        {0x12, 0x25, 1, 0x12, 0x25},
        {0x14, 0x1F, 0, 0, 0},           // a gap
        {0x11, 0x1F, 1, 0x11, 0x13},     // ends in a gap
        {0x14, 0x21, 1, 0x20, 0x21},     // begins in one
        {0x30, 0xFFFFFFEF, 0, 0, 0},     // between the last two
        {0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {0, 0x0F, 0, 0, 0},
        {0x13, 0x12, 0, 0, 0},           // last below first
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(std::to_string(window.first) + ".." + std::to_string(window.last));
        uint32_t lowest = 0, highest = 0;
        EXPECT_EQ(library.bounds(loaded.image, window.first, window.last, &lowest, &highest), window.found);
        EXPECT_EQ(lowest, window.lowest);
        EXPECT_EQ(highest, window.highest);
    }
    Bytes window(0x12, 0xAB);
    ASSERT_EQ(library.copy(loaded.image, 0x0F, 0x20, window.data(), 0x00), 1);
    EXPECT_EQ(window, (Bytes{0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(library.copy(loaded.image, 0x20, 0x1F, window.data(), 0x00), 0);
    EXPECT_EQ(window[0], 0);  // untouched
}

// An image the test owns, freed at the end of the scope.
struct OwnedImage {
    tarvek_image* image = nullptr;
    OwnedImage() = default;
    ~OwnedImage() { image_library().free(image); }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
};

struct SegmentBytes {
    uint32_t first;
    Bytes bytes;
    bool operator==(const SegmentBytes& other) const { return first == other.first && bytes == other.bytes; }
};
std::ostream& operator<<(std::ostream& out, const SegmentBytes& segment) {
    return out << segment.first << "+" << segment.bytes.size();
}

std::vector<SegmentBytes> segments_of(const tarvek_image* image) {
    const Exports& library = image_library();
    std::vector<SegmentBytes> found;
    for (uint32_t index = 0; index < library.segment_count(image); ++index) {
        uint32_t first = 0, last = 0;
        const uint8_t* bytes = nullptr;
        library.segment(image, index, &first, &last, &bytes);
        found.push_back({first, Bytes(bytes, bytes + (std::size_t{last} - first + 1))});
    }
    return found;
}

TEST(ImageLibrary, ReadsTextInMemoryAsAFileThatHoldsIt) {
    const Exports& library = image_library();
    const std::string texts[] = {
        record(0, 0x10, {1, 2, 3}) + record(5, 0, {0, 0, 1, 0}) + ":00000001FF\n",
        "\xEF\xBB\xBF" + record(0, 0, {7}) + ":00000001FF\r\n",
        "note\n:0400100001020304AA\n:00000001FF\n" + record(0, 0x40, {9}),
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const LoadedImage from_file(hex_file("text.hex", text));
        OwnedImage from_text;
        ASSERT_EQ(library.read_hex_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &from_text.image),
                  TARVEK_IMAGE_OK);
        EXPECT_EQ(segments_of(from_text.image), segments_of(from_file.image));
        uint32_t file_start = 0, text_start = 0;
        EXPECT_EQ(library.start(from_text.image, &text_start), library.start(from_file.image, &file_start));
        EXPECT_EQ(text_start, file_start);
        ASSERT_EQ(library.passed_over_count(from_text.image), library.passed_over_count(from_file.image));
        for (uint64_t index = 0; index < library.passed_over_count(from_text.image); ++index) {
            uint64_t text_line = 0, file_line = 0;
            EXPECT_EQ(library.passed_over(from_text.image, index, &text_line, nullptr),
                      library.passed_over(from_file.image, index, &file_line, nullptr));
            EXPECT_EQ(text_line, file_line);
        }
    }
    tarvek_image* image = nullptr;
    EXPECT_EQ(library.read_hex_text(nullptr, 1, &image), TARVEK_IMAGE_BAD_ARGUMENT);
    EXPECT_EQ(image, nullptr);
}

TEST(ImageLibrary, WritesLaterBytesOverEarlierOnes) {
    const Exports& library = image_library();
    struct Write {
        uint32_t address;
        Bytes bytes;
        int32_t code;
    };
    const struct {
        const char* name;
        std::vector<Write> writes;
        std::vector<SegmentBytes> segments;
    } cases[] = {
        {"inside one segment", {{0x10, {1, 2, 3}, 0}, {0x11, {9}, 0}}, {{0x10, {1, 9, 3}}}},
        {"touching joins", {{0x10, {1, 2}, 0}, {0x12, {3}, 0}, {0x0F, {4}, 0}}, {{0x0F, {4, 1, 2, 3}}}},
        {"over a gap joins both",
         {{0x10, {1}, 0}, {0x14, {5}, 0}, {0x10, {7, 7, 7, 7, 7}, 0}},
         {{0x10, {7, 7, 7, 7, 7}}}},
        {"below stays apart", {{0x10, {1}, 0}, {0x0, {2}, 0}}, {{0x0, {2}}, {0x10, {1}}}},
        {"up to the top", {{0xFFFFFFFF, {1}, 0}}, {{0xFFFFFFFF, {1}}}},
        {"past the top is refused whole", {{0x20, {1}, 0}, {0xFFFFFFFF, {1, 2}, TARVEK_IMAGE_OUT_OF_RANGE}},
         {{0x20, {1}}}},
        {"nothing", {{0x20, {}, 0}}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OwnedImage made;
        ASSERT_EQ(library.create(&made.image), TARVEK_IMAGE_OK);
        for (const Write& write : test.writes)
            EXPECT_EQ(library.write(made.image, write.address, write.bytes.data(), write.bytes.size()), write.code);
        EXPECT_EQ(segments_of(made.image), test.segments);
    }
    EXPECT_EQ(library.write(nullptr, 0, nullptr, 0), TARVEK_IMAGE_BAD_ARGUMENT);
}

TEST(ImageLibrary, SavesHexThatReadsBackAsTheImage) {
    const Exports& library = image_library();
    OwnedImage made;
    ASSERT_EQ(library.create(&made.image), TARVEK_IMAGE_OK);
    const Bytes low{0xFF, 0x00, 0xFF}, high{1, 2, 3, 4};
    ASSERT_EQ(library.write(made.image, 0x0FFFE, low.data(), low.size()), TARVEK_IMAGE_OK);
    ASSERT_EQ(library.write(made.image, 0x80000000, high.data(), high.size()), TARVEK_IMAGE_OK);
    EXPECT_EQ(library.set_start(made.image, 4, 0), TARVEK_IMAGE_BAD_START_TYPE);
    const struct {
        uint8_t type;
        int32_t end_of_file;
    } cases[] = {{TARVEK_IMAGE_START_SEGMENT, 1}, {TARVEK_IMAGE_START_LINEAR, 0}, {TARVEK_IMAGE_NO_START, 1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.type) + (test.end_of_file ? " with" : " without") + " End Of File");
        ASSERT_EQ(library.set_start(made.image, test.type, 0x10000100), TARVEK_IMAGE_OK);
        const std::string path = tarvek::test::temp_path("saved.hex");
        tarvek::test::write_bytes(path, std::string(5000, 'x'));  // replaced whole
        ASSERT_EQ(library.save_hex_file(made.image, path.c_str(), test.end_of_file), TARVEK_IMAGE_OK);
        const std::string text = tarvek::test::read_bytes(path);
        EXPECT_EQ(text.find(":00000001FF") != std::string::npos, test.end_of_file != 0);
        const LoadedImage back(path);
        ASSERT_EQ(back.code, TARVEK_IMAGE_OK);
        EXPECT_EQ(segments_of(back.image), segments_of(made.image));
        uint32_t value = 0;
        EXPECT_EQ(library.start(back.image, &value), test.type);
        if (test.type != TARVEK_IMAGE_NO_START) {
            EXPECT_EQ(value, 0x10000100u);
        }
        EXPECT_EQ(library.passed_over_count(back.image), 0u);
    }
    EXPECT_EQ(library.save_hex_file(made.image, tarvek::test::temp_path("no/such/folder.hex").c_str(), 1),
              TARVEK_IMAGE_CANNOT_CREATE);
}

TEST(ImageLibrary, SavesBinaryFromTheLowestToTheHighestAddress) {
    const Exports& library = image_library();
    const struct {
        const char* name;
        std::vector<SegmentBytes> segments;
        std::string file;
    } cases[] = {
        {"gaps filled", {{0x1000, {1, 2}}, {0x1004, {3}}}, std::string("\x01\x02\xAA\xAA\x03", 5)},
        {"a gap wider than the fill block", {{0, {1}}, {0x20001, {2}}},
         "\x01" + std::string(0x20000, '\xAA') + "\x02"},
        {"empty", {}, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OwnedImage made;
        ASSERT_EQ(library.create(&made.image), TARVEK_IMAGE_OK);
        for (const SegmentBytes& segment : test.segments)
            ASSERT_EQ(library.write(made.image, segment.first, segment.bytes.data(), segment.bytes.size()), 0);
        const std::string path = tarvek::test::temp_path("saved.bin");
        tarvek::test::write_bytes(path, std::string(0x30000, 'x'));
        ASSERT_EQ(library.save_binary_file(made.image, path.c_str(), 0xAA), TARVEK_IMAGE_OK);
        EXPECT_EQ(tarvek::test::read_bytes(path), test.file);
    }
}

TEST(ImageLibrary, MergesByTheOverlapRule) {
    const Exports& library = image_library();
    OwnedImage first, second, third;
    for (tarvek_image** image : {&first.image, &second.image, &third.image})
        ASSERT_EQ(library.create(image), TARVEK_IMAGE_OK);
    const Bytes ones{1, 1, 1, 1}, twos{2, 2}, same{1};
    library.write(first.image, 0x10, ones.data(), ones.size());
    library.write(second.image, 0x10, same.data(), same.size());
    library.write(third.image, 0x12, twos.data(), twos.size());
    library.set_start(first.image, TARVEK_IMAGE_START_LINEAR, 5);
    const tarvek_image* const inputs[] = {first.image, second.image, third.image};
    const struct {
        int32_t overlap;
        int32_t code;
        std::vector<SegmentBytes> segments;
    } cases[] = {
        {TARVEK_IMAGE_OVERLAP_FIRST, TARVEK_IMAGE_OK, {{0x10, {1, 1, 1, 1}}}},
        {TARVEK_IMAGE_OVERLAP_LAST, TARVEK_IMAGE_OK, {{0x10, {1, 1, 2, 2}}}},
        {TARVEK_IMAGE_OVERLAP_ERROR, TARVEK_IMAGE_CONFLICT, {}},
        {7, TARVEK_IMAGE_BAD_ARGUMENT, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("overlap " + std::to_string(test.overlap));
        OwnedImage merged;
        uint32_t address = 0, earlier = 9, later = 9;
        EXPECT_EQ(library.merge(inputs, 3, test.overlap, &merged.image, &address, &earlier, &later), test.code);
        EXPECT_EQ(segments_of(merged.image), test.segments);
        EXPECT_EQ(library.start(merged.image, nullptr), TARVEK_IMAGE_NO_START);
        if (test.code == TARVEK_IMAGE_CONFLICT) {
            EXPECT_EQ(merged.image, nullptr);
            EXPECT_EQ(address, 0x12u);
            EXPECT_EQ(earlier, 0u);
            EXPECT_EQ(later, 2u);
        }
    }
}

TEST(ImageLibrary, ReadsAndSavesSRecords) {
    const Exports& library = image_library();
    // S1 at 0x0010 with a wrong checksum on the second line, S9 start 0x0100.
    const std::string text = "S00600004844521B\nS107001001020304DE\nS105001405060000\nS9030100FB\n";
    const std::string path = hex_file("in.s19", text);
    EXPECT_EQ(library.file_format(path.c_str()), TARVEK_IMAGE_FORMAT_SREC);
    EXPECT_EQ(library.text_format(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              TARVEK_IMAGE_FORMAT_SREC);
    EXPECT_EQ(library.text_format(reinterpret_cast<const uint8_t*>(":00000001FF\n"), 12), TARVEK_IMAGE_FORMAT_IHEX);
    EXPECT_EQ(library.file_format(tarvek::test::temp_path("missing.s19").c_str()), TARVEK_IMAGE_FORMAT_UNKNOWN);
    OwnedImage from_file, from_text;
    ASSERT_EQ(library.read_srec_file(path.c_str(), &from_file.image), TARVEK_IMAGE_OK);
    ASSERT_EQ(library.read_srec_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &from_text.image),
              TARVEK_IMAGE_OK);
    for (const tarvek_image* image : {from_file.image, from_text.image}) {
        EXPECT_EQ(segments_of(image), (std::vector<SegmentBytes>{{0x10, {1, 2, 3, 4, 5, 6}}}));
        uint32_t start = 0;
        EXPECT_EQ(library.start(image, &start), TARVEK_IMAGE_START_LINEAR);
        EXPECT_EQ(start, 0x100u);
        ASSERT_EQ(library.passed_over_count(image), 1u);
        uint64_t line = 0;
        const int32_t kind = library.passed_over(image, 0, &line, nullptr);
        EXPECT_EQ(kind, TARVEK_IMAGE_SREC_BAD_CHECKSUM);
        EXPECT_EQ(line, 3u);
        EXPECT_EQ(std::string(library.reason_name(kind)), "bad_checksum");
        EXPECT_EQ(library.passed_over_lines_of(image, TARVEK_IMAGE_SREC_BAD_CHECKSUM), 1u);
        EXPECT_EQ(library.passed_over_lines_of(image, TARVEK_IMAGE_BAD_CHECKSUM), 0u);
    }
    const std::string saved = tarvek::test::temp_path("saved.s28");
    const Bytes header{'h', 'i'};
    ASSERT_EQ(library.save_srec_file(from_file.image, saved.c_str(), 2, header.data(), header.size()), TARVEK_IMAGE_OK);
    EXPECT_EQ(tarvek::test::read_bytes(saved).substr(0, 2), "S0");
    EXPECT_NE(tarvek::test::read_bytes(saved).find("\nS2"), std::string::npos);
    OwnedImage back;
    ASSERT_EQ(library.read_srec_file(saved.c_str(), &back.image), TARVEK_IMAGE_OK);
    EXPECT_EQ(segments_of(back.image), segments_of(from_file.image));
    EXPECT_EQ(library.passed_over_count(back.image), 0u);
    const Bytes long_header(253, 'x');
    EXPECT_EQ(library.save_srec_file(from_file.image, saved.c_str(), 0, long_header.data(), long_header.size()),
              TARVEK_IMAGE_HEADER_TOO_LONG);
    const Bytes high{1};
    library.write(from_file.image, 0x1000000, high.data(), high.size());
    EXPECT_EQ(library.save_srec_file(from_file.image, saved.c_str(), 2, nullptr, 0), TARVEK_IMAGE_ADDRESS_TOO_LARGE);
}

TEST(ImageLibrary, EditsInPlaceOrNotAtAll) {
    const Exports& library = image_library();
    const auto made = [&library](OwnedImage& owned) {
        ASSERT_EQ(library.create(&owned.image), TARVEK_IMAGE_OK);
        const Bytes low{1, 2}, high{3};
        library.write(owned.image, 0x10, low.data(), low.size());
        library.write(owned.image, 0x14, high.data(), high.size());
        library.set_start(owned.image, TARVEK_IMAGE_START_LINEAR, 0x10);
    };
    const uint32_t one_range[] = {0x11, 0x14}, two_ranges[] = {0x14, 0x20, 0x0, 0x10}, bad_range[] = {5, 4};
    const struct {
        const char* name;
        int32_t (*edit)(const Exports&, tarvek_image*, const uint32_t*, const uint32_t*, const uint32_t*);
        int32_t code;
        std::vector<SegmentBytes> segments;
    } cases[] = {
        {"fill", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t*, const uint32_t*) {
             return l.fill(i, 0x0F, 0x15, 0xEE); }, TARVEK_IMAGE_OK, {{0x0F, {0xEE, 1, 2, 0xEE, 0xEE, 3, 0xEE}}}},
        {"fill, last below first", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t*,
                                      const uint32_t*) { return l.fill(i, 2, 1, 0); },
         TARVEK_IMAGE_BAD_RANGE, {{0x10, {1, 2}}, {0x14, {3}}}},
        {"crop", [](const Exports& l, tarvek_image* i, const uint32_t* one, const uint32_t*, const uint32_t*) {
             return l.crop(i, one, 1); }, TARVEK_IMAGE_OK, {{0x11, {2}}, {0x14, {3}}}},
        {"crop, two ranges", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t* two,
                                const uint32_t*) { return l.crop(i, two, 2); },
         TARVEK_IMAGE_OK, {{0x10, {1}}, {0x14, {3}}}},
        {"crop, a bad range", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t*,
                                 const uint32_t* bad) { return l.crop(i, bad, 1); },
         TARVEK_IMAGE_BAD_RANGE, {{0x10, {1, 2}}, {0x14, {3}}}},
        {"exclude", [](const Exports& l, tarvek_image* i, const uint32_t* one, const uint32_t*, const uint32_t*) {
             return l.exclude(i, one, 1); }, TARVEK_IMAGE_OK, {{0x10, {1}}}},
        {"offset down", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t*, const uint32_t*) {
             return l.offset(i, -0x10, 0); }, TARVEK_IMAGE_OK, {{0x0, {1, 2}}, {0x4, {3}}}},
        {"offset below 0", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t*, const uint32_t*) {
             return l.offset(i, -0x11, 0); }, TARVEK_IMAGE_OUT_OF_RANGE, {{0x10, {1, 2}}, {0x14, {3}}}},
        {"offset past the top", [](const Exports& l, tarvek_image* i, const uint32_t*, const uint32_t*,
                                   const uint32_t*) { return l.offset(i, 0xFFFFFFEC, 0); },
         TARVEK_IMAGE_OUT_OF_RANGE, {{0x10, {1, 2}}, {0x14, {3}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OwnedImage owned;
        made(owned);
        EXPECT_EQ(test.edit(library, owned.image, one_range, two_ranges, bad_range), test.code);
        EXPECT_EQ(segments_of(owned.image), test.segments);
        uint32_t start = 0;
        EXPECT_EQ(library.start(owned.image, &start), TARVEK_IMAGE_START_LINEAR);
        EXPECT_EQ(start, 0x10u);
    }
}

// offset's move_start moves the start address with the data, as the
// command does, or refuses the whole edit when it cannot follow.
TEST(ImageLibrary, OffsetMovesTheStartAddressWhenAsked) {
    const Exports& library = image_library();
    const Bytes data{1, 2};
    const struct {
        const char* name;
        int32_t type;
        uint32_t value;
        int64_t delta;
        int32_t code;
        uint32_t start;  // afterwards
        uint32_t first;  // of the data afterwards
    } cases[] = {
        {"type 05 by delta", TARVEK_IMAGE_START_LINEAR, 0x100, -0x10, TARVEK_IMAGE_OK, 0xF0, 0x00},
        {"type 03 by its segment", TARVEK_IMAGE_START_SEGMENT, 0x10000100, 0x20, TARVEK_IMAGE_OK, 0x10020100, 0x30},
        {"type 03 and a delta no multiple of 16", TARVEK_IMAGE_START_SEGMENT, 0x10000100, 1,
         TARVEK_IMAGE_START_CANNOT_MOVE, 0x10000100, 0x10},
        {"type 05 below 0", TARVEK_IMAGE_START_LINEAR, 0x8, -0x10, TARVEK_IMAGE_START_CANNOT_MOVE, 0x8, 0x10},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OwnedImage owned;
        ASSERT_EQ(library.create(&owned.image), TARVEK_IMAGE_OK);
        library.write(owned.image, 0x10, data.data(), data.size());
        library.set_start(owned.image, test.type, test.value);
        EXPECT_EQ(library.offset(owned.image, test.delta, 1), test.code);
        uint32_t start = 0;
        EXPECT_EQ(library.start(owned.image, &start), test.type);
        EXPECT_EQ(start, test.start);
        EXPECT_EQ(segments_of(owned.image), (std::vector<SegmentBytes>{{test.first, data}}));
    }
}

TEST(ImageLibrary, ChecksGiveTheCatalogueCheckValues) {
    const Exports& library = image_library();
    OwnedImage owned;
    ASSERT_EQ(library.create(&owned.image), TARVEK_IMAGE_OK);
    const std::string digits = "123456789";
    library.write(owned.image, 0x100, reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
    const struct {
        int32_t algorithm;
        uint32_t check;
        uint32_t width;
    } cases[] = {
        {TARVEK_IMAGE_CRC32, 0xCBF43926, 4},         {TARVEK_IMAGE_CRC32C, 0xE3069283, 4},
        {TARVEK_IMAGE_CRC16_CCITT_FALSE, 0x29B1, 2}, {TARVEK_IMAGE_CRC16_XMODEM, 0x31C3, 2},
        {TARVEK_IMAGE_CRC16_MODBUS, 0x4B37, 2},      {TARVEK_IMAGE_SUM8, 0xDD, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.algorithm);
        uint32_t value = 0, width = 0;
        ASSERT_EQ(library.crc(owned.image, test.algorithm, 0x100, 0x108, 0xFF, &value, &width), TARVEK_IMAGE_OK);
        EXPECT_EQ(value, test.check);
        EXPECT_EQ(width, test.width);
    }
    uint32_t value = 0;
    EXPECT_EQ(library.crc(owned.image, TARVEK_IMAGE_SUM8 + 1, 0, 1, 0, &value, nullptr), TARVEK_IMAGE_BAD_ARGUMENT);
    EXPECT_EQ(library.crc(owned.image, TARVEK_IMAGE_CRC32, 2, 1, 0, &value, nullptr), TARVEK_IMAGE_BAD_RANGE);
    // A gap counts as the fill: 0x0FF..0x108 is 0xFF and the digits.
    uint32_t with_gap = 0;
    ASSERT_EQ(library.crc(owned.image, TARVEK_IMAGE_SUM8, 0xFF, 0x108, 0xFF, &with_gap, nullptr), TARVEK_IMAGE_OK);
    EXPECT_EQ(with_gap, (0xDDu + 0xFF) & 0xFF);
}

#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit host may call with the stack 4, 8 or 12 bytes past a 16-byte
// boundary; the exports read and copy as they do at 0.
TEST(ImageLibrary, ReadsAndCopiesAtEveryFourByteStackOffset) {
    const Exports& library = image_library();
    Bytes data(48);
    for (std::size_t index = 0; index < data.size(); ++index) data[index] = static_cast<uint8_t>(index * 7);
    const std::string path = hex_file("aligned.hex", record(0, 0, Bytes(data.begin(), data.begin() + 32)) +
                                                         record(0, 0x20, Bytes(data.begin() + 32, data.end())) +
                                                         ":00000001FF\n");
    const auto slot = [](const void* pointer) { return reinterpret_cast<std::uint32_t>(pointer); };
    for (const std::uint32_t offset : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        tarvek_image* image = nullptr;
        const std::uint32_t read_slots[] = {slot(path.c_str()), slot(&image)};
        ASSERT_EQ(tarvek_call_at_stack_offset(reinterpret_cast<const void*>(library.read_hex_file), read_slots, 2,
                                              offset),
                  static_cast<std::uint32_t>(TARVEK_IMAGE_OK));
        Bytes copied(data.size());
        const std::uint32_t copy_slots[] = {slot(image), 0, static_cast<std::uint32_t>(data.size() - 1),
                                            slot(copied.data()), 0xFF};
        EXPECT_EQ(tarvek_call_at_stack_offset(reinterpret_cast<const void*>(library.copy), copy_slots, 5, offset), 1u);
        EXPECT_EQ(copied, data);
        library.free(image);
    }
}
#endif

}  // namespace
