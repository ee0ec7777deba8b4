// H.264 sequence parameter set reader: picture size and frame rate.
#pragma once

#include <cstdint>

namespace netcommon {

// `sps` starts with the NAL header byte. Emulation-prevention bytes are
// removed in place (pass a copy when the frame is used afterwards).
// Width and height are macroblocks x 16 (cropping is not applied; an
// interlaced stream counts both fields). The frame rate is
// time_scale / (2 x num_units_in_tick), 0 without timing information.
// False when the NAL type is not 7 or the set is malformed.
bool ParseSpsInfo(uint8_t* sps, int length, int* width, int* height, int* frameRate);

}  // namespace netcommon
