// tarvek merge FILE... -o OUT [--overlap error|first|last] [--start-address A]
//              [--end-record] [--force]
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "tools/cli/address_windows.h"
#include "tools/cli/end_record.h"
#include "tools/cli/exact_writes.h"
#include "tools/cli/files.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/cli/start_address.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// What happens where inputs define the same address with different values: the merge fails, or the
// input named earliest or latest on the command line wins. Equal values are not a conflict under
// any of the three.
enum class Overlap { error, first, last };

// The inputs stay in command-line order, and their index is what Conflict stores. The file is held
// by pointer, so the InputFile itself stays in place when the vector grows and moves its elements.
struct MergeInput {
    std::unique_ptr<InputFile> file;
    std::vector<Segment> segments;
    std::optional<std::uint32_t> start_address;
};

// The first place where two inputs disagree, and how many addresses do.
struct Conflict {
    std::size_t earlier = 0;  // input indexes
    std::size_t later = 0;
    Segment addresses{0, 0};
    std::uint8_t earlier_value = 0;
    std::uint8_t later_value = 0;
    std::uint64_t count = 0;  // over all inputs
};

// Lays input over the merged window. Under Overlap::error a differing
// address is counted in conflict and the merged value kept.
void lay_over(const WindowImage& input, std::size_t input_index, Overlap overlap, const std::vector<MergeInput>& inputs,
              const Segment& span, WindowImage& merged, Conflict& conflict) {
    // index is an offset into the window; the address is span.first plus index. Both images must
    // therefore cover the same span.
    for (std::size_t index = 0; index < input.values.size(); ++index) {
        if (!input.defined[index]) continue;
        // Inputs are laid in command-line order, so overwriting each time leaves the value of the
        // last one that defines the address.
        if (!merged.defined[index] || overlap == Overlap::last) {
            merged.values[index] = input.values[index];
            merged.defined[index] = true;
            continue;
        }
        if (overlap == Overlap::first || merged.values[index] == input.values[index]) continue;
        // The sum lies inside the span, whose addresses are 32 bits wide, so the cast loses
        // nothing.
        const auto address = static_cast<std::uint32_t>(span.first + index);
        // Only the very first conflict fills in the details; later ones raise the count and may at
        // most extend the address range.
        if (conflict.count++ == 0) {
            // Every earlier input that defines the address agrees with the
            // merged value: the first of them is named.
            std::size_t earlier = 0;
            while (!defines(inputs[earlier].segments, address)) ++earlier;
            // The search above needs no bound: the merged byte was set by an input laid before
            // this one, so it stops below input_index.
            conflict.earlier = earlier;
            conflict.later = input_index;
            conflict.addresses = {address, address};
            conflict.earlier_value = merged.values[index];
            conflict.later_value = input.values[index];
        } else if (conflict.later == input_index && conflict.addresses.last + std::uint64_t{1} == address &&
                   defines(inputs[conflict.earlier].segments, address)) {
            // The range grows only while the same two inputs disagree without a gap. Conflicts at
            // 0x100, 0x101 and 0x103 give the range 0x100..0x101 and a count of 3. The comparison
            // is made in 64 bits, so the step after 0xFFFFFFFF does not wrap to 0.
            conflict.addresses.last = address;
        }
    }
}

std::string byte_text(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

}  // namespace

// Checks the command line, opens and scans all inputs, settles the start address, then merges and
// appends one window after another. Failures return before the output is committed or because the
// commit itself failed.
int run_merge(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    const auto output_name = arguments.option("-o");
    if (!output_name) return usage_error(command, "missing -o OUT");
    const std::string overlap_text = arguments.option("--overlap").value_or("error");
    Overlap overlap = Overlap::error;
    if (overlap_text == "first")
        overlap = Overlap::first;
    else if (overlap_text == "last")
        overlap = Overlap::last;
    else if (overlap_text != "error")
        return usage_error(command, "--overlap is error, first or last, not '" + overlap_text + "'");
    const auto start_address_text = arguments.option("--start-address");
    // Without the option "0" is parsed merely to succeed. Whether the user gave an address is told
    // by start_address_text, never by this value.
    const NumberArgument given_start = number("--start-address", start_address_text.value_or("0"));
    if (!given_start.value) return usage_error(command, given_start.error);
    std::size_t standard_inputs = 0;
    for (const std::string& name : arguments.positionals) standard_inputs += name == "-" ? 1 : 0;
    if (standard_inputs > 1) return usage_error(command, "standard input can be only one of the files");

    std::string error;
    std::vector<MergeInput> inputs;
    for (const std::string& name : arguments.positionals) {
        MergeInput input;
        input.file = std::make_unique<InputFile>(name, error);
        if (!error.empty()) return failure(command, error);
        const std::string& path = input.file->path();
        // An output of "-" is standard output and has no file to compare with the input.
        if (*output_name != "-" && same_file(path, *output_name))
            return failure(command, *output_name + ": the same file as an input, which it would replace");
        // The start address first: the library reports a missing or
        // unreadable file in its own words.
        const StartAddress start = read_start_address(library, path);
        if (!start.read) return failure(command, input.file->name() + ": " + start.error);
        input.start_address = start.address;
        HexScan scan;
        if (!scan_hex_file(path, scan, error)) return failure(command, error);
        input.segments = std::move(scan.segments);
        inputs.push_back(std::move(input));
    }

    // Inputs without a start address do not count; those with one agree.
    std::optional<std::uint32_t> start_address;
    std::size_t start_from = 0;
    // With --start-address the loop does not run at all, so inputs whose start addresses differ
    // can still be merged.
    for (std::size_t index = 0; index < inputs.size() && !start_address_text; ++index) {
        const std::optional<std::uint32_t>& address = inputs[index].start_address;
        if (!address) continue;
        if (start_address && *start_address != *address)
            return failure(command, "the start addresses differ: " + hex32(*start_address) + " in " +
                                        inputs[start_from].file->name() + ", " + hex32(*address) + " in " +
                                        inputs[index].file->name() + " (--start-address A sets one)");
        // Remembers the first input that has an address, for the message above. If the first input
        // has none and the next two have 0x100, start_from stays 1.
        if (!start_address) start_from = index;
        start_address = address;
    }
    if (start_address_text) start_address = given_start.value;

    // These point into inputs, which must not grow or shrink while they are in use.
    std::vector<const std::vector<Segment>*> all_segments;
    for (const MergeInput& input : inputs) all_segments.push_back(&input.segments);
    const std::vector<Segment> segments = union_of(all_segments);
    // Tested before the output is opened, so a merge without data does not get as far as the
    // output file.
    if (segments.empty()) return failure(command, "no input holds data");

    const bool force = arguments.flag("--force");
    OutputFile output(*output_name, force, error);
    if (!error.empty()) return failure(command, error + (force ? "" : " (--force replaces it)"));
    std::uint64_t bytes = 0;
    Conflict conflict;
    WindowImage merged;
    WindowImage layer;
    std::uint64_t defined = 0;
    // Lengths of the union, so bytes that several inputs define count once. For 160 bytes the
    // progress expects 160 / 16 * 45 = 450 characters of output.
    for (const Segment& segment : segments) defined += segment.length();
    // A record of 16 bytes takes 44 or 45 characters with its line end.
    const Progress progress("tarvek merge", arguments.flag("--quiet"), output_growth(output.path(), defined / 16 * 45));
    // Only one window is held in memory at a time; merged and layer are reused from window to
    // window.
    for (const Window& window : group_into_windows(segments)) {
        merged.values.assign(static_cast<std::size_t>(window.span.length()), 0);
        // Without this reset, bytes of the previous window would count as defined at the same
        // offsets in this one.
        merged.defined.assign(merged.values.size(), false);
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            if (!read_window(library, inputs[index].file->path(), inputs[index].segments, window.span, layer, error))
                return failure(command, inputs[index].file->name() + ": " + error);
            lay_over(layer, index, overlap, inputs, window.span, merged, conflict);
        }
        // After the first conflict nothing more is appended, but the remaining windows are still
        // read and compared.
        if (conflict.count > 0) continue;  // the whole count is reported below
        for (const Segment& segment : window.segments) {
            // The merged bytes start at the window's first address: a segment at 0x1010 in a
            // window from 0x1000 begins at offset 0x10. Since the segments come from the union of
            // the inputs, the zeros that fill the gaps are not written.
            const std::uint8_t* run = merged.values.data() + (segment.first - window.span.first);
            const auto count = static_cast<std::uint32_t>(segment.length());
            if (!append_exact_run(library, output.path(), segment.first, run, count, error))
                return failure(command, *output_name + ": " + error);
            bytes += segment.length();
        }
    }
    if (conflict.count > 0)
        return failure(command, inputs[conflict.earlier].file->name() + " and " + inputs[conflict.later].file->name() +
                                    " hold different values at " + hex32(conflict.addresses.first) + ".." +
                                    hex32(conflict.addresses.last) + " (" + byte_text(conflict.earlier_value) +
                                    " and " + byte_text(conflict.later_value) + " at " +
                                    hex32(conflict.addresses.first) + "); " + std::to_string(conflict.count) +
                                    " address" + (conflict.count == 1 ? "" : "es") +
                                    " in all (--overlap first or last takes one input's values)");
    // Comes after the data and before the End Of File record. Without an address from the option
    // or an input, no start record is appended.
    if (start_address && library.writehexfilestartaddress(output.path().c_str(), *start_address) != 0)
        return failure(command, *output_name + ": the start address cannot be appended");
    // Must be the last append: in an Intel HEX file this record ends the file, and readers may
    // stop at it.
    if (arguments.flag("--end-record") && !append_end_record(output.path()))
        return failure(command, *output_name + ": the End Of File record cannot be appended");
    if (!output.commit(error)) return failure(command, error);

    // When the merged file itself goes to standard output, the report must not be mixed into it.
    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %lu file%s merged, %llu bytes in %lu segment%s", output_name->c_str(),
                 static_cast<unsigned long>(inputs.size()), inputs.size() == 1 ? "" : "s",
                 static_cast<unsigned long long>(bytes), static_cast<unsigned long>(segments.size()),
                 segments.size() == 1 ? "" : "s");
    if (start_address) std::fprintf(report, ", start address %s", hex32(*start_address).c_str());
    std::fprintf(report, "\n");
    return exit_success;
}

}  // namespace tarvek::cli
