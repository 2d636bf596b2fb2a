// Report text (lines ended by '\n') onto a stream of the C runtime, the
// same characters as the stream's own text mode writes them.
#pragma once

#include <cstddef>
#include <cstdio>

namespace tarvek::cli {

// On Windows, where a stream in text mode takes each '\n' as "\r\n", the
// line ends are made here and the text goes out in binary mode: the C
// runtime's text mode wrote it a few characters at a time (info under
// Wine on bench/run_segment_bench.py's file). A failed write leaves the
// stream's error set, as fwrite does.
void write_text(std::FILE* stream, const char* text, std::size_t length);

}  // namespace tarvek::cli
