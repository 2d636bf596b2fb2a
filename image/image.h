// A memory image as the tools see it: the defined addresses as sorted
// segments of bytes, and the start address with the record type it came
// in. An address holds a byte or nothing; a byte of 0xFF is data like any
// other. Images are made by an ImageBuilder (image_builder.h), whatever
// they are read from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/heap.h"

namespace tarvek::image {

// A run of defined addresses, none defined just before or just after it.
struct Segment {
    std::uint32_t first;  // address of its first byte
    std::uint32_t last;   // and of its last one
    std::size_t offset;   // of its first byte in the image's bytes

    std::uint64_t length() const noexcept { return std::uint64_t{last} - first + 1; }  // up to 2^32
    std::uint64_t end() const noexcept { return std::uint64_t{last} + 1; }  // one past its last address
};

// Where the program starts, as the file's start record says it.
enum class StartKind : std::uint8_t {
    none,
    segment,  // a Start Segment Address record (type 03): CS and IP
    linear,   // a Start Linear Address record (type 05): EIP
};

struct StartAddress {
    StartKind kind = StartKind::none;
    // The record's four bytes, most significant first: EIP, or for type 03
    // CS in the high half and IP in the low one (the value the library's
    // start-address reader returns for either).
    std::uint32_t value = 0;

    static StartAddress linear(std::uint32_t eip) noexcept { return {StartKind::linear, eip}; }
    static StartAddress segment(std::uint16_t cs, std::uint16_t ip) noexcept {
        return {StartKind::segment, std::uint32_t{cs} << 16 | ip};
    }

    std::uint16_t code_segment() const noexcept { return static_cast<std::uint16_t>(value >> 16); }
    std::uint16_t instruction_pointer() const noexcept { return static_cast<std::uint16_t>(value); }
    // The address the processor starts at: CS * 16 + IP for type 03.
    std::uint32_t entry_point() const noexcept {
        return kind == StartKind::segment ? std::uint32_t{code_segment()} * 16 + instruction_pointer() : value;
    }
    // 0x03 or 0x05; 0 for none.
    std::uint8_t record_type() const noexcept {
        return kind == StartKind::segment ? 0x03 : kind == StartKind::linear ? 0x05 : 0x00;
    }

    // Equal in kind and value: 03 1000:0100 is not 05 0x10000100.
    bool operator==(const StartAddress& other) const noexcept {
        return kind == other.kind && (kind == StartKind::none || value == other.value);
    }
    bool operator!=(const StartAddress& other) const noexcept { return !(*this == other); }
};

class Image {
public:
    static constexpr std::size_t no_segment = ~std::size_t{0};

    Image() noexcept = default;
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // In rising address order, apart from one another.
    std::size_t segment_count() const noexcept { return segments_.size(); }
    const Segment& segment(std::size_t index) const noexcept { return segments_[index]; }
    const Segment* begin() const noexcept { return segments_.begin(); }
    const Segment* end() const noexcept { return segments_.end(); }
    const std::uint8_t* bytes(const Segment& segment) const noexcept { return bytes_.begin() + segment.offset; }

    bool empty() const noexcept { return segments_.empty(); }
    // Of an image that is not empty.
    std::uint32_t lowest() const noexcept { return segments_[0].first; }
    std::uint32_t highest() const noexcept { return segments_[segments_.size() - 1].last; }
    // How many addresses are defined.
    std::uint64_t defined_count() const noexcept;

    // The segment that holds address, or no_segment.
    std::size_t find(std::uint32_t address) const noexcept;
    // The first segment that ends above address (it holds address or lies
    // above it); segment_count() when there is none. Binary search.
    std::size_t first_reaching(std::uint32_t address) const noexcept;
    // The byte at address; false when it is not defined.
    bool at(std::uint32_t address, std::uint8_t& value) const noexcept;
    // Copies the bytes at first .. first + length - 1 (up to 2^32 at most)
    // to out, fill where no byte is defined.
    void copy_out(std::uint32_t first, std::uint64_t length, std::uint8_t* out, std::uint8_t fill) const noexcept;

    const StartAddress& start() const noexcept { return start_; }
    void set_start(const StartAddress& start) noexcept { start_ = start; }

private:
    friend class ImageBuilder;
    heap::Vector<Segment> segments_;
    heap::Vector<std::uint8_t> bytes_;  // the segments' bytes, each segment's in one piece
    StartAddress start_;
};

// Same defined addresses with the same values, and the same start address.
bool operator==(const Image& first, const Image& second) noexcept;
inline bool operator!=(const Image& first, const Image& second) noexcept { return !(first == second); }

}  // namespace tarvek::image
