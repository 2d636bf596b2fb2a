/*
 * Asks the library for a file's start address and sorts its result code into three outcomes: an
 * address, no address, or an error text.
 */
#include "tools/cli/start_address.h"

namespace tarvek::cli {

StartAddress read_start_address(const HostLibrary& library, const std::string& path) {
    StartAddress start;
    std::uint32_t address = 0;
    const int result = library.readhexfilestartaddress(path.c_str(), &address);
    if (result == HEXFILE_OK) start.address = address;
    if (result != HEXFILE_OK && result != HEXFILE_NO_DATA) start.error = library.message(result);
    start.read = start.error.empty();
    return start;
}

}  // namespace tarvek::cli
