// Playback, download and record search sessions.
#include "nvq_sess_file.h"

#include <cstring>

namespace {
using nvqs::Fmt;
}  // namespace

// ---------------------------------------------------------------- playback
CNvqSessPlayback::CNvqSessPlayback(CNvqContext &ctx, const char *path, uint32_t channelWord, int startOffset,
                                   int playSeconds, bool keyOnly, bool timeRange, const struct tm &begin,
                                   const struct tm &end)
    : CNvqFileSess(ctx), m_nChnWord(channelWord), m_nStartOffset(startOffset), m_nPlaySeconds(playSeconds), m_bKeyOnly(keyOnly),
      m_bTimeRange(timeRange), m_tmBegin(begin), m_tmEnd(end) {
    // A null path is stored as an empty string, and a path longer than the buffer is cut but still
    // terminated.
    snprintf(m_szPath, sizeof(m_szPath), "%s", path ? path : "");
}

CNvqSessPlayback::~CNvqSessPlayback() { StopSession(); }

// A failed open also returns true. The two failure flags set at the top then stay up, so
// FillSendPack answers with a finished frame and closes the session with grace. They are cleared
// only at the end, once the head has been read and any start offset applied.
bool CNvqSessPlayback::InitSess() {
    m_bFileEnd = true;
    m_bOpenFailed = true;
    m_bHeadSent = m_bEndSent = false;
    m_nFileLen = 0;
    memset(m_Head, 0, sizeof(m_Head));
    CKVONetWork *ad = m_Ctx.Adapter();
    if (!ad || !ad->InitRecFile(&m_pFile) || !m_pFile) {
        m_pFile = nullptr;
        KVO_INF("CNvqSessPlayback[%08X]::InitSess() InitRecFile(%s) Failed", Addr(), m_szPath);
        return true;
    }
    // The low 16 bits are the channel and the high 16 bits a channel mask. With no mask, the
    // channel's own bit is used: 0x00000003 gives channel 3 and mask 0x0008, while 0x00050002
    // gives channel 2 and mask 0x0005. A channel of 16 or more without a mask gives 0, since its
    // bit does not fit in 16 bits.
    int chn = int(m_nChnWord & 0xFFFF);
    unsigned mask = m_nChnWord >> 16;
    m_pFile->SetChnMask(uint16_t(mask ? mask : (chn < 16 ? 1u << chn : 0)));
    bool opened;
    // A time range is opened by channel and times, so the path is not looked at. Otherwise the
    // path must resolve under the recordings folder, and only the resolved form is opened.
    if (m_bTimeRange) {
        opened = m_pFile->OpenTimeRange(chn, m_tmBegin, m_tmEnd);
    } else if (!NvqResolveUnderRoot(m_szPath, true, m_strOpenPath)) {
        KVO_WRN("CNvqSessPlayback[%08X]::InitSess() the path is not under the recordings folder", Addr());
        opened = false;
    } else {
        opened = m_pFile->OpenFile(m_strOpenPath.c_str());
    }
    if (!opened) {
        KVO_INF("CNvqSessPlayback[%08X]::InitSess() OpenFile(%s) Failed", Addr(), m_szPath);
        return true;
    }
    m_pFile->GetFileHead(m_Head, sizeof(m_Head));
    int32_t total;
    // The head is a plain byte array, so the value is copied out rather than read through a cast
    // pointer that might be misaligned. It becomes m_nFileLen and goes to the server in the login
    // request.
    memcpy(&total, m_Head + 32, 4);
    KVO_INF("CNvqSessPlayback[%08X]::InitSess() ReadFileHead TotalMinSecond:%d", Addr(), total);
    if (m_nStartOffset > 0) {
        KVO_INF("CNvqSessPlayback[%08X]::InitSess() SeekIFrame(%d)", Addr(), m_nStartOffset);
        m_pFile->SeekIFrame(m_nStartOffset);
    }
    m_nFileLen = total;
    m_bFileEnd = false;
    m_bOpenFailed = false;
    return true;
}

// The file is closed before the adapter takes the object back. Clearing the pointer makes a
// repeated call do nothing.
void CNvqSessPlayback::FreeSess() {
    if (m_pFile) {
        m_pFile->CloseFile();
        if (CKVONetWork *ad = m_Ctx.Adapter()) ad->FreeRecFile(m_pFile);
    }
    m_pFile = nullptr;
}

std::string CNvqSessPlayback::FormatLoginReq() {
    return BuildLogin(104, BodyHead() + Fmt(",%d,%s,%s", int(m_nFileLen), m_szPath, DeviceName().c_str()));
}

void CNvqSessPlayback::OnLoginSuc() {
    m_bSendFinished = false;
    m_bPaused = false;
}

// Returns the number of bytes placed in the send buffer, or 0 when there is nothing to send. The
// checks run in a fixed order: a pending seek, then pause or end, then the finished frame, then
// the head, which goes out once, and last a batch of frames.
int CNvqSessPlayback::FillSendPack() {
    // The exchange takes each seek request once. A seek also revives a session that has already
    // sent its finished frame, because all three end flags are cleared. The head is not sent
    // again, as m_bHeadSent stays set.
    if (m_bSeek.exchange(false) && m_pFile && !m_bOpenFailed) {
        m_pFile->SeekIFrame(m_nSeekTo);
        m_bFileEnd = false;
        m_bEndSent = false;
        m_bSendFinished = false;
    }
    if (m_bPaused || m_bEndSent) return 0;
    // m_bEndSent makes the finished frame go out once, and later fills return 0. After a normal
    // end the session is kept, so the client may still seek back; after a failed open it is also
    // marked finished and the grace period begins.
    if (m_bFileEnd) {
        m_bEndSent = true;
        m_bSendFinished = true;
        if (m_bOpenFailed) {
            m_bGraceClose = true;
            m_graceStart = GetTick();
            m_bFinished = true;
        }
        return PutFrame(0, nvqs::kFrameVodFinished, nullptr, 0);
    }
    if (!m_bHeadSent) {
        m_bHeadSent = true;
        KVO_INF("CNvqSessPlayback[%08X]::FillSendPack()", Addr());
        return PutFrame(0, nvqs::kFrameVodHead, m_Head, sizeof(m_Head));
    }
    const int frames = m_Ctx.Settings().nNetworkType == 1 ? 12 : 4;
    uint64_t begPts;
    memcpy(&begPts, m_Head + 24, 8);
    // The frame buffer is allocated on first use at 512 KB and kept between fills, so it only
    // grows when a larger frame turns up.
    if (m_Frame.empty()) m_Frame.resize(512 * 1024);
    int len = 0;
    for (int i = 0; i < frames && !m_bFileEnd; ++i) {
        int type = 0, flen = 0, size = int(m_Frame.size());
        kvo_uint64_t ts = 0;
        bool ok = m_bKeyOnly ? m_pFile->ReadIFrame(type, flen, ts, m_Frame.data(), size)
                             : m_pFile->ReadFrame(type, flen, ts, m_Frame.data(), size);
        // A failed read that raises size above the buffer means the frame did not fit. The buffer
        // grows to that size and the read is tried once more: a frame of 700000 bytes fails
        // against 524288, then is read into a buffer of 700000. Sizes above 16 MB are not tried.
        if (!ok && size > int(m_Frame.size()) && size <= 16 * 1024 * 1024) {
            m_Frame.resize(size_t(size));
            size = int(m_Frame.size());
            ok = m_bKeyOnly ? m_pFile->ReadIFrame(type, flen, ts, m_Frame.data(), size)
                            : m_pFile->ReadFrame(type, flen, ts, m_Frame.data(), size);
        }
        // A read that fails for good counts as the end of the file. Frames already packed in this
        // fill are still returned, and the next fill sends the finished frame.
        if (!ok || flen < 0 || flen > int(m_Frame.size())) {
            KVO_INF("CNvqSessPlayback[%08X]::FillSendPack() ReadFrame failed", Addr());
            m_bFileEnd = true;
            break;
        }
        // Only frames of type 0 and 1 are measured against the play limit. With a begin stamp of
        // 5000 and a limit of 10 seconds, a stamp of 14999 gives 9 and play goes on, while 15000
        // gives 10 and ends it. The frame that reaches the limit is still packed below. Testing ts
        // >= begPts first keeps the unsigned subtraction from wrapping.
        if (m_nPlaySeconds > 0 && (type == 0 || type == 1) && ts >= begPts &&
            (ts - begPts) / 1000 >= uint64_t(m_nPlaySeconds)) {
            KVO_INF("CNvqSessPlayback[%08X]::FillSendPack Time Frame1.u64Pts(%llu), u64BegPts(%llu) End(%d)",
                    Addr(), (unsigned long long)ts, (unsigned long long)begPts, m_nPlaySeconds);
            m_bFileEnd = true;
        }
        // Each frame takes 8 bytes of frame head, 12 bytes of stamp and padding, and the data. A
        // first frame of 1000 bytes needs 1020, and its head announces 1012, which leaves out the
        // head itself.
        int need = len + 8 + 12 + flen;
        if (need > m_nSendBufSize && !ReAllocSendBuffer(need, len)) break;
        PutFrameHead(len, uint16_t(nvqs::kFrameVod + (type & 3)), uint32_t(12 + flen));
        uint8_t *p = m_SendBuf.data() + len + 8;
        // The 64-bit stamp is written as two 32-bit words, low word first.
        nvqs::PutU32(p, uint32_t(ts));
        nvqs::PutU32(p + 4, uint32_t(ts >> 32));
        nvqs::PutU32(p + 8, 0);
        memcpy(p + 12, m_Frame.data(), size_t(flen));
        len = need;
    }
    return len;
}

// Control packets only change state here; FillSendPack acts on it at its next call. Packets too
// short for the two control words are dropped, and unknown controls are ignored.
void CNvqSessPlayback::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    if (type == nvqs::kFrameVodFinished) {
        KVO_INF("CNvqSessPlayback[%08X]::DoRecvPack() nvqM_CMD_VOD_FINISHED", Addr());
        m_bFinished = true;
        return;
    }
    if (type != nvqs::kFrameVodCtrl || length < 8) return;
    int ctrl = int(nvqs::GetU32(p)), value = int(nvqs::GetU32(p + 4));
    switch (ctrl) {
    case 1:
        KVO_INF("CNvqSessPlayback[%08X]::DoRecvPack() nvqM_VOD_CTRL_OFFSET %d", Addr(), value);
        // The target is stored before the flag is raised, so FillSendPack does not see the flag
        // with an old target.
        m_nSeekTo = value;
        m_bSeek = true;
        break;
    case 2:
        KVO_INF("CNvqSessPlayback[%08X]::DoRecvPack() nvqM_VOD_CTRL_IFRAME %d", Addr(), value);
        m_bKeyOnly = value > 0;
        break;
    case 3:
        KVO_INF("CNvqSessPlayback[%08X]::DoRecvPack() nvqM_VOD_CTRL_PAUSE %d", Addr(), value);
        m_bPaused = value > 0;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- download
CNvqSessFileDown::CNvqSessFileDown(CNvqContext &ctx, int kind, int64_t begin, int64_t length, const char *path)
    : CNvqFileSess(ctx), m_nFlag(kind), m_nBegin(begin < 0 ? 0 : begin), m_nLength(length) {
    snprintf(m_szPath, sizeof(m_szPath), "%s", path ? path : "");
}

CNvqSessFileDown::~CNvqSessFileDown() { StopSession(); }

// As in playback, failure returns true with m_bFileEnd still set and no file open. FillSendPack
// then goes straight to DoFileDownFinished.
bool CNvqSessFileDown::InitSess() {
    if (m_Buf.empty()) m_Buf.resize(204800);
    CloseFile();
    m_nReadDataLen = m_nReadBufPos = 0;
    m_nRangeOffset = m_nRangeLength = 0;
    m_nFileLen = 0;
    m_bFileEnd = true;
    CKVONetWork *ad = m_Ctx.Adapter();
    if (!ad || !ad->DownRecFile(m_szPath)) {
        KVO_INF("CNvqSessFileDown[%08X]::InitSess() DownRecFile(%s) Failed", Addr(), m_szPath);
        return true;
    }
    char real[256] = {0};
    std::string name = m_szPath;
    // The adapter may map the requested name to another file. Only the name to open changes: the
    // range queries below and the login request keep the requested name.
    if (ad->GetDownFileRealName(m_szPath, real, sizeof(real)) && real[0]) {
        real[sizeof(real) - 1] = 0;
        name = real;
    }
    m_nRangeOffset = ad->GetDownRecOffset(m_szPath);
    m_nRangeLength = ad->GetDownRecLenth(m_szPath);
    std::string resolved;
    if (!NvqResolveUnderRoot(name, true, resolved)) {
        KVO_WRN("CNvqSessFileDown[%08X]::InitSess() the path is not under the recordings folder", Addr());
        return true;
    }
    m_fp = fopen(resolved.c_str(), "rb");
    if (!m_fp) {
        KVO_INF("CNvqSessFileDown[%08X]::InitSess() fopen(%s) Failed", Addr(), m_szPath);
        return true;
    }
    m_strFile = resolved;
    int64_t size = FileSize(resolved);
    m_nFileLen = size < 0 ? 0 : size;
    // A begin position given by the request wins over the start of the adapter's range.
    uint64_t at = m_nBegin > 0 ? uint64_t(m_nBegin) : m_nRangeOffset;
    // A failed seek leaves the newly opened stream at its start, so the recorded position goes
    // back to 0 to match.
    if (fseeko(m_fp, off_t(at), SEEK_SET) != 0) at = 0;
    m_nBufFilePos = at;
    m_bFileEnd = false;
    KVO_INF("CNvqSessFileDown[%08X]::InitSess() fopen(%s) suc, fileLenth:%d, begin:%d", Addr(), m_szPath,
            int(m_nFileLen), int(at));
    return true;
}

void CNvqSessFileDown::FreeSess() {
    KVO_INF("CNvqSessFileDown[%08X]::FreeSess() m_bSendFinished(%d) m_nFlag(%d)", Addr(), m_bSendFinished ? 1 : 0,
            m_nFlag);
    CloseFile();
    // The adapter hears of a finished transfer only for flag 3 and only when everything was sent.
    // The file is closed by then, so the adapter is free to move or delete it.
    if (m_nFlag == 3 && m_bSendFinished)
        if (CKVONetWork *ad = m_Ctx.Adapter()) ad->DoFileUploadFinish(m_szPath);
}

std::string CNvqSessFileDown::FormatLoginReq() {
    return BuildLogin(103, BodyHead() + Fmt(",%d,%s,%s", int(m_nFileLen), m_szPath, DeviceName().c_str()));
}

void CNvqSessFileDown::OnLoginSuc() {
    m_bSendFinished = false;
    m_nReadDataLen = m_nReadBufPos = 0;
}

// Loads the next part of the file into m_Buf, clipped to the range when there is one. For a range
// at 1000 of length 300000, the first read takes 204800 bytes and the next, at 205800, takes the
// remaining 95200 and sets m_bFileEnd. Without a range a short read marks the end, so a file that
// exactly fills the buffer needs one more, empty read.
bool CNvqSessFileDown::ReadFileBuf() {
    if (!m_fp) {
        m_bFileEnd = true;
        return false;
    }
    uint64_t pos = uint64_t(ftello(m_fp));
    size_t want = m_Buf.size();
    if (m_nRangeLength > 0) {
        uint64_t end = m_nRangeOffset + m_nRangeLength;
        if (pos >= end) {
            m_bFileEnd = true;
            return false;
        }
        if (end - pos < want) want = size_t(end - pos);
    }
    size_t n = fread(m_Buf.data(), 1, want, m_fp);
    if (n < want) {
        if (ferror(m_fp)) KVO_INF("CNvqSessFileDown[%08X]::ReadFileBuf() fread error", Addr());
        else KVO_INF("CNvqSessFileDown[%08X]::ReadFileBuf() File End", Addr());
        m_bFileEnd = true;
    } else if (m_nRangeLength > 0 && pos + n >= m_nRangeOffset + m_nRangeLength) {
        m_bFileEnd = true;
    }
    m_nBufFilePos = pos;
    m_nReadDataLen = int(n);
    m_nReadBufPos = 0;
    return n > 0;
}

int CNvqSessFileDown::FillSendPack() {
    // Up to 16 blocks of 4096 bytes per fill: the frames are the same, the
    // send loop just takes them in larger writes.
    int len = 0;
    for (int k = 0; k < 16; ++k) {
        if (m_nReadDataLen == 0) {
            // m_bFileEnd is tested only once the buffer is drained, so the last part read is still
            // sent in full before the transfer closes.
            if (m_bFileEnd || !ReadFileBuf()) {
                if (len > 0) break;   // the closing block goes out in the next fill
                return m_bFileEnd ? DoFileDownFinished() : 0;
            }
        }
        if (m_nReadBufPos == m_nReadDataLen) {
            KVO_INF("CNvqSessFileDown[%08X]::FillSendPack() m_nReadBufPos(%d) == m_nReadDataLen(%d)", Addr(),
                    m_nReadBufPos, m_nReadDataLen);
            m_nReadDataLen = m_nReadBufPos = 0;
            break;
        }
        int n = std::min(4096, m_nReadDataLen - m_nReadBufPos);
        // With a range, offsets count from its start. For a range at 1000, a buffer loaded from
        // 205800 and 4096 bytes already taken, the block is sent with offset 208896.
        uint64_t off = m_nBufFilePos - (m_nRangeLength > 0 ? m_nRangeOffset : 0) + uint64_t(m_nReadBufPos);
        // The 16 bytes are the frame head plus the offset and length words. If the buffer cannot
        // grow, the read position has not moved yet, so the same block is tried again in the next
        // fill.
        if (len + 16 + n > m_nSendBufSize && !ReAllocSendBuffer(len + 16 + n, len)) break;
        PutFrameHead(len, nvqs::kFrameData, uint32_t(8 + n));
        nvqs::PutU32(m_SendBuf.data() + len + 8, uint32_t(off));
        nvqs::PutU32(m_SendBuf.data() + len + 12, uint32_t(n));
        memcpy(m_SendBuf.data() + len + 16, m_Buf.data() + m_nReadBufPos, size_t(n));
        m_nReadBufPos += n;
        len += 16 + n;
        if (m_nReadBufPos >= m_nReadDataLen) m_nReadDataLen = m_nReadBufPos = 0;
    }
    return len;
}

// ---------------------------------------------------------------- record search
CNvqSessRecFind::CNvqSessRecFind(CNvqContext &ctx, int year, int month, int day, int beginSecond, int endSecond,
                                 uint32_t typeWord, int channel)
    : CNvqFileSess(ctx), m_nYear(year), m_nMonth(month), m_nDay(day), m_nBegSecond(beginSecond), m_nEndSecond(endSecond),
      m_nEndYear(year), m_nEndMonth(month), m_nEndDay(day), m_nTypeWord(typeWord), m_nChannel(channel) {}

// Takes an end date of its own. The shorter constructor copies the begin date instead, which makes
// FindProcess choose a search within one day.
CNvqSessRecFind::CNvqSessRecFind(CNvqContext &ctx, int year, int month, int day, int beginSecond, int endYear,
                                 int endMonth, int endDay, int endSecond, uint32_t typeWord, int channel)
    : CNvqFileSess(ctx), m_nYear(year), m_nMonth(month), m_nDay(day), m_nBegSecond(beginSecond), m_nEndSecond(endSecond),
      m_nEndYear(endYear), m_nEndMonth(endMonth), m_nEndDay(endDay), m_nTypeWord(typeWord), m_nChannel(channel) {}

CNvqSessRecFind::~CNvqSessRecFind() { StopSession(); }

// The low 16 bits choose the kind of search (attr) and the type within it; unlisted values fall
// back to 2 and 3. Only attr 2 keeps the high bits in type: 0x00050002 gives attr 2 and type
// 0x00050002, while 0x00050004 gives attr 1 and type 1.
void CNvqSessRecFind::TypeOf(uint32_t word, int &attr, int &type) {
    switch (word & 0xFFFF) {
    case 1: attr = 2, type = 1; break;
    case 2: attr = 2, type = 2; break;
    case 4: attr = 1, type = 1; break;
    case 5: attr = 1, type = 2; break;
    case 6: attr = 1, type = 3; break;
    case 7: attr = 3, type = 3; break;
    case 8: attr = 4, type = 1; break;
    case 9: attr = 4, type = 2; break;
    case 10: attr = 4, type = 3; break;
    default: attr = 2, type = 3; break;
    }
    if (attr == 2) type |= int(word & 0xFFFF0000u);
}

bool CNvqSessRecFind::InitSess() {
    // An earlier search is stopped before the list is cleared, so it cannot add old records
    // afterwards. The flags are reset before the new thread starts, or a quick search could have
    // its m_bFindDone overwritten.
    m_FindThread.StopThread();
    {
        CKvoAutoLock lock(m_ListMutex);
        m_Results.clear();
    }
    m_bFindDone = false;
    m_bEndSent = false;
    return m_FindThread.StartThread(&CNvqSessRecFind::FindProcess, this);
}

void CNvqSessRecFind::FreeSess() {
    // The thread is stopped before the lock is taken, because OnFound takes the same lock on the
    // search thread.
    m_FindThread.StopThread();
    CKvoAutoLock lock(m_ListMutex);
    m_Results.clear();
}

std::string CNvqSessRecFind::FormatLoginReq() {
    return BuildLogin(108, BodyHead() + Fmt(",%s", DeviceName().c_str()));
}

void CNvqSessRecFind::OnLoginSuc() { m_bEndSent = false; }

// Called by the adapter for each record. The record is copied, so it need not outlive the call,
// but it must have at least kRecordSize readable bytes. Records that arrive after a stop are
// dropped.
void CNvqSessRecFind::OnFound(_tagKVORecFile *rec, void *self) {
    auto *s = static_cast<CNvqSessRecFind *>(self);
    if (!rec || s->m_FindThread.IsStop()) return;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(rec);
    CKvoAutoLock lock(s->m_ListMutex);
    s->m_Results.emplace_back(p, p + nvqs::kRecordSize);
}

bool CNvqSessRecFind::OnCancel(void *self) { return static_cast<CNvqSessRecFind *>(self)->m_FindThread.IsStop(); }

int CNvqSessRecFind::FindProcess(void *p) {
    auto *s = static_cast<CNvqSessRecFind *>(p);
    KVO_INF("CNvqSessRecFind[%08X]::FindProcess() Begin %08X", s->Addr(), s->m_nTypeWord);
    int attr, type;
    TypeOf(s->m_nTypeWord, attr, type);
    KVO_INF("CNvqSessRecFind[%08X]::FindProcess() nFileAttr = %d, nFileType = %d, nRecExtend = %d, m_nChannel = %d",
            s->Addr(), attr, type, int(s->m_nTypeWord >> 16), s->m_nChannel);
    if (CKVONetWork *ad = s->m_Ctx.Adapter()) {
        bool twoDates = s->m_nEndYear != s->m_nYear || s->m_nEndMonth != s->m_nMonth || s->m_nEndDay != s->m_nDay;
        // Only attr 2 can search across two dates. The other kinds are given the begin date with
        // both seconds values.
        if (attr == 2 && twoDates) {
            KVO_INF("CNvqSessRecFind[%08X]::FindProcess() %d,%d,%d - %d,%d,%d, %d", s->Addr(), s->m_nYear,
                    s->m_nMonth, s->m_nDay, s->m_nEndYear, s->m_nEndMonth, s->m_nEndDay, type);
            ad->FindRecFileEx(s->m_nYear, s->m_nMonth, s->m_nDay, s->m_nBegSecond, s->m_nEndYear, s->m_nEndMonth,
                              s->m_nEndDay, s->m_nEndSecond, type, s->m_nChannel, OnFound, s, OnCancel, s);
        } else {
            // The four search calls share one signature, so a member pointer picks the call and
            // the arguments are written once. The last case serves attr 3.
            auto fn = attr == 2 ? &CKVONetWork::FindRecFile
                      : attr == 4 ? &CKVONetWork::FindJpegFile
                      : attr == 1 ? &CKVONetWork::FindAudioFile
                                  : &CKVONetWork::FindLogFile;
            (ad->*fn)(s->m_nYear, s->m_nMonth, s->m_nDay, s->m_nBegSecond, s->m_nEndSecond, type, s->m_nChannel,
                      OnFound, s, OnCancel, s);
        }
    }
    // Set after the search has returned, and also when there is no adapter, so that the client
    // still gets the closing record.
    s->m_bFindDone = true;
    KVO_INF("CNvqSessRecFind[%08X]::FindProcess() End", s->Addr());
    return 0;
}

// Sends one record per fill, then a record of zeros as the end mark, then closes. An empty list
// with m_bFindDone set really is the end: the lock keeps OnFound out between the two tests, and
// the flag is raised only after the last record was added.
int CNvqSessRecFind::FillSendPack() {
    CKvoAutoLock lock(m_ListMutex);
    if (!m_Results.empty()) {
        std::vector<uint8_t> r = std::move(m_Results.front());
        m_Results.pop_front();
        return PutFrame(0, nvqs::kFrameRecord, r.data(), nvqs::kRecordSize);
    }
    if (!m_bFindDone) return 0;
    if (!m_bEndSent) {
        m_bEndSent = true;
        uint8_t z[nvqs::kRecordSize] = {0};
        return PutFrame(0, nvqs::kFrameRecord, z, sizeof(z));
    }
    // Reached one fill after the zero record was returned, so the end mark is handed over before
    // the session is marked finished.
    m_bSendFinished = true;
    m_bGraceClose = true;
    m_graceStart = GetTick();
    m_bFinished = true;
    return 0;
}
