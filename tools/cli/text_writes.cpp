#include "tools/cli/text_writes.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tarvek::cli {

#if defined(_WIN32)
namespace {

// Each '\n' as "\r\n", a piece at a time through a block of twice its size.
void write_line_ends_made(std::FILE* stream, const char* text, std::size_t length) {
    constexpr std::size_t piece = 16 * 1024;
    char expanded[2 * piece];
    while (length > 0) {
        const std::size_t taken = length < piece ? length : piece;
        std::size_t used = 0;
        for (std::size_t index = 0; index < taken; ++index) {
            if (text[index] == '\n') expanded[used++] = '\r';
            expanded[used++] = text[index];
        }
        if (std::fwrite(expanded, 1, used, stream) != used) return;
        text += taken;
        length -= taken;
    }
}

}  // namespace

void write_text(std::FILE* stream, const char* text, std::size_t length) {
    const int descriptor = _fileno(stream);
    // What the stream holds goes first, in the mode it was written in.
    if (descriptor < 0 || std::fflush(stream) != 0) {
        std::fwrite(text, 1, length, stream);
        return;
    }
    const int mode = _setmode(descriptor, _O_BINARY);
    if (mode != _O_TEXT) {
        // Binary already (a file on standard output), or a mode of its own.
        if (mode != -1 && mode != _O_BINARY) _setmode(descriptor, mode);
        std::fwrite(text, 1, length, stream);
        return;
    }
    write_line_ends_made(stream, text, length);
    std::fflush(stream);
    _setmode(descriptor, _O_TEXT);
}
#else
void write_text(std::FILE* stream, const char* text, std::size_t length) { std::fwrite(text, 1, length, stream); }
#endif

}  // namespace tarvek::cli
