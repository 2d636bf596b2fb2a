// Saving an image's text (Intel HEX, S-records) to a file through the
// library's own file layer: the file replaced whole, created when missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "hexfile/file.h"
#include "image/text_sink.h"
#include "platform/heap.h"

namespace tarvek::image {

// A TextSink into an open file.
class FileSink final : public TextSink {
public:
    explicit FileSink(hexfile::File& file) noexcept : file_(file) {}
    bool write(const char* text, std::size_t length) noexcept override { return file_.write(text, length); }

private:
    hexfile::File& file_;
};

// save(sink) writes the text and answers a Result (ok, cannot_open,
// cannot_write and the format's own); a failed close is cannot_write.
template <typename Result, typename Save>
Result save_text_file(const char* path, Save save) noexcept {
    if (path == nullptr || path[0] == '\0') return Result::cannot_open;
    std::int64_t size = 0;
    hexfile::File file = hexfile::File::for_appending(path, size);
    if (!file.is_open()) return Result::cannot_open;
    if (size != 0 && !file.truncate(0)) return Result::cannot_write;
    FileSink sink(file);
    const Result saved = save(static_cast<TextSink&>(sink));
    const bool closed = file.close();
    return saved != Result::ok ? saved : closed ? Result::ok : Result::cannot_write;
}

}  // namespace tarvek::image
