// The live kinds: one channel's video, all channels over one connection,
// one audio source, and talkback.
#include <cstring>

#include "nvq_session.h"

namespace {

// Feeds live frames from the device's encoders to the network, and for talkback plays the audio
// that comes back. Frames come from an adapter frame reader when one is offered, otherwise from
// encoder callbacks that put them in a ring and wake the sender; the all-channels session uses the
// ring alone. After a login OnLoginSuc drops stale frames and clears the descriptor flag, so
// FillSendPack sends one 520-byte descriptor before any frame. In the video sessions m_CbMutex
// guards the key-frame state shared by the encoder thread and the session thread. A full ring is
// emptied whole, and video then resumes at a key frame.
constexpr int kMaxFramesAV = 750;
// One fill takes the queued frames together, up to these bounds, so small frames
// go out many to a send instead of one or two per wake-up of the session thread.
constexpr int kBatchFrames = 32;
// Tested before a frame is added, not after, so the last frame of a batch may carry it past this
// bound. At 60000 bytes queued, one more frame is still taken if the send buffer has room for it.
constexpr int kBatchBytes = 64 * 1024;
// Largest frame ring the device may ask for (resolution 6).
constexpr uint32_t kMaxRingBytes = 19660800;

// A positive length from the device wins over the resolution and is capped: 20000000 becomes
// 19660800. With length 0 the table decides, so resolution 5 gives 4915200 bytes and an unlisted
// one 307200.
uint32_t RingBytesFor(int resolution, int length) {
    if (length > 0) return uint32_t(length) > kMaxRingBytes ? kMaxRingBytes : uint32_t(length);
    switch (resolution) {
    case 3:
    case 4: return 1228800;
    case 5: return 4915200;
    case 6: return 19660800;
    default: return 307200;
    }
}

bool AudioOnAtLogin(CNvqContext &ctx) { return ctx.Settings().bSyncSendAudio; }

// Drops every frame before the newest key frame (all of them when none is held).
bool KeepFromNewestKey(CKvoFrameBuf &ring, int keyKind) {
    int keys = 0;
    // This pass removes nothing: the predicate only counts key frames and returns false for each
    // one.
    ring.RemoveIf([&](const tagKvoFrameHead &h) {
        if (h.nKind == keyKind) ++keys;
        return false;
    });
    if (keys == 0) {
        ring.Reset();
        return false;
    }
    int seen = 0;
    // Removes frames until the last counted key frame is reached. With delta, key, delta, key,
    // delta the count is 2: the first three go, the second key makes seen equal to keys, and it
    // and the delta behind it stay.
    ring.RemoveIf([&](const tagKvoFrameHead &h) {
        if (seen == keys) return false;
        if (h.nKind == keyKind && ++seen == keys) return false;
        return true;
    });
    return true;
}

}  // namespace

// ================================================================ one channel

CNvqSessAV::CNvqSessAV(CNvqContext &ctx, int channel, int stream)
    : CNvqSession(ctx), m_nChannel(channel), m_nStream(stream) {
    // The positive reconnect limit also switches on the backlog test in CheckReconnect, which
    // returns false at once for a limit of 0 or less.
    if (m_Ctx.Settings().ucRealTimeMode) {
        m_nRecvTimeout = 10000;
        m_nReconnectLimit = 10;
    }
}

// Stops here and not just in the base destructor: once this body ends, virtual calls no longer
// reach the overrides of this class.
CNvqSessAV::~CNvqSessAV() { StopSession(); }

bool CNvqSessAV::InitSess() {
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return false;
    int res = 2, len = 307200;
    // The defaults are set again on failure because the call gets res and len by reference and may
    // have changed them.
    if (!a->GetVideoResolution(m_nChannel, m_nStream, res, len)) {
        res = 2;
        len = 307200;
    }
    m_nResolution = res;
    // Worked out even when a reader is used and no ring is made, because the descriptor reports
    // this length to the server.
    m_nFrameBufLen = RingBytesFor(res, len);
    KVO_INF("CNvqSessAV[%08X]::InitSess() Resolution(%d), FrameBufLen(%d)", Addr(), m_nResolution,
            int(m_nFrameBufLen));
    m_pReader = nullptr;
    // With a reader the session pulls frames itself, so neither the ring nor an encoder client is
    // set up. The other methods tell the two modes apart by whether m_pReader is null.
    if (a->InitFrameReader(0, m_nChannel, m_nStream, false, &m_pReader) && m_pReader) return true;
    m_pReader = nullptr;
    if (!m_Ring.Initialize(kMaxFramesAV, m_nFrameBufLen)) return false;
    {
        // Set before StartAVEnc, because the encoder thread may call OnFrame as soon as it is
        // registered. The first frame stored must be a key frame, and no video time is known yet
        // for audio to be held to.
        CKvoAutoLock l(m_CbMutex);
        m_bWaitKey = true;
        m_bHaveVideoTs = false;
    }
    if (!CNvqAVEncMgr::Instance().StartAVEnc(0, m_nChannel, m_nStream, &CNvqSessAV::OnFrame, this, &m_pClient)) {
        m_Ring.Free();
        return false;
    }
    return true;
}

// Undoes whichever source InitSess set up; a session has a reader or an encoder client, not both.
// Clearing the pointers makes a repeated call do nothing.
void CNvqSessAV::FreeSess() {
    CKVONetWork *a = m_Ctx.Adapter();
    if (m_pReader) {
        if (a) a->FreeFrameReader(0, m_nChannel, m_nStream, false, m_pReader);
        m_pReader = nullptr;
    } else if (m_pClient) {
        CNvqAVEncMgr::Instance().StopAVEnc(0, m_nChannel, m_nStream, m_pClient);
        m_pClient = nullptr;
    }
}

// Stream 0 takes entries from 2 and other streams entries from 18, so with up to 16 channels the
// two ranges stay apart: channel 3 uses entry 5 or 21.
uint16_t CNvqSessAV::GetPortBind() { return PortEntry(m_nStream == 0 ? 2 + m_nChannel : 18 + m_nChannel); }

std::string CNvqSessAV::FormatLoginReq() {
    char tail[160];
    snprintf(tail, sizeof(tail), ",%s,%d,%d,%s", m_szText2, m_nChannel, m_nStream, DeviceName().c_str());
    return BuildLogin(102, BodyHead() + tail);
}

// Runs after a login and prepares a fresh start: the descriptor is due again and the audio switch
// goes back to its setting, so an earlier request for audio does not carry over.
void CNvqSessAV::OnLoginSuc() {
    m_bDescSent = false;
    m_bAudioOn = AudioOnAtLogin(m_Ctx);
    if (m_pReader) {
        m_pReader->ResetFrame(1);
        m_bReaderFirst = true;
    } else {
        CKvoAutoLock l(m_CbMutex);
        // Frames held from the newest key frame on are kept, so the stream can start at once with
        // a decodable picture. If none was held, the ring is now empty and DoAVEncoder drops input
        // until a key frame arrives.
        m_bWaitKey = !KeepFromNewestKey(m_Ring, nvqs::kFrameAV);
    }
    // Asked outside every lock the encoder thread takes.
    if (CKVONetWork *a = m_Ctx.Adapter()) a->AVEncIFrame(m_nChannel, m_nStream);
    KVO_INF("CNvqSessAV[%08X]::OnLoginSuc() frames held %d", Addr(),
            m_pReader ? m_pReader->GetFrameCount() : m_Ring.GetFrameCount());
}

int CNvqSessAV::OnFrame(int type, int length, uint32_t tsLow, uint32_t tsHigh, const char *data, void *user) {
    // The upper half of type is masked off and the two time halves are joined: tsHigh 1 and tsLow
    // 5 give 4294967301.
    return static_cast<CNvqSessAV *>(user)->DoAVEncoder(type & 0xFFFF, length,
                                                        (uint64_t(tsHigh) << 32) | tsLow, data);
}

// Runs on the encoder's thread. Type 0 is a key frame, 1 other video and 2 audio; type 3 is stored
// without the audio rules. Returns -5 when the ring had to be emptied, even if this frame was then
// stored, and 0 otherwise.
int CNvqSessAV::DoAVEncoder(int type, int length, uint64_t ts, const char *data) {
    if (m_bFinished || type < 0 || type > 3 || length < 0) return 0;
    CKvoAutoLock l(m_CbMutex);
    bool overflow = false;
    if (m_Ring.GetFreeSize() < uint32_t(length) || m_Ring.GetFrameCount() >= kMaxFramesAV) {
        KVO_INF("CNvqSessAV[%08X]::DoAVEncoder() Frame Buffer Full", Addr());
        // Everything is dropped, not just the oldest frames, because delta frames are useless
        // without the frames they build on. If the frame in hand is a key frame, it passes the
        // test below and becomes the first in the emptied ring.
        m_Ring.Reset();
        m_bWaitKey = true;
        overflow = true;
    }
    if (m_bWaitKey) {
        // Audio is held back too while a key frame is awaited, so sound does not run ahead of the
        // first picture.
        if (type != 0) return overflow ? -5 : 0;
        m_bWaitKey = false;
    }
    if (type == 2) {
        if (!m_bAudioOn) return overflow ? -5 : 0;
        // Keeps audio from being stamped later than the newest video frame: with video at 1000,
        // audio at 1040 is stored as 1000, while audio at 990 keeps its time.
        if (m_bHaveVideoTs && ts > m_lastVideoTs) ts = m_lastVideoTs;
    } else if (type == 0 || type == 1) {
        m_lastVideoTs = ts;
        m_bHaveVideoTs = true;
    }
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = nvqs::kFrameAV + type;
    h.nLength = length;
    h.u64Time = ts;
    if (!m_Ring.WriteFrame(h, data)) {
        KVO_INF("CNvqSessAV[%08X]::DoAVEncoder() WriteFrame Failed", Addr());
        // A lost key frame leaves the delta frames after it without a base, so they are dropped
        // until the next key frame.
        if (type == 0) m_bWaitKey = true;
    } else {
        WakeSender();
    }
    return overflow ? -5 : 0;
}

// Returns the number of bytes to send, 0 when nothing is waiting. The first call after a login
// returns the descriptor alone; later calls pack frames one behind another, each with an 8-byte
// head and an 8-byte time.
int CNvqSessAV::FillSendPack() {
    uint8_t *b = m_SendBuf.data();
    if (!m_bDescSent) {
        CKVONetWork *a = m_Ctx.Adapter();
        const NvqSettings &s = m_Ctx.Settings();
        int video = s.nVideoCoder, audio = s.nAudioType;
        if (a) {
            int v = 0;
            // The configured coder values stand unless the adapter reports its own for this
            // channel.
            if (a->GetVideoParam(m_nChannel, m_nStream, v)) video = v;
            if (a->GetAudioParam(m_nChannel, 1, v)) audio = v;
        }
        memset(b, 0, 8 + 512);
        PutFrameHead(0, nvqs::kFrameAVDesc, 512);
        uint8_t *d = b + 8;
        nvqs::PutU32(d + 0, 0x40000001);
        nvqs::PutU32(d + 4, uint32_t(video));
        nvqs::PutU32(d + 8, uint32_t(audio));
        nvqs::PutU32(d + 12, uint32_t(s.nDevNo2));
        nvqs::PutU32(d + 16, uint32_t(s.nAudio1));
        nvqs::PutU32(d + 20, uint32_t(s.nAudio2));
        nvqs::PutU32(d + 24, uint32_t(s.nAudio3));
        nvqs::PutU32(d + 96, m_nFrameBufLen);
        d[100] = uint8_t(m_nResolution);
        m_bDescSent = true;
        return 8 + 512;
    }
    int len = 0;
    for (int i = 0; i < kBatchFrames && len < kBatchBytes; ++i) {
        int type = 0, size = 0;
        uint64_t ts = 0;
        bool got = false;
        // The first attempt may only reveal how large the frame is; the second reads it after the
        // buffer has grown. On input size is the room left, and after a failed read it is the size
        // needed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            size = m_nSendBufSize - len - 16;
            if (size < 0) size = 0;
            // Taken from m_SendBuf again on each attempt, since growing the buffer can move it and
            // leave an older pointer dangling.
            uint8_t *dst = m_SendBuf.data() + len + 16;
            if (m_pReader) {
                int flen = 0;
                kvo_uint64_t fts = 0;
                int want = size;
                if (m_pReader->ReadFrame(type, flen, fts, reinterpret_cast<char *>(dst), want)) {
                    size = flen;
                    ts = fts;
                    got = true;
                    type = nvqs::kFrameAV + (type & 3);
                    break;
                }
                if (want <= size) break;   // nothing to read
                size = want;
            } else {
                tagKvoFrameHead h;
                if (m_Ring.ReadFrameSized(h, dst, size)) {
                    type = h.nKind;
                    ts = h.u64Time;
                    got = true;
                    break;
                }
                if (size == 0) break;      // empty ring
            }
            // The frame does not fit: behind other frames it waits for the next
            // fill; as the first it grows the buffer and is read again.
            if (len > 0 || !ReAllocSendBuffer(len + 16 + size, len)) break;
        }
        if (!got) break;
        if (m_pReader && m_bReaderFirst) {
            m_bReaderFirst = false;
            // The flag is cleared before the test, so just the first frame read after a login can
            // be skipped for not being a key frame. The skipped frame still uses up one of the 32
            // turns.
            if (type != nvqs::kFrameAV) continue;
        }
        // The length in the head counts the 8 time bytes and the data, not the head: a 1000-byte
        // frame gives a length of 1008 and takes 1016 bytes in the buffer.
        PutFrameHead(len, uint16_t(type), uint32_t(size) + 8);
        nvqs::PutU32(m_SendBuf.data() + len + 8, uint32_t(ts));
        nvqs::PutU32(m_SendBuf.data() + len + 12, uint32_t(ts >> 32));
        len += 16 + size;
    }
    if (len >= m_nSendBufSize) KVO_INF("CNvqSessAV[%08X]::FillSendPack() sendLen:%d, sendBufSize:%d", Addr(), len,
                                       m_nSendBufSize);
    return len;
}

void CNvqSessAV::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return;
    switch (type) {
    case nvqs::kFrameIFrameReq: a->AVEncIFrame(m_nChannel, m_nStream); break;
    case nvqs::kFrameAudioOn:
        KVO_INF("CNvqSessAV[%08X]::DoRecvPack() nvqM_CMD_AV_AUDIO", Addr());
        m_bAudioOn = true;
        break;
    case nvqs::kFrameKeepAlive:
        // A keep-alive may also carry a camera movement command in three words. A shorter one is
        // ignored here, which also keeps the reads inside the payload. The third word is passed
        // before the second.
        if (length >= 12)
            a->DoPtzContrl(m_nChannel, int(nvqs::GetU32(p)), int(nvqs::GetU32(p + 8)), int(nvqs::GetU32(p + 4)));
        break;
    case nvqs::kFrameStreamType:
        if (length >= 4) a->ChangeStreamType(0, m_nChannel, m_nStream, int(nvqs::GetU32(p)), m_pClient);
        break;
    default: break;
    }
}

// Asks for a reconnect when the waiting frames span more than 9999 in timestamp units, that is,
// when sending has fallen well behind the encoder: 9999 is still accepted, 10000 is not.
bool CNvqSessAV::CheckReconnect() {
    if (m_nReconnectLimit <= 0) return false;
    uint64_t total = m_pReader ? uint64_t(m_pReader->GetBufferTime()) : m_Ring.GetBufferTime();
    if (total > 9999) {
        KVO_INF("CNvqSessAV[%08X]::CheckReconnect() lTotalTime = %d", Addr(), int(total));
        return true;
    }
    return false;
}

// ================================================================ all channels

CNvqSessAVAll::CNvqSessAVAll(CNvqContext &ctx, int stream) : CNvqSession(ctx), m_nStream(stream) {
    int n = m_Ctx.Settings().nChnCount;
    // Clamped to 0 to 16 because m_Chn has 16 entries and the other methods index it up to
    // m_nChnCount.
    m_nChnCount = n < 0 ? 0 : (n > 16 ? 16 : n);
    for (int i = 0; i < 16; ++i) m_Chn[i].channel = i;
}

CNvqSessAVAll::~CNvqSessAVAll() { StopSession(); }

bool CNvqSessAVAll::InitSess() {
    CKvoAutoLock l(m_ChnMutex);
    for (int i = 0; i < 16; ++i) {
        // Needs every channel stopped beforehand: the reset forgets the client handle that
        // StopChannel would pass to StopAVEnc. No encoder is started here; SetChannelMask does
        // that.
        m_Chn[i] = Chn();
        m_Chn[i].channel = i;
    }
    m_nMaskCount = 0;
    int res = 2, len = 307200;
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return false;
    if (!a->GetVideoResolution(0, m_nStream, res, len)) res = 2, len = 307200;
    uint32_t per = RingBytesFor(res, len);
    int chn = m_nChnCount > 0 ? m_nChnCount : 1;
    // One ring serves all channels and is sized from channel 0. Four channels at 1228800 bytes
    // each give 3000 frames and 4915200 bytes. The product is computed in 64 bits and capped so
    // that it cannot wrap in 32.
    return m_Ring.Initialize(uint32_t(chn * kMaxFramesAV), uint32_t(uint64_t(chn) * per > 0xFFFFFFF0ull
                                                                        ? 0xFFFFFFF0u
                                                                        : uint64_t(chn) * per));
}

// Called with m_ChnMutex held but not m_CbMutex, which the encoder callback takes, so a callback
// still running can finish while the encoder is being stopped.
void CNvqSessAVAll::StopChannel(Chn &c) {
    if (!c.started) return;
    CNvqAVEncMgr::Instance().StopAVEnc(0, c.channel, m_nStream, c.client);
    c.client = nullptr;
    c.started = false;
}

// Brings the running encoders in line with the mask: 0x5 runs channels 0 and 2 and stops the
// others. Bits from m_nChnCount upward have no effect, and a channel already running is left
// alone.
void CNvqSessAVAll::SetChannelMask(uint32_t mask) {
    CKvoAutoLock l(m_ChnMutex);
    int count = 0;
    CKVONetWork *a = m_Ctx.Adapter();
    for (int i = 0; i < m_nChnCount; ++i) {
        Chn &c = m_Chn[i];
        if (mask & (1u << i)) {
            ++count;
            if (!c.started && a) {
                int res = 2, len = 307200;
                if (!a->GetVideoResolution(i, m_nStream, res, len)) res = 2, len = 307200;
                c.resolution = res;
                c.bufLen = RingBytesFor(res, len);
                {
                    // Held just for the flag and released before StartAVEnc, so a frame delivered
                    // during the start is not blocked. Where both locks are needed, m_ChnMutex is
                    // taken first.
                    CKvoAutoLock cb(m_CbMutex);
                    c.waitKey = true;
                }
                // A failed start leaves started false, so the next call with this bit set tries
                // again. The channel still counts towards m_nMaskCount.
                c.started = CNvqAVEncMgr::Instance().StartAVEnc(0, i, m_nStream, &CNvqSessAVAll::OnFrame, this,
                                                                &c.client);
            }
        } else {
            StopChannel(c);
        }
    }
    m_nMaskCount = count;
}

void CNvqSessAVAll::FreeSess() {
    CKvoAutoLock l(m_ChnMutex);
    for (Chn &c : m_Chn) StopChannel(c);
}

std::string CNvqSessAVAll::FormatLoginReq() {
    char tail[160];
    // The value 99 stands in the channel field, where the one-channel login puts its channel
    // number.
    snprintf(tail, sizeof(tail), ",%s,%d,%d,%s", m_szText2, 99, m_nStream, DeviceName().c_str());
    return BuildLogin(102, BodyHead() + tail);
}

void CNvqSessAVAll::OnLoginSuc() {
    m_bDescSent = false;
    m_bAudioOn = AudioOnAtLogin(m_Ctx);
    {
        CKvoAutoLock cb(m_CbMutex);
        // The shared ring is cleared completely, unlike the one-channel session's, so each channel
        // has to begin with a new key frame, which is requested below.
        for (Chn &c : m_Chn) c.waitKey = true;
        m_Ring.Reset();
    }
    // The channel numbers are copied under the lock and the key frames requested after it is
    // released, so the adapter is not called with m_ChnMutex held.
    std::vector<int> started;
    {
        CKvoAutoLock l(m_ChnMutex);
        for (Chn &c : m_Chn)
            if (c.started) started.push_back(c.channel);
    }
    if (CKVONetWork *a = m_Ctx.Adapter())
        for (int ch : started) a->AVEncIFrame(ch, m_nStream);
}

int CNvqSessAVAll::OnFrame(int type, int length, uint32_t tsLow, uint32_t tsHigh, const char *data, void *user) {
    return static_cast<CNvqSessAVAll *>(user)->DoAVEncoder(type, length, (uint64_t(tsHigh) << 32) | tsLow, data);
}

int CNvqSessAVAll::DoAVEncoder(int typeAndChn, int length, uint64_t ts, const char *data) {
    // The channel travels in bits 16 to 23 of the type: 0x30002 is audio of channel 3. Channel
    // numbers of 16 and above are rejected before m_Chn is indexed.
    int type = typeAndChn & 0xFFFF, ch = (typeAndChn >> 16) & 0xFF;
    if (m_bFinished || type < 0 || type > 3 || ch >= 16 || length < 0) return 0;
    CKvoAutoLock l(m_CbMutex);
    bool overflow = false;
    // The frame limit grows with the number of selected channels, 2250 for three. With none
    // selected it is that of one channel.
    int limit = kMaxFramesAV * (m_nMaskCount > 0 ? m_nMaskCount.load() : 1);
    if (m_Ring.GetFreeSize() < uint32_t(length) || m_Ring.GetFrameCount() >= limit) {
        KVO_INF("CNvqSessAVAll[%08X]::DoAVEncoder() Frame Buffer Full", Addr());
        m_Ring.Reset();
        // Emptying the ring loses frames of every channel, so one channel's backlog makes all of
        // them wait for a key frame.
        for (Chn &c : m_Chn) c.waitKey = true;
        overflow = true;
    }
    Chn &c = m_Chn[ch];
    if (c.waitKey) {
        if (type != 0) return overflow ? -5 : 0;
        c.waitKey = false;
    }
    if (type == 2 && !m_bAudioOn) return overflow ? -5 : 0;
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    // The channel is stored above the frame type so that one ring can mix channels; FillSendPack
    // takes the two apart again.
    h.nKind = (nvqs::kFrameAVAll + type) | (ch << 16);
    h.nLength = length;
    h.u64Time = ts;
    if (!m_Ring.WriteFrame(h, data)) KVO_INF("CNvqSessAVAll[%08X]::DoAVEncoder() WriteFrame Failed", Addr());
    else WakeSender();
    return overflow ? -5 : 0;
}

int CNvqSessAVAll::FillSendPack() {
    uint8_t *b = m_SendBuf.data();
    if (!m_bDescSent) {
        CKVONetWork *a = m_Ctx.Adapter();
        const NvqSettings &s = m_Ctx.Settings();
        memset(b, 0, 8 + 512);
        PutFrameHead(0, nvqs::kFrameAVDesc, 512);
        uint8_t *d = b + 8;
        nvqs::PutU32(d + 0, 0x40000001);
        for (int i = 0; i < m_nChnCount; ++i) {
            int video = s.nVideoCoder, audio = s.nAudioType, res = 4, len = 0, v = 0;
            if (a && a->GetVideoParam(i, m_nStream, v)) video = v;
            if (a && a->GetAudioParam(i, 1, v)) audio = v;
            if (!(a && a->GetVideoResolution(i, m_nStream, res, len))) res = 4;
            // Each channel has 8 bytes from offset 104, of which three are filled: channel 2 uses
            // 120, 121 and 122. With 16 channels the last one used is 226, well inside the 512
            // bytes.
            d[104 + 8 * i] = uint8_t(video);
            d[105 + 8 * i] = uint8_t(audio);
            d[106 + 8 * i] = uint8_t(res);
        }
        // Channel 0's values are repeated in the fields where the one-channel descriptor has its
        // coders and resolution.
        nvqs::PutU32(d + 4, d[104]);
        nvqs::PutU32(d + 8, d[105]);
        nvqs::PutU32(d + 12, uint32_t(s.nDevNo2));
        nvqs::PutU32(d + 16, uint32_t(s.nAudio1));
        nvqs::PutU32(d + 20, uint32_t(s.nAudio2));
        nvqs::PutU32(d + 24, uint32_t(s.nAudio3));
        d[100] = d[106];
        m_bDescSent = true;
        return 8 + 512;
    }
    int len = 0;
    for (int i = 0; i < kBatchFrames && len < kBatchBytes; ++i) {
        tagKvoFrameHead h;
        int size = 0;
        bool got = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            size = m_nSendBufSize - len - 20;
            if (size < 0) size = 0;
            if (m_Ring.ReadFrameSized(h, m_SendBuf.data() + len + 20, size)) {
                got = true;
                break;
            }
            if (size == 0) break;
            // Growing is allowed only for the first frame of a batch; a later one that does not
            // fit stays in the ring for the next fill.
            if (len > 0 || !ReAllocSendBuffer(len + 20 + size, len)) break;
        }
        if (!got) break;
        int ch = (h.nKind >> 16) & 0xFF;
        uint8_t *f = m_SendBuf.data() + len;
        PutFrameHead(len, uint16_t(h.nKind & 0xFFFF), uint32_t(size) + 12);
        nvqs::PutU32(f + 8, uint32_t(h.u64Time));
        nvqs::PutU32(f + 12, uint32_t(h.u64Time >> 32));
        nvqs::PutU32(f + 16, uint32_t(ch));
        // The channel number also replaces the first data byte. An empty frame is left out, as
        // that byte would lie beyond its record.
        if (size > 0) f[20] = uint8_t(ch);
        len += 20 + size;
    }
    return len;
}

void CNvqSessAVAll::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return;
    if (type == nvqs::kFrameIFrameReq) {
        std::vector<int> started;
        {
            CKvoAutoLock l(m_ChnMutex);
            for (Chn &c : m_Chn)
                if (c.started) started.push_back(c.channel);
        }
        for (int ch : started) a->AVEncIFrame(ch, m_nStream);
    } else if (type == nvqs::kFrameAudioOn) {
        m_bAudioOn = true;
    } else if (type == nvqs::kFrameKeepAlive && length >= 12) {
        // One connection serves all channels, so the command word itself names the channel in bits
        // 16 to 23: 0x00030000 addresses channel 3.
        uint32_t cmd = nvqs::GetU32(p);
        a->DoPtzContrl(int((cmd >> 16) & 0xFF), int(cmd), int(nvqs::GetU32(p + 8)), int(nvqs::GetU32(p + 4)));
    }
}

bool CNvqSessAVAll::CheckReconnect() {
    if (m_nReconnectLimit <= 0) return false;
    return m_Ring.GetBufferTime() > 9999;
}

// ================================================================ audio

CNvqSessAudio::CNvqSessAudio(CNvqContext &ctx, int channel, int source)
    : CNvqSession(ctx), m_nChannel(channel), m_nSource(source) {}

CNvqSessAudio::~CNvqSessAudio() { StopSession(); }

// The frame count must match the limit of 100 tested in DoAudioEnc. Talkback uses the same ring
// when it has no reader.
bool CNvqSessAudio::InitRing() { return m_Ring.Initialize(100, 16000); }

bool CNvqSessAudio::InitSess() {
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return false;
    m_pReader = nullptr;
    // The first argument, 1, selects audio as the source and must be the same when the reader is
    // freed; video uses 0 and talkback 2.
    if (a->InitFrameReader(1, m_nChannel, m_nSource, false, &m_pReader) && m_pReader) return true;
    m_pReader = nullptr;
    if (!InitRing()) return false;
    if (!CNvqAVEncMgr::Instance().StartAVEnc(1, m_nChannel, m_nSource, &CNvqSessAudio::OnFrame, this, &m_pClient)) {
        m_Ring.Free();
        return false;
    }
    return true;
}

void CNvqSessAudio::FreeSess() {
    if (m_pReader) {
        if (CKVONetWork *a = m_Ctx.Adapter()) a->FreeFrameReader(1, m_nChannel, m_nSource, false, m_pReader);
        m_pReader = nullptr;
    } else if (m_pClient) {
        CNvqAVEncMgr::Instance().StopAVEnc(1, m_nChannel, m_nSource, m_pClient);
        m_pClient = nullptr;
    }
}

// Source 0 has one entry, 35, whatever the channel; other sources have one per channel from 36 on,
// so channel 2 uses 38.
uint16_t CNvqSessAudio::GetPortBind() { return PortEntry(m_nSource == 0 ? 35 : 36 + m_nChannel); }

std::string CNvqSessAudio::FormatLoginReq() {
    char tail[160];
    snprintf(tail, sizeof(tail), ",%s,,,,,,%d,%d,%s", m_szText2, m_nSource == 0 ? 2 : 1, m_nChannel,
             DeviceName().c_str());
    return BuildLogin(105, BodyHead() + tail);
}

void CNvqSessAudio::OnLoginSuc() {
    // Sound left from before the login is dropped in either mode, so the listener starts with
    // current audio.
    if (m_pReader) m_pReader->ResetFrame(0);
    else m_Ring.Reset();
    m_bDescSent = false;
}

int CNvqSessAudio::OnFrame(int, int length, uint32_t tsLow, uint32_t tsHigh, const char *data, void *user) {
    return static_cast<CNvqSessAudio *>(user)->DoAudioEnc(length, (uint64_t(tsHigh) << 32) | tsLow, data);
}

// Stores one audio frame for the audio and talkback sessions. A full ring is emptied and the new
// frame stored straight away, since audio has no key frame to wait for. The caller gets 0 even
// after such a loss.
int CNvqSessAudio::DoAudioEnc(int length, uint64_t ts, const char *data) {
    if (m_bFinished || length < 0) return 0;
    if (m_Ring.GetFreeSize() < uint32_t(length) || m_Ring.GetFrameCount() >= 100) {
        KVO_INF("CNvqSessAudio[%0X]::DoAudioEnc ClearAllFrame EmptySize:%d, FrameNum:%d", Addr(),
                int(m_Ring.GetFreeSize()), m_Ring.GetFrameCount());
        m_Ring.Reset();
    }
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = nvqs::kFrameAudio;
    h.nLength = length;
    h.u64Time = ts;
    if (m_Ring.WriteFrame(h, data)) WakeSender();
    return 0;
}

int CNvqSessAudio::FillSendPack() {
    uint8_t *b = m_SendBuf.data();
    if (!m_bDescSent) {
        int audio = m_Ctx.Settings().nAudioType, v = 0;
        if (CKVONetWork *a = m_Ctx.Adapter())
            if (a->GetAudioParam(m_nChannel, m_nSource, v)) audio = v;
        memset(b, 0, 8 + 512);
        PutFrameHead(0, nvqs::kFrameAudioDesc, 512);
        nvqs::PutU32(b + 8, 0x60000001);
        nvqs::PutU32(b + 12, uint32_t(audio) & 0xFFFF);
        m_bDescSent = true;
        return 8 + 512;
    }
    int len = 0;
    // At most five records go into one fill, and none is begun with less than 1024 bytes of buffer
    // left.
    for (int i = 0; i < 5 && m_nSendBufSize - len >= 1024; ++i) {
        int size = m_nSendBufSize - len - 16;
        uint64_t ts = 0;
        uint8_t *dst = m_SendBuf.data() + len + 16;
        if (m_pReader) {
            int type = 0, flen = 0, want = size;
            kvo_uint64_t fts = 0;
            if (!m_pReader->ReadFrame(type, flen, fts, reinterpret_cast<char *>(dst), want)) break;
            size = flen;
            ts = fts;
        } else {
            tagKvoFrameHead h;
            if (!m_Ring.ReadFrameSized(h, dst, size)) {
                // After a failed read a positive size means a frame is waiting that needs that
                // much room; 0 means the ring is empty.
                if (size > 0) {
                    // Larger than what is left: next fill.
                    if (len > 0) break;
                    if (!ReAllocSendBuffer(16 + size, 0)) break;
                    // Takes back the turn, so reading the same frame again after growing the
                    // buffer does not cost one of the five.
                    --i;
                    continue;
                }
                break;
            }
            ts = h.u64Time;
        }
        PutFrameHead(len, nvqs::kFrameAudio, uint32_t(size) + 8);
        nvqs::PutU32(m_SendBuf.data() + len + 8, uint32_t(ts));
        nvqs::PutU32(m_SendBuf.data() + len + 12, uint32_t(ts >> 32));
        len += 16 + size;
    }
    return len;
}

// ================================================================ talkback

CNvqSessTalkback::CNvqSessTalkback(CNvqContext &ctx, int channel, int talkSource)
    : CNvqSessAudio(ctx, channel, talkSource == 2 ? 0 : 1), m_nTalkSource(talkSource) {
    m_nRecvTimeout = 15000;
    m_nReaderKind = 2;
}

// Must stop before the audio base is destroyed: by then virtual calls would reach the audio
// session's FreeSess, which releases a different kind of source.
CNvqSessTalkback::~CNvqSessTalkback() { StopSession(); }

bool CNvqSessTalkback::InitSess() {
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return false;
    m_bAnnounceEnd = false;
    m_pReader = nullptr;
    if (a->InitFrameReader(2, m_nChannel, m_nSource, false, &m_pReader) && m_pReader) return true;
    m_pReader = nullptr;
    if (!InitRing()) return false;
    m_hTalk = nullptr;
    // Without a reader the captured sound arrives through OnTalkFrame, and the handle returned
    // here is also what received audio is played through. The ring comes first because frames may
    // arrive during this call.
    if (!a->StartTalkback(m_nChannel, &CNvqSessTalkback::OnTalkFrame, this, &m_hTalk)) {
        m_Ring.Free();
        return false;
    }
    return true;
}

void CNvqSessTalkback::FreeSess() {
    CKVONetWork *a = m_Ctx.Adapter();
    if (m_pReader) {
        if (a) a->FreeFrameReader(2, m_nChannel, m_nSource, false, m_pReader);
        m_pReader = nullptr;
    } else {
        // Ends what StartTalkback began; the audio session's FreeSess would call StopAVEnc
        // instead, which does not match it.
        if (a) a->StopTalkback(m_nChannel, m_hTalk);
        m_hTalk = nullptr;
    }
}

int CNvqSessTalkback::OnTalkFrame(int, int length, kvo_uint64_t ts, const char *data, void *user) {
    return static_cast<CNvqSessTalkback *>(user)->DoAudioEnc(length, ts, data);
}

// Handles the incoming half of the conversation, while FillSendPack sends the local half. Frames
// too short for the fields read below are ignored.
void CNvqSessTalkback::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return;
    if (type == nvqs::kFrameAudioDesc && length >= 20) {
        // One word holds two parameters, the low half passed first: 0x00020007 gives 7 and 2.
        uint32_t v = nvqs::GetU32(p + 16);
        a->TalkSetAudioParam(m_nChannel, int(v & 0xFFFF), int(v >> 16), m_hTalk);
    } else if (type == nvqs::kFrameAudio && length >= 8) {
        uint64_t ts = uint64_t(nvqs::GetU32(p)) | (uint64_t(nvqs::GetU32(p + 4)) << 32);
        // The first 8 bytes are the time, low word first, so a 328-byte payload brings 320 bytes
        // of audio to the decoder.
        a->TalkDecoder(m_nChannel, int(length - 8), ts, reinterpret_cast<const char *>(p + 8), m_hTalk);
    }
}

void CNvqSessTalkback::OnSessEnd() {
    // The end is announced only if it was asked for and the socket is still open. InitSess clears
    // the flag, so a request does not carry over into the next run.
    if (m_bAnnounceEnd && m_sock >= 0) SendDirect(nvqs::kFrameTalkEnd, 500);
}
