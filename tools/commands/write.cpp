// tarvek write IMAGE.bin START -o FILE.hex [--append] [--fill N]
//              [--start-address A] [--end-record]
#include <cstdio>
#include <vector>

#include "tools/cli/end_record.h"
#include "tools/cli/files.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"
#include "tools/write_calls.h"

namespace tarvek::cli {

// Arguments are checked first, then the image, then the plan of calls; no output is opened until
// all of these have passed.
int run_write(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    const std::string& image_file = arguments.positionals[0];
    const NumberArgument start = number("START", arguments.positionals[1]);
    // The limit 0xFF makes the later cast to a byte lossless; the default goes through the same
    // parsing as a given value.
    const NumberArgument fill = number("--fill", arguments.option("--fill").value_or("0xFF"), 0xFF);
    const auto start_address_text = arguments.option("--start-address");
    // The "0" just lets parsing succeed when the option is absent. Whether a record is written
    // depends on start_address_text, so --start-address 0 still writes one.
    const NumberArgument start_address = number("--start-address", start_address_text.value_or("0"));
    const auto output_name = arguments.option("-o");
    if (!start.value) return usage_error(command, start.error);
    if (!fill.value) return usage_error(command, fill.error);
    if (!start_address.value) return usage_error(command, start_address.error);
    if (!output_name) return usage_error(command, "missing -o FILE.hex");
    const bool append = arguments.flag("--append");
    if (append && *output_name == "-") return usage_error(command, "--append needs a file, not standard output");
    if (image_file != "-" && same_file(image_file, *output_name))
        return failure(command, *output_name + ": the same file as the image, which it would destroy");

    // The count of the calls below would wrap to 0. A file says its size
    // before it is read: more than 4 GiB is refused without reading it.
    const auto too_large = [&](std::uint64_t size) {
        return failure(command, image_file + ": " + std::to_string(size) +
                                    " bytes, more than records can carry in one 32-bit address space");
    };
    // Standard input has no size to ask for beforehand, hence the second check after reading.
    if (image_file != "-" && file_size(image_file) > 0xFFFFFFFFull) return too_large(file_size(image_file));
    std::string error;
    std::vector<std::uint8_t> image;
    if (!read_binary(image_file, image, error)) return failure(command, error);
    // Also keeps size() - 1 below from wrapping round at 0.
    if (image.empty()) return failure(command, image_file + ": empty, nothing to write");
    const std::uint64_t image_size = image.size();
    if (image_size > 0xFFFFFFFFull) return too_large(image_size);
    // Subtracting START avoids a sum that could overflow. With START 0xFFFFFFF0 the right side is
    // 15: 16 bytes pass, as 15 > 15 is false, and 17 bytes fail.
    if (image.size() - 1 > 0xFFFFFFFFull - *start.value)
        return failure(command, image_file + ": " + std::to_string(image.size()) + " bytes at " +
                                    hex32(*start.value) + " pass the end of the 32-bit address space");
    const auto count = static_cast<std::uint32_t>(image.size());
    const std::vector<WriteCall> calls = plan_write_calls(*start.value, count);
    // Without this stop the loop below would do nothing and a file without data would be reported
    // as written.
    if (calls.empty())
        return failure(command, "fewer than 16 bytes that end at 0xFFFFFFFF cannot be written as records");

    // A new file is made beside its name and put in place when complete; an
    // existing one is appended to only when asked, in place.
    std::optional<OutputFile> output;
    // An engaged output means a new file, also when --append names one that does not exist yet. It
    // later decides the target, the commit and the verb in the report.
    if (!append || !file_exists(*output_name)) {
        output.emplace(*output_name, false, error);
        if (!error.empty())
            return failure(command, error + (append ? "" : " (--append adds to it)"));
    }
    const std::string target = output ? output->path() : *output_name;
    {
        // A record of 16 bytes takes 44 or 45 characters with its line end.
        const std::uint64_t already = file_exists(target) ? file_size(target) : 0;
        // The expected final size is an estimate: 1600 bytes make 100 records, so 4500 characters
        // on top of what is already there. Records left out as fill make the real file smaller.
        // The enclosing block ends the progress display before the report is printed.
        const Progress progress("tarvek write", arguments.flag("--quiet"),
                                output_growth(target, already + std::uint64_t{count} / 16 * 45));
        for (const WriteCall& call : calls) {
            if (library.writehexfilefrombuffer(target.c_str(), image.data() + call.offset, call.start, call.end,
                                               static_cast<std::uint8_t>(*fill.value)) != 0)
                return failure(command, *output_name + ": cannot be appended to (it cannot be opened or written, "
                                                       "or it already ends with an End Of File record)");
        }
    }
    // Comes after the data and before the End Of File record, since a file that ends with that
    // record takes no more.
    if (start_address_text && library.writehexfilestartaddress(target.c_str(), *start_address.value) != 0)
        return failure(command, *output_name + ": the start address cannot be appended");
    if (arguments.flag("--end-record") && !append_end_record(target))
        return failure(command, *output_name + ": the End Of File record cannot be appended");
    // Done last, so that each failure above returns before a new file is put in place.
    if (output && !output->commit(error)) return failure(command, error);

    // Cannot wrap, because the check against START above bounds count - 1: 0xFFFFFFF0 with 16
    // bytes gives 0xFFFFFFFF.
    const std::uint32_t last = *start.value + (count - 1);
    // With -o - standard output carries the HEX records, and the report must not mix with them.
    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %s %u bytes for %s..%s", output_name->c_str(), output ? "wrote" : "appended",
                 static_cast<unsigned>(count), hex32(*start.value).c_str(), hex32(last).c_str());
    if (start_address_text) std::fprintf(report, ", start address %s", hex32(*start_address.value).c_str());
    std::fprintf(report, "\n");
    return exit_success;
}

}  // namespace tarvek::cli
