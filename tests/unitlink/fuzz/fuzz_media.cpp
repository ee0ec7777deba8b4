// libFuzzer entry point over what a media server and the platform send: the
// "@@" frame reader (fed in chunks, as receives arrive), the session login
// reply, and the argument parser of the server command table.  Invariants
// callers rely on are checked; a violation traps.
#include <cstdint>
#include <cstring>
#include <string>

#include "link/nvq_command.h"
#include "base/nvq_packet.h"
#include "session/nvq_frame.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Frames(const uint8_t *data, size_t size, size_t chunk) {
    std::string held;
    size_t pos = 0;
    while (pos < size) {
        size_t n = chunk < size - pos ? chunk : size - pos;
        held.append(reinterpret_cast<const char *>(data) + pos, n);
        pos += n;
        const uint8_t *b = reinterpret_cast<const uint8_t *>(held.data());
        size_t used = nvqs::ScanFrames(b, held.size(), nvqs::kMaxInPayload, [&](const nvqs::FrameView &f) {
            Check(f.length <= nvqs::kMaxInPayload);
            Check(f.payload >= b + nvqs::kHeadSize && f.payload + f.length <= b + held.size());
            Check(f.payload[-8] == '@' && f.payload[-7] == '@');
        });
        Check(used <= held.size());
        held.erase(0, used);
        // What is kept is at most one incomplete frame (or the last 8 bytes).
        Check(held.size() <= nvqs::kMaxInPayload + nvqs::kHeadSize + chunk);
    }
    size_t consumed = 0;
    int r = nvqs::ParseLoginReply(data, size, consumed);
    Check(r >= -1 && r <= 1);
    Check(consumed <= size);
    if (r == 1) Check(consumed >= 16);
}

void Commands(const char *p, int len) {
    int start = 0, end = 0;
    if (!nvq::FindAnyPacket(p, len, 0, start, end)) return;
    Check(start >= 0 && end < len && end > start);
    char letter;
    int number;
    std::string id;
    nvq::FieldList f;
    if (!nvq::ParseHeader(p, start + 9, end, letter, number, id, &f)) return;
    static const int table[] = {150, 151, 152, 505, 508, 510, 511, 512, 515, 516, 517, 520, 521, 550, 551,
                                588, 590, 600, 620, 701, 702, 703, 704, 706, 708, 710, 722, 723, 1111, 1112, 7212};
    nvq::CommandArgs a;
    for (int c : table) {
        Check(nvq::ParseCommandArgs(p, f, c, a));
        switch (c) {
        case 151: Check(a.data.size() <= size_t(nvq::kMaxTtsText)); break;
        case 516:
        case 517: Check(a.data.size() <= size_t(nvq::kMaxConfigData)); break;
        case 600:
        case 620: Check(a.data.size() <= size_t(nvq::kMaxTransparent)); break;
        default: break;
        }
        if (a.refused) Check(a.data.empty() || c == 151);
    }
    Check(!nvq::ParseCommandArgs(p, f, 999, a));
    // The command it is.
    nvq::ParseCommandArgs(p, f, number, a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        Frames(data, size, 1 + size_t(mode >> 1) * 9);
        return 0;
    }
    if (size > 20000) return 0;
    if (mode & 2) {
        // Arbitrary bytes as the text of a command packet, so that the
        // fuzzer explores field contents rather than the framing.
        if (size > 9990) size = 9990;
        char digits[8];
        snprintf(digits, sizeof(digits), "%04d", int(size) + 1);
        std::string pk = std::string("$$dc") + digits + "," + std::string(reinterpret_cast<const char *>(data), size) + "#";
        Commands(pk.data(), int(pk.size()));
    } else {
        std::string pk(reinterpret_cast<const char *>(data), size);
        Commands(pk.data(), int(pk.size()));
    }
    return 0;
}
