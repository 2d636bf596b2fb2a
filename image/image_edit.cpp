#include "image/image_edit.h"

#include <algorithm>
#include <cstring>

#include "image/image_builder.h"

namespace tarvek::image {

namespace {

constexpr std::uint64_t address_space = std::uint64_t{1} << 32;

// Writes the input's bytes at from .. to - 1 (to at most 2^32), in address
// order, so that the builder keeps them as written.
bool write_within(ImageBuilder& builder, const Image& input, std::uint64_t from, std::uint64_t to) noexcept {
    if (from >= to) return true;
    for (std::size_t index = input.first_reaching(static_cast<std::uint32_t>(from)); index < input.segment_count();
         ++index) {
        const Segment& segment = input.segment(index);
        if (segment.first >= to) break;
        const std::uint64_t begin = std::max<std::uint64_t>(segment.first, from);
        const std::uint64_t end = std::min(segment.end(), to);
        if (!builder.write(static_cast<std::uint32_t>(begin), input.bytes(segment) + (begin - segment.first),
                           end - begin))
            return false;
    }
    return true;
}

bool write_repeated(ImageBuilder& builder, std::uint64_t from, std::uint64_t to, std::uint8_t value) noexcept {
    while (from < to) {
        // The builder's room is a size_t: a 32-bit host fills 4 GiB in pieces.
        const std::uint64_t step = std::min<std::uint64_t>(to - from, std::size_t{1} << 30);
        std::uint8_t* const room = builder.room(static_cast<std::size_t>(step));
        if (room == nullptr) return false;
        std::memset(room, value, static_cast<std::size_t>(step));
        builder.commit(static_cast<std::uint32_t>(from), static_cast<std::size_t>(step));
        if (builder.failed()) return false;
        from += step;
    }
    return true;
}

EditResult finish(ImageBuilder& builder, bool written, const Image& input, Image& output) noexcept {
    Image made;
    if (!written || !builder.finish(made, input.start())) return EditResult::out_of_memory;
    output = std::move(made);
    return EditResult::ok;
}

bool valid(const AddressRange* ranges, std::size_t count) noexcept {
    if (ranges == nullptr || count == 0) return false;
    for (std::size_t index = 0; index < count; ++index)
        if (ranges[index].first > ranges[index].last) return false;
    return true;
}

// ranges sorted, and those that overlap or touch joined: apart from one another.
bool normalized(const AddressRange* ranges, std::size_t count, heap::Vector<AddressRange>& out) noexcept {
    AddressRange* const copied = out.append(count);
    if (copied == nullptr) return false;
    std::copy(ranges, ranges + count, copied);
    std::sort(out.begin(), out.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t index = 0; index < out.size(); ++index) {
        const AddressRange range = out[index];
        if (kept > 0 && range.first <= std::uint64_t{out[kept - 1].last} + 1)
            out[kept - 1].last = std::max(out[kept - 1].last, range.last);
        else
            out[kept++] = range;
    }
    out.cut_back(kept);
    return true;
}

EditResult crop_normalized(const Image& input, const heap::Vector<AddressRange>& ranges, Image& output) noexcept {
    ImageBuilder builder;
    bool written = true;
    for (const AddressRange& range : ranges)
        written = written && write_within(builder, input, range.first, std::uint64_t{range.last} + 1);
    return finish(builder, written, input, output);
}

}  // namespace

EditResult fill_gaps(const Image& input, AddressRange range, std::uint8_t value, Image& output) noexcept {
    if (range.first > range.last) return EditResult::bad_range;
    ImageBuilder builder;
    const std::uint64_t end = std::uint64_t{range.last} + 1;
    std::uint64_t at = range.first;  // the lowest address of the range not yet laid
    bool written = true;
    for (const Segment& segment : input) {
        if (!written) break;
        if (segment.first > at && at < end)
            written = write_repeated(builder, at, std::min<std::uint64_t>(segment.first, end), value);
        written = written && builder.write(segment.first, input.bytes(segment), segment.length());
        at = std::max(at, segment.end());
    }
    written = written && write_repeated(builder, at, end, value);
    return finish(builder, written, input, output);
}

EditResult crop(const Image& input, const AddressRange* ranges, std::size_t count, Image& output) noexcept {
    if (!valid(ranges, count)) return EditResult::bad_range;
    heap::Vector<AddressRange> kept;
    if (!normalized(ranges, count, kept)) return EditResult::out_of_memory;
    return crop_normalized(input, kept, output);
}

EditResult exclude(const Image& input, const AddressRange* ranges, std::size_t count, Image& output) noexcept {
    if (!valid(ranges, count)) return EditResult::bad_range;
    heap::Vector<AddressRange> excluded;
    heap::Vector<AddressRange> kept;
    if (!normalized(ranges, count, excluded) || !kept.reserve(excluded.size() + 1)) return EditResult::out_of_memory;
    std::uint64_t at = 0;
    for (const AddressRange& range : excluded) {
        if (range.first > at) kept.push_back({static_cast<std::uint32_t>(at), range.first - 1});
        at = std::uint64_t{range.last} + 1;
    }
    if (at < address_space) kept.push_back({static_cast<std::uint32_t>(at), 0xFFFFFFFF});
    return crop_normalized(input, kept, output);
}

EditResult offset(const Image& input, std::int64_t delta, Image& output) noexcept {
    if (!input.empty()) {
        const std::int64_t lowest = std::int64_t{input.lowest()} + delta;
        const std::int64_t highest = std::int64_t{input.highest()} + delta;
        if (delta <= -static_cast<std::int64_t>(address_space) || delta >= static_cast<std::int64_t>(address_space) ||
            lowest < 0 || highest >= static_cast<std::int64_t>(address_space))
            return EditResult::outside_address_space;
    }
    ImageBuilder builder;
    bool written = builder.reserve(static_cast<std::size_t>(input.defined_count()));
    for (const Segment& segment : input) {
        if (!written) break;
        const auto moved = static_cast<std::uint32_t>(std::int64_t{segment.first} + delta);
        written = builder.write(moved, input.bytes(segment), segment.length());
    }
    return finish(builder, written, input, output);
}

EditResult patch(const Image& input, std::uint32_t address, const std::uint8_t* bytes, std::uint64_t count,
                 Image& output) noexcept {
    const std::uint64_t end = std::uint64_t{address} + count;
    if (end > address_space) return EditResult::outside_address_space;
    ImageBuilder builder;
    bool written = write_within(builder, input, 0, address);
    written = written && (count == 0 || builder.write(address, bytes, count));
    written = written && write_within(builder, input, end, address_space);
    return finish(builder, written, input, output);
}

EditResult blocks_holding_data(const Image& image, std::uint64_t size, heap::Vector<AddressRange>& blocks) noexcept {
    if (size == 0) return EditResult::bad_range;
    std::uint64_t next = 0;  // the lowest block index not yet listed
    for (const Segment& segment : image) {
        std::uint64_t block = std::max<std::uint64_t>(segment.first / size, next);
        for (; block <= segment.last / size; ++block) {
            const std::uint64_t first = block * size;
            const std::uint64_t last = std::min(first + size - 1, address_space - 1);
            if (!blocks.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)}))
                return EditResult::out_of_memory;
        }
        next = block;
    }
    return EditResult::ok;
}

EditResult split_part(const Image& input, AddressRange range, Image& part) noexcept {
    return crop(input, &range, 1, part);
}

}  // namespace tarvek::image
