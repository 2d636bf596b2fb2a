// tarvek verify FILE [--json] [--all]
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/cli/files.h"
#include "image/file_format.h"
#include "tools/cli/hex_verify.h"
#include "tools/cli/json.h"
#include "tools/cli/report.h"
#include "tools/cli/srec_verify.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// What a host gets from the library for the same file.
struct LibraryView {
    int result = 0;  // of readhexfiletobuffer over the whole address space
    std::string message;
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    // Kept apart from result because the start address comes from a call of its own, so either can
    // succeed without the other.
    int start_result = 0;
    std::uint32_t start = 0;
};

const char* severity_name(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

// Adds the s for every count but 1: 0 gives "0 errors", 1 gives "1 error", 2 gives "2 errors".
std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The problems shown without --all: enough to see what is wrong, where a
// file that is no HEX file at all would give one per line.
constexpr std::size_t problems_shown = 100;

void print_library(const LibraryView& library) {
    // The library words no message for success.
    if (library.message.empty())
        std::printf("library result:  %d\n", library.result);
    else
        std::printf("library result:  %d (%s)\n", library.result, library.message.c_str());
    if (library.result == HEXFILE_OK)
        std::printf("library range:   %s..%s\n", hex32(library.lowest).c_str(), hex32(library.highest).c_str());
    else
        std::printf("library range:   none\n");
    std::printf("library start:   %s\n", library.start_result == HEXFILE_OK ? hex32(library.start).c_str() : "none");
}

void print_problems(const Verification& verification, std::size_t shown) {
    for (std::size_t index = 0; index < shown; ++index) {
        const Problem& problem = verification.problems[index];
        std::printf("line %llu: %s: %s: %s\n", static_cast<unsigned long long>(problem.line),
                    severity_name(problem.severity), problem.kind, problem.message.c_str());
    }
    if (shown < verification.problems.size())
        std::printf("... and %s (--all shows every one)\n",
                    plural(verification.problems.size() - shown, "more problem").c_str());
    std::printf("result:          %s, %s\n", plural(verification.count(Severity::error), "error").c_str(),
                plural(verification.count(Severity::warning), "warning").c_str());
}

// The library reads Intel HEX only: for S-records it has no view.
void print_text(const std::string& name, const LibraryView* library, const Verification& verification,
                std::size_t shown) {
    std::printf("file:            %s\n", name.c_str());
    if (library == nullptr) {
        std::printf("format:          S-records (which the library does not read)\n");
        print_problems(verification, shown);
        return;
    }
    print_library(*library);
    print_problems(verification, shown);
}

// "format" is "ihex" or "srec"; "library" is null for S-records.
void print_json(const std::string& name, const LibraryView* library, const Verification& verification,
                std::size_t shown) {
    JsonWriter json(stdout);
    json.field("file", name).field("format", library == nullptr ? "srec" : "ihex");
    if (library == nullptr) {
        json.null_field("library");
    } else {
        json.begin_object("library").field("result", library->result).field("message", library->message);
        if (library->result == HEXFILE_OK)
            json.field("lowest_address", library->lowest).field("highest_address", library->highest);
        else
            json.null_field("lowest_address").null_field("highest_address");
        if (library->start_result == HEXFILE_OK)
            json.field("start_address", library->start);
        else
            json.null_field("start_address");
        json.end();
    }
    json.field("lines", verification.lines);
    // All of them, where "problems" may list only the first.
    json.field("problem_count", std::uint64_t{verification.problems.size()});
    json.begin_array("problems");
    for (std::size_t index = 0; index < shown; ++index) {
        const Problem& problem = verification.problems[index];
        json.begin_object().field("line", problem.line).field("severity", severity_name(problem.severity))
            .field("kind", problem.kind).field("message", problem.message).end();
    }
    json.end();
    json.field("errors", std::uint64_t{verification.count(Severity::error)})
        .field("warnings", std::uint64_t{verification.count(Severity::warning)});
    std::fputs(json.text().c_str(), stdout);
}

}  // namespace

int run_verify(const Context& context, const Arguments& arguments) {
    const HostLibrary& host = context.library;
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(context.command, error);
    const char* file = input.path().c_str();
    const bool srec = image::format_of_file(file) == image::FileFormat::srec;
    LibraryView library;
    Verification verification;
    if (srec) {
        if (!verify_srec_file(input.path(), verification, error))
            return failure(context.command, input.name() + ": " + host.message(HEXFILE_OPEN_FAILED));
    } else {
        library.result = host.readhexfiletobuffer(file, nullptr, 0, 0xFFFFFFFFu, &library.lowest, &library.highest);
        if (library.result == HEXFILE_OPEN_FAILED)
            return failure(context.command, input.name() + ": " + host.message(library.result));
        library.message = host.message(library.result);
        library.start_result = host.readhexfilestartaddress(file, &library.start);
        if (!verify_hex_file(input.path(), verification, error)) return failure(context.command, error);
    }
    // Not a HEX file with faults but none at all (a binary image, say).
    if (verification.records == 0) return failure(context.command, input.name() + ": no Intel HEX record found");
    const std::size_t shown =
        arguments.flag("--all") ? verification.problems.size() : std::min(verification.problems.size(), problems_shown);
    const LibraryView* view = srec ? nullptr : &library;
    if (arguments.flag("--json"))
        print_json(input.name(), view, verification, shown);
    else
        print_text(input.name(), view, verification, shown);
    return verification.count(Severity::error) == 0 ? exit_success : exit_failure;
}

}  // namespace tarvek::cli
