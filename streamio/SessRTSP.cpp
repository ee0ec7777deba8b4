/*
 * Drives an RTSP client over the single TCP connection of the base session. A reply is matched by
 * CSeq to the request that caused it, and handling it sends the next one: OPTIONS, DESCRIBE, SETUP
 * for audio, SETUP for video, PLAY. Once PLAY is accepted, the same receive buffer is read as
 * interleaved packets; video runs through the RTP assembler and the key frame buffer, audio goes
 * straight on, and both end in Deliver, which calls the owner. m_reqLock guards the CSeq counter,
 * URL, session id and pending requests. The receive and key buffers have no lock, so receive calls
 * must not overlap.
 */
#include "streamio/SessRTSP.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hubwire/netcommon/MediaText.h"
#include "streamio/Global.h"
#include "streamio/IOBase.h"
#include "platform/core/Tick.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {

// Must stay above 65539 bytes, the largest interleaved packet (4 + 65535), or such a packet could
// never become whole in the buffer.
constexpr int kRecvCapacity = 102400;
constexpr int kKeyInitial = 102400;
constexpr int kMaxKeyFrame = 8 * 1024 * 1024;
const char kUserAgent[] = "lumara (6.1.0.1 2012-06-14)";

// Reads byte by byte, so p needs no alignment: 01 02 00 00 gives 513.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// The low 32 bits of the object's address, enough to tell sessions apart in the log.
unsigned long Id(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); }

// The value of a header field as a text (empty when absent); `found` says
// whether the field was there.
std::string Field(const char* text, const char* name, bool* found) {
    const char* v = nullptr;
    int n = 0;
    *found = netcommon::FindHeaderField(text, name, static_cast<int>(strlen(name)), &v, &n) != 0;
    // v stays null when the field is absent, so the text is built from it only after a hit, with
    // the explicit length n.
    return *found ? std::string(v, static_cast<size_t>(n)) : std::string();
}

// A decimal number of at most 9 digits, optionally signed; false otherwise.
bool ParseInt(const std::string& s, long* out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    size_t digits = 0;
    long v = 0;
    // A tenth digit is taken only so that the check below can refuse the number: "1234567890"
    // fails instead of being cut to nine digits. Text after the digits is ignored, so "42;x" gives
    // 42.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 10) {
        v = v * 10 + (s[i++] - '0');
        ++digits;
    }
    if (digits == 0 || digits > 9) return false;
    *out = neg ? -v : v;
    return true;
}

}  // namespace

// The interleaved channel numbers are fixed here, audio 0 and 1, video 2 and 3. SETUP proposes
// them and HandleRTPPacket sorts packets by them, so the four values must differ.
CSessRTSP::CSessRTSP() {
    m_recv.resize(kRecvCapacity);
    m_key.resize(kKeyInitial);
    m_audio.rtpChannel = 0;
    m_audio.rtcpChannel = 1;
    m_video.rtpChannel = 2;
    m_video.rtcpChannel = 3;
    m_assembler.Init(96);
}

CSessRTSP::~CSessRTSP() { m_assembler.Free(); }

// Joins the stream's identity with commas; SendMediaReq encodes the result and uses it as the URL
// path. Session "s1", device "d1", channel 0, stream type 1 and flags 0 and 1 give
// "s1,3,d1,0,1,0,1,0". The stream type passes through int8_t, so 255 is written as -1. Null texts
// become empty, and a result over 255 characters is cut.
std::string CSessRTSP::BuildUrlText(const char* session, const char* devIdno, int channel, int streamType,
                                    int decoderFlag, int requestFlag) {
    char text[256];
    snprintf(text, sizeof(text), "%s,%d,%s,%d,%d,%d,%d,0", session ? session : "", 3, devIdno ? devIdno : "", channel,
             static_cast<int>(static_cast<int8_t>(streamType)), decoderFlag, requestFlag);
    return text;
}

// Drops what an earlier connection left behind. CSeq restarts at 0, so old pending entries must go
// too, or a new reply could match an old request. Half-received bytes and a half-built key frame
// are discarded, and m_bKeyWait holds back P frames until the new connection brings a key frame.
void CSessRTSP::ResetConnection() {
    {
        CAutoLock lk(m_reqLock);
        m_szSessionId[0] = 0;
        m_nCSeq = 0;
        m_szUrl[0] = 0;
        m_pending.clear();
    }
    m_bStreaming = 0;
    m_nRecvLen = 0;
    m_assembler.Reset();
    m_nKeyLen = 0;
    ResetRate();
    m_bKeyWait = 1;
    m_bH265 = 0;
    m_assembler.SetH265(0);
}

void CSessRTSP::OnBeforeOpen() { ResetConnection(); }

// Sends only OPTIONS; HandleReply carries the handshake on from there, and the owner hears MSG_OK
// when PLAY succeeds, not here. The owner's values are read under m_ownerLock and the URL is
// stored under m_reqLock, because later requests reuse it. Returns 0 without an owner.
int CSessRTSP::SendMediaReq() {
    StreamLog(3, "CSessRTSP::OnConnSuc");
    std::string text;
    {
        CAutoLock lk(m_ownerLock);
        if (!m_pOwner) return 0;
        text = BuildUrlText(m_pOwner->GetSession(), m_pOwner->GetDevIDNO(), m_pOwner->GetChannel(),
                            m_pOwner->GetStreamType(), (GetCGlobal() && GetCGlobal()->GetDecoderArg() != 0) ? 1 : 0,
                            m_pOwner->GetReqFlag1() ? 1 : 0);
    }
    char* b64 = netcommon::Base64Encode(text.data(), static_cast<int>(text.size()));
    if (!b64) return 0;
    const std::string addr = GetCurrentAddr();
    int port;
    {
        CAutoLock lk(m_addrLock);
        port = m_svrAddrInfo.port;
    }
    {
        CAutoLock lk(m_reqLock);
        snprintf(m_szUrl, sizeof(m_szUrl), "rtsp://%s:%d/%s", addr.c_str(), port, b64);
    }
    delete[] b64;
    return SendRequest(kOptions, nullptr, nullptr);
}

// Builds one request and records it under its CSeq. kind indexes kNames, and the test kind >=
// kPlay relies on PLAY, SET_PARAMETER and TEARDOWN following SETUP in that order. Returns 1 once
// the pool has taken the text, which says nothing about the server's answer.
int CSessRTSP::SendRequest(int kind, Track* track, const char* extraLine) {
    static const char* const kNames[] = {"", "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "SET_PARAMETER", "TEARDOWN"};
    char text[1400];
    int n = 0;
    int cseq;
    {
        CAutoLock lk(m_reqLock);
        cseq = ++m_nCSeq;
        if (kind == kSetup) {
            n = snprintf(text, sizeof(text), "SETUP %s/%s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\n", m_szUrl,
                         track ? track->control.c_str() : "", cseq, kUserAgent);
            // The first SETUP has no session id yet; the second carries the one taken from the
            // first reply.
            if (m_szSessionId[0] && n > 0 && n < static_cast<int>(sizeof(text)))
                n += snprintf(text + n, sizeof(text) - n, "Session: %s\r\n", m_szSessionId);
            if (n > 0 && n < static_cast<int>(sizeof(text)))
                n += snprintf(text + n, sizeof(text) - n, "Transport: RTP/AVP/TCP;unicast;interleaved=%d-%d\r\n\r\n",
                              track ? track->rtpChannel : 0, track ? track->rtcpChannel : 1);
        } else {
            n = snprintf(text, sizeof(text), "%s %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\n", kNames[kind], m_szUrl,
                         cseq, kUserAgent);
            if (kind >= kPlay && n > 0 && n < static_cast<int>(sizeof(text)))
                n += snprintf(text + n, sizeof(text) - n, "Session: %s\r\n", m_szSessionId);
            if (kind == kPlay && n > 0 && n < static_cast<int>(sizeof(text)))
                n += snprintf(text + n, sizeof(text) - n, "Range: npt=0.000-\r\n");
            if (kind == kSetParameter && extraLine && n > 0 && n < static_cast<int>(sizeof(text)))
                n += snprintf(text + n, sizeof(text) - n, "%s\r\n", extraLine);
            if (n > 0 && n < static_cast<int>(sizeof(text))) n += snprintf(text + n, sizeof(text) - n, "\r\n");
        }
        // snprintf returns the length it wanted, so n at or above 1400 means the text was cut. The
        // appends above are skipped in that case, since sizeof(text) - n would no longer be a
        // valid size.
        if (n <= 0 || n >= static_cast<int>(sizeof(text))) {
            StreamLog(1, "CSessRTSP[%08lX]::SendRequest request %d too long", Id(this), kind);
            return 0;
        }
        // Recorded before the bytes go out, because the reply may arrive on another thread before
        // SendBytes returns.
        m_pending[cseq] = Pending{kind, track};
    }
    if (SendBytes(text, n)) return 1;
    StreamLog(1, "CSessRTSP[%08lX]::SendRequest No Buffer", Id(this));
    // The lock was released for the send and is taken again to remove the entry of a request that
    // never left.
    CAutoLock lk(m_reqLock);
    m_pending.erase(cseq);
    return 0;
}

// The line holds at most 255 characters and null arguments become empty. The server's reply only
// clears the pending entry, so a return of 1 means sent, not accepted.
int CSessRTSP::SetParameter(const char* name, const char* value) {
    char line[256];
    snprintf(line, sizeof(line), "%s: %s", name ? name : "", value ? value : "");
    // The line goes into a request: line breaks would start new headers.
    for (char* c = line; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
    return SendRequest(kSetParameter, nullptr, line);
}

// The tick is set before the flag, so whoever sees the flag finds a valid time. Both are set
// before the send because OnSendComplete may run before SendRequest returns; a failed send takes
// the flag back.
int CSessRTSP::SendEnd() {
    m_dwEndTick = platform::GetTickCount();
    m_bEndPending = 1;
    if (!SendRequest(kTeardown, nullptr, nullptr)) m_bEndPending = 0;
    return 1;
}

// Closes the connection once the TEARDOWN text has been written and the session is no longer
// connected. Closing earlier could cut the request off before the server has it.
void CSessRTSP::OnSendComplete(const char* data, uint32_t) {
    // TEARDOWN is the last thing a closing session sends.
    if (m_bEndPending.load() && !m_bConnected.load() && data && memcmp(data, "TEARDOWN", 8) == 0) {
        m_bEndPending = 0;
        Close();
    }
}

// Feeds the input through the fixed buffer in pieces: of 150000 bytes arriving at an empty buffer,
// 102400 are copied and parsed first, and the rest follows into the space that frees.
void CSessRTSP::OnRecvData(const char* data, int length, uint32_t, const sockaddr_in*) {
    if (!data || length <= 0) return;
    AddRecvBytes(length);
    int pos = 0;
    while (pos < length) {
        const int space = kRecvCapacity - m_nRecvLen;
        // The buffer is full and the parser could use none of it, for example a reply header that
        // never ends. Buffered bytes, the rest of this input and the pending key frame are
        // dropped, and P frames wait for the next key frame.
        if (space <= 0) {
            StreamLog(1, "CSessRTSP[%08lX]::ProcRecvData nLeaveLen <= 0", Id(this));
            m_nRecvLen = 0;
            m_nKeyLen = 0;
            m_bKeyWait = 1;
            return;
        }
        const int piece = std::min(space, length - pos);
        memcpy(m_recv.data() + m_nRecvLen, data + pos, static_cast<size_t>(piece));
        m_nRecvLen += piece;
        pos += piece;
        ProcessBuffer();
    }
}

// Consumes whole replies or packets from the front and keeps an incomplete tail for the next call.
// The mode is tested on each round because the PLAY reply and the first media packets can share
// one buffer.
void CSessRTSP::ProcessBuffer() {
    uint8_t* buf = m_recv.data();
    int at = 0;
    while (at < m_nRecvLen) {
        if (!m_bStreaming) {
            const int used = ProcessReplies(buf + at, m_nRecvLen - at);
            at += used;
            if (!m_bStreaming || used == 0) break;
            continue;
        }
        const int used = HandleRTPPacket(buf + at, m_nRecvLen - at);
        if (used == 0) break;
        at += used;
    }
    if (at > 0) {
        // The tail moves to the front, where OnRecvData appends to it; the ranges may overlap,
        // hence memmove.
        memmove(buf, buf + at, static_cast<size_t>(m_nRecvLen - at));
        m_nRecvLen -= at;
    }
}

// Returns the number of bytes used, 0 while the first header block is incomplete. A block that is
// not a reply or has no positive CSeq is skipped by its header length.
int CSessRTSP::ProcessReplies(const uint8_t* data, int length) {
    int at = 0;
    while (at < length) {
        const char* block = reinterpret_cast<const char*>(data + at);
        int headLen = 0;
        if (!netcommon::FindHeaderEnd(block, length - at, &headLen)) break;
        const std::string head(block, static_cast<size_t>(headLen));
        unsigned status = 0;
        // The version is skipped and the status read: "RTSP/1.0 200 OK" gives 200.
        if (sscanf(head.c_str(), "RTSP/%*s%u", &status) != 1) {
            StreamLog(2, "CSessRTSP[%08lX] not a reply: %d bytes skipped", Id(this), headLen);
            at += headLen;
            continue;
        }
        bool found = false;
        long cseq = 0;
        const std::string cseqText = Field(head.c_str(), "CSeq:", &found);
        if (!found || !ParseInt(cseqText, &cseq) || cseq <= 0) {
            StreamLog(2, "CSessRTSP[%08lX] reply without a CSeq skipped", Id(this));
            at += headLen;
            continue;
        }
        long bodyLen = 0;
        const std::string lenText = Field(head.c_str(), "Content-Length:", &found);
        // Header and body must fit the receive buffer together, or the wait for the body could
        // never end. A 200-byte header allows a body of up to 102200 bytes.
        if (found && (!ParseInt(lenText, &bodyLen) || bodyLen < 0 || bodyLen > kRecvCapacity - headLen)) {
            StreamLog(1, "CSessRTSP[%08lX] reply with Content-Length \"%.16s\" refused", Id(this), lenText.c_str());
            at += headLen;
            continue;
        }
        if (length - at - headLen < bodyLen) break;  // the body is still coming
        HandleReply(head.c_str(), headLen, block + headLen, static_cast<int>(bodyLen));
        at += headLen + static_cast<int>(bodyLen);
        if (m_bStreaming) break;  // what follows the PLAY reply is interleaved data
    }
    return at;
}

void CSessRTSP::HandleReply(const char* head, int, const char* body, int bodyLength) {
    unsigned status = 0;
    sscanf(head, "RTSP/%*s%u", &status);
    bool found = false;
    long cseq = 0;
    ParseInt(Field(head, "CSeq:", &found), &cseq);
    Pending p{};
    {
        CAutoLock lk(m_reqLock);
        auto it = m_pending.find(static_cast<int>(cseq));
        if (it == m_pending.end()) {
            StreamLog(2, "CSessRTSP[%08lX] reply to CSeq %ld that was not asked: dropped", Id(this), cseq);
            return;
        }
        // The entry is copied and erased before acting on it, so a repeated reply is dropped as
        // not asked for. The lock ends here because SendRequest takes it again.
        p = it->second;
        m_pending.erase(it);
    }
    switch (p.kind) {
    case kOptions:
        SendRequest(kDescribe, nullptr, nullptr);
        break;
    case kDescribe:
        ParseSdp(body, bodyLength);
        SendRequest(kSetup, &m_audio, nullptr);
        break;
    case kSetup: {
        const std::string sid = Field(head, "Session:", &found);
        if (found) {
            CAutoLock lk(m_reqLock);
            CopyText(m_szSessionId, sid.c_str(), sizeof(m_szSessionId) - 1);
        } else if (!m_szSessionId[0]) {
            StreamLog(2, "CSessRTSP[%08lX] SETUP reply without Session", Id(this));
        }
        // The track stored with the request tells which SETUP was answered: after audio comes
        // video, after video comes PLAY.
        if (p.track == &m_audio)
            SendRequest(kSetup, &m_video, nullptr);
        else
            SendRequest(kPlay, nullptr, nullptr);
        break;
    }
    case kPlay:
        HandlePlayResponse(static_cast<int>(status));
        break;
    default:
        break;
    }
}

// Walks the description line by line, accepting CR, LF or both as line ends. An "m=" line selects
// the track and the attribute lines after it go to that track; those before the first one, or
// under an unknown medium, are ignored. A line not of the form "x=" ends the parse.
void CSessRTSP::ParseSdp(const char* body, int length) {
    Track* current = nullptr;
    int at = 0;
    while (at < length) {
        int end = at;
        while (end < length && body[end] != '\r' && body[end] != '\n') ++end;
        const std::string line(body + at, static_cast<size_t>(end - at));
        if (end < length && body[end] == '\r') ++end;
        if (end < length && body[end] == '\n') ++end;
        at = end;
        if (line.empty()) continue;
        if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] != '=') break;
        if (line[0] == 'm') {
            char name[32] = {};
            unsigned short port = 0;
            unsigned pt = 0;
            // The second pattern takes a port with a count: "m=audio 5000/2 RTP/AVP 97" fails the
            // first at the slash and gives payload type 97 with the second.
            if (sscanf(line.c_str(), "m=%31s %hu RTP/AVP %u", name, &port, &pt) != 3 &&
                sscanf(line.c_str(), "m=%31s %hu/%*u RTP/AVP %u", name, &port, &pt) != 3) {
                current = nullptr;
                continue;
            }
            current = nullptr;
            // RTP payload types have 7 bits, so a larger number cannot occur in a packet.
            if (pt > 127) continue;
            if (strncasecmp(name, "video", 5) == 0)
                current = &m_video;
            else if (strncasecmp(name, "audio", 5) == 0)
                current = &m_audio;
            if (current) current->media.payloadType = static_cast<uint8_t>(pt);
            continue;
        }
        if (current) ParseSdpAttribute(line.c_str(), &current->media);
    }
}

void CSessRTSP::HandlePlayResponse(int status) {
    StreamLog(3, "CSessRTSP::HandlePlayResponse");
    if (status < 200 || status > 299) {
        // A refused PLAY brings no stream: report it rather than success.
        StreamLog(1, "CSessRTSP[%08lX] PLAY refused with status %d", Id(this), status);
        Fail(MSG_CONNECT_FAILED);
        return;
    }
    // Set before returning to the parser, which then treats the bytes after this reply as packets.
    m_bStreaming = 1;
    {
        CAutoLock lk(m_ownerLock);
        if (m_pOwner) m_pOwner->OnMessage(MSG_OK);
    }
    OnSessionReady();
}

// Returns the bytes used, or 0 to wait for more. An interleaved packet is '$', a channel byte, a
// big-endian length and the data: 24 02 05 DC is channel 2 with 1500 bytes, so 1504 are used. A
// packet on a channel without a branch is skipped whole.
int CSessRTSP::HandleRTPPacket(uint8_t* p, int length) {
    if (length < 5) return 0;
    if (p[0] == '$') {
        const int channel = p[1];
        const int n = p[2] << 8 | p[3];
        if (4 + n > length) return 0;  // wait for the rest
        uint8_t* pkt = p + 4;
        if (channel == m_video.rtpChannel)
            OnVideoPacket(pkt, n);
        else if (channel == m_video.rtcpChannel)
            EchoSenderReport(pkt, n);
        else if (channel == m_audio.rtpChannel)
            OnAudioPacket(pkt, n);
        return 4 + n;
    }
    if (strncasecmp(reinterpret_cast<const char*>(p), "RTSP", 4) == 0) {
        // A reply between packets; it waits until its header block is whole.
        m_bStreaming = 0;
        const int used = ProcessReplies(p, length);
        m_bStreaming = 1;
        return used;
    }
    StreamLog(3, "CSessRTSP::HandleRTPPacket LostPacket");
    // Moves on by one byte, so that after stray bytes the parser lines up again at the next '$' or
    // "RTSP".
    return 1;
}

void CSessRTSP::OnVideoPacket(uint8_t* packet, int length) {
    if (length <= 12 || length > 0xFFFF) return;
    int n = 0;
    uint32_t rtpStamp = 0, stamp[2] = {0, 0};
    const uint8_t* au = m_assembler.Input(packet, static_cast<uint16_t>(length), &n, &rtpStamp, stamp);
    // OnAccessUnit reads the byte at index 4, so shorter units are dropped.
    if (au && n > 4) OnAccessUnit(au, n, stamp[0], stamp[1]);
}

// Collects parameter sets, SEI and key pictures into one key frame and passes other units on as P
// frames. In H.264, units whose fifth byte is 67, 68, 65 and 41 (hex) have types 7, 8, 5 and 1:
// the first flushes the old frame and starts a new one, the next two are appended, and the last
// flushes them as a key frame before going out itself. A key frame is therefore held until a later
// unit shows that it is complete.
void CSessRTSP::OnAccessUnit(const uint8_t* data, int length, uint32_t lo, uint32_t hi) {
    bool flushFirst, append;
    if (m_bH265) {
        const int t = (data[4] >> 1) & 0x3F;
        flushFirst = t == 32;
        append = t == 32 || (t >= 16 && t <= 21) || t == 33 || t == 34 || t == 39;
    } else {
        const int t = data[4] & 0x1F;
        flushFirst = t == 7;
        append = t == 7 || t == 5 || t == 6 || t == 8;
    }
    if (append) {
        if (flushFirst) FlushPending();
        AppendPending(data, length, lo, hi);
        return;
    }
    // The key frame goes out first, because this picture follows it in the stream.
    FlushPending();
    m_lastVideoStamp[0] = lo;
    m_lastVideoStamp[1] = hi;
    Deliver(data, length, kRtspPFrame, lo, hi);
}

// Beyond the limit both the collected data and this unit are dropped, and P frames that depend on
// them are held until another key frame. The frame takes the stamp of the last unit appended.
void CSessRTSP::AppendPending(const uint8_t* data, int length, uint32_t lo, uint32_t hi) {
    if (m_nKeyLen + length > kMaxKeyFrame) {
        StreamLog(1, "CSessRTSP[%08lX] key frame beyond %d bytes dropped", Id(this), kMaxKeyFrame);
        m_nKeyLen = 0;
        m_bKeyWait = 1;
        return;
    }
    // For 150001 bytes the size becomes 150000 + 1024; the spare 1024 covers what the rounding
    // takes off and saves some later growth.
    if (static_cast<int>(m_key.size()) < m_nKeyLen + length)
        m_key.resize(static_cast<size_t>(((m_nKeyLen + length) & ~3) + 1024));
    memcpy(m_key.data() + m_nKeyLen, data, static_cast<size_t>(length));
    m_nKeyLen += length;
    m_keyStamp[0] = lo;
    m_keyStamp[1] = hi;
}

// Does nothing when no data is pending, so callers need not check. It also advances
// m_lastVideoStamp, the upper limit for audio stamps.
void CSessRTSP::FlushPending() {
    if (m_nKeyLen <= 0) return;
    m_lastVideoStamp[0] = m_keyStamp[0];
    m_lastVideoStamp[1] = m_keyStamp[1];
    const int n = m_nKeyLen;
    m_nKeyLen = 0;
    Deliver(m_key.data(), n, kRtspKeyFrame, m_keyStamp[0], m_keyStamp[1]);
}

void CSessRTSP::OnAudioPacket(const uint8_t* p, int length) {
    int off = 0, plen = 0;
    if (!CRtpFrameAssembler::PayloadOf(p, length, &off, &plen)) return;
    // The 64-bit stamp lies little-endian across bytes 4 to 11 of the RTP header, low half first.
    uint64_t stamp = uint64_t(Le32(p + 8)) << 32 | Le32(p + 4);
    const uint64_t last = uint64_t(m_lastVideoStamp[1]) << 32 | m_lastVideoStamp[0];
    // Audio never runs ahead of the video delivered so far: 10500 against a last video stamp of
    // 10400 goes out as 10400.
    if (stamp > last) stamp = last;
    uint32_t code;
    // The mask removes the marker bit, so E1 (hex) is still type 97.
    switch (p[1] & 0x7F) {
    case 97:
        code = kRtspAudio;
        break;
    case 98:
        code = kRtspData;
        break;
    case 99: {
        code = kRtspHead;
        const uint32_t codec = plen >= 8 ? Le32(p + off + 4) : 0;
        // The codec value sits in payload bytes 4 to 7; a shorter payload counts as 0. The flag
        // and the assembler must change together, since both depend on the unit type layout.
        m_bH265 = codec == 3 || codec == 4;
        m_assembler.SetH265(m_bH265);
        break;
    }
    default:
        return;
    }
    Deliver(p + off, plen, code, static_cast<uint32_t>(stamp), static_cast<uint32_t>(stamp >> 32));
}

// Answers an RTCP sender report (type 200) by sending its 24 bytes after the header back. The 32
// bytes are 4 of interleaved head, 4 of RTCP head and those 24, so a report needs at least 28
// bytes.
void CSessRTSP::EchoSenderReport(const uint8_t* p, int length) {
    if (length < 2 || p[1] != 200) return;
    if (length < 28) {
        StreamLog(2, "CSessRTSP[%08lX] sender report of %d bytes not answered", Id(this), length);
        return;
    }
    uint8_t echo[32];
    netcommon::FillRtpInterleavedHead(echo, m_video.rtcpChannel, 28);
    netcommon::FillRtcpHead(echo + 4, 200, 24);
    memcpy(echo + 8, p + 4, 24);
    SendBytes(echo, sizeof(echo));
}

// While m_bKeyWait is set, P frames are dropped, as they cannot be decoded without their key
// frame; the other kinds still pass. data points into buffers that later packets overwrite, so it
// is valid only during the owner's call.
void CSessRTSP::Deliver(const uint8_t* data, int length, uint32_t code, uint32_t lo, uint32_t hi) {
    if (m_bKeyWait) {
        if (code == kRtspPFrame) return;
        if (code == kRtspKeyFrame) m_bKeyWait = 0;
    }
    CAutoLock lk(m_ownerLock);
    if (m_pOwner)
        m_pOwner->OnMediaFrame(reinterpret_cast<const char*>(data), length, static_cast<int>(code), lo, hi);
}

}  // namespace streamio
