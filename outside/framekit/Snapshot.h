// Snapshot files of an RGB32 picture (0xffRRGGBB, stride 4 * width): a
// 24-bit bottom-up BMP written by hand, and a baseline JPEG through
// libavcodec's MJPEG encoder. Written to a temporary name beside the target
// and renamed over it, so that a reader never sees half a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace framekit {

bool WriteBmp(const std::string& path, const std::vector<uint8_t>& rgb32, int width, int height);
bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb32, int width, int height, int quality = 85);
// Writes bytes to path through a temporary file and a rename.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

}  // namespace framekit
