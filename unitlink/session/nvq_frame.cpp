// The "@@" frame reader and the session login reply: pure functions over
// received bytes (no session state), so that they can be fuzzed on their own.
#include "nvq_frame.h"

namespace nvqs {

size_t ScanFrames(const uint8_t *data, size_t length, uint32_t maxPayload,
                  const std::function<void(const FrameView &)> &on) {
    size_t pos = 0;
    while (length - pos >= size_t(kHeadSize)) {
        // The search bound is inclusive: a lone 8-byte frame at the end is found.
        size_t m = pos;
        bool found = false;
        for (; m + kHeadSize <= length; ++m) {
            if (data[m] == '@' && data[m + 1] == '@') {
                found = true;
                break;
            }
        }
        if (!found) return length - kHeadSize > pos ? length - kHeadSize : pos;
        uint16_t type = GetU16(data + m + 2);
        uint32_t len = GetU32(data + m + 4);
        if (len > maxPayload) {
            pos = m + 2;   // not a frame we accept: look for the next marker
            continue;
        }
        uint64_t end = uint64_t(m) + kHeadSize + len;
        if (end > length) return m;
        FrameView v{type, data + m + kHeadSize, len};
        on(v);
        pos = size_t(end);
    }
    return pos;
}

int ParseLoginReply(const uint8_t *data, size_t length, size_t &consumed) {
    consumed = 0;
    if (length < 16) return 0;
    if (data[0] != '@' || data[1] != '@') return -1;
    uint32_t len = GetU32(data + 4);
    uint32_t result = GetU32(data + 8);
    // The reply carries result and value; a length that does not cover them
    // or promises more than a reply can hold is malformed.
    if (len < 8 || len > 4096) return -1;
    if (result != 1) return -1;
    if (uint64_t(len) + kHeadSize > length) return 0;
    consumed = size_t(len) + kHeadSize;
    return 1;
}

}  // namespace nvqs
