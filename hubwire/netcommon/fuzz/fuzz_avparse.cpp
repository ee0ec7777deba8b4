// Feeds arbitrary bytes to CAVParse in pieces chosen by the input, and checks
// that every frame handed out is whole, inside the buffer and of a sane length,
// that the frames do not depend on the piece size, and that the packet-header
// checks never read past 48 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/NetPackHead.h"

using namespace netcommon;

namespace {

struct Frame {
    int type;
    std::vector<uint8_t> bytes;
    bool operator==(const Frame& o) const { return type == o.type && bytes == o.bytes; }
};

std::vector<Frame> Run(const uint8_t* data, size_t size, size_t piece) {
    CAVParse p;
    std::vector<Frame> out;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        p.InputData(data + at, static_cast<int>(n));
        while (_tagAVFrameInfo* f = p.GetFrame()) {
            if (f->length < 8 || static_cast<uint32_t>(f->length) > kMaxAVPackLen) abort();
            if (f->offset < 0 || f->offset + f->length > p.Held()) abort();
            if (std::memcmp(f->head, "@@@", 3) != 0) abort();
            if (GetAVPackLen(f->head) != static_cast<uint32_t>(f->length)) abort();
            out.push_back({f->type, std::vector<uint8_t>(f->head, f->head + f->length)});
            p.ReleaseFrame(f);
        }
        p.MoveData();
        if (p.Consumed() > p.Held() || p.Held() > p.Capacity()) abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 48) {
        const auto* h = reinterpret_cast<const _tagNetPackHead*>(data);
        bool sane = IsNetPackTotalSane(h);
        if (sane && (h->length < 48 || h->length > kMaxNetPackTotal)) abort();
        (void)CheckNetPackHead(h, data[5], h->subType);
        (void)CheckNetPackLen(h, static_cast<uint32_t>(size));
    }
    if (size < 1) return 0;
    size_t piece = 1 + data[0] % 64;
    std::vector<Frame> small = Run(data + 1, size - 1, piece);
    std::vector<Frame> whole = Run(data + 1, size - 1, size);
    if (!(small == whole)) abort();
    return 0;
}
