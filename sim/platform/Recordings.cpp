/*
 * Keeps a list of made-up recordings and finds them by time range or by name. No file bytes are
 * stored: content is computed from a recording's seed and the byte position, so a download resumed
 * anywhere continues with the same bytes. Generate or Add fills the store, Find and FindFile hand
 * out copies under the store's mutex, and the copies can then be read or packed by FileEntry
 * without a lock.
 */
#include "sim/platform/Recordings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fleetsim {

namespace {

// A SplitMix64 step; the unsigned overflow is intended.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Orders moments but does not measure time: months get 16 slots and days 32, so 31 January and 1
// February lie two days apart.
int64_t Point(int y, int m, int d, int32_t seconds) { return ((int64_t(y) * 16 + m) * 32 + d) * 86400 + seconds; }

}  // namespace

// Each 8-byte block comes from one mixed word, low byte first. From 5 with n = 6, three bytes come
// from block 0 and three from block 1. The size is not checked here; Content clips to it.
void Recording::ContentInto(uint64_t from, uint8_t* out, size_t n) const {
    for (size_t i = 0; i < n;) {
        uint64_t pos = from + i;
        uint64_t word = Mix(seed ^ (pos >> 3));
        size_t shift = pos & 7;
        size_t k = std::min(n - i, 8 - shift);
        for (size_t j = 0; j < k; ++j) out[i + j] = uint8_t(word >> (8 * (shift + j)));
        i += k;
    }
}

Bytes Recording::Content(uint64_t from, size_t n) const {
    if (from >= size) return {};
    n = size_t(std::min<uint64_t>(n, size - from));
    Bytes b(n);
    ContentInto(from, b.data(), n);
    return b;
}

Bytes FileEntry(const Recording& r) {
    Bytes e(316, 0);
    PutText(e.data(), 228, r.name);
    // One byte holds the year, so only 2000 to 2255 survive.
    e[244] = uint8_t(r.year - 2000);
    e[245] = uint8_t(r.month);
    e[246] = uint8_t(r.day);
    e[247] = r.fileNumber;
    PutU32(&e[240], r.baseOffset);
    PutU32(&e[252], r.alarm);
    PutU32(&e[256], uint32_t(r.begin));
    PutU32(&e[260], uint32_t(r.end));
    PutText(&e[264], 32, r.device);
    PutU32(&e[296], r.channel);
    PutU32(&e[300], r.size);
    PutU32(&e[304], r.fileType);
    PutU32(&e[308], r.recordKind);
    return e;
}

void RecordStore::Generate(const std::string& device, int year, int month, int day, int count, uint32_t size,
                           uint64_t seed) {
    std::lock_guard<std::mutex> l(m_mutex);
    for (int i = 0; i < count; ++i) {
        Recording r;
        r.device = device;
        r.year = year;
        r.month = month;
        r.day = day;
        r.channel = uint32_t(i % 2);
        // Starts at 08:00 in ten-minute steps: i = 3 gives 30600 (08:30). From i = 96 it wraps to
        // midnight of the same day.
        r.begin = int32_t((8 * 3600 + i * 600) % 86400);
        r.end = std::min<int32_t>(r.begin + 599, 86399);
        char name[160];
        // The index keeps names distinct within a call, as start times repeat after 144
        // recordings.
        std::snprintf(name, sizeof(name), "/mnt/sd/rec/%04d%02d%02d/CH%u_%06d_%05d.264", year, month, day,
                      unsigned(r.channel), int(r.begin / 3600 * 10000 + r.begin % 3600 / 60 * 100 + r.begin % 60),
                      i);
        r.name = name;
        r.fileNumber = uint8_t(i);
        r.baseOffset = uint32_t(i) * 4096;
        r.size = size + uint32_t(i) * 37;
        r.seed = Mix(seed + uint64_t(i));
        m_items.push_back(r);
    }
}

void RecordStore::Add(const Recording& r) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_items.push_back(r);
}

std::vector<Recording> RecordStore::All() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_items;
}

std::vector<Recording> RecordStore::Find(const std::string& device, int y1, int m1, int d1, int32_t begin, int y2,
                                         int m2, int d2, int32_t end, uint32_t fileType) const {
    const int64_t from = Point(y1, m1, d1, begin), to = Point(y2, m2, d2, end);
    std::vector<Recording> out;
    std::lock_guard<std::mutex> l(m_mutex);
    for (const Recording& r : m_items) {
        if (r.device != device || (fileType && r.fileType != fileType)) continue;
        // Overlap with both ends included: a search from 08:05 to 08:12 returns the recordings
        // starting at 08:00 and 08:10.
        if (Point(r.year, r.month, r.day, r.begin) <= to && Point(r.year, r.month, r.day, r.end) >= from)
            out.push_back(r);
    }
    return out;
}

// With duplicate names the earliest added wins; without a match, out stays untouched.
bool RecordStore::FindFile(const std::string& device, const std::string& name, Recording* out) const {
    std::lock_guard<std::mutex> l(m_mutex);
    for (const Recording& r : m_items)
        if (r.device == device && r.name == name) {
            *out = r;
            return true;
        }
    return false;
}

}  // namespace fleetsim
