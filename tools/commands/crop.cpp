// tarvek crop FILE FIRST LAST... -o OUT [--no-end-record] [--strict] [--quiet]
// (and tarvek exclude, its opposite, in exclude.cpp)
#include <string>
#include <vector>

#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_range_edit(const Context& context, const Arguments& arguments, bool keep_inside) {
    std::vector<image::AddressRange> ranges;
    std::string error;
    const std::vector<std::string> texts(arguments.positionals.begin() + 1, arguments.positionals.end());
    if (!parse_range_pairs(texts, ranges, error)) return usage_error(context.command, error);
    return run_edit_frame(context, arguments, [&](const image::Image& input, image::Image& output, std::string& done,
                                                  std::string& failure_text) {
        const image::EditResult result = keep_inside ? image::crop(input, ranges.data(), ranges.size(), output)
                                                     : image::exclude(input, ranges.data(), ranges.size(), output);
        if (result != image::EditResult::ok) {
            failure_text = edit_failure_text(result);
            return false;
        }
        // A file of a start record alone is what nobody who asked for data
        // wants; a typo in an address gives one.
        if (output.empty() && !input.empty()) {
            failure_text = keep_inside ? "no data lies in the ranges: nothing written"
                                       : "the ranges hold all the data: nothing written";
            return false;
        }
        const std::uint64_t removed = input.defined_count() - output.defined_count();
        done = std::to_string(removed) + " byte" + (removed == 1 ? "" : "s") + " left out";
        return true;
    });
}

int run_crop(const Context& context, const Arguments& arguments) { return run_range_edit(context, arguments, true); }

}  // namespace tarvek::cli
