// tarvek diff FIRST SECOND [--quiet] [--json]
#include <cstdio>
#include <optional>
#include <vector>

#include "tools/cli/files.h"
#include "tools/cli/image_diff.h"
#include "tools/cli/json.h"
#include "tools/cli/report.h"
#include "tools/cli/start_address.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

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

std::string optional_address(const std::optional<std::uint32_t>& address) {
    return address ? hex32(*address) : "none";
}

// Filled by run_diff and then read by both printers and by the exit code, so all three rest on the
// same counts.
struct DiffSummary {
    std::string first_name;
    std::string second_name;
    std::vector<DifferenceRun> runs;
    std::uint64_t differing_addresses = 0;
    std::optional<std::uint32_t> first_start;
    std::optional<std::uint32_t> second_start;
    // Two empty optionals are equal, and an empty one differs from any address, so a file without
    // a start address differs from one that starts at 0.
    bool start_differs() const { return first_start != second_start; }
    // Each run counts once, and the start address once when it differs.
    std::uint64_t differences() const { return runs.size() + (start_differs() ? 1 : 0); }
};

void print_text(const DiffSummary& summary) {
    std::printf("first:  %s\nsecond: %s\n", summary.first_name.c_str(), summary.second_name.c_str());
    for (const DifferenceRun& run : summary.runs) {
        // Held in 64 bits, since a run over the whole 32-bit address space has 4294967296
        // addresses, one more than 32 bits can count.
        const std::uint64_t length = run.addresses.length();
        std::printf("%s..%s (%llu byte%s) %s: first %s; second %s\n", hex32(run.addresses.first).c_str(),
                    hex32(run.addresses.last).c_str(), static_cast<unsigned long long>(length),
                    length == 1 ? "" : "s", kind_text(run.kind), byte_list(run.first_values, length).c_str(),
                    byte_list(run.second_values, length).c_str());
    }
    std::printf("start address: first %s; second %s\n", optional_address(summary.first_start).c_str(),
                optional_address(summary.second_start).c_str());
    // Two runs of 3 and 1 addresses with different start addresses give "differences: 3 (2 runs, 4
    // addresses, and the start address)": runs are counted in the total, not their addresses.
    const std::uint64_t runs = summary.runs.size();
    const std::uint64_t addresses = summary.differing_addresses;
    std::printf("differences: %llu (%llu run%s, %llu address%s%s)\n",
                static_cast<unsigned long long>(summary.differences()), static_cast<unsigned long long>(runs),
                runs == 1 ? "" : "s", static_cast<unsigned long long>(addresses), addresses == 1 ? "" : "es",
                summary.start_differs() ? ", and the start address" : "");
}

// Writes the key in both cases, so a reader of the JSON finds it whether or not the file has a
// start address.
void address_field(JsonWriter& json, const std::string& key, const std::optional<std::uint32_t>& address) {
    if (address)
        json.field(key, *address);
    else
        json.null_field(key);
}

// null for the file that does not define the run.
void values_field(JsonWriter& json, const std::string& key, bool defined, const std::vector<std::uint8_t>& values) {
    if (!defined) {
        json.null_field(key);
        return;
    }
    json.begin_array(key);
    // Widened because uint8_t is normally a character type; this way the byte is passed on as a
    // number.
    for (const std::uint8_t value : values) json.element(std::uint64_t{value});
    json.end();
}

void print_json(const DiffSummary& summary) {
    JsonWriter json;
    json.field("first", summary.first_name).field("second", summary.second_name);
    json.begin_array("runs");
    for (const DifferenceRun& run : summary.runs) {
        json.begin_object()
            .field("first_address", run.addresses.first)
            .field("last_address", run.addresses.last)
            .field("length", run.addresses.length())
            .field("kind", kind_name(run.kind));
        // The kind decides between null and an array. An array may hold fewer bytes than the run's
        // length field says, so a reader must compare the two before taking it as complete.
        values_field(json, "first_values", run.kind != DifferenceKind::only_second, run.first_values);
        values_field(json, "second_values", run.kind != DifferenceKind::only_first, run.second_values);
        json.end();
    }
    json.end();
    json.begin_object("start_address");
    address_field(json, "first", summary.first_start);
    address_field(json, "second", summary.second_start);
    json.end();
    json.field("differences", summary.differences())
        .field("differing_addresses", summary.differing_addresses)
        .field("start_address_differs", summary.start_differs())
        .field("equal", summary.differences() == 0);
    // The document is built whole in memory and written in one call.
    std::fputs(json.text().c_str(), stdout);
}

}  // namespace

int run_diff(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    // Standard input can be read to its end only once, so the second file would find nothing left.
    if (arguments.positionals[0] == "-" && arguments.positionals[1] == "-")
        return usage_error(command, "standard input can be only one of the files");
    // One error string serves all the steps below. Each step is checked at once, so it is still
    // empty when the next one starts.
    std::string error;
    const InputFile first(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    const InputFile second(arguments.positionals[1], error);
    if (!error.empty()) return failure(command, error);

    DiffSummary summary;
    summary.first_name = first.name();
    summary.second_name = second.name();
    ImageFile images[2];
    // images, inputs and starts are parallel: index 0 is the first file and 1 the second, so one
    // loop body fills both sides of the summary.
    const InputFile* inputs[2] = {&first, &second};
    std::optional<std::uint32_t>* starts[2] = {&summary.first_start, &summary.second_start};
    for (int which = 0; which < 2; ++which) {
        const InputFile& input = *inputs[which];
        // The start address first: the library reports a missing or
        // unreadable file in its own words.
        const StartAddress start = read_start_address(library, input.path());
        if (!start.read) return failure(command, input.name() + ": " + start.error);
        HexScan scan;
        if (!scan_hex_file(input.path(), scan, error)) return failure(command, error);
        // The segments are moved out, so scan must not be used after this; the loop makes a fresh
        // one for the other file.
        images[which] = {input.path(), std::move(scan.segments)};
        *starts[which] = start.address;
    }
    if (!diff_images(library, images[0], images[1], summary.runs, error))
        return failure(command, "reading the files: " + error);
    // Must follow diff_images, which fills the runs; the printers take the sum as it stands.
    for (const DifferenceRun& run : summary.runs) summary.differing_addresses += run.addresses.length();

    // With --quiet neither form is printed, not even with --json, and the exit code alone carries
    // the answer.
    if (!arguments.flag("--quiet")) {
        if (arguments.flag("--json"))
            print_json(summary);
        else
            print_text(summary);
    }
    // Files that differ give the same code as a file that cannot be read; in the second case
    // failure has also written a line to standard error.
    return summary.differences() == 0 ? exit_success : exit_failure;
}

}  // namespace tarvek::cli
