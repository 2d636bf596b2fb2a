// tarvek patch FILE ADDRESS (HEXBYTES | --file BIN) -o OUT [--no-end-record] [--strict] [--quiet]
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_patch(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    const NumberArgument address = number("ADDRESS", arguments.positionals[1]);
    if (!address.value) return usage_error(command, address.error);
    const auto bytes_file = arguments.option("--file");
    const bool bytes_given = arguments.positionals.size() == 3;
    if (bytes_given == bytes_file.has_value()) return usage_error(command, "HEXBYTES or --file BIN, one of them");
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (bytes_given && !parse_hex_bytes(arguments.positionals[2], bytes, error)) return usage_error(command, error);
    if (bytes_file) {
        if (*bytes_file == "-" && arguments.positionals[0] == "-")
            return usage_error(command, "standard input can be only one of the files");
        if (!read_binary(*bytes_file, bytes, error)) return failure(command, error);
        if (bytes.empty()) return failure(command, *bytes_file + ": empty, nothing to patch");
    }
    if (bytes.size() - 1 > 0xFFFFFFFFull - *address.value)
        return failure(command, std::to_string(bytes.size()) + " bytes at " + hex32(*address.value) +
                                    " pass the end of the 32-bit address space");
    const std::uint32_t last = static_cast<std::uint32_t>(*address.value + (bytes.size() - 1));
    return run_edit_frame(context, arguments, [&](const image::Image& input, image::Image& output, std::string& done,
                                                  std::string& failure_text) {
        // What the patch meets, for the report: a patch that lands in a gap
        // by a typo in the address shows as bytes newly defined.
        std::uint64_t defined = 0;
        std::uint64_t changed = 0;
        for (std::size_t index = input.first_reaching(*address.value); index < input.segment_count(); ++index) {
            const image::Segment& segment = input.segment(index);
            if (segment.first > last) break;
            const std::uint32_t from = std::max(segment.first, *address.value);
            const std::uint32_t to = std::min(segment.last, last);
            const std::uint8_t* const old = input.bytes(segment) + (from - segment.first);
            const std::uint8_t* const patched = bytes.data() + (from - *address.value);
            for (std::uint64_t offset = 0; offset <= to - from; ++offset) changed += old[offset] != patched[offset];
            defined += std::uint64_t{to} - from + 1;
        }
        const image::EditResult result = image::patch(input, *address.value, bytes.data(), bytes.size(), output);
        if (result != image::EditResult::ok) {
            failure_text = edit_failure_text(result);
            return false;
        }
        done = std::to_string(bytes.size()) + " byte" + (bytes.size() == 1 ? "" : "s") + " at " +
               hex32(*address.value) + ".." + hex32(last) + ": " + std::to_string(changed) + " changed, " +
               std::to_string(defined - changed) + " the same, " + std::to_string(bytes.size() - defined) +
               " newly defined";
        return true;
    });
}

}  // namespace tarvek::cli
