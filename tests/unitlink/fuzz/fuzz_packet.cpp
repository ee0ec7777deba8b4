// Fuzz target over the text-packet reader: FindPacket, SplitFields,
// ParseHeader and the field readers, with the invariants every caller relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/nvq_packet.h"

namespace {
void Check(bool ok) {
    if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > 65536) return 0;
    // A copy without a terminator, so that any read past the end is caught.
    std::string buf(reinterpret_cast<const char *>(bytes), size);
    const char *data = buf.data();
    int length = int(size);
    int from = 0;
    for (int guard = 0; guard < 4096 && from < length; ++guard) {
        int start = -1, end = -1;
        bool found = nvq::FindPacket(data, length, from, start, end);
        if (!found) {
            if (start < 0) break;
            from = start + 1;
            continue;
        }
        // A packet lies wholly inside the data, has four digits that give its
        // text length, and ends in "#".
        Check(start >= from && end < length && end > start + 4);
        Check(data[end] == '#');
        int L = 0;
        for (int k = 0; k < 4; ++k) {
            char c = data[start + 4 + k];
            Check(c >= '0' && c <= '9');
            L = L * 10 + (c - '0');
        }
        Check(end == start + 8 + L);
        nvq::FieldList f;
        nvq::SplitFields(data, start + 9, end, f);
        // An empty text (length 0) has no fields; every other text has at least one.
        Check(f.empty() == (L == 0));
        int prev = start + 8;
        for (const auto &p : f) {
            Check(p.first >= start + 9 && p.first <= end);
            Check(p.second >= p.first - 1 && p.second < end);
            Check(p.first == prev + 1);
            prev = p.second + 1;
        }
        char letter;
        int number;
        std::string id;
        nvq::FieldList hf;
        bool header = nvq::ParseHeader(data, start + 9, end, letter, number, id, &hf);
        Check(header == (hf.size() > 4));
        for (size_t i = 0; i < hf.size() + 2; ++i) {
            (void)nvq::FieldText(data, hf, i);
            (void)nvq::FieldInt(data, hf, i);
            (void)nvq::FieldNumberAfterLetter(data, hf, i);
            (void)nvq::FieldSecondsOfDay(data, hf, i);
            (void)nvq::FieldDateTime(data, hf, i);
            char small[8];
            nvq::FieldCopy(data, hf, i, small, int(sizeof(small)));
            Check(strlen(small) < sizeof(small));
        }
        (void)nvq::PacketSummary(data + start, end + 1 - start);
        from = end + 1;
    }
    int s2, e2;
    (void)nvq::FindAnyPacket(data, length, 0, s2, e2);
    nvq::FieldList all;
    nvq::SplitFields(data, 0, length, all);
    return 0;
}
