#include "tools/cli/end_record.h"

#include <cstdio>

namespace tarvek::cli {

bool append_end_record(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");  // text mode: CR LF on Windows
    if (file == nullptr) return false;
    const bool written = std::fputs(":00000001FF\n", file) >= 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace tarvek::cli
