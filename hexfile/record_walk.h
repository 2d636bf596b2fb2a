// The part of reading a HEX file that every reader shares: the line
// pieces, the records among them, the two bases and the End Of File
// record. What happens to the bytes of a data record is the caller's rule.
#pragma once

#include <cstdint>

#include "hexfile/line_source.h"
#include "hexfile/read_block_size.h"  // what every reader sizes its LineSource by
#include "hexfile/record.h"

namespace tarvek::hexfile {

// What the records read so far leave in force.
struct AddressState {
    std::uint16_t upper_linear_base = 0;  // last Extended Linear Address value
    std::uint16_t segment_base = 0;       // last Extended Segment Address value
    bool end_of_file = false;             // an End Of File record was read

    // Address of data byte 0 of a record, modulo 2^32.
    std::uint32_t address_of(std::uint16_t load_offset) const noexcept {
        return (std::uint32_t{upper_linear_base} << 16) + std::uint32_t{segment_base} * 16u +
               load_offset;
    }
};

// What a record of a type other than data changes: the End Of File record
// ends the reading, the two base records set their base (an invalid value
// changes nothing), other types change nothing.
inline void apply_address_record(const Piece& piece, const RecordHeader& header, AddressState& state) noexcept {
    switch (header.type) {
        case record_type::end_of_file:
            state.end_of_file = true;
            break;
        case record_type::extended_segment_address:
            if (const auto value = base_value(piece)) state.segment_base = *value;
            break;
        case record_type::extended_linear_address:
            if (const auto value = base_value(piece)) state.upper_linear_base = *value;
            break;
        default:
            break;
    }
}

// A record callback that does nothing.
struct IgnoreRecord {
    void operator()(const Piece&, const RecordHeader&) const noexcept {}
};

// A callback for pieces without a record that does nothing.
struct IgnorePiece {
    void operator()(const Piece&) const noexcept {}
};

// Reads pieces until the End Of File record or the end of the data. For
// each data record calls on_data(piece, header, address of byte 0); a rule
// that skips pairs finds where the line's text ends with text_length().
// Lines without the start code, records with an invalid header field,
// bases with an invalid value and records of other types are passed over.
// on_record(piece, header) sees every record with a valid header first,
// of any type, and on_piece(piece) every piece without one, so that the
// two together see every piece the walk reads, in order. Returns false when
// reading stopped at a read error.
template <class OnData, class OnRecord = IgnoreRecord, class OnPiece = IgnorePiece>
bool walk_records(LineSource& lines, AddressState& state, OnData&& on_data, OnRecord&& on_record = OnRecord{},
                  OnPiece&& on_piece = OnPiece{}) {
    Piece piece{};
    while (!state.end_of_file && lines.next(piece)) {
        const std::optional<RecordHeader> header = parse_header(piece);
        if (!header) {
            on_piece(piece);
            continue;
        }
        on_record(piece, *header);
        if (header->type == record_type::data)
            on_data(piece, *header, state.address_of(header->load_offset));
        else
            apply_address_record(piece, *header, state);
    }
    return !lines.failed();
}

}  // namespace tarvek::hexfile
