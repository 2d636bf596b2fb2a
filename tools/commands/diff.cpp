// tarvek diff FIRST SECOND [--quiet] [--json] [--strict]
#include <cstdio>
#include <string>
#include <vector>

#include "image/hex_reading.h"
#include "image/image_compare.h"
#include "tools/cli/files.h"
#include "tools/cli/input_reads.h"
#include "tools/cli/json.h"
#include "tools/cli/report.h"
#include "tools/cli/start_report.h"
#include "tools/cli/text_output.h"
#include "tools/cli/text_writes.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

using image::DifferenceKind;

// The kind as the JSON holds it, one word with underscores, while kind_text has the wording for
// people. The return after the switch is reached only by a value outside the three cases.
const char* kind_name(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::values: return "values";
        case DifferenceKind::only_first: return "only_first";
        case DifferenceKind::only_second: return "only_second";
    }
    return "";
}

const char* kind_text(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::values: return "values differ";
        case DifferenceKind::only_first: return "only in first";
        case DifferenceKind::only_second: return "only in second";
    }
    return "";
}

// How many of a run's values are shown.
constexpr std::uint64_t shown_values = 16;

// The values of the image at the run's first addresses (at most
// shown_values); empty when the image does not define the run.
std::vector<std::uint8_t> shown(const image::Image& image, const image::Difference& run) {
    std::vector<std::uint8_t> values;
    const std::size_t index = image.find(run.first);
    if (index == image::Image::no_segment) return values;
    const image::Segment& segment = image.segment(index);
    const std::uint8_t* bytes = image.bytes(segment) + (run.first - segment.first);
    values.assign(bytes, bytes + std::min(run.length, shown_values));
    return values;
}

// The bytes of a run in two hex digits each. The list may be shorter than the run, which trailing
// dots then show: the values 01 and AB with a length of 5 give "01 AB ...".
std::string byte_list(const std::vector<std::uint8_t>& values, std::uint64_t length) {
    // This test must come before the length test: an empty list is always shorter than its run and
    // would otherwise come out as " ...".
    if (values.empty()) return "undefined";
    std::string text;
    char pair[4];
    for (const std::uint8_t value : values) {
        std::snprintf(pair, sizeof pair, "%02X", value);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    if (length > values.size()) text += " ...";
    return text;
}

struct DiffSummary {
    std::string first_name;
    std::string second_name;
    const image::Image* first = nullptr;
    const image::Image* second = nullptr;
    heap::Vector<image::Difference> runs;
    std::uint64_t differing_addresses = 0;
    // By record type and value: type 03 1000:0100 is not type 05 0x10000100.
    bool start_differs() const { return first->start() != second->start(); }
    // Each run counts once, and the start address once when it differs.
    std::uint64_t differences() const { return runs.size() + (start_differs() ? 1 : 0); }
};

void print_text(const DiffSummary& summary) {
    TextOutput out;
    out << "first:  " << summary.first_name << "\nsecond: " << summary.second_name << "\n";
    for (const image::Difference& run : summary.runs) {
        out.hex(run.first) << "..";
        out.hex(run.last()) << " (" << run.length << (run.length == 1 ? " byte) " : " bytes) ") << kind_text(run.kind)
                            << ": first " << byte_list(shown(*summary.first, run), run.length) << "; second "
                            << byte_list(shown(*summary.second, run), run.length) << "\n";
    }
    const std::uint64_t runs = summary.runs.size();
    const std::uint64_t addresses = summary.differing_addresses;
    out << "start address: first " << start_summary(summary.first->start()) << "; second "
        << start_summary(summary.second->start()) << "\ndifferences: " << summary.differences() << " (" << runs
        << (runs == 1 ? " run, " : " runs, ") << addresses << (addresses == 1 ? " address" : " addresses")
        << (summary.start_differs() ? ", and the start address" : "") << ")\n";
}

// null for the file that does not define the run.
void values_field(JsonWriter& json, const std::string& key, const image::Image& image, const image::Difference& run) {
    const std::vector<std::uint8_t> values = shown(image, run);
    if (values.empty()) {
        json.null_field(key);
        return;
    }
    json.begin_array(key);
    for (const std::uint8_t value : values) json.element(std::uint64_t{value});
    json.end();
}

void print_json(const DiffSummary& summary) {
    JsonWriter json(stdout);
    json.field("first", summary.first_name).field("second", summary.second_name);
    json.begin_array("runs");
    for (const image::Difference& run : summary.runs) {
        json.begin_object()
            .field("first_address", run.first)
            .field("last_address", run.last())
            .field("length", run.length)
            .field("kind", kind_name(run.kind));
        values_field(json, "first_values", *summary.first, run);
        values_field(json, "second_values", *summary.second, run);
        json.end();
    }
    json.end();
    json.begin_object("start_address");
    start_address_json(json, "first", summary.first->start());
    start_address_json(json, "second", summary.second->start());
    json.end();
    json.field("differences", summary.differences())
        .field("differing_addresses", summary.differing_addresses)
        .field("start_address_differs", summary.start_differs())
        .field("equal", summary.differences() == 0);
    const std::string text = json.text();
    write_text(stdout, text.data(), text.size());
}

}  // namespace

int run_diff(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    if (arguments.positionals[0] == "-" && arguments.positionals[1] == "-")
        return usage_error(command, "standard input can be only one of the files");
    std::string error;
    const InputFile first(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    const InputFile second(arguments.positionals[1], error);
    if (!error.empty()) return failure(command, error);

    image::HexReading readings[2];
    InputReads reads({&first, &second});
    if (!reads.read(context, arguments, {&readings[0], &readings[1]}, error)) return failure(command, error);
    DiffSummary summary;
    summary.first_name = first.name();
    summary.second_name = second.name();
    summary.first = &readings[0].image;
    summary.second = &readings[1].image;
    if (!image::find_differences(*summary.first, *summary.second, summary.runs))
        return failure(command, "out of memory");
    for (const image::Difference& run : summary.runs) summary.differing_addresses += run.length;

    if (!arguments.flag("--quiet")) {
        if (arguments.flag("--json"))
            print_json(summary);
        else
            print_text(summary);
    }
    return summary.differences() == 0 ? exit_success : exit_different;
}

}  // namespace tarvek::cli
