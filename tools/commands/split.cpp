// tarvek split FILE (--ranges A-B,... | --size N) -o PATTERN [--no-end-record] [--strict] [--quiet]
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "image/hex_reading.h"
#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/image_output.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// 0800ABCD: an address as a file name shows it, without 0x.
std::string address_digits(std::uint32_t value) { return hex32(value).substr(2); }

// The pattern with {index} (from 1), {first} and {last} replaced.
std::string part_name(const std::string& pattern, std::size_t index, const image::AddressRange& range) {
    std::string name;
    for (std::size_t at = 0; at < pattern.size();) {
        const auto take = [&](const char* field, const std::string& value) {
            const std::string spelt = field;
            if (pattern.compare(at, spelt.size(), spelt) != 0) return false;
            name += value;
            at += spelt.size();
            return true;
        };
        if (take("{index}", std::to_string(index + 1)) || take("{first}", address_digits(range.first)) ||
            take("{last}", address_digits(range.last)))
            continue;
        name += pattern[at++];
    }
    return name;
}

struct Part {
    image::AddressRange range;
    std::string name;
    std::uint64_t bytes = 0;
};

}  // namespace

int run_split(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    const auto pattern = arguments.option("-o");
    const auto ranges_text = arguments.option("--ranges");
    const auto size_text = arguments.option("--size");
    if (!pattern) return usage_error(command, "missing -o PATTERN");
    if (*pattern == "-") return usage_error(command, "the parts go to files, not to standard output");
    if (ranges_text.has_value() == size_text.has_value())
        return usage_error(command, "--ranges or --size, one of them");
    std::string error;
    std::vector<image::AddressRange> given;
    if (ranges_text && !parse_range_list("--ranges", *ranges_text, given, error)) return usage_error(command, error);
    const NumberArgument size = number("--size", size_text.value_or("1"));
    if (!size.value || *size.value == 0)
        return usage_error(command, size.value ? "--size 0 makes no parts" : size.error);
    const bool named_apart = pattern->find("{index}") != std::string::npos ||
                             pattern->find("{first}") != std::string::npos;

    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    std::vector<Part> parts;
    std::size_t written = 0;
    const auto fail = [&error](std::string what) {
        error = std::move(what);
        return false;
    };
    const auto run = [&](PhasedProgress& progress) {
        progress.begin(0, input_position(input.path()));
        image::HexReading reading;
        if (!read_checked_input(context, arguments, input, reading, error)) return false;
        const image::Image& source = reading.image;
        if (source.empty()) return fail(input.name() + ": no data to split");
        if (ranges_text) {
            for (const image::AddressRange& range : given) parts.push_back({range, {}, 0});
        } else {
            heap::Vector<image::AddressRange> blocks;
            if (image::blocks_holding_data(source, *size.value, blocks) != image::EditResult::ok)
                return fail("out of memory");
            for (const image::AddressRange& block : blocks) parts.push_back({block, {}, 0});
        }
        if (parts.size() > 1 && !named_apart)
            return fail("PATTERN " + *pattern + " names every one of the " + std::to_string(parts.size()) +
                        " parts alike: put {index} or {first} in it");
        // Every part's name and content is settled before the first file is
        // written: a part without data or a name that clashes writes none.
        std::set<std::string> names;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            Part& part = parts[index];
            part.name = part_name(*pattern, index, part.range);
            if (!names.insert(part.name).second) return fail(part.name + ": the name of two parts");
            if (input.name() != "-" && same_file(input.path(), part.name))
                return fail(part.name + ": the same file as the input, which it would replace");
            const std::size_t reached = source.first_reaching(part.range.first);
            if (reached == source.segment_count() || source.segment(reached).first > part.range.last)
                return fail("no data lies in " + hex32(part.range.first) + ".." + hex32(part.range.last) +
                            ": no part is written");
        }
        progress.weigh(1, static_cast<double>(hex_text_size(source)));
        progress.begin(1, {});
        for (Part& part : parts) {
            image::Image piece;
            const image::EditResult result = image::split_part(source, part.range, piece);
            if (result != image::EditResult::ok) return fail(edit_failure_text(result));
            part.bytes = piece.defined_count();
            OutputFile output(part.name, true, error);
            if (!error.empty() || !save_image(arguments, piece, output, error) || !output.commit(error)) return false;
            ++written;
        }
        return true;
    };
    {
        PhasedProgress progress("tarvek split", arguments.flag("--quiet"),
                                {static_cast<double>(file_size(input.path())), 0});
        if (run(progress)) progress.finish();
    }
    if (!error.empty()) {
        if (written > 0) error += " (" + std::to_string(written) + " of the parts were written before)";
        return failure(command, error);
    }
    for (const Part& part : parts)
        std::printf("%s: %s..%s, %llu byte%s\n", part.name.c_str(), hex32(part.range.first).c_str(),
                    hex32(part.range.last).c_str(), static_cast<unsigned long long>(part.bytes),
                    part.bytes == 1 ? "" : "s");
    return exit_success;
}

}  // namespace tarvek::cli
