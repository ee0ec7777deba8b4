/*
 * Both UnzipEntry overloads share one template, which has netcommon's reader write straight behind
 * the bytes already in the caller's buffer and cuts the buffer back through a second callback on
 * failure.
 */
#include "hubwire/workers/ZipEntry.h"

#include "hubwire/netcommon/Unzip.h"

namespace hubworkers {

namespace {

// Appends through netcommon's reader; `out` is restored when the entry fails.
template <typename Buffer>
bool UnzipAppend(const void* zipData, uint64_t zipSize, const char* entryName, Buffer& out, uint64_t cap) {
    // With 100 bytes present and an entry of 50, the buffer grows to 150 and the reader writes
    // from byte 100.
    size_t base = out.size();
    return netcommon::UnzipEntryInto(
        zipData, zipSize, entryName, cap,
        [&](size_t n) {
            out.resize(base + n);
            // Taken after the resize, which may have moved the storage.
            return out.data() + base;
        },
        [&] { out.resize(base); }, "UnzipEntry");
}

}  // namespace

bool UnzipEntry(const void* zipData, uint64_t zipSize, const char* entryName, std::vector<uint8_t>& out,
                uint64_t cap) {
    return UnzipAppend(zipData, zipSize, entryName, out, cap);
}

bool UnzipEntry(const void* zipData, uint64_t zipSize, const char* entryName, RawBuffer& out, uint64_t cap) {
    return UnzipAppend(zipData, zipSize, entryName, out, cap);
}

}  // namespace hubworkers
