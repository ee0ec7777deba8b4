// One named entry of a zip archive held in memory (zipped server replies).
#pragma once

#include <cstdint>
#include <vector>

namespace netcommon {

// Largest entry inflated; the size the archive declares is checked against it
// before anything is allocated, and inflation stops there whatever it claims.
constexpr uint64_t kMaxUnzipEntry = 64ull * 1024ull * 1024ull;

// Looks the entry up by its exact name, inflates it and appends its bytes to
// `out`. 1 when done; 0 (and `out` unchanged) when the archive cannot be read,
// the entry is missing, too large, corrupt, or inflates to another size than
// declared or with a wrong CRC.
int UnzipFileToBuffer(const void* zipData, int zipSize, const char* entryName, std::vector<uint8_t>& out);

}  // namespace netcommon
