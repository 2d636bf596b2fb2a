// tarvek offset FILE DELTA -o OUT [--keep-start] [--no-end-record] [--strict] [--quiet]
#include <cstdint>
#include <string>

#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/report.h"
#include "tools/cli/start_report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_offset(const Context& context, const Arguments& arguments) {
    std::int64_t delta = 0;
    std::string error;
    if (!parse_delta(arguments.positionals[1], delta, error)) return usage_error(context.command, error);
    return run_edit_frame(context, arguments, [&](const image::Image& input, image::Image& output, std::string& done,
                                                  std::string& failure_text) {
        const image::EditResult result = image::offset(input, delta, output);
        if (result == image::EditResult::outside_address_space) {
            failure_text = "the data at " + hex32(input.lowest()) + ".." + hex32(input.highest()) + " moved by " +
                           arguments.positionals[1] + " would leave the 32-bit address space";
            return false;
        }
        if (result != image::EditResult::ok) {
            failure_text = edit_failure_text(result);
            return false;
        }
        // The program moves with its data, as srec_cat's and objcopy's
        // offsets move it, unless asked to stay.
        const bool keep_start = arguments.flag("--keep-start");
        if (!keep_start) {
            image::StartAddress moved;
            switch (image::moved_start(input.start(), delta, moved)) {
                case image::StartMove::moved:
                    break;
                case image::StartMove::outside_address_space:
                    failure_text = "the start address " + start_summary(input.start()) + " moved by " +
                                   arguments.positionals[1] +
                                   " would leave the 32-bit address space (--keep-start keeps it as it stands)";
                    return false;
                case image::StartMove::cannot_follow:
                    failure_text = "the type 03 start record " + start_summary(input.start()) +
                                   " cannot move by " + arguments.positionals[1] +
                                   ": its segment moves only by multiples of 16 within 0..0xFFFF (--keep-start "
                                   "keeps it as it stands)";
                    return false;
            }
            output.set_start(moved);
        }
        const bool has_start = input.start().kind != image::StartKind::none;
        done = output.empty() ? std::string("no data to move")
                              : "moved to " + hex32(output.lowest()) + ".." + hex32(output.highest()) +
                                    (!has_start ? "" : keep_start ? " (start record as it stands)"
                                                                  : " (start record moved with it)");
        return true;
    });
}

}  // namespace tarvek::cli
