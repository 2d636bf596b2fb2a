#include "hexfile/writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "hexfile/base_walk.h"
#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record.h"
#include "hexfile/record_run.h"
#include "hexfile/record_walk.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace tarvek::hexfile {

LineEnd written_line_end() noexcept {
    return platform::text_mode_line_ends() ? LineEnd{"\r\n", 2} : LineEnd{"\n", 1};
}

namespace {

// What the file holds already, as a reader of the whole file would see it
// at its end. Only `size`, its size when the lock was taken, is read.
struct ExistingContent {
    bool readable;
    AddressState state;
    std::int64_t size;       // the file's length when the call began
    std::int64_t text_size;  // what a reader reads of it: all but a final Ctrl-Z
    bool ends_mid_line;      // the last line has no line break yet
    bool hides_bytes;        // a Ctrl-Z before the last byte ends the text

    // Records after an End Of File record, or behind a Ctrl-Z that ends the
    // text early, would never be read.
    bool accepts_records() const noexcept {
        return readable && !state.end_of_file && !hides_bytes;
    }
};

ExistingContent read_existing(File& file, std::int64_t size) noexcept {
    AddressState state;
    if (size == 0) return {true, state, 0, 0, false, false};
    LineSource lines(file, system_line_ends(), static_cast<std::uint64_t>(size), block_size_for(size));
    if (lines.out_of_memory()) return {false, state, size, size, false, false};
    const bool read = walk_bases(lines, state);
    const bool final_ctrl_z =
        lines.ended_at_ctrl_z() && lines.ctrl_z_offset() == static_cast<std::uint64_t>(size - 1);
    return {read,
            state,
            size,
            final_ctrl_z ? size - 1 : size,
            !lines.at_line_start(),
            lines.ended_at_ctrl_z() && !final_ctrl_z};
}

// The file of one append, all or nothing: a failed write leaves it as it was
// when the call began, byte for byte. A Ctrl-Z that ends the file (Windows
// text files) is removed just before the first write, as text-mode appending
// does, and only then: a call that writes nothing leaves it in place.
class AppendTarget {
public:
    AppendTarget(File& file, const ExistingContent& existing) noexcept
        : file_(file), existing_(existing) {}

    // False once any write has failed; later ones are not tried.
    bool write(const void* data, std::size_t size) noexcept {
        if (!ok_ || size == 0) return ok_;
        if (!started_) {
            started_ = true;
            if (existing_.text_size < existing_.size) ok_ = file_.truncate(existing_.text_size);
        }
        if (ok_) ok_ = file_.write(data, size);
        return ok_;
    }

    // Closes the file after putting it back if a write failed. True when
    // everything was written and the file closed without loss.
    bool finish() noexcept {
        if (!ok_) restore();
        const bool closed = file_.close();
        return ok_ && closed;
    }

private:
    void restore() noexcept {
        static constexpr char ctrl_z = 0x1A;
        // The space the failed records took is free again for the Ctrl-Z.
        if (file_.truncate(existing_.text_size) && existing_.text_size < existing_.size)
            file_.write(&ctrl_z, 1);
    }

    File& file_;
    const ExistingContent& existing_;
    bool started_ = false;
    bool ok_ = true;
};

// Records formatted into one block and written to the file a block at a
// time. The first failed write is remembered; later ones are not tried.
class RecordOutput {
public:
    static constexpr std::size_t largest_block = 1024 * 1024;

    // The block for an image of `bytes` bytes: room for all its lines where
    // that is less than the largest block, so that a small append allocates
    // no more than it writes. Each data record may need an Extended Linear
    // Address record before it, the first also a line break and an Extended
    // Segment Address record.
    static std::size_t block_size_for(std::uint32_t bytes) noexcept {
        const std::size_t records = bytes / 16 + 2;
        const std::size_t most_lines = 2 * records + 1;
        return most_lines < largest_block / longest_written_line
                   ? most_lines * longest_written_line
                   : largest_block;
    }

    RecordOutput(AppendTarget& target, heap::Array<char> block) noexcept
        : target_(target), block_(std::move(block)) {}

    // How many lines one reserve may ask room for.
    std::size_t lines_per_block() const noexcept { return block_.size() / longest_written_line; }

    // Room for `lines` more lines of at most longest_written_line
    // characters (at most lines_per_block()).
    char* reserve(std::size_t lines = 1) noexcept {
        if (used_ + lines * longest_written_line > block_.size()) flush();
        return block_.get() + used_;
    }
    void commit(std::size_t length) noexcept { used_ += length; }

    bool flush() noexcept {
        const bool ok = target_.write(block_.get(), used_);
        used_ = 0;
        return ok;
    }

private:
    AppendTarget& target_;
    heap::Array<char> block_;
    std::size_t used_ = 0;
};

bool all_fill(const std::uint8_t* bytes, std::size_t count, std::uint8_t fill) noexcept {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != fill) return false;
    return true;
}

}  // namespace

bool append_image(const char* file_name, const std::uint8_t* buffer, std::uint32_t start,
                  std::uint32_t end, std::uint8_t fill) noexcept {
    if (buffer == nullptr || end <= start || file_name == nullptr) return false;
    // Taken before the file is opened: without it nothing is written.
    heap::Array<char> block(RecordOutput::block_size_for(end - start));
    if (!block) return false;
    std::int64_t size = 0;
    File file = File::for_appending(file_name, size);
    if (!file.is_open()) return false;
    const ExistingContent existing = read_existing(file, size);
    if (!existing.accepts_records()) return false;

    const LineEnd line_end = written_line_end();
    const bool sse2 = sse2_paths_enabled();
    AppendTarget target(file, existing);
    RecordOutput output(target, std::move(block));
    // A first record glued to the file's unfinished last line would be lost.
    bool line_break_due = existing.ends_mid_line;
    // Carry on from the bases the file leaves in force, so that each
    // record lands at its own address when the whole file is read.
    std::uint16_t announced_upper_bits = existing.state.upper_linear_base;
    bool segment_base_in_force = existing.state.segment_base != 0;
    // Both of those concern only the first record: one test per record.
    bool before_first_record = line_break_due || segment_base_in_force;

    std::uint32_t address = start;
    const std::uint8_t* bytes = buffer;
    while (address < end) {
        const std::uint32_t distance = end - address;
        const auto upper_bits = static_cast<std::uint16_t>(address >> 16);
        // Where nothing has to come before them, the full records of the
        // segment go in runs: all of an image but its edges.
        if (distance >= 15 && !before_first_record && upper_bits == announced_upper_bits) {
            const std::uint32_t load_offset = address & 0xFFFF;
            std::size_t records = std::min((distance - 15) / 16 + 1, (0xFFFF - load_offset) / 16 + 1);
            records = std::min(records, output.lines_per_block());
            output.commit(format_full_records(output.reserve(records),
                                              static_cast<std::uint16_t>(load_offset), bytes,
                                              records, fill, line_end, sse2));
            address += static_cast<std::uint32_t>(16 * records);
            bytes += 16 * records;
            if (address == 0) break;  // the last record ended at 0xFFFFFFFF
            continue;
        }
        const std::uint32_t count = distance >= 15 ? 16 : distance;
        if (!all_fill(bytes, count, fill)) {
            if (before_first_record) {
                if (line_break_due) {
                    char* out = output.reserve();
                    std::memcpy(out, line_end.text, line_end.length);
                    output.commit(line_end.length);
                }
                if (segment_base_in_force)
                    output.commit(format_extended_segment_address(output.reserve(), 0, line_end));
                before_first_record = false;
            }
            if (upper_bits != announced_upper_bits) {
                output.commit(
                    format_extended_linear_address(output.reserve(), upper_bits, line_end));
                announced_upper_bits = upper_bits;
            }
            output.commit(format_data_record(output.reserve(),
                                             static_cast<std::uint16_t>(address), bytes,
                                             count, line_end, sse2));
        }
        address += count;
        bytes += count;
        if (address == 0) break;  // the record ended at 0xFFFFFFFF
    }
    output.flush();
    return target.finish();
}

bool append_start_address(const char* file_name, std::uint32_t address) noexcept {
    if (file_name == nullptr) return false;
    std::int64_t size = 0;
    File file = File::for_appending(file_name, size);
    if (!file.is_open()) return false;
    const ExistingContent existing = read_existing(file, size);
    if (!existing.accepts_records()) return false;
    const LineEnd line_end = written_line_end();
    char line[2 + longest_written_line];
    std::size_t length = 0;
    if (existing.ends_mid_line) {
        std::memcpy(line, line_end.text, line_end.length);
        length = line_end.length;
    }
    length += format_start_linear_address(line + length, address, line_end);
    AppendTarget target(file, existing);
    target.write(line, length);
    return target.finish();
}

}  // namespace tarvek::hexfile
