// tarvek fill FILE FIRST LAST -o OUT [--value N] [--no-end-record] [--strict] [--quiet]
#include <cstdio>
#include <string>
#include <vector>

#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_fill(const Context& context, const Arguments& arguments) {
    std::vector<image::AddressRange> ranges;
    std::string error;
    if (!parse_range_pairs({arguments.positionals[1], arguments.positionals[2]}, ranges, error))
        return usage_error(context.command, error);
    const NumberArgument value = number("--value", arguments.option("--value").value_or("0xFF"), 0xFF);
    if (!value.value) return usage_error(context.command, value.error);
    const image::AddressRange range = ranges[0];
    const auto fill_byte = static_cast<std::uint8_t>(*value.value);
    return run_edit_frame(context, arguments, [&](const image::Image& input, image::Image& output, std::string& done,
                                                  std::string& failure_text) {
        const image::EditResult result = image::fill_gaps(input, range, fill_byte, output);
        if (result != image::EditResult::ok) {
            failure_text = edit_failure_text(result);
            return false;
        }
        const std::uint64_t filled = output.defined_count() - input.defined_count();
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(fill_byte));
        done = std::to_string(filled) + " undefined address" + (filled == 1 ? "" : "es") + " of " +
               hex32(range.first) + ".." + hex32(range.last) + " filled with " + byte + ", " +
               std::to_string(range.length() - filled) + " defined ones kept";
        return true;
    });
}

}  // namespace tarvek::cli
