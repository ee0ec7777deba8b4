// One named entry of a zip archive held in memory (zipped server replies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The reading behind UnzipFileToBuffer, for callers with their own cap and
// buffer type. The entry (exact, case-sensitive name) must declare at most
// `cap` bytes, and no more than deflate can reach from its compressed size (a
// zip bomb's header), checked before anything is allocated; it must then
// inflate to exactly the declared size with a matching CRC. grow(n) makes room
// for n more bytes and returns where they go; undo() drops them again when the
// entry turns out corrupt. Failures are logged under `logName`.
bool UnzipEntryInto(const void* zipData, uint64_t zipSize, const char* entryName, uint64_t cap,
                    const std::function<uint8_t*(size_t)>& grow, const std::function<void()>& undo,
                    const char* logName);

}  // namespace netcommon
