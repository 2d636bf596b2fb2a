// What appending needs of a file that is already there: the bases and the
// End Of File record it leaves in force, exactly as walk_records finds
// them, for less. Only a record of type 01, 02 or 04 changes them, and its
// type field can only be spelt "01", "02" or "04": the header of every
// other line, the data records above all, is never decoded.
#pragma once

#include <optional>

#include "hexfile/line_source.h"
#include "hexfile/record.h"
#include "hexfile/record_walk.h"

namespace tarvek::hexfile {

inline bool could_change_bases(const Piece& piece) noexcept {
    if (piece.length < type_position + 2 || piece.text[0] != ':' || piece.text[type_position] != '0')
        return false;
    const char low = piece.text[type_position + 1];
    return low == '1' || low == '2' || low == '4';
}

// Reads pieces until the End Of File record or the end of the data; false
// when reading stopped at a read error. The line source is left as
// walk_records leaves it.
inline bool walk_bases(LineSource& lines, AddressState& state) noexcept {
    Piece piece{};
    while (!state.end_of_file && lines.next(piece)) {
        if (!could_change_bases(piece)) continue;
        const std::optional<RecordHeader> header = parse_header(piece);
        if (header) apply_address_record(piece, *header, state);
    }
    return !lines.failed();
}

}  // namespace tarvek::hexfile
