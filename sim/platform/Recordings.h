// Recordings the simulated devices hold: generated per device and day (names,
// times, sizes, channel, and bytes made from a seed, so that any range of a
// file can be produced again without storing it). The data server answers
// record searches and downloads from a RecordStore; playback can serve the
// same recordings.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/platform/SimWire.h"

namespace fleetsim {

struct Recording {
    std::string device;
    std::string name;  // the device's path of the file (at most 227 characters)
    int year = 2026;
    int month = 1;
    int day = 1;
    int32_t begin = 0;  // seconds since midnight
    int32_t end = 0;
    uint8_t fileNumber = 0;
    uint32_t channel = 0;
    uint32_t fileType = 2;    // 1 picture, 2 video
    uint32_t recordKind = 8;  // entry kind of the directory search
    uint32_t baseOffset = 0;
    uint32_t size = 0;
    uint32_t alarm = 0;
    uint64_t seed = 0;

    // Bytes [from, from + n) of the file's content (cut at its size).
    Bytes Content(uint64_t from, size_t n) const;
    void ContentInto(uint64_t from, uint8_t* out, size_t n) const;
};

// The 316-byte file entry of search answers.
Bytes FileEntry(const Recording& r);

class RecordStore {
public:
    // `count` recordings of `device` on one day, ten minutes each from 08:00,
    // channels 0 and 1 in turn, sizes `size` plus a little per file, bytes
    // from `seed`.
    void Generate(const std::string& device, int year, int month, int day, int count, uint32_t size,
                  uint64_t seed);
    void Add(const Recording& r);
    std::vector<Recording> All() const;
    // Recordings of `device` that overlap [from, to], each point being
    // (year, month, day, seconds since midnight); fileType 0 matches all.
    std::vector<Recording> Find(const std::string& device, int y1, int m1, int d1, int32_t begin, int y2, int m2,
                                int d2, int32_t end, uint32_t fileType = 0) const;
    bool FindFile(const std::string& device, const std::string& name, Recording* out) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Recording> m_items;
};

}  // namespace fleetsim
