// The End Of File record, which the library's writers never write: a file
// that ends with one takes no more records, and those writers append. The
// commands that make a finished file add it when asked (--end-record).
#pragma once

#include <string>

namespace tarvek::cli {

// Appends ":00000001FF" in the line end the library's writers use; false
// when the file cannot be opened or written.
bool append_end_record(const std::string& path);

}  // namespace tarvek::cli
