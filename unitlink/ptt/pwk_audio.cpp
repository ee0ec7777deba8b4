// Push-to-talk audio rings: packing frames into 803 packets with resend, and
// storing received audio for ordered play with gap skipping.
#include <cstring>

#include "pwk.h"

namespace {
// Writes the low byte first whatever the host's byte order or the alignment of p: 0x0102 is stored
// as 02 01.
void PutU16(char *p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void PutU64(char *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
uint16_t GetU16(const char *p) { return uint16_t(uint8_t(p[0]) | (uint16_t(uint8_t(p[1])) << 8)); }
uint64_t GetU64(const char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return v;
}
// This age and kResendAgeUs are measured in audio time, frame number times frame duration, while
// kResendGapMs and kAckKeepMs are compared with GetTick().
constexpr uint64_t kSkipAgeUs = 3000000;
constexpr uint64_t kResendAgeUs = 4000000;
constexpr int kMaxSends = 8;
constexpr uint32_t kResendGapMs = 500;
constexpr uint64_t kAckKeepMs = 3000;
}  // namespace

// Keeps index, which is the slot's fixed place in the ring, and leaves the bytes in buf: used == 0
// already marks the slot as empty.
void PwkAudioSlot::Clear() {
    int keep = index;
    inUse = sent = sendCount = acked = 0;
    firstSend = lastSend = 0;
    noticeSeq = -1;
    hasData = played = 0;
    arrival = slotTime = firstTs = 0;
    used = finalLen = bodyStart = binLenPos = binLen = 0;
    firstFrame = 0;
    frames = 0;
    index = keep;
}

CPwkAudioPacket::CPwkAudioPacket() : m_Kit(NvqKitContext()) {
    for (int i = 0; i < kPwkSlots; ++i) m_slots[i].index = i;
}

// The caller holds m_Mutex. Zeroing m_frameUs makes the next frame, sent or received, work out the
// duration again. m_played is left alone and counts on across resets.
void CPwkAudioPacket::ResetLocked() {
    m_recent.clear();
    m_sendFrame = 0;
    m_newestIndex = 0;
    m_newestUs = 0;
    m_current = 0;
    for (auto &s : m_slots) s.Clear();
    m_recvFrames = 0;
    m_frameUs = 0;
}

void CPwkAudioPacket::Reset() {
    CKvoAutoLock lock(m_Mutex);
    ResetLocked();
}

uint64_t CPwkAudioPacket::AdtsFrameMicros(const uint8_t *p, int len) {
    if (!p || len < 7) return 0;
    if (p[0] != 0xFF || p[1] < 0xF0) return 0;
    static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  7350,  8000,  8000,  8000};
    // The rate index sits in bits 2 to 5 of the third byte; indexes 13 to 15 fall back to 8000 Hz.
    int idx = (p[2] >> 2) & 0x0F;
    int rate = kRates[idx];
    // 1024 samples per frame, cut to whole milliseconds before scaling: 16000 Hz gives 64000,
    // 44100 Hz gives 23000.
    return uint64_t(1024000 / rate) * 1000;
}

// Patches both length fields and moves the ring on. used stays set until MarkSent clears it, so a
// closed slot must be marked sent before the ring comes round to it again.
void CPwkAudioPacket::CloseSlot(PwkAudioSlot &s) {
    char digits[16];
    snprintf(digits, sizeof(digits), "%04d", s.binLen);
    memcpy(s.buf + s.binLenPos, digits, 4);
    // Finish the text packet: "#" and the four length digits.
    s.buf[s.used] = '#';
    // The length leaves out the first 8 bytes, the "%%dc" marker and these four digits, and also
    // the closing "#", which finalLen does include.
    int L = s.used - 8;
    snprintf(digits, sizeof(digits), "%04d", L);
    memcpy(s.buf + 4, digits, 4);
    s.finalLen = s.used + 1;
    m_current = (s.index + 1) % kPwkSlots;
}

// Runs a second round after the first closed a packet that had no room, so one call can close two
// packets. Entries of closed that are not filled keep their old value; the caller must null them
// beforehand to find a packet closed before a refusal.
int CPwkAudioPacket::AddSendAudioFrame(const char *data, int len, uint64_t ts, PwkAudioSlot *closed[2]) {
    CKvoAutoLock lock(m_Mutex);
    int n = 0;
    if (len < 0 || len > 0xFFFF || (len > 0 && !data)) return -1;
    if (m_frameUs == 0) {
        m_frameUs = FrameMicrosForType(m_Kit.Settings().nAudioType);
        // Number of packets CheckResend looks back: 128000 us gives 23 + 1 = 24, 64000 us gives 46
        // + 1 = 47, both below the 60 slots.
        m_window = int(3000000 / m_frameUs) + 1;
        KVO_INF("CPwkAudioPacket::AddSendAudioFrame() m_u64AudioOneFrmMicroSec=%lld, m_nAudioCheckCount=%d",
                (long long)m_frameUs, m_window);
    }
    for (int round = 0; round < 2; ++round) {
        PwkAudioSlot &s = m_slots[m_current];
        // used == 0 means no packet is open here. Clearing sent also stops CheckResend from
        // sending the slot while it is being refilled, as finalLen still holds the previous
        // packet's size.
        if (s.used == 0) {
            s.inUse = 1;
            s.sent = 0;
            s.sendCount = 0;
            s.acked = 0;
            s.firstTs = ts;
            s.firstFrame = m_sendFrame;
            s.slotTime = uint64_t(m_sendFrame) * m_frameUs;
            s.frames = 0;
            s.binLen = 0;
            std::string h = nvq::BuildHeader(m_seq ? m_seq() : 0, 803,
                                             m_Kit.Settings().szIDNO, "", "%%dc");
            s.bodyStart = int(h.size());
            char idx[16];
            int il = snprintf(idx, sizeof(idx), ",%d,", s.index);
            h.append(idx, size_t(il));
            s.binLenPos = int(h.size());
            // Placeholder for the audio length. It must stay four digits wide, because CloseSlot
            // and GetLastSendAudio overwrite it in place.
            h += "0000,";
            memcpy(s.buf, h.data(), h.size());
            s.used = int(h.size());
        }
        // Room: the frame head, the frame and the closing "#".
        int room = kPwkPacketSize - s.used - 1;
        if (kPwkFrameHead + len > room) {
            if (s.frames == 0) {
                KVO_WRN("CPwkAudioPacket::AddSendAudioFrame() frame of %d bytes does not fit a packet", len);
                // Drops the header just built, so the next frame opens this same slot afresh. The
                // frame number has not advanced, and the refusal leaves no gap in the numbering.
                s.used = 0;
                s.inUse = 0;
                return -1;
            }
            // Close what the packet holds and put the frame into the next one.
            CloseSlot(s);
            closed[n++] = &s;
            continue;
        }
        char *p = s.buf + s.used;
        // Frame head of 12 bytes: length at 0, frame number at 2, timestamp at 4. AddRecvAudioData
        // and PlaySlot read the same layout.
        PutU16(p, uint16_t(len));
        PutU16(p + 2, m_sendFrame);
        PutU64(p + 4, ts);
        if (len > 0) memcpy(p + kPwkFrameHead, data, size_t(len));
        s.used += kPwkFrameHead + len;
        s.binLen += kPwkFrameHead + len;
        s.frames++;
        m_sendFrame++;
        // A packet closes at two frames, or earlier when under 100 bytes are left: with 1341 bytes
        // used, 99 remain and it closes after one frame.
        if (s.frames >= 2 || kPwkPacketSize - s.used < 100) {
            CloseSlot(s);
            closed[n++] = &s;
        }
        return n;
    }
    return n;
}

void CPwkAudioPacket::MarkSent(PwkAudioSlot &s) {
    // Under the caller's view of the ring lock (CheckResend) or alone.
    CKvoAutoLock lock(m_Mutex);
    s.sent = 1;
    uint64_t now = GetTick();
    if (s.sendCount == 0) s.firstSend = now;
    if (s.sendCount < 255) s.sendCount++;
    s.lastSend = now;
    // Frees the slot for a new packet, while buf and finalLen stay intact so that CheckResend can
    // still offer the old one.
    s.used = 0;
}

// Walks from the oldest packet in the window to the newest. The callback runs with the ring
// locked, so CKvoMutex must allow the same thread to lock again if the callback calls MarkSent.
void CPwkAudioPacket::CheckResend(const std::function<void(PwkAudioSlot &)> &send) {
    CKvoAutoLock lock(m_Mutex);
    if (m_frameUs == 0) return;
    uint64_t nowUs = uint64_t(m_sendFrame) * m_frameUs;
    uint64_t now = GetTick();
    // Stopping at 2 leaves out the packet closed last, at m_current - 1.
    for (int k = m_window; k >= 2; --k) {
        // The second modulo brings a negative remainder back into the ring: current 3 and k 24
        // give -21, then slot 39.
        int i = ((m_current - k) % kPwkSlots + kPwkSlots) % kPwkSlots;
        PwkAudioSlot &s = m_slots[i];
        if (!s.inUse || !s.sent || s.acked || s.finalLen <= 0) continue;
        // The first test prevents the unsigned subtraction from wrapping. At 128 ms a packet is
        // dropped once its first frame is 32 frames behind (4096000 us). The age stands still when
        // no frames are added; then acknowledgements and the send count end the resends.
        if (nowUs < s.slotTime || nowUs - s.slotTime >= kResendAgeUs) continue;
        if (s.sendCount >= kMaxSends) continue;
        if (now - s.lastSend < kResendGapMs) continue;
        KVO_DBG("CPwkAudioPacket::CheckResend() nIndex:%d, nAudioIndex:%d, nFrmCount:%d, SendCount:%d", s.index,
                int(s.firstFrame), s.frames, int(s.sendCount));
        send(s);
    }
}

// Copies the packet still being filled, from the comma before the slot index to the last frame,
// without the "#". The slot stays open, and CloseSlot writes the length again later.
bool CPwkAudioPacket::GetLastSendAudio(std::string &body) {
    CKvoAutoLock lock(m_Mutex);
    PwkAudioSlot &s = m_slots[m_current];
    if (s.used == 0 || s.frames == 0) return false;
    char digits[16];
    snprintf(digits, sizeof(digits), "%04d", s.binLen);
    memcpy(s.buf + s.binLenPos, digits, 4);
    body.assign(s.buf + s.bodyStart, size_t(s.used - s.bodyStart));
    return true;
}

void CPwkAudioPacket::Acknowledge(const int *slots, int count) {
    CKvoAutoLock lock(m_Mutex);
    for (int i = 0; i < count; ++i)
        if (slots[i] >= 0 && slots[i] < kPwkSlots) m_slots[slots[i]].acked = 1;
}

// Checks everything before touching a slot, so a refused packet leaves stored audio as it was. The
// acknowledgement text is filled even when the packet is then refused or a duplicate.
int CPwkAudioPacket::AddRecvAudioData(int noticeSeq, int slotIndex, const char *data, int len, char *ack,
                                      int ackSize) {
    CKvoAutoLock lock(m_Mutex);
    uint64_t now = GetTick();
    if (ack && ackSize > 0) {
        // ack must already hold a terminated string; recent slot indexes are appended to it, such
        // as "|5|6". The current packet is added to m_recent later, so it first appears in a
        // following call's text.
        int used = int(strlen(ack));
        std::vector<std::pair<int, uint64_t>> keep;
        for (auto &e : m_recent) {
            if (now - e.second > kAckKeepMs) continue;
            keep.push_back(e);
            char t[16];
            int l = snprintf(t, sizeof(t), "|%d", e.first);
            if (used + l < ackSize) {
                memcpy(ack + used, t, size_t(l) + 1);
                used += l;
            }
        }
        m_recent.swap(keep);
    }
    // The audio must fit a slot and be whole frames.
    if (slotIndex < 0 || !data || len < kPwkFrameHead || len > kPwkPacketSize) {
        KVO_WRN("CPwkAudioPacket::AddRecvAudioData() refused nAudioIndex=%d, nLength=%d", slotIndex, len);
        return -1;
    }
    int frames = 0;
    for (int off = 0; off < len;) {
        if (len - off < kPwkFrameHead) return -1;
        int n = GetU16(data + off);
        if (n > len - off - kPwkFrameHead) {
            KVO_WRN("CPwkAudioPacket::AddRecvAudioData() frame length %d beyond the audio of %d bytes", n, len);
            return -1;
        }
        off += kPwkFrameHead + n;
        frames++;
    }
    PwkAudioSlot &s = m_slots[slotIndex % kPwkSlots];
    // A slot keeps its sequence after playing, so a late repeat is not played twice. A different
    // sequence replaces what the slot holds.
    if ((s.hasData || s.played) && s.noticeSeq == noticeSeq) {
        KVO_DBG("CPwkAudioPacket::AddRecvAudioData() exist nAudioIndex=%d, nLength=%d", slotIndex, len);
        return 0;
    }
    s.noticeSeq = noticeSeq;
    s.inUse = 1;
    s.hasData = 1;
    s.played = 0;
    s.arrival = now;
    memcpy(s.buf, data, size_t(len));
    s.used = len;
    s.frames = frames;
    // The duration is fixed by the first stored packet and holds until a reset, since slot times
    // are compared with one another.
    if (m_frameUs == 0) {
        uint64_t us = AdtsFrameMicros(reinterpret_cast<const uint8_t *>(data) + kPwkFrameHead,
                                      GetU16(data));
        if (us == 0) {
            // No ADTS header: the sending side's default frame duration.
            us = FrameMicrosForType(m_Kit.Settings().nAudioType);
            KVO_WRN("CPwkAudioPacket::AddRecvAudioData() no ADTS header, %lld us per frame", (long long)us);
        }
        m_frameUs = us;
    }
    s.firstFrame = GetU16(data + 2);
    s.slotTime = uint64_t(s.firstFrame) * m_frameUs;
    if (s.firstFrame > m_newestIndex) {
        m_newestIndex = s.firstFrame;
        m_newestUs = s.slotTime;
    }
    m_recvFrames += frames;
    m_recent.emplace_back(slotIndex, now);
    CheckRecv();
    return 1;
}

bool CPwkAudioPacket::PlaySlot(PwkAudioSlot &s) {
    for (int off = 0; off + kPwkFrameHead <= s.used;) {
        int n = GetU16(s.buf + off);
        if (n > s.used - off - kPwkFrameHead) break;
        if (m_play) m_play(GetU16(s.buf + off + 2), s.buf + off + kPwkFrameHead, n, GetU64(s.buf + off + 4));
        m_played++;
        off += kPwkFrameHead + n;
    }
    s.inUse = 0;
    s.hasData = 0;
    s.played = 1;
    return true;
}

// Plays the unbroken run from m_current. If nothing could be played, it may jump a gap, and the
// second pass then plays from the new position. AddRecvAudioData calls this with m_Mutex held, so
// the lock must be recursive.
void CPwkAudioPacket::CheckRecv() {
    CKvoAutoLock lock(m_Mutex);
    for (int pass = 0; pass < 2; ++pass) {
        bool any = false;
        while (m_slots[m_current].hasData && !m_slots[m_current].played) {
            PlaySlot(m_slots[m_current]);
            any = true;
            m_current = (m_current + 1) % kPwkSlots;
        }
        if (any) return;
        bool skipped = false;
        for (int k = 1; k <= 15; ++k) {
            PwkAudioSlot &s = m_slots[(m_current + k) % kPwkSlots];
            // A waiting packet justifies the jump once it is 3 s of audio behind the newest: at
            // 128 ms, one starting at frame 10 waits until frame 34 arrives (24 x 128000 = 3072000
            // us).
            if (s.inUse && s.hasData && !s.played && m_newestUs >= s.slotTime &&
                m_newestUs - s.slotTime >= kSkipAgeUs) {
                KVO_DBG("CPwkAudioPacket::CheckRecv() skip packet, old:%d, new:%d, m_u64RecvMicroSec:%lld, "
                        "ABuf.u64MicroSecond:%lld, nMicroSecond:%d, m_u64AudioOneFrmMicroSec:%lld",
                        m_current, s.index, (long long)m_newestUs, (long long)s.slotTime, int(kSkipAgeUs),
                        (long long)m_frameUs);
                m_current = s.index;
                skipped = true;
                break;
            }
        }
        if (!skipped) return;
    }
}

// Plays what is left in ring order without waiting for missing packets, gives up at the eleventh
// empty slot in total, then clears the ring for the next talk.
void CPwkAudioPacket::PlayPendingAndReset() {
    CKvoAutoLock lock(m_Mutex);
    int gaps = 0;
    for (int k = 0; k < kPwkSlots && gaps <= 10; ++k) {
        PwkAudioSlot &s = m_slots[(m_current + k) % kPwkSlots];
        if (s.hasData && !s.played && s.slotTime <= m_newestUs) {
            PlaySlot(s);
        } else {
            gaps++;
        }
    }
    ResetLocked();
}
