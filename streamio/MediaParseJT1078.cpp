/*
 * Cuts a JT/T 1078 byte stream, arriving in pieces of any size, into packets and hands the frames
 * made from them to OnFrame. Parse runs AnalyzeContent over the bytes and keeps what it did not
 * consume in m_packet for the next call. ParsePacket joins video sub-packets in m_video, while
 * each audio packet goes out by itself, as a frame or as a listen record. DeliverVideo sorts
 * finished video by its NAL type and collects key frame parts in m_key. Nothing here locks these
 * buffers, so calls must come one at a time, with ResetParser between two streams.
 */
#include "streamio/MediaParseJT1078.h"

#include <algorithm>
#include <cstring>

#include "hubwire/netcommon/MediaText.h"
#include "hubwire/netcommon/SpsReader.h"
#include "platform/core/Tick.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {

// Stands in front of each packet header. The header length and the offsets in JT1078_ParsePackHead
// do not count these 4 bytes.
const uint8_t kMarker[4] = {0x30, 0x31, 0x63, 0x64};
// Pieces appended to a non-empty packet buffer at once: the buffer then never
// holds more than one incomplete packet and one piece.
constexpr int kAppendChunk = 65536;

// The bytes 12 34 (hex) give 0x1234 with be set and 0x3412 without.
uint16_t Be16(const uint8_t* p, bool be) { return be ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }

uint64_t Be64(const uint8_t* p, bool be) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = be ? (v << 8 | p[i]) : (v << 8 | p[7 - i]);
    return v;
}

// Put32 and Put16 write in the byte order of the host, unlike the packet fields, which
// AnalyzeContent reads as big-endian. memcpy allows any alignment.
void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// Grows `buf` to hold `need` bytes: (held + 2 x new) rounded down to a
// multiple of 4, never less than needed. False past the cap.
bool Reserve(std::vector<uint8_t>& buf, int held, int add, int cap) {
    int64_t need = int64_t(held) + add;
    if (need > cap) return false;
    if (need <= int64_t(buf.size())) return true;
    // With 1000 bytes held and 501 new, 2002 is rounded down to 2000. With 1001 held and 1 new,
    // 1003 becomes 1000, too small for 1002, so the max below puts it back to 1002.
    int64_t grown = (int64_t(held) + 2 * int64_t(add)) & ~int64_t(3);
    grown = std::min<int64_t>(std::max(grown, need), cap);
    buf.resize(static_cast<size_t>(grown));
    return true;
}

}  // namespace

bool JT1078_IsMediaPackHead(const uint8_t* data, int length) {
    return data && length >= 4 && memcmp(data, kMarker, 4) == 0;
}

// Looks for the marker from *pos on and moves *pos to it. Without a match *pos ends 4 bytes before
// the end, so a marker cut off by the end of the data is seen again with the next piece. With
// fewer than 4 bytes to search, *pos stays as it was.
bool JT1078_SearchMediaPackHead(const uint8_t* data, int length, int* pos) {
    if (!data || !pos || *pos < 0 || length - *pos < 4) return false;
    const uint8_t* p = data + *pos;
    const uint8_t* end = data + length;
    while (end - p >= 4) {
        // The count stops 3 bytes early, so a hit always has 4 readable bytes for the memcmp.
        p = static_cast<const uint8_t*>(memchr(p, kMarker[0], static_cast<size_t>(end - p - 3)));
        if (!p) break;
        if (memcmp(p, kMarker, 4) == 0) {
            *pos = static_cast<int>(p - data);
            return true;
        }
        ++p;
    }
    *pos = length - 4;
    return false;
}

// Length behind the marker: 12 fixed bytes, then 8 of stamp for types 0-3, 4 of intervals for
// types 0-2, and 2 of body length. That makes 26, 22 or 14, and must match the steps of `at` in
// JT1078_ParsePackHead.
int JT1078_HeadLength(uint8_t dataType) {
    // Video I, P and B frames carry both interval fields.
    if (dataType <= 2) return 26;
    if (dataType == 3) return 22;
    return 14;
}

// d points behind the marker. Returns the header length, or 0 while the header is incomplete, in
// which case info is left untouched. The minimum length is checked first because the data type in
// d[11] decides how long the header really is.
int JT1078_ParsePackHead(const uint8_t* d, int length, _tagJT1078PackInfo* info, bool be) {
    if (!d || !info || length < kJT1078MinHead) return 0;
    const uint8_t dataType = d[11] >> 4;
    const int hl = JT1078_HeadLength(dataType);
    if (length < hl) return 0;
    memset(info, 0, sizeof(*info));
    info->version = d[0] >> 6;
    info->padding = (d[0] >> 5) & 1;
    info->extension = (d[0] >> 4) & 1;
    info->csrcCount = d[0] & 0x0F;
    info->marker = d[1] >> 7;
    info->payloadType = d[1] & 0x7F;
    info->sequence = Be16(d + 2, be);
    // Each byte holds two digits, high half first: 0x13 becomes the characters 1 and 3, so 6 bytes
    // give 12 digits.
    for (int i = 0; i < 6; ++i) {
        info->sim[2 * i] = static_cast<char>(0x30 | (d[4 + i] >> 4));
        info->sim[2 * i + 1] = static_cast<char>(0x30 | (d[4 + i] & 0x0F));
    }
    info->channel = d[10];
    info->dataType = dataType;
    info->subPacket = d[11] & 0x0F;
    int at = 12;
    if (dataType <= 3) {
        // A stamp of 5 is stored as 5000. DeliverListen multiplies its tick count by the same
        // 1000, so the two must change together. Types above 3 carry no stamp and keep 0.
        info->stamp = Be64(d + at, be) * 1000;
        at += 8;
    }
    if (dataType <= 2) {
        info->lastIInterval = Be16(d + at, be);
        info->lastFrameInterval = Be16(d + at + 2, be);
        at += 4;
    }
    info->bodyLength = Be16(d + at, be);
    return hl;
}

// Chosen by pixel count, not by shape: 704x576 is 405504 and still gives 4, 1280x720 is 921600 and
// gives 6. The 64-bit product cannot overflow.
uint8_t ResolutionCodeOf(int width, int height) {
    const int64_t px = int64_t(width) * height;
    if (px <= 25344) return 1;
    if (px <= 101376) return 2;
    if (px <= 202752) return 3;
    if (px <= 405504) return 4;
    if (px <= 777600) return 5;
    return 6;
}

CMediaParseRtp::CMediaParseRtp()
    : m_packet(kJT1078StartBuffer), m_video(kJT1078StartBuffer), m_key(kJT1078StartBuffer) {}

CMediaParseRtp::~CMediaParseRtp() = default;

// Forgets unfinished data and clears the once-only flags, so the next stream decides its audio
// type anew and gets its heads again. The buffers keep their size, and the counts of skipped
// packets and dropped frames go on.
void CMediaParseRtp::ResetParser() {
    m_nPacketHeld = 0;
    m_nVideoHeld = 0;
    m_nKeyHeld = 0;
    m_bVideoDropping = false;
    m_bAudioHeadSent = m_bListenHeadSent = 0;
    m_bMediaHeadSent = 0;
    m_bSpsTried = false;
    m_cResolution = 2;
    m_bDevAudioHead = 0;
    m_dwAudioType = 0;
}

// With nothing held, the caller's bytes are parsed in place and only the unconsumed rest is
// copied. Otherwise up to 65536 bytes are appended and the buffer is parsed: of 100000 bytes,
// 65536 go in first, and the other 34464 are parsed in place if that left nothing held.
void CMediaParseRtp::Parse(const uint8_t* data, int length) {
    if (!data || length <= 0) return;
    while (length > 0) {
        if (m_nPacketHeld == 0) {
            int used = AnalyzeContent(data, length);
            int rest = length - used;
            if (rest > 0) {
                // Less than one packet is left (or the last 4 bytes of a search).
                if (rest > kJT1078MaxPacket) {
                    used = length - 4;
                    rest = 4;
                }
                Reserve(m_packet, 0, rest, kJT1078MaxPacket + kAppendChunk);
                memcpy(m_packet.data(), data + used, static_cast<size_t>(rest));
                m_nPacketHeld = rest;
            }
            return;
        }
        const int add = std::min(length, kAppendChunk);
        if (!Reserve(m_packet, m_nPacketHeld, add, kJT1078MaxPacket + kAppendChunk)) {
            m_nPacketHeld = 0;  // cannot happen: the held rest is below one packet
            continue;
        }
        memcpy(m_packet.data() + m_nPacketHeld, data, static_cast<size_t>(add));
        m_nPacketHeld += add;
        data += add;
        length -= add;
        int used = AnalyzeContent(m_packet.data(), m_nPacketHeld);
        int rest = m_nPacketHeld - used;
        // Moves the unconsumed rest to the front, where the next piece is appended; memmove
        // because the two ranges may overlap.
        if (used > 0 && rest > 0) memmove(m_packet.data(), m_packet.data() + used, static_cast<size_t>(rest));
        m_nPacketHeld = rest;
    }
}

// Handles each complete packet and returns the number of bytes consumed. The bytes from there on
// must be given again with more data behind them; an incomplete packet is left whole, from its
// marker on.
int CMediaParseRtp::AnalyzeContent(const uint8_t* data, int length) {
    int pos = 0;
    while (pos < length) {
        int from = pos;
        if (!JT1078_SearchMediaPackHead(data, length, &pos)) {
            if (pos > from)
                StreamLog(1, "CMediaParseJT1078::AnalyzeContent Packet JT1078_SearchMediaPackHead Failed(%d:%d)",
                          length, pos);
            return std::max(pos, from);
        }
        _tagJT1078PackInfo info;
        const int hl = JT1078_ParsePackHead(data + pos + 4, length - pos - 4, &info, true);
        if (hl == 0) break;  // the header is not complete
        // An audio packet at pos 0 with a 320-byte body ends at 4 + 22 + 320 = 346.
        const int64_t end = int64_t(pos) + 4 + hl + info.bodyLength;
        // Tested before the check for a complete body, so that a wrong length in a bad header
        // cannot make the parser wait for bytes. The body may thus be partly absent, which is why
        // the log copies at most the bytes present.
        if (info.version != 2) {
            const uint8_t* b = data + pos + 4 + hl;
            const int avail = static_cast<int>(std::min<int64_t>(5, length - (pos + 4 + hl)));
            uint8_t first[5] = {};
            if (avail > 0) memcpy(first, b, static_cast<size_t>(avail));
            StreamLog(2,
                      "CMediaParseJT1078::AnalyzeContent ParsePacket Unvalid Rtp Packet (v:%d,cc:%d,P:%d,v:%d) pt:%d, "
                      "m:%d, type:%d, packet:%d, length:%d, %02X,%02X,%02X,%02X,%02X",
                      info.version, info.csrcCount, info.padding, info.version, info.payloadType, info.marker,
                      info.dataType, info.subPacket, info.bodyLength, first[0], first[1], first[2], first[3], first[4]);
            // Its lengths cannot be trusted: search again behind its marker.
            ++m_qwSkipped;
            pos += 4;
            continue;
        }
        if (end > length) break;  // the body is not complete
        ParsePacket(info, data + pos + 4 + hl, info.bodyLength);
        pos = static_cast<int>(end);
    }
    return pos;
}

// Sub-packet 0 is a whole frame, 1 the first part, 2 the last, and other values lie between: 1, 3,
// 2 fills m_video three times and delivers once. When a frame outgrows the limit, m_bVideoDropping
// discards its later parts until a 2 ends it or a 0 or 1 starts the next.
void CMediaParseRtp::ParsePacket(const _tagJT1078PackInfo& info, const uint8_t* body, int length) {
    if (IsRealAV()) {
        if (info.dataType <= 2) {
            // A first or whole sub-packet starts a frame: bytes of a frame
            // whose last sub-packet never came are dropped.
            if ((info.subPacket == 0 || info.subPacket == 1) && (m_nVideoHeld > 0 || m_bVideoDropping)) {
                // Counted only if bytes are held: an oversized frame was already counted when it
                // was given up.
                if (m_nVideoHeld > 0) ++m_qwDroppedFrames;
                m_nVideoHeld = 0;
                m_bVideoDropping = false;
            }
            if (!m_bVideoDropping) {
                // The frame takes the stamp of its first part; later parts do not change it.
                if (m_nVideoHeld == 0) {
                    m_videoStamp[0] = static_cast<uint32_t>(info.stamp);
                    m_videoStamp[1] = static_cast<uint32_t>(info.stamp >> 32);
                }
                if (Reserve(m_video, m_nVideoHeld, length, kJT1078MaxFrame)) {
                    if (length) memcpy(m_video.data() + m_nVideoHeld, body, static_cast<size_t>(length));
                    m_nVideoHeld += length;
                } else {
                    ++m_qwDroppedFrames;
                    m_nVideoHeld = 0;
                    m_bVideoDropping = true;
                }
            }
            if (info.subPacket == 0 || info.subPacket == 2) {
                if (!m_bVideoDropping) DeliverVideo();
                m_nVideoHeld = 0;
                m_bVideoDropping = false;
            }
        } else if (info.dataType == 3) {
            // The type must be settled before the head goes out, because the head carries it, and
            // the head goes out once, ahead of the first audio frame.
            DecideAudioType(info, body, length);
            if (!m_bAudioHeadSent) {
                m_bAudioHeadSent = 1;
                SendMediaHead(m_dwAudioType);
            }
            DeliverAudio(info, body, length);
        } else {
            StreamLog(0, "CMediaParseJT1078::ParsePacket RealAV Unkown packet");
        }
    } else if (IsAudioListen()) {
        if (info.dataType == 3) {
            DecideAudioType(info, body, length);
            if (!m_bListenHeadSent) {
                m_bListenHeadSent = 1;
                uint8_t head[kListenHeadSize] = {};
                Put32(head, 0x60000001);
                Put16(head + 4, static_cast<uint16_t>(m_dwAudioType));
                Put16(head + 6, 104);
                OnFrame(reinterpret_cast<const char*>(head), kListenHeadSize, kFrameListenHead, 0, 0, 0);
            }
            DeliverListen(info, body, length);
        } else {
            StreamLog(0, "CMediaParseJT1078::ParsePacket AudioListen Unkown packet");
        }
    }
}

// The first audio packet decides for the whole stream; a non-zero m_dwAudioType marks the decision
// as made until ResetParser.
void CMediaParseRtp::DecideAudioType(const _tagJT1078PackInfo& info, const uint8_t* body, int length) {
    if (m_dwAudioType) return;
    const bool headed = length >= 4 && body[0] == 0x00 && body[1] == 0x01;
    switch (info.payloadType) {
        case 6: m_dwAudioType = 10; m_bDevAudioHead = headed; break;
        case 7: m_dwAudioType = 18; m_bDevAudioHead = 1; break;
        case 26: m_dwAudioType = 2; m_bDevAudioHead = headed; break;
        default: {
            // The 4-byte device head does not count: a headed body of 54 bytes has n = 50 and
            // gives type 1, while 160 bytes without a head give type 8.
            int n = headed ? length - 4 : length;
            m_dwAudioType = (n == 50 || n == 100) ? 1 : 8;
            m_bDevAudioHead = headed;
        }
    }
    StreamLog(1, "CMediaParseJT1078::GetAudioType:%d , DevAudioHisHead:%d", static_cast<int>(m_dwAudioType),
              m_bDevAudioHead);
}

// Returns audio that starts with the device head, adding one where the stream has none: a 320-byte
// body becomes 324 bytes with a length field of 160. The result points into body or m_devAudio, so
// it is good only until the next call.
const char* CMediaParseRtp::AudioData(const uint8_t* body, int length, int* outLength) {
    if (m_bDevAudioHead) {
        *outLength = length;
        return reinterpret_cast<const char*>(body);
    }
    // The device audio head: 00 01 and the body length in 16-bit words.
    if (static_cast<int>(m_devAudio.size()) < length + 4) m_devAudio.resize(static_cast<size_t>(length) + 4);
    m_devAudio[0] = 0x00;
    m_devAudio[1] = 0x01;
    Put16(m_devAudio.data() + 2, static_cast<uint16_t>(length / 2));
    if (length) memcpy(m_devAudio.data() + 4, body, static_cast<size_t>(length));
    *outLength = length + 4;
    return reinterpret_cast<const char*>(m_devAudio.data());
}

void CMediaParseRtp::DeliverAudio(const _tagJT1078PackInfo& info, const uint8_t* body, int length) {
    int n = 0;
    const char* a = AudioData(body, length, &n);
    OnFrame(a, n, kFrameAudio, static_cast<uint32_t>(info.stamp), static_cast<uint32_t>(info.stamp >> 32), 0);
}

void CMediaParseRtp::DeliverListen(const _tagJT1078PackInfo& info, const uint8_t* body, int length) {
    int n = 0;
    const char* a = AudioData(body, length, &n);
    // A packet without a stamp gets the local tick count, brought to the same scale.
    uint64_t stamp = info.stamp ? info.stamp : uint64_t(platform::GetTickCount()) * 1000;
    // The record is the audio length, the two stamp halves and the audio: 324 bytes of audio make
    // 336. Growing to four times the audio size saves later allocations, and the old content may
    // go because the whole record is rewritten.
    if (static_cast<int>(m_record.size()) < n + 12) m_record.assign(std::max<size_t>(size_t(4) * n, size_t(n) + 12), 0);
    Put32(m_record.data(), static_cast<uint32_t>(n));
    Put32(m_record.data() + 4, static_cast<uint32_t>(stamp));
    Put32(m_record.data() + 8, static_cast<uint32_t>(stamp >> 32));
    if (n) memcpy(m_record.data() + 12, a, static_cast<size_t>(n));
    OnFrame(reinterpret_cast<const char*>(m_record.data()), n + 12, kFrameListenRecord, static_cast<uint32_t>(stamp),
            static_cast<uint32_t>(stamp >> 32), 0);
}

// Called with the audio type before the first audio frame and with 0 once an SPS has been read, so
// a stream can get two heads. A head sent before the SPS carries the default resolution code 2.
void CMediaParseRtp::SendMediaHead(uint32_t audioType) {
    uint8_t head[kMediaHeadSize] = {};
    Put32(head, 0x40000001);
    Put32(head + 8, audioType);
    head[100] = m_cResolution;
    OnFrame(reinterpret_cast<const char*>(head), kMediaHeadSize, kFrameMediaHead, 0, 0, 0);
}

// Sends the collected key frame parts as one frame and empties the buffer. Does nothing when it is
// empty, so callers need not check.
void CMediaParseRtp::DeliverKey() {
    if (m_nKeyHeld <= 0) return;
    OnFrame(reinterpret_cast<const char*>(m_key.data()), m_nKeyHeld, kFrameKey, m_keyStamp[0], m_keyStamp[1], 0);
    m_nKeyHeld = 0;
}

// The first part sets the stamp for the whole key frame. On overflow both the held parts and the
// new one are dropped.
bool CMediaParseRtp::AppendKey(const uint8_t* data, int length) {
    if (!Reserve(m_key, m_nKeyHeld, length, kJT1078MaxFrame)) {
        // Parameter sets without a picture piling up: start again.
        ++m_qwDroppedFrames;
        m_nKeyHeld = 0;
        return false;
    }
    if (m_nKeyHeld == 0) {
        m_keyStamp[0] = m_videoStamp[0];
        m_keyStamp[1] = m_videoStamp[1];
    }
    memcpy(m_key.data() + m_nKeyHeld, data, static_cast<size_t>(length));
    m_nKeyHeld += length;
    return true;
}

void CMediaParseRtp::GenMediaHeadFromSPS(const uint8_t* frame, int length) {
    if (m_bSpsTried || m_bMediaHeadSent) return;
    // Set before the attempt, so an SPS that cannot be read is not tried again until ResetParser.
    m_bSpsTried = true;
    if (length <= 4) return;
    // Skips the 4-byte start code. The reader works on a copy, so the frame that DeliverVideo
    // appends to the key buffer afterwards stays as received.
    std::vector<uint8_t> copy(frame + 4, frame + length);
    int w = 0, h = 0, fps = 0;
    if (!netcommon::ParseSpsInfo(copy.data(), static_cast<int>(copy.size()), &w, &h, &fps)) return;
    m_cResolution = ResolutionCodeOf(w, h);
    m_bMediaHeadSent = 1;
    SendMediaHead(0);
    StreamLog(1, " CMediaParseRtp::GenMediaHeadFromSPS Success(nWidth:%d-nHeight:%d)", w, h);
}

void CMediaParseRtp::DeliverVideo() {
    const uint8_t* f = m_video.data();
    const int n = m_nVideoHeld;
    // Too short to have a NAL header at byte 4: the frame is dropped, but waiting key parts still
    // go out.
    if (n < 5) {
        DeliverKey();
        return;
    }
    // The low five bits of the byte behind the start code are the H.264 NAL type: 0x41 gives 1, a
    // plain slice, and 0x65 gives 5, an IDR picture. Delivering the waiting key parts before
    // anything else keeps the frames in stream order.
    switch (f[4] & 0x1F) {
        case 1:
            DeliverKey();
            OnFrame(reinterpret_cast<const char*>(f), n, kFrameP, m_videoStamp[0], m_videoStamp[1], 0);
            break;
        case 5:
            // The picture joins the parts already waiting, so they leave together as one key
            // frame.
            AppendKey(f, n);
            DeliverKey();
            break;
        case 6:
        case 8:
            // Held back without delivery, to go out in front of the picture that follows.
            AppendKey(f, n);
            break;
        case 7: {
            DeliverKey();
            // Comes before the SPS is stored, so the media head reaches the receiver ahead of the
            // key frame it describes.
            GenMediaHeadFromSPS(f, n);
            AppendKey(f, n);
            static const uint8_t sc[4] = {0, 0, 0, 1};
            if (std::search(f, f + n, sc, sc + 4) != f + n) DeliverKey();
            break;
        }
        default:
            // Other NAL types are not passed on; they only flush the waiting key parts.
            DeliverKey();
            break;
    }
}

}  // namespace streamio
