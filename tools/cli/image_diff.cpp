/*
 * Compares two images address by address over the union of their segments and collects runs of
 * like differences. Each window is read from both files first; state_at then classes each address,
 * and a change of class closes one run and may open the next. When a read fails, runs keeps what
 * earlier windows gave.
 */
#include "tools/cli/image_diff.h"

#include "tools/cli/address_windows.h"

namespace tarvek::cli {

namespace {

// What one address is: equal in both files (or in neither), or a kind of
// difference.
struct AddressState {
    bool differs;
    DifferenceKind kind;
    // The kind counts only where both differ; the one in no_difference is a filler.
    bool operator!=(const AddressState& other) const {
        return differs != other.differs || (differs && kind != other.kind);
    }
};
constexpr AddressState no_difference{false, DifferenceKind::values};

AddressState state_at(const WindowImage& first, const WindowImage& second, std::size_t index) {
    const bool in_first = first.defined[index];
    const bool in_second = second.defined[index];
    if (in_first && in_second)
        return first.values[index] == second.values[index] ? no_difference : AddressState{true, DifferenceKind::values};
    if (in_first) return {true, DifferenceKind::only_first};
    if (in_second) return {true, DifferenceKind::only_second};
    return no_difference;
}

}  // namespace

bool diff_images(const HostLibrary& library, const ImageFile& first, const ImageFile& second,
                 std::vector<DifferenceRun>& runs, std::string& error) {
    runs.clear();
    const std::vector<Segment> either = union_of({&first.segments, &second.segments});
    WindowImage first_image;
    WindowImage second_image;
    for (const Window& window : group_into_windows(either)) {
        if (!read_window(library, first.path, first.segments, window.span, first_image, error) ||
            !read_window(library, second.path, second.segments, window.span, second_image, error))
            return false;
        // Runs never reach across windows: windows are apart, with an
        // address neither file defines between them.
        AddressState open = no_difference;
        for (const Segment& segment : window.segments) {
            // A 64-bit counter, because a 32-bit one could never pass a last of 0xFFFFFFFF and the
            // loop would not end.
            for (std::uint64_t address = segment.first; address <= segment.last; ++address) {
                const auto index = static_cast<std::size_t>(address - window.span.first);
                const AddressState state = state_at(first_image, second_image, index);
                // A change from one kind of difference to another starts a new run as well; last
                // is 0 just until it is set below.
                if (state != open && state.differs)
                    runs.push_back({state.kind, {static_cast<std::uint32_t>(address), 0}, {}, {}});
                open = state;
                if (!state.differs) continue;
                DifferenceRun& run = runs.back();
                run.addresses.last = static_cast<std::uint32_t>(address);
                // This address is already counted in the length, so the 16th value is still kept
                // and the 17th is not.
                if (run.addresses.length() > shown_values) continue;
                if (state.kind != DifferenceKind::only_second) run.first_values.push_back(first_image.values[index]);
                if (state.kind != DifferenceKind::only_first) run.second_values.push_back(second_image.values[index]);
            }
            open = no_difference;  // the gap to the next segment ends any run
        }
    }
    return true;
}

}  // namespace tarvek::cli
