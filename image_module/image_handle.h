// What a host's tarvek_image handle holds: a reading of the image model, the
// passed-over lines of an image made from no file being none; an image read
// from S-records keeps its own entries, with reasons of their own.
#pragma once

#include <cstdint>

#include "tarvek_image.h"

#include "platform/heap.h"
#include "image/hex_reading.h"
#include "image/srec_reading.h"

struct tarvek_image : tarvek::heap::NothrowAllocated {
    tarvek::image::HexReading reading;  // its passed_over empty when from_srec
    bool from_srec = false;
    tarvek::heap::Vector<tarvek::image::SrecPassedOver> srec_passed_over;
};

namespace tarvek::image_module {

// A new handle in *result for a reading that succeeded, or the code of the
// failure (and *result null).
int32_t hand_over(tarvek::image::ReadResult result, tarvek_image* made, tarvek_image** handle) noexcept;

// A handle made from an S-record reading, as hand_over.
int32_t hand_over(tarvek::image::ReadResult result, tarvek::image::SrecReading& reading, tarvek_image* made,
                  tarvek_image** handle) noexcept;

}  // namespace tarvek::image_module
