// A file's start address as the library reads it, for the commands that
// compare or combine files: none is an answer, not a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/host_library.h"

namespace tarvek::cli {

struct StartAddress {
    bool read = false;                     // false: error says why
    std::optional<std::uint32_t> address;  // empty when the file has none
    std::string error;
};

StartAddress read_start_address(const HostLibrary& library, const std::string& path);

}  // namespace tarvek::cli
