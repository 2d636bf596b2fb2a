// Writing exactly the bytes of a run through writehexfilefrombuffer. The
// writer leaves out every record whose bytes all equal its fill argument,
// which is right for an image with gaps of fill but would lose data that
// happens to look like fill (a run of erased 0xFF flash). So each call gets
// a fill byte that no record it writes consists of only. A record of 16
// equal bytes rules out one value; a call of whole records that rules out
// all 256 is cut where that would happen, into calls of whole records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host_library.h"
#include "image/writer_calls.h"

namespace tarvek::cli {

struct FilledWriteCall {
    image::WriterCall call;
    std::uint8_t fill;
};

// The calls for count bytes (count >= 1) placed at start, as
// image::plan_writer_calls plans them, with their fill. Empty when it
// finds none.
std::vector<FilledWriteCall> plan_filled_write_calls(std::uint32_t start, const std::uint8_t* bytes,
                                                     std::uint32_t count);

// Appends the count bytes at start to the file; false, with error, when
// they cannot be written exactly or the library refuses a call.
bool append_exact_run(const HostLibrary& library, const std::string& path, std::uint32_t start,
                      const std::uint8_t* bytes, std::uint32_t count, std::string& error);

}  // namespace tarvek::cli
