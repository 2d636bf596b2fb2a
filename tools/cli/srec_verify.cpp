#include "tools/cli/srec_verify.h"

namespace tarvek::cli {

void verify_srec_reading(const image::SrecReading& reading, Verification& verification) {
    for (const image::SrecPassedOver& entry : reading.passed_over) {
        // Each line of the entry, as verify lists a HEX file's lines.
        for (std::uint64_t line = entry.line; line < entry.line + entry.lines; ++line)
            verification.problems.push_back(
                {line, Severity::error, image::kind_name(entry.kind), image::kind_reason(entry.kind)});
    }
    verification.lines = reading.lines;
    verification.records = reading.records();
    if (reading.termination_type == 0 && reading.records() != 0)
        verification.problems.push_back({reading.lines + 1, Severity::warning, "no_termination",
                                         "no termination record (S7, S8 or S9): the file may be cut short"});
}

bool verify_srec_file(const std::string& path, Verification& verification, std::string& error) {
    image::SrecReading reading;
    switch (image::read_srec_file(path.c_str(), reading)) {
        case image::ReadResult::ok:
            verify_srec_reading(reading, verification);
            return true;
        case image::ReadResult::cannot_open:
        case image::ReadResult::cannot_read:
            error = path + ": cannot be read";
            return false;
        case image::ReadResult::out_of_memory:
            break;
    }
    error = path + ": out of memory";
    return false;
}

}  // namespace tarvek::cli
