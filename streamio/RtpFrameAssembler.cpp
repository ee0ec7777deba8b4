/*
 * Rebuilds NAL units from RTP payloads and returns them from one of three places: the caller's
 * packet, m_agg or m_pBuf. Init has to come first, because Input returns null without a buffer.
 * Input takes a packet through a series of gates: head check, kind of unit, wait for the first
 * parameter set (m_bStarted), wait for a key frame (m_bIdrWait with m_bBoundary) and sequence
 * continuity. What passes is appended to m_pBuf through Grow and Append until the marker bit
 * releases it. Reset closes the gates again but keeps the buffer.
 */
#include "streamio/RtpFrameAssembler.h"

#include <cstring>
#include <new>

#include "streamio/StreamLog.h"

namespace streamio {

namespace {

constexpr int kInitialBuffer = 102400;
constexpr int kGrowSlack = 10240;
// An access unit that never sees its marker bit is given up at this size.
constexpr int kMaxAccessUnit = 8 * 1024 * 1024;
// Input relies on the length of four: it reads the first NAL byte at m_agg[4] and writes the code
// at payload - 4.
const uint8_t kStartCode[4] = {0, 0, 0, 1};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

}  // namespace

CRtpFrameAssembler::CRtpFrameAssembler() = default;
CRtpFrameAssembler::~CRtpFrameAssembler() { Free(); }

// Sets the codec back to H.264, so SetH265 has to be called after Init. If the allocation fails,
// the object stays usable but Input returns null.
void CRtpFrameAssembler::Init(uint8_t payloadType) {
    Free();
    m_pBuf = new (std::nothrow) uint8_t[kInitialBuffer];
    m_nCap = m_pBuf ? kInitialBuffer : 0;
    m_byPayloadType = payloadType;
    m_wLastSeq = 1234;
    m_nH265 = 0;
    Reset();
}

void CRtpFrameAssembler::Reset() {
    m_bStarted = false;
    m_bIdrWait = true;
    m_bBoundary = false;
    m_bAssembling = false;
    m_nLen = 0;
}

void CRtpFrameAssembler::Free() {
    delete[] m_pBuf;
    m_pBuf = nullptr;
    m_nCap = 0;
    m_nLen = 0;
}

// Example: one CSRC entry gives a head of 12 + 4 = 16 bytes, and an extension of two words makes
// it 16 + 4 + 8 = 28. If the packet has 100 bytes and its last byte says 4 bytes of padding, the
// payload is 96 - 28 = 68 bytes. The result may be 0 bytes long, so callers must check the length.
bool CRtpFrameAssembler::PayloadOf(const uint8_t* p, int length, int* offset, int* payloadLength) {
    if (!p || length < 12) return false;
    int head = 12 + 4 * (p[0] & 0x0F);
    if (head > length) {
        StreamLog(2, "CRtpFrameAssembler CSRC count %d beyond a packet of %d bytes", p[0] & 0x0F, length);
        return false;
    }
    if (p[0] & 0x10) {
        if (head + 4 > length) {
            StreamLog(2, "CRtpFrameAssembler extension head beyond a packet of %d bytes", length);
            return false;
        }
        head += 4 + 4 * Be16(p + head + 2);
        if (head > length) {
            StreamLog(2, "CRtpFrameAssembler extension beyond a packet of %d bytes", length);
            return false;
        }
    }
    int end = length;
    if (p[0] & 0x20) {
        const int pad = p[length - 1];
        if (pad == 0 || pad > length - head) {
            StreamLog(2, "CRtpFrameAssembler padding %d beyond a packet of %d bytes", pad, length);
            return false;
        }
        end -= pad;
    }
    *offset = head;
    *payloadLength = end - head;
    return true;
}

// H.265: VPS, SPS, PPS and prefix SEI. H.264: SEI, SPS and PPS.
bool CRtpFrameAssembler::IsParamType(int type) const {
    if (m_nH265) return type == 32 || type == 33 || type == 34 || type == 39;
    return type == 6 || type == 7 || type == 8;
}

// Makes room for `need` more bytes and keeps those already collected. With 100000 bytes held and
// 3000 needed, 103000 does not fit in 102400, so the new buffer gets 103000 + 10240 = 113240; the
// slack spares a reallocation for each following fragment. On failure the old buffer and length
// are untouched, and Input resets.
bool CRtpFrameAssembler::Grow(int need) {
    if (m_nLen + need < m_nCap) return true;
    const int cap = m_nLen + need + kGrowSlack;
    uint8_t* b = cap <= kMaxAccessUnit ? new (std::nothrow) uint8_t[static_cast<size_t>(cap)] : nullptr;
    if (!b) {
        StreamLog(1, "CRtpFrameAssembler access unit of %d bytes given up", m_nLen + need);
        return false;
    }
    if (m_nLen) memcpy(b, m_pBuf, static_cast<size_t>(m_nLen));
    delete[] m_pBuf;
    m_pBuf = b;
    m_nCap = cap;
    return true;
}

// Does no bounds check: Grow must have succeeded for the sum of the appends that follow it.
void CRtpFrameAssembler::Append(const uint8_t* data, int length) {
    memcpy(m_pBuf + m_nLen, data, static_cast<size_t>(length));
    m_nLen += length;
}

// The time stamps are written before the version and payload type are checked, so they can be set
// even when the result is null. *nalLength is written only along with a non-null result.
const uint8_t* CRtpFrameAssembler::Input(uint8_t* p, uint16_t length, int* nalLength, uint32_t* rtpStamp,
                                         uint32_t stamp[2]) {
    if (!m_pBuf || length <= 12 || !p) return nullptr;
    m_wHead01 = Be16(p);
    m_wSeq = Be16(p + 2);
    m_dwStamp = Be32(p + 4);
    m_dwSsrc = Be32(p + 8);
    if (rtpStamp) *rtpStamp = m_dwStamp;
    if (stamp) {
        stamp[0] = Le32(p + 4);
        stamp[1] = Le32(p + 8);
    }
    if ((p[0] >> 6) != 2 || (p[1] & 0x7F) != m_byPayloadType) return nullptr;
    int off = 0, plen = 0;
    if (!PayloadOf(p, length, &off, &plen)) return nullptr;
    uint8_t* pl = p + off;
    const bool marker = (p[1] & 0x80) != 0;
    const int headLen = m_nH265 ? 2 : 1;  // NAL unit header
    if (plen < headLen) return nullptr;

    // What the packet holds: a single NAL unit, a fragment or an aggregation.
    const int outer = m_nH265 ? (pl[0] >> 1) & 0x3F : pl[0] & 0x1F;
    // The H.265 type sits in bits 1-6 of the first byte, the H.264 type in the low five bits: 0x62
    // gives 49 and 0x7C gives 28, both fragments.
    const bool fu = outer == (m_nH265 ? 49 : 28);
    const bool agg = outer == (m_nH265 ? 48 : 24);
    int type = outer;
    bool fuStart = false;
    bool hasParamSet = false, allParam = true;
    if (fu) {
        if (plen < headLen + 1) return nullptr;
        // The outer type just says "fragment"; the real type is in the fragment header, together
        // with the start bit 0x80 and the end bit 0x40.
        type = pl[headLen] & (m_nH265 ? 0x3F : 0x1F);
        fuStart = (pl[headLen] & 0x80) != 0;
    } else if (agg) {
        // Sizes and units after the NAL header; each unit gets a start code.
        m_agg.clear();
        int first = -1;
        for (int at = headLen; at < plen;) {
            // A single byte left over ends the loop quietly, whereas a unit longer than the packet
            // drops the whole packet.
            if (at + 2 > plen) break;
            const int n = Be16(pl + at);
            at += 2;
            if (n < headLen || at + n > plen) {
                StreamLog(2, "CRtpFrameAssembler aggregation unit of %d bytes beyond its packet", n);
                return nullptr;
            }
            const int t = m_nH265 ? (pl[at] >> 1) & 0x3F : pl[at] & 0x1F;
            if (!IsParamType(t)) {
                allParam = false;
                if (first < 0) first = t;
            }
            if (t == (m_nH265 ? 32 : 7)) hasParamSet = true;
            m_agg.insert(m_agg.end(), kStartCode, kStartCode + 4);
            m_agg.insert(m_agg.end(), pl + at, pl + at + n);
            at += n;
        }
        if (m_agg.empty()) return nullptr;
        // The first unit that is not a parameter set stands for the packet in the key-frame test
        // below. If there is none, the first unit does.
        type = first >= 0 ? first : (m_nH265 ? (m_agg[4] >> 1) & 0x3F : m_agg[4] & 0x1F);
    }

    if (type == (m_nH265 ? 32 : 7) || hasParamSet) m_bStarted = true;
    if (!m_bStarted) return nullptr;

    if (fu && IsParamType(type)) {
        // A parameter set or SEI too large for one packet: collected on the
        // side and returned whole at its end fragment.
        m_wLastSeq = m_wSeq;
        // A parameter set precedes a new picture, so the key-frame wait below may accept an IDR
        // slice next.
        m_bBoundary = true;
        const int skip = headLen + 1;
        if (fuStart) {
            m_agg.assign(kStartCode, kStartCode + 4);
            if (m_nH265) {
                m_agg.push_back(static_cast<uint8_t>((type << 1) | (pl[0] & 0x81)));
                m_agg.push_back(pl[1]);
            } else {
                // Restores the header that fragmenting split up: 0x7C with type 7 gives 0x60 | 7 =
                // 0x67.
                m_agg.push_back(static_cast<uint8_t>((pl[0] & 0xE0) | type));
            }
        } else if (m_agg.empty()) {
            return nullptr;
        }
        if (m_agg.size() + static_cast<size_t>(plen) > static_cast<size_t>(kMaxAccessUnit)) {
            m_agg.clear();
            return nullptr;
        }
        m_agg.insert(m_agg.end(), pl + skip, pl + plen);
        if (!(pl[headLen] & 0x40)) return nullptr;
        *nalLength = static_cast<int>(m_agg.size());
        return m_agg.data();
    }
    // An aggregation that also holds a slice is not returned here; it goes on to be collected as
    // part of the picture.
    if (agg ? allParam : (!fu && IsParamType(type))) {
        m_wLastSeq = m_wSeq;
        m_bBoundary = true;
        if (agg) {
            *nalLength = static_cast<int>(m_agg.size());
            return m_agg.data();
        }
        // The payload starts at byte 12 or later, so the four bytes before it belong to the RTP
        // head, whose fields have been read by now.
        memcpy(pl - 4, kStartCode, 4);
        *nalLength = plen + 4;
        return pl - 4;
    }

    // While waiting, a slice passes if it is of an IDR type and a boundary is set, by a parameter
    // set before it or by its own marker bit. Other slices clear the boundary. Skipped packets
    // still update m_wLastSeq, or the continuity test below would see a gap at the key frame.
    if (m_bIdrWait) {
        if (marker) m_bBoundary = true;
        if (!m_bBoundary) {
            m_wLastSeq = m_wSeq;
            return nullptr;
        }
        if (!IsIdr(type)) {
            m_bBoundary = false;
            m_wLastSeq = m_wSeq;
            return nullptr;
        }
    }

    // The cast makes 0 the successor of 65535. A repeated or late packet counts as a gap too, and
    // the Reset means a new SPS or VPS is needed as well.
    if (m_wSeq != static_cast<uint16_t>(m_wLastSeq + 1)) {
        StreamLog(2, "CRtpFrameAssembler sequence %u after %u: waiting for the next key frame", m_wSeq, m_wLastSeq);
        m_wLastSeq = m_wSeq;
        Reset();
        return nullptr;
    }
    m_wLastSeq = m_wSeq;

    if (fu && !fuStart && m_nLen == 0) return nullptr;  // the fragment's start never came
    m_bAssembling = true;
    if (agg) {
        if (!Grow(static_cast<int>(m_agg.size()))) {
            Reset();
            return nullptr;
        }
        Append(m_agg.data(), static_cast<int>(m_agg.size()));
    } else if (!fu) {
        if (!Grow(plen + 4)) {
            Reset();
            return nullptr;
        }
        Append(kStartCode, 4);
        Append(pl, plen);
    } else {
        const int skip = headLen + 1;
        const int data = plen - skip;
        // Counts the start code and NAL header for every fragment, though they are written just
        // for the first.
        if (!Grow(data + 4 + headLen)) {
            Reset();
            return nullptr;
        }
        if (fuStart) {
            Append(kStartCode, 4);
            uint8_t h[2];
            if (m_nH265) {
                h[0] = static_cast<uint8_t>((type << 1) | (pl[0] & 0x81));
                h[1] = pl[1];
            } else {
                h[0] = static_cast<uint8_t>((pl[0] & 0xE0) | type);
            }
            Append(h, headLen);
        }
        Append(pl + skip, data);
    }
    if (!marker) return nullptr;
    *nalLength = m_nLen;
    // The bytes stay in m_pBuf until the next call appends over them.
    m_nLen = 0;
    // Dropped once the picture is complete; until then its packets pass through the waiting branch
    // above on the boundary still set.
    if (IsIdr(type)) m_bIdrWait = false;
    return m_pBuf;
}

}  // namespace streamio
