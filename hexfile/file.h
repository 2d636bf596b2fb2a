// A file of the HEX services, closed when it goes out of scope. The
// platform layer does the system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tarvek::hexfile {

class File {
public:
    static File for_reading(const char* name) noexcept {
        std::int64_t size = -1;
        const platform::FileHandle handle = platform::open_for_reading(name, size);
        return File(handle, size);
    }
    // `size` is set to the file's size once the writers' lock is held.
    static File for_appending(const char* name, std::int64_t& size) noexcept {
        return File(platform::open_for_appending(name, size));
    }

    File(File&& other) noexcept : handle_(other.handle_), opened_size_(other.opened_size_) {
        other.handle_ = platform::no_file;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&&) = delete;
    ~File() { close(); }

    bool is_open() const noexcept { return handle_ != platform::no_file; }
    std::int64_t size() const noexcept { return platform::file_size(handle_); }
    // Its size when it was opened for reading (-1 for appending): a reader
    // sizes its buffers by it without asking the system again.
    std::int64_t opened_size() const noexcept { return opened_size_; }
    std::ptrdiff_t read(void* buffer, std::size_t size) noexcept {
        return platform::read_file(handle_, buffer, size);
    }
    bool seek(std::int64_t offset) noexcept { return platform::seek_file(handle_, offset); }
    bool write(const void* data, std::size_t size) noexcept {
        return platform::write_file(handle_, data, size);
    }
    bool truncate(std::int64_t size) noexcept { return platform::truncate_file(handle_, size); }
    // False when closing reports lost data; a closed file closes again as true.
    bool close() noexcept {
        if (!is_open()) return true;
        const bool closed = platform::close_file(handle_);
        handle_ = platform::no_file;
        return closed;
    }

private:
    explicit File(platform::FileHandle handle, std::int64_t opened_size = -1) noexcept
        : handle_(handle), opened_size_(opened_size) {}
    platform::FileHandle handle_;
    std::int64_t opened_size_;
};

}  // namespace tarvek::hexfile
