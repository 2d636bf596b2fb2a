// A pass of the library's line source over a HEX file, for the tool's own
// scans: the file opened as the library opens it, read in the same pieces.
#pragma once

#include <string>

#include "hexfile/file.h"
#include "hexfile/line_source.h"

namespace tarvek::cli {

// Runs pass(lines) over the file's pieces; false, with error, when the file
// cannot be opened or read to its end.
template <class Pass>
bool over_lines(const std::string& path, std::string& error, Pass&& pass) {
    hexfile::File file = hexfile::File::for_reading(path.c_str());
    if (!file.is_open()) {
        error = path + ": cannot be opened for reading";
        return false;
    }
    hexfile::LineSource lines(file, hexfile::system_line_ends());
    if (lines.out_of_memory()) {
        error = "out of memory";
        return false;
    }
    pass(lines);
    if (lines.failed()) {
        error = path + ": cannot be read to its end";
        return false;
    }
    return true;
}

}  // namespace tarvek::cli
