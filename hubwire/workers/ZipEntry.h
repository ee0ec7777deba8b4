// One named entry of a zip archive in memory, inflated with a size cap
// (zipped list downloads and track frames), read by netcommon::UnzipEntryInto
// with the cap given here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hubworkers {

// Largest entry inflated by default (a 100,000-vehicle device list is about
// 180 MB). The declared size is checked before anything is allocated, and a
// declared size above what deflate can reach from the compressed size (a zip
// bomb's header) is refused as well.
constexpr uint64_t kMaxZipEntry = 512ull * 1024ull * 1024ull;

// Appends the inflated entry to `out` (exact, case-sensitive name). True when
// done; false with `out` unchanged when the archive cannot be read, the entry
// is missing, larger than `cap`, corrupt, or not of its declared size and CRC.
bool UnzipEntry(const void* zipData, uint64_t zipSize, const char* entryName, std::vector<uint8_t>& out,
                uint64_t cap);

// A byte vector whose growth leaves new bytes uninitialised (large inflates
// write every byte anyway).
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using RawBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

bool UnzipEntry(const void* zipData, uint64_t zipSize, const char* entryName, RawBuffer& out, uint64_t cap);

}  // namespace hubworkers
