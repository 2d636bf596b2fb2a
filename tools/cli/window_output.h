// A window of an image written as a binary file: every address of the
// window one byte, the fill byte where the image defines none.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "image/image.h"

namespace tarvek::cli {

// The defined addresses of an image inside a window: the lowest and the
// highest of them, none when the window holds no data.
struct WindowData {
    bool any = false;
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
};

WindowData data_in_window(const image::Image& image, std::uint32_t first, std::uint32_t last);

// Writes the window first..last (up to the whole 4 GiB) of image to the file
// at path, a piece at a time, so that a window of gigabytes over a small
// file takes a piece's memory, not the window's. written counts the bytes
// written so far, for a progress line on another thread. False when the
// file cannot be opened or written, or there is no memory for a piece.
bool write_window(const image::Image& image, std::uint32_t first, std::uint32_t last, std::uint8_t fill,
                  const std::string& path, std::atomic<std::uint64_t>& written);

}  // namespace tarvek::cli
