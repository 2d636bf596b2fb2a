// A file of the HEX services, closed when it goes out of scope. The
// platform layer does the system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/platform.h"

namespace tarvek::hexfile {

class File {
public:
    static File for_reading(const char* name) noexcept {
        return File(platform::open_for_reading(name));
    }
    // `size` is set to the file's size once the writers' lock is held.
    static File for_appending(const char* name, std::int64_t& size) noexcept {
        return File(platform::open_for_appending(name, size));
    }

    File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = platform::no_file; }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&&) = delete;
    ~File() { close(); }

    bool is_open() const noexcept { return handle_ != platform::no_file; }
    std::int64_t size() const noexcept { return platform::file_size(handle_); }
    std::ptrdiff_t read(void* buffer, std::size_t size) noexcept {
        return platform::read_file(handle_, buffer, size);
    }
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
    explicit File(platform::FileHandle handle) noexcept : handle_(handle) {}
    platform::FileHandle handle_;
};

}  // namespace tarvek::hexfile
