/*
 * Plays back or downloads recorded files over a server session. A start method stores the request,
 * opens a player or a file writer and starts the session, whose packets arrive in OnRecvPack.
 * DoRecvVodData passes frames to the host and on to the player or the writer. Controls are only
 * noted under m_pbStateLock; ActiveStep sends them later and detects the end of play. The base
 * stamp and the last stamp, in microseconds, turn stamps into positions and let a reconnect resume
 * where the stream broke off. The session is stopped before a player or writer is closed.
 */
#include "streamio/Playback.h"

#include <algorithm>
#include <cstring>

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Tick.h"
#include "streamio/SessConn.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {

unsigned long Id(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

constexpr uint32_t kKeyFrame = 0x63643000;
constexpr uint32_t kVideoFrame = 0x63643100;
constexpr uint32_t kDataFrameCode = 0x63643930;  // low 4 bits: the channel
constexpr uint32_t kRecordHeadType = 2;
constexpr int kVodInfoSize = 24;  // file index, a word, {type, length, stamp}
constexpr uint64_t kEndToleranceCapMs = 10000;
constexpr uint64_t kDownloadToleranceMs = 1000;

// Copied with memcpy because a field inside a received packet need not be aligned for its type.
// The bytes are taken in host order, as in U64 and Put32.
uint32_t U32(const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint64_t U64(const char* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

void Put32(char* p, uint32_t v) { memcpy(p, &v, 4); }

// framekit's 284-byte file head from the recording head.
void BuildFileHead(const _tagRecFileHead& h, char* out) {
    // Gives the bytes that no line below sets, such as 12 to 15, a fixed value. The buffer must
    // hold FRAMEKIT_MEDIA_HEAD_SIZE bytes.
    memset(out, 0, FRAMEKIT_MEDIA_HEAD_SIZE);
    Put32(out, FRAMEKIT_MEDIA_HEAD_MAGIC);
    Put32(out + 4, h.dw56);
    Put32(out + 8, h.dw36);
    Put32(out + 16, h.dw40);
    Put32(out + 20, h.dw44);
    Put32(out + 24, h.dw48);
    out[100] = static_cast<char>(h.b60);
}

bool IsVideo(uint32_t code) { return code == kKeyFrame || code == kVideoFrame; }

}  // namespace

CPlayback::CPlayback() {
    m_dwReqKind = 5;
    m_dwMediaSubType = 5;
    m_dwServerClass = 2;
    m_dwReportTick = platform::GetTickCount();
    netcommon::DebugTrace("CPlayback::CPlayback() Initialize");
}

// The session is stopped here rather than left to the base class, because virtual calls no longer
// reach the overrides of CPlayback once this destructor has ended.
CPlayback::~CPlayback() {
    StopPlay();
    // A download ended by closing the handle still gets its file finished.
    Stop();
    CloseWriter();
    ClosePlayers();
    netcommon::DebugTrace("CPlayback::CPlayback() Free");
}

// Clears what an earlier run left: stamps, pending seek and control, end and failure flags. It
// leaves m_nStartMs alone, which the start methods have set by then. StartPlayEx must set its
// control kind after this call, or the kind would be lost.
void CPlayback::ResetState() {
    {
        CAutoLock lk(m_headLock);
        memset(&m_recHead, 0, sizeof(m_recHead));
    }
    m_u64BaseStamp = 0;
    m_u64BeginUs = 0;
    m_u64LastStamp = 0;
    CAutoLock lk(m_pbStateLock);
    m_bSeekPending = 0;
    m_u64SeekTarget = 0;
    m_dwCurKind = m_dwCurValue = m_dwPrevKind = m_dwPrevValue = 0;
    m_bCtrlPending = 0;
    m_bResetPending = 0;
    m_bPaused = 0;
    m_bDirectMode = 0;
    m_bReconnect = 0;
    m_bWriteFailed = 0;
    m_u64CheckStamp = 0;
    m_u64ResumeStamp = 0;
}

// ---- Starting and stopping ----

void CPlayback::SetSingleFile(const _tagGPSFile& file, int channel, int startMs, int endMs, int iFrameOnly) {
    SetDevice(file.szDevIDNO, 0, 0, 0);
    memset(&m_params, 0, sizeof(m_params));
    m_params.files[0] = file;
    m_params.nChannel[0] = channel;
    m_params.nFileCount = 1;
    m_params.nStartMs = startMs;
    m_params.nEndMs = endMs;
    // Mode 3 asks for key frames only; OpenSinglePlayer and FillRequest both test for it.
    m_params.nPlayMode = iFrameOnly ? 3 : 0;
    m_nStartMs = startMs;
}

int CPlayback::StartPlayback(const _tagGPSFile* file, int channel, int startMs, int endMs, int iFrameOnly,
                             void* window, int streamOption) {
    // A running session is refused because its threads still read m_params, which is overwritten
    // below.
    if (IsRunning() || !file) return 1;
    // With nBegTime 3600 a startMs of 3660000 lies above 3600000 and becomes 60000, while a
    // startMs of 60000 stays as it is.
    const int64_t beginMs = int64_t(file->nBegTime) * 1000;
    if (startMs > beginMs) startMs = static_cast<int>(startMs - beginMs);  // a time of day becomes a position
    SetSingleFile(*file, channel, startMs, endMs, iFrameOnly);
    m_bDownload = 0;
    CloseWriter();  // a download stopped with StopPlay left its file open
    ResetState();
    m_dwReqKind = 5;
    m_dwMediaSubType = 5;
    // Without a window no player is opened, and the frames go to the host through OnData. The
    // player has to exist before Start, since frames can arrive from then on.
    if (window && OpenSinglePlayer(window, streamOption, m_params.nPlayMode) != 0) return 1;
    const int r = Start(kPlaybackBuffer);
    if (r != 0) ClosePlayers();
    return r;
}

int CPlayback::StartPlayEx(const _tagPlaybackParamEx* param, void* window, int streamOption) {
    if (IsRunning() || !param) return 1;
    const int count = param->nFileCount;
    if (count < 1 || count > 16) {
        StreamLog(1, "CPlayback[%08lX]::StartPlayEx file count %d refused", Id(this), count);
        return 1;
    }
    // Each name counts one byte more, for the separator behind it or, after the last, the
    // terminator. Names of 10 and 12 characters need 11 + 13 = 24 bytes.
    size_t joined = 0;
    for (int i = 0; i < count; ++i) joined += strnlen(param->files[i].szFile, sizeof(param->files[i].szFile)) + 1;
    if (joined > sizeof(_tagPlaybackReqEx::szFiles)) {
        StreamLog(1, "CPlayback[%08lX]::StartPlayEx names of %zu bytes do not fit the request", Id(this), joined);
        return 1;
    }
    m_params = *param;
    SetDevice(m_params.files[0].szDevIDNO, 0, 0, 0);
    const int64_t beginMs = int64_t(m_params.files[0].nBegTime) * 1000;
    if (m_params.nStartMs > beginMs) m_params.nStartMs = static_cast<int>(m_params.nStartMs - beginMs);
    m_nStartMs = m_params.nStartMs;
    m_bDownload = 0;
    CloseWriter();
    ResetState();
    m_dwReqKind = 9;
    const uint32_t kind = m_params.files[0].nRecordKind;
    m_dwMediaSubType = (kind == 2 || kind == 4) ? 36 : 5;
    if (OpenMultiPlayer(m_params, window, streamOption) != 0) return 1;
    netcommon::DebugTrace("CPlayback::StartPlayEx ");
    {
        // Only the current kind is noted, without m_bCtrlPending, because the start request
        // carries the play mode itself. A later pause moves this kind to m_dwPrevKind, from which
        // Pause knows how to resume.
        CAutoLock lk(m_pbStateLock);
        switch (m_params.nPlayMode) {
            case 1: m_dwCurKind = PB_CTRL_FORWARD; break;
            case 2: m_dwCurKind = PB_CTRL_BACKWARD; break;
            case 3: m_dwCurKind = PB_CTRL_IFRAME; break;
            case 4: m_dwCurKind = PB_CTRL_MODE4; break;
            default: m_dwCurKind = PB_CTRL_NORMAL; break;
        }
    }
    const int r = Start(kPlaybackBuffer);
    if (r != 0) ClosePlayers();
    return r;
}

int CPlayback::StartDown(const _tagGPSFile* file, int channel, int startMs, int endMs, int iFrameOnly,
                         const char* path, const char16_t* pathW) {
    StreamLog(2, "%s start", "CPlayback::StartDown");
    if (IsRunning() || !file || (!path && !pathW)) return 1;
    SetSingleFile(*file, channel, startMs, endMs, iFrameOnly);
    ResetState();
    m_dwReqKind = 9;
    m_dwMediaSubType = (file->nRecordKind == 2 || file->nRecordKind == 4) ? 36 : 5;
    CloseWriter();
    FRAMEKIT_HANDLE w = nullptr;
    // The narrow path wins when both are given. The file is opened before the session starts, so
    // the first frame finds a writer, and it is closed again if the start fails.
    const int opened = path ? FRAMEKIT_OpenWriter(&w, path) : FRAMEKIT_OpenWriterW(&w, pathW);
    if (opened != 0 || !w) return 1;
    m_hWriter = w;
    m_bDownload = 1;
    // The begin time is the file's second of the day plus the start position: nBegTime 3600 and
    // startMs 60000 give 3660.
    FRAMEKIT_SetFileBeginTime(w, 1, file->nYear, file->nMonth, file->nDay,
                              static_cast<uint32_t>(startMs / 1000 + file->nBegTime));
    m_dwWriterFrames = 0;
    m_dwWriterKB = 0;
    const int r = Start(kPlaybackBuffer);
    if (r != 0) CloseWriter();
    StreamLog(2, "%s end", "CPlayback::StartDown");
    return r;
}

int CPlayback::StopPlay() {
    if (!IsRunning()) return 1;
    // The session stops first, so that it delivers no more frames while the players are being
    // closed.
    Stop();
    ClosePlayers();
    netcommon::DebugTrace("CPlayback::StopPlay");
    return 0;
}

int CPlayback::StopDown() {
    StreamLog(2, "CPlayback::StopDown start");
    if (!IsRunning()) {
        CloseWriter();  // a download that stopped itself (write failure) still has its file closed
        return 1;
    }
    Stop();
    StreamLog(2, "CPlayback::StopDown end");
    CloseWriter();
    return 0;
}

void CPlayback::CloseWriter() {
    FRAMEKIT_HANDLE w;
    {
        // The handle is taken out under the lock, so of two calls only one gets it and the other
        // finds null. The file itself is closed outside the lock.
        CAutoLock lk(m_playerLock);
        w = m_hWriter;
        m_hWriter = nullptr;
    }
    if (w) FRAMEKIT_CloseWriter(w);
}

int CPlayback::SetDecCallBack(void* user, FRAMEKIT_DecCallBack cb) {
    // Only stored here: OpenSinglePlayer hands the pair to framekit, so it must be set before the
    // start and does not reach a player that is already open.
    m_pDecUser = user;
    m_pDecCB = cb;
    return 0;
}

int CPlayback::SetGpsCallBack(void* user, PBGpsCallBack cb) {
    // HandleUserData calls the host under the same lock, so when another thread returns from here
    // the old callback is not running and its user value is no longer used.
    CAutoLock lk(m_gpsLock);
    m_pGpsUser = user;
    m_pGpsCB = cb;
    return 0;
}

// ---- Players ----

int CPlayback::OpenSinglePlayer(void* window, int streamOption, int mode) {
    // Must come before the lock: ClosePlayers takes m_playerLock itself and closes the handles
    // outside it.
    ClosePlayers();
    CAutoLock lk(m_playerLock);
    FRAMEKIT_HANDLE p = nullptr;
    if (FRAMEKIT_OpenPlayHandle(0, &p) != 0 || !p) return 1;
    FRAMEKIT_OpenStream(p, 0, 0, kPlayerStreamBuffer, streamOption);
    FRAMEKIT_SetStreamMode(p, 1);
    FRAMEKIT_SetPlayWnd(p, window);
    FRAMEKIT_SetPlayIFrame(p, mode == 3 ? 1 : 0);
    FRAMEKIT_SetUsrDataBackEx(p, this, &CPlayback::OnUsrData);
    FRAMEKIT_SetDecCallBack(p, m_pDecUser, m_pDecCB);
    // Published last, after the window and the callbacks are set, so other methods find either no
    // player or one that is set up.
    m_hPlayer = p;
    return 0;
}

int CPlayback::OpenMultiPlayer(const _tagPlaybackParamEx& prm, void* window, int streamOption) {
    ClosePlayers();
    CAutoLock lk(m_playerLock);
    FRAMEKIT_HANDLE p = nullptr;
    if (FRAMEKIT_MPBOpenPlayHandle(0, &p, prm.nFileCount) != 0 || !p) return 1;
    FRAMEKIT_MPBOpenStream(p, prm.nChannel, 0, 0, kPlayerStreamBuffer, streamOption);
    FRAMEKIT_MPBSetPlayWnd(p, window);
    // The rate matters only for forward (1) and backward (2) play. Mode 2 also turns on backward
    // play by key frames, mode 3 forward key frames only.
    if (prm.nPlayMode == 1 || prm.nPlayMode == 2) FRAMEKIT_MPBSetPlayRate(p, prm.nPlayRate);
    if (prm.nPlayMode == 2) FRAMEKIT_MPBSetPlayBackIFrame(p, 1);
    if (prm.nPlayMode == 3) FRAMEKIT_MPBSetPlayIFrame(p, 1);
    FRAMEKIT_MPBSetUsrDataBack(p, 0, this, &CPlayback::OnUsrData);
    m_hMPlayer = p;
    return 0;
}

void CPlayback::ClosePlayers() {
    FRAMEKIT_HANDLE single, multi;
    {
        // Both handles are cleared in one locked step, so a second call finds null and cannot
        // close them again.
        CAutoLock lk(m_playerLock);
        single = m_hPlayer;
        multi = m_hMPlayer;
        m_hPlayer = nullptr;
        m_hMPlayer = nullptr;
    }
    // Outside the lock: closing joins framekit's playback thread, which may be
    // in our user-data callback.
    if (single) {
        FRAMEKIT_CloseStream(single);
        FRAMEKIT_ClosePlayHandle(single);
    }
    if (multi) {
        FRAMEKIT_MPBCloseStream(multi);
        FRAMEKIT_MPBClosePlayHandle(multi);
    }
}

// With the single player index has no effect. The result tells only whether a player exists.
int CPlayback::PlaySoundEx(int index, int on) {
    if (m_hMPlayer) {
        if (on) {
            FRAMEKIT_MPBStopSound(m_hMPlayer, -1);
            FRAMEKIT_MPBPlaySound(m_hMPlayer, index);
        } else {
            FRAMEKIT_MPBStopSound(m_hMPlayer, index);
        }
        return 0;
    }
    if (!m_hPlayer) return 1;
    if (on) FRAMEKIT_PlaySound(m_hPlayer);
    else FRAMEKIT_StopSound(m_hPlayer);
    return 0;
}

int CPlayback::SetVolume(int volume) {
    const auto v = static_cast<uint16_t>(volume & 0xFFFF);
    if (m_hMPlayer) return FRAMEKIT_MPBSetVolume(m_hMPlayer, v, -1);
    return m_hPlayer ? FRAMEKIT_SetVolume(m_hPlayer, v) : 1;
}

int CPlayback::CaptureBMPEx(int index, const char* path) {
    if (m_hMPlayer) return FRAMEKIT_MPBCaptureBMP(m_hMPlayer, index, path);
    return m_hPlayer ? FRAMEKIT_CaptureBMP(m_hPlayer, path) : 1;
}

int CPlayback::PlayOneFrame(int a, int b) {
    if (m_hMPlayer) return FRAMEKIT_MPBPlayOneFrame(m_hMPlayer, -1, a, b);
    return m_hPlayer ? FRAMEKIT_PlayOneFrameData(m_hPlayer, a, b) : 1;
}

int CPlayback::AdjustedWndRect() {
    if (m_hMPlayer) return FRAMEKIT_MPBAdjustedWndRect(m_hMPlayer);
    return m_hPlayer ? FRAMEKIT_AdjustedWndRect(m_hPlayer) : 1;
}

int CPlayback::StartPlayRecord(int index, const char* target) {
    if (m_hMPlayer) FRAMEKIT_MPBStartPlayRecord(m_hMPlayer, index, target, 1);
    else if (m_hPlayer) FRAMEKIT_StartPlayRecord(m_hPlayer, target, 1);
    else return 1;
    // The start calls give no result that is used here, so success is read from the recording
    // status: status 0 makes IsPlayRecord return 1, which becomes 0 for done.
    return IsPlayRecord(index) == 1 ? 0 : 1;
}

int CPlayback::StopPlayRecord(int index) {
    if (m_hMPlayer) FRAMEKIT_MPBStopPlayRecord(m_hMPlayer, index);
    else if (m_hPlayer) FRAMEKIT_StopPlayRecord(m_hPlayer);
    return 1;
}

int CPlayback::IsPlayRecord(int index) {
    int status;
    if (m_hMPlayer) status = FRAMEKIT_MPBGetPlayRecordStatus(m_hMPlayer, index);
    else if (m_hPlayer) status = FRAMEKIT_GetPlayRecordStatus(m_hPlayer);
    else return 0;
    return status == 0 ? 1 : 0;
}

// ---- Controls ----

void CPlayback::ApplyControl(uint32_t kind, uint32_t value) {
    // Notes the control for ActiveStep to send. For a seek, forward play and a fresh backward play
    // it also prepares a restart of the stream, because the frames buffered so far no longer fit.
    // The caller must not hold the result as sent: without a session it waits.
    CAutoLock lk(m_pbStateLock);
    bool reset = kind == PB_CTRL_SEEK || kind == PB_CTRL_FORWARD;
    // Resuming a backward play after a pause keeps the stream.
    if (kind == PB_CTRL_BACKWARD) reset = !(m_dwPrevKind == PB_CTRL_BACKWARD && m_dwCurKind == PB_CTRL_PAUSE);
    if (reset) {
        if (kind == PB_CTRL_SEEK) {
            m_nStartMs = static_cast<int32_t>(value);
            // Positions are milliseconds and stamps microseconds: position 30000 with base 5000000
            // gives target 35000000.
            m_u64SeekTarget = uint64_t(value) * 1000 + m_u64BaseStamp.load();
        } else if (kind == PB_CTRL_FORWARD && m_hMPlayer) {
            // Forward play goes on from the picture now shown, so its position becomes the new
            // start. PlayTimeLocked fits here because m_pbStateLock is already held.
            uint64_t stamp = 0;
            FRAMEKIT_MPBGetPlayStamp(m_hMPlayer, &stamp);
            m_u64SeekTarget = stamp;
            int ms = m_nStartMs;
            if (PlayTimeLocked(&ms) == 0) m_nStartMs = ms;
        }
        // The server will send data again, so an end reported earlier no longer holds; otherwise
        // ActiveStep would finish the play as soon as the buffer ran empty. The check stamp goes
        // back to 0 so that a jump to earlier stamps is not logged as an error.
        m_bDirectMode = 0;
        m_u64CheckStamp = 0;
        m_bResetPending = 1;
        // The stamp of the start position, so that a resume asks for it.
        m_u64LastStamp = uint64_t(std::max(0, m_nStartMs)) * 1000 + m_u64BaseStamp.load();
    }
    m_dwPrevKind = m_dwCurKind;
    m_dwPrevValue = m_dwCurValue;
    m_dwCurKind = kind;
    m_dwCurValue = value;
    m_bCtrlPending = 1;
}

int CPlayback::Pause(int flag) {
    uint32_t prev;
    {
        CAutoLock lk(m_pbStateLock);
        m_bPaused = flag ? 1 : 0;
        // Read before ApplyControl shifts the current kind into m_dwPrevKind.
        prev = m_dwPrevKind;
    }
    // Backward play followed by Pause(1) leaves BACKWARD as the previous kind, so Pause(0) asks
    // for it again and ApplyControl keeps the stream. After FORWARD the resume asks for NORMAL.
    if (flag) ApplyControl(PB_CTRL_PAUSE, 0);
    else ApplyControl(prev == PB_CTRL_BACKWARD || prev == PB_CTRL_IFRAME ? prev : PB_CTRL_NORMAL, 0);
    if (m_hMPlayer) return FRAMEKIT_MPBPause(m_hMPlayer, flag);
    return m_hPlayer ? FRAMEKIT_Pause(m_hPlayer, flag) : 1;
}

int CPlayback::SetPlayRate(int rateWord) {
    // The high half selects the direction and the low half holds the rate, both signed. 0x00000003
    // sends FORWARD 3 and sets player rate 4; 0x00010002 sends BACKWARD 2 and sets player rate 3.
    const int hi = static_cast<int16_t>(static_cast<uint32_t>(rateWord) >> 16);
    int lo = static_cast<int16_t>(rateWord & 0xFFFF);
    if (hi != 0 && hi != 1 && hi != -1) {
        StreamLog(1, "CPlayback[%08lX]::SetPlayRate rate word %08X refused", Id(this), unsigned(rateWord));
        return 1;
    }
    if (hi == 0) {
        ApplyControl(PB_CTRL_FORWARD, uint32_t(lo > 0 ? lo : 1));
        if (m_hMPlayer) FRAMEKIT_MPBSetPlayBackIFrame(m_hMPlayer, 0);
    } else if (hi == 1) {
        ApplyControl(PB_CTRL_BACKWARD, uint32_t(lo > 0 ? lo : 1));
        if (m_hMPlayer) FRAMEKIT_MPBSetPlayBackIFrame(m_hMPlayer, 1);
    } else {
        // Makes up for the + 1 below, so that a plain negative rate passes unchanged: -2 splits
        // into -1 and -2, becomes -3 here and reaches the player as -2. No control goes to the
        // server.
        lo -= 1;
    }
    if (m_hMPlayer) return FRAMEKIT_MPBSetPlayRate(m_hMPlayer, lo + 1);
    return m_hPlayer ? FRAMEKIT_SetPlayRate(m_hPlayer, lo + 1) : 1;
}

int CPlayback::SetPlayTime(int ms) {
    if (!IsRunning()) return 1;
    // A duration of 0 means the file record gives no usable length; then only negative positions
    // are refused.
    const uint64_t duration = RecordDurationMs();
    if (ms < 0 || (duration && uint64_t(ms) > duration)) {
        StreamLog(1, "CPlayback[%08lX]::SetPlayTime %d ms lies outside the recording (%llu ms)", Id(this), ms,
                  static_cast<unsigned long long>(duration));
        return 1;
    }
    const uint64_t stamp = uint64_t(ms) * 1000 + m_u64BaseStamp.load();
    // The single player can settle the seek from its own buffer, and the server is then not asked.
    // With the multi-file player the server is asked in either case.
    if (m_hMPlayer) {
        FRAMEKIT_MPBSeekIFramStamp(m_hMPlayer, stamp);
    } else if (m_hPlayer) {
        if (FRAMEKIT_SeekIFramStamp(m_hPlayer, stamp) == 0) return 0;  // the player held the position
    }
    int day;
    {
        CAutoLock lk(m_headLock);
        day = m_recHead.nDay;
    }
    if (m_u64BaseStamp.load() == 0 && day == 0) return 1;  // the recording has not begun to arrive
    {
        // The pending seek is noted before the control, so that frames of the old position still
        // arriving are already measured against the new target.
        CAutoLock lk(m_pbStateLock);
        m_nStartMs = ms;
        m_u64SeekTarget = stamp;
        m_bSeekPending = 1;
        m_u64LastStamp = stamp;
    }
    ApplyControl(PB_CTRL_SEEK, uint32_t(ms));
    return 0;
}

int CPlayback::SetPlayIFrame(int flag) {
    ApplyControl(flag ? PB_CTRL_IFRAME : PB_CTRL_NORMAL, 0);
    if (m_hMPlayer) return FRAMEKIT_MPBSetPlayIFrame(m_hMPlayer, flag);
    return m_hPlayer ? FRAMEKIT_SetPlayIFrame(m_hPlayer, flag) : 1;
}

int CPlayback::SetPlayBackIFrame(int flag) {
    ApplyControl(flag ? PB_CTRL_BACKWARD : PB_CTRL_NORMAL, 0);
    if (m_hMPlayer) return FRAMEKIT_MPBSetPlayBackIFrame(m_hMPlayer, flag);
    return m_hPlayer ? FRAMEKIT_SetPlayBackIFrame(m_hPlayer, flag) : 1;
}

uint64_t CPlayback::RecordDurationMs() const {
    const _tagGPSFile& f = m_params.files[0];
    // Seconds of the first file only; an end not after the begin gives 0, which callers treat as
    // unknown or empty.
    return f.nEndTime > f.nBegTime ? uint64_t(f.nEndTime - f.nBegTime) * 1000 : 0;
}

int CPlayback::PlayTimeLocked(int* ms) {
    // The caller holds m_pbStateLock. Until a frame of the new position has arrived, the player's
    // stamp is still the old one, so the target of the seek is reported instead.
    if (m_bSeekPending) {
        *ms = m_nStartMs;
        return 0;
    }
    uint64_t stamp = 0;
    if (m_hMPlayer) FRAMEKIT_MPBGetPlayStamp(m_hMPlayer, &stamp);
    else if (m_hPlayer) FRAMEKIT_GetPlayStamp(m_hPlayer, &stamp);
    if (!stamp) {
        *ms = m_nStartMs;
        return 0;
    }
    const _tagGPSFile& f = m_params.files[0];
    int y, m, d, sod;
    // A stamp may hold the absolute time. If its date is the file's and its second of the day lies
    // behind the begin, the difference counts: second 3725 with nBegTime 3600 gives 125000 ms.
    // Otherwise the distance from the base stamp is used, and the min turns a stamp below the base
    // into 0 instead of a wrapped value.
    DateOfSeconds(stamp / 1000000, &y, &m, &d, &sod);
    if (y == f.nYear && m == f.nMonth && d == f.nDay && sod > f.nBegTime)
        *ms = (sod - f.nBegTime) * 1000;
    else
        *ms = static_cast<int>((stamp - std::min(stamp, m_u64BaseStamp.load())) / 1000);
    return 0;
}

int CPlayback::GetPlayTime(int index, int* ms) {
    if (!ms) return 1;
    if (!m_hPlayer && !m_hMPlayer && !m_hWriter) return 1;
    // Only the multi-file player knows more than one index. The index is checked, but the position
    // is the same for each file.
    const int files = m_hMPlayer ? m_params.nFileCount : 1;
    if (index < 0 || index >= files) return 1;
    CAutoLock lk(m_pbStateLock);
    return PlayTimeLocked(ms);
}

int CPlayback::GetDownTime(int index, int* ms) {
    if (!ms) return 1;
    if (!m_hPlayer && !m_hMPlayer && !m_hWriter) return 1;
    const int files = m_hMPlayer ? m_params.nFileCount : 1;
    if (index < 0 || index >= files) return 1;
    CAutoLock lk(m_pbStateLock);
    if (m_bSeekPending) {
        *ms = m_nStartMs;
        return 0;
    }
    // Once the server has sent everything the full length is reported, even if the last frame's
    // stamp falls a little short of it.
    if (m_bDirectMode) {
        *ms = static_cast<int>(RecordDurationMs());
        return 0;
    }
    // Base 1000000 and last 61000000 give 60000 ms, limited to the length of the recording. Before
    // the first stamp the answer is 0.
    const uint64_t last = m_u64LastStamp.load(), base = m_u64BaseStamp.load();
    if (last && base && last >= base)
        *ms = static_cast<int>(std::min<uint64_t>((last - base) / 1000, RecordDurationMs()));
    else
        *ms = 0;
    return 0;
}

// ---- Requests ----

uint32_t CPlayback::ResumeMs() {
    // Without a break the original start is requested. After one the position of the last frame is
    // used: base 1000000 and last 46000000 give 45000 ms. Both requests take their start from
    // here, so they name the same position.
    uint32_t start = static_cast<uint32_t>(m_params.nStartMs);
    if (!m_bReconnect.load()) return start;
    int day;
    {
        CAutoLock lk(m_headLock);
        day = m_recHead.nDay;
    }
    CAutoLock lk(m_pbStateLock);
    // A seek without its first frame yet wins over the last stamp, so a break in between does not
    // lose the new position.
    if (m_bSeekPending) return static_cast<uint32_t>(m_nStartMs);
    const uint64_t last = m_u64LastStamp.load(), base = m_u64BaseStamp.load();
    if (last && day && last >= base) return static_cast<uint32_t>((last - base) / 1000);
    return start;
}

uint32_t CPlayback::RequestStartMs() { return ResumeMs(); }

// The address request carries the plain request, whatever the media request's form.
void CPlayback::FillAddrRequest(char* payload) { FillRequest(payload + 4, false); }

int CPlayback::FillMediaRequest(char* payload) { return FillRequest(payload, m_dwMediaSubType == 36); }

int CPlayback::FillRequest(char* payload, bool extended) {
    const _tagGPSFile& f = m_params.files[0];
    const uint32_t start = ResumeMs();
    if (extended) {
        // Zeroed as a whole, so unset fields go out as 0 and the joined names stay terminated. The
        // record is built here and then copied, because payload is a plain char buffer without a
        // promise of alignment.
        _tagPlaybackReqEx r{};
        r.dwKind = m_dwReqKind;
        CopyText(r.szDevIDNO, m_szDevIDNO, sizeof(r.szDevIDNO) - 1);
        r.dwRecordKind = f.nRecordKind;
        r.dwServer324 = f.Server324;
        r.dwStartMs = start;
        r.dwEndMs = static_cast<uint32_t>(m_params.nEndMs);
        r.AttrA = f.AttrA;
        r.AttrB = f.AttrB;
        r.FileNumber = f.FileNumber;
        // The year travels in one byte as the distance from 2000: 2024 is sent as 24.
        r.Year = static_cast<uint8_t>(f.nYear - 2000);
        r.Month = static_cast<uint8_t>(f.nMonth);
        r.Day = static_cast<uint8_t>(f.nDay);
        r.PlayMode = static_cast<uint8_t>(m_params.nPlayMode);
        r.PlayRate = static_cast<uint8_t>(m_params.nPlayRate);
        r.dwBegTime = static_cast<uint32_t>(f.nBegTime);
        const int count = std::clamp(m_params.nFileCount, 1, 16);
        size_t at = 0;
        // Names are joined with ';', so "a" and "b" become "a;b". The channel is stored only after
        // its name has been added, which keeps both lists at the same index.
        for (int i = 0; i < count; ++i) {
            const _tagGPSFile& g = m_params.files[i];
            const size_t n = strnlen(g.szFile, sizeof(g.szFile));
            if (at + n + (i ? 1 : 0) >= sizeof(r.szFiles)) break;  // the start refused lists that do not fit
            if (i) r.szFiles[at++] = ';';
            memcpy(r.szFiles + at, g.szFile, n);
            at += n;
            r.Channels[i] = static_cast<uint8_t>(m_params.nChannel[i]);
        }
        memcpy(payload, &r, sizeof(r));
        return static_cast<int>(sizeof(r));
    }
    _tagPlaybackReq r{};
    r.dwKind = m_dwReqKind;
    CopyText(r.szDevIDNO, m_szDevIDNO, sizeof(r.szDevIDNO) - 1);
    r.dwRecordKind = f.nRecordKind;
    r.dwServer324 = f.Server324;
    r.dwChannel = static_cast<uint32_t>(m_params.nChannel[0]);
    r.dwStartMs = start;
    r.dwEndMs = static_cast<uint32_t>(m_params.nEndMs);
    r.dwIFrameOnly = m_params.nPlayMode == 3 ? 1 : 0;
    // Bounded by the record's own field as well: a name without its
    // terminator must not take the fields behind it along.
    CopyText(r.szFile, f.szFile, std::min(sizeof(r.szFile), sizeof(f.szFile)) - 1);
    r.AttrA = f.AttrA;
    r.AttrB = f.AttrB;
    r.FileNumber = f.FileNumber;
    r.PlayMode = static_cast<uint8_t>(m_params.nPlayMode);
    r.Year = static_cast<uint8_t>(f.nYear - 2000);
    r.Month = static_cast<uint8_t>(f.nMonth);
    r.Day = static_cast<uint8_t>(f.nDay);
    r.PlayRate = static_cast<uint8_t>(m_params.nPlayRate);
    r.dwBegTime = static_cast<uint32_t>(f.nBegTime);
    memcpy(payload, &r, sizeof(r));
    return static_cast<int>(sizeof(r));
}

// From here on ResumeMs answers with the original start again, until the next break sets the flag.
void CPlayback::OnSessionReady() { m_bReconnect = 0; }

// ---- The stream ----

void CPlayback::OnRecvPack(const char* head, const char* content, int contentLength) {
    // The packet type is the low six bits of this byte; the upper two are masked off.
    const int type = static_cast<uint8_t>(head[5]) & 0x3F;
    switch (type) {
        case 14:
            OnEndOfData();
            return;
        case 16: {
            // Guards the fixed fields read below and keeps the data length from going negative.
            // The data length is taken from the packet, not from the length field, which is only
            // logged: 1024 bytes of content give 1000 bytes of data.
            if (contentLength < kVodInfoSize) {
                StreamLog(1, "CPlayback[%08lX]::OnRecvPack short data frame %d", Id(this), contentLength);
                return;
            }
            const uint32_t index = U32(content);
            const uint32_t frameType = U32(content + 8);
            const uint32_t length = U32(content + 12);
            const uint64_t stamp = U64(content + 16);
            StreamLog(0, "CPlayback::OnRecvPack nBufLen:%d, type:%08X, length:%d, Stamp:%lld", contentLength,
                      frameType, int(length), static_cast<long long>(stamp));
            DoRecvVodData(index, frameType, content + kVodInfoSize, contentLength - kVodInfoSize, stamp);
            return;
        }
        case 15:
            OnServerError();
            return;
        case 6:
            KeepAlive();
            return;
        default:
            return;
    }
}

void CPlayback::OnEndOfData() {
    // The flag lets the message out once; a seek or another control that restarts the stream
    // clears it, so the next end is reported again. ActiveStep relies on it to tell an empty
    // buffer at the end from one that is waiting for data.
    if (IsStopRequested() || m_bDirectMode.load()) return;
    if (m_bWriteFailed.load()) return;  // a download whose file failed is not complete
    m_bDirectMode = 1;
    OnMessage(MSG_PB_ALL_SENT);
}

void CPlayback::OnServerError() {
    const uint64_t last = m_u64LastStamp.load(), base = m_u64BaseStamp.load();
    // With no base stamp yet no recording head has come, so there is no position to judge and the
    // session is simply tried again.
    if (base == 0) {
        OnMessage(MSG_PB_SERVER_ERROR);
        m_bReconnect = 1;
        Reconnect();
        return;
    }
    const uint64_t position = last >= base ? (last - base) / 1000 : 0;
    const uint64_t endMs = uint64_t(std::max(0, m_params.nEndMs));
    const uint64_t startMs = uint64_t(std::max(0, m_params.nStartMs));
    const uint64_t span = endMs > startMs ? endMs - startMs : 0;
    // With start 0 and end 60000, 20 percent is 12000, capped to 10000: a playback broken off at
    // 51000 counts as ended, one at 40000 reconnects. A download of the same range allows 1000, so
    // it reconnects at 51000 and ends at 59500.
    uint64_t tolerance = span * 20 / 100;
    if (tolerance >= kEndToleranceCapMs) tolerance = kEndToleranceCapMs;
    // A download must hold the whole recording: only the last frame's gap is forgiven.
    if (m_bDownload) tolerance = kDownloadToleranceMs;
    const bool nearEnd = position >= endMs || endMs - position < tolerance || position >= span ||
                         span - position <= tolerance;
    if (nearEnd) {
        OnEndOfData();
        return;
    }
    OnMessage(MSG_PB_SERVER_ERROR);
    // Must be set before Reconnect, because ResumeMs reads it to choose between the original start
    // and the last position.
    m_bReconnect = 1;
    Reconnect();
}

void CPlayback::OnDisconnected() {
    netcommon::DebugTrace("CPlayback::OnDisConn");
    m_bReconnect = 1;
    // Remembers the last frame received, so that DoRecvVodData can skip what the server sends
    // twice.
    if (m_bDownload) m_u64ResumeStamp = m_u64LastStamp.load();
}

void CPlayback::Reconnect() {
    if (m_bDownload) m_u64ResumeStamp = m_u64LastStamp.load();
    CIOBase::Reconnect();
}

void CPlayback::OnRecordHead(uint32_t fileIndex, const char* data, int length) {
    if (length < static_cast<int>(sizeof(_tagRecFileHead))) {
        StreamLog(1, "CPlayback[%08lX]::DoRecvVodData short recording head %d", Id(this), length);
        return;
    }
    _tagRecFileHead h;
    memcpy(&h, data, sizeof(h));
    {
        CAutoLock lk(m_headLock);
        m_recHead = h;
    }
    m_u64BeginUs = SecondsOfDate(h.nYear, h.nMonth, h.nDay, h.nHour, h.nMinute, h.nSecond) * 1000000;
    // Only the first head sets the base, so positions keep their origin across reconnects and
    // further files. A head without a base stamp gives 1, because 0 stands for no head received
    // yet.
    if (m_u64BaseStamp.load() == 0) m_u64BaseStamp = h.u64BaseStamp ? h.u64BaseStamp : 1;
    char fileHead[FRAMEKIT_MEDIA_HEAD_SIZE];
    BuildFileHead(h, fileHead);
    // The head goes to one receiver only: the writer in a download, otherwise whichever player is
    // open. A failed write of the head ends the download like a failed frame.
    if (m_bDownload) {
        if (m_hWriter && !m_bWriteFailed.load() &&
            FRAMEKIT_SetFileHead(m_hWriter, fileHead, FRAMEKIT_MEDIA_HEAD_SIZE) != 0)
            OnWriteFailed();
    } else if (m_hMPlayer) {
        FRAMEKIT_MPBInputFrameData(m_hMPlayer, static_cast<int>(fileIndex), fileHead, FRAMEKIT_MEDIA_HEAD_SIZE, 1, 0);
    } else if (m_hPlayer) {
        FRAMEKIT_InputFrameData(m_hPlayer, fileHead, FRAMEKIT_MEDIA_HEAD_SIZE, 1, 0, 0);
    }
}

void CPlayback::DoRecvVodData(uint32_t fileIndex, uint32_t frameType, const char* data, int length, uint64_t stamp) {
    if (frameType == kRecordHeadType) {
        OnRecordHead(fileIndex, data, length);
        return;
    }
    if (frameType == 1) {
        if (m_hMPlayer) FRAMEKIT_MPBInputFrameData(m_hMPlayer, static_cast<int>(fileIndex), data, length, 1, 0);
        else if (m_hPlayer) FRAMEKIT_InputFrameData(m_hPlayer, data, length, 1, 0, 0);
        return;
    }
    // Frames without a stamp do not move the position, which GetDownTime, ResumeMs and
    // OnServerError read.
    if (stamp) m_u64LastStamp = stamp;
    OnData(data, length, static_cast<int>(frameType), static_cast<uint32_t>(stamp), static_cast<uint32_t>(stamp >> 32));
    if (m_hMPlayer) {
        {
            CAutoLock lk(m_pbStateLock);
            // The first frame close enough to the target ends the seek. Frames outside the window
            // are logged but still go to the player. The window is added on either side, never
            // subtracted, since the stamps are unsigned and a small target would wrap.
            if (m_bSeekPending) {
                const uint64_t target = m_u64SeekTarget;
                if (!(stamp + kSeekWindowUs < target) && !(target + kSeekWindowUs < stamp)) {
                    m_bSeekPending = 0;
                    FRAMEKIT_MPBSeekIFramStamp(m_hMPlayer, stamp);
                } else {
                    StreamLog(0, "CPlayback::DoRecvVodData SetPlayTime Unvalid Stamp:%lld", static_cast<long long>(stamp));
                }
            }
        }
        int t = static_cast<int>(frameType);
        FRAMEKIT_GetFrmType(0, frameType, &t);
        FRAMEKIT_MPBInputFrameData(m_hMPlayer, static_cast<int>(fileIndex), data, length, t, stamp);
        return;
    }
    if (m_hPlayer) {
        {
            CAutoLock lk(m_pbStateLock);
            if (m_bSeekPending) {
                // The single player gets nothing before the target: these frames are dropped after
                // the host has had them through OnData. The first one at or after the target ends
                // the seek.
                if (stamp < m_u64SeekTarget) {
                    StreamLog(0, "CPlayback::DoRecvVodData SetPlayTime Unvalid Stamp:%lld", static_cast<long long>(stamp));
                    return;
                }
                m_bSeekPending = 0;
            }
        }
        int t = static_cast<int>(frameType);
        FRAMEKIT_GetFrmType(0, frameType, &t);
        FRAMEKIT_InputFrameData(m_hPlayer, data, length, t, static_cast<uint32_t>(stamp),
                                static_cast<uint32_t>(stamp >> 32));
        return;
    }
    {
        // Without a player the seek ends with the first frame at or after its target.
        CAutoLock lk(m_pbStateLock);
        if (m_bSeekPending && stamp >= m_u64SeekTarget) m_bSeekPending = 0;
    }
    if (m_bDownload) {
        // After one failed write the file takes no more frames, even though packets may still
        // arrive until the session has stopped.
        if (!m_hWriter || m_bWriteFailed.load()) return;
        // After a reconnect the server starts again at a key frame before
        // the resume position: the frames the file holds already are skipped.
        if (m_u64ResumeStamp) {
            // With a resume stamp of 46000000 and a restart at 44500000, frames up to and
            // including 46000000 are skipped. A frame at 46040000 is written and switches the
            // filter off.
            if (stamp <= m_u64ResumeStamp) return;
            m_u64ResumeStamp = 0;
        }
        if (FRAMEKIT_WriteFrame(m_hWriter, data, length, static_cast<int>(frameType), stamp, &m_dwWriterFrames,
                                &m_dwWriterKB) != 0)
            OnWriteFailed();
        return;
    }
    // No player and no writer: the host's frame callback had the frame. The
    // track still reaches the host.
    if ((frameType & ~0xFu) == kDataFrameCode) {
        // The low four bits are masked off for the test, so 0x63643935 matches as channel 5. With
        // a player open the track comes through OnUsrData instead and is not reported twice.
        HandleUserData(data, length, stamp);
        return;
    }
    if (IsVideo(frameType)) {
        CAutoLock lk(m_pbStateLock);
        // Remembers the highest video stamp. A lower one is only logged and leaves the mark as it
        // is.
        if (stamp < m_u64CheckStamp)
            StreamLog(2, "CPlayBuffer[%08lX]::AddFrameInfo Stamp Error ResetPlayBuffer", Id(&m_u64CheckStamp));
        else
            m_u64CheckStamp = stamp;
    }
}

void CPlayback::OnWriteFailed() {
    StreamLog(1, "CPlayback[%08lX]::DoRecvVodData the recording file could not be written", Id(this));
    // Set before the stop, so that frames still on their way are not written and OnEndOfData does
    // not report the download as complete. The file stays open until StopDown, the next start or
    // the destructor closes it.
    m_bWriteFailed = 1;
    StopSelf();
    OnMessage(MSG_PB_WRITE_FAILED);
}

// ---- The periodic step ----

void CPlayback::ActiveStep() {
    bool finished = false, reset = false, sendCtrl = false, report = false;
    uint32_t kind = 0, value = 0, seconds = 0;
    FRAMEKIT_HANDLE single = nullptr, multi = nullptr;
    {
        // Decisions are made under the lock and carried out after it, so resets, sends and
        // messages run without it. Where both locks are needed, m_pbStateLock is taken first and
        // m_playerLock second.
        CAutoLock lk(m_pbStateLock);
        if (!m_bDownload) {
            CAutoLock plk(m_playerLock);
            // Starts at 1 so that an unread count does not look like an empty buffer. Play is
            // finished only when the count was read, is 0 and the server has sent everything. A
            // download never finishes this way.
            uint64_t count = 1;
            int read = 0;
            if (m_hMPlayer) read = FRAMEKIT_MPBGetVideoFrameNum(m_hMPlayer, 0, &count);
            else if (m_hPlayer) read = FRAMEKIT_GetVideoFrameNum(m_hPlayer, &count);
            if (read && count == 0 && m_bDirectMode.load()) finished = true;
            single = m_hPlayer;
            multi = m_hMPlayer;
        }
        if (m_bResetPending) {
            reset = true;
            m_bResetPending = 0;
            // Makes the buffer report due in this same step, so the server soon learns the new
            // fill level after a restart.
            m_dwReportTick = 0;
        }
        if (m_bCtrlPending) {
            sendCtrl = true;
            kind = m_dwCurKind;
            value = m_dwCurValue;
            m_bCtrlPending = 0;
        }
        if (m_hMPlayer && IsTickElapsed(&m_dwReportTick, kBufferReportMs)) {
            FRAMEKIT_MPBGetVideoFrameMaxSecond(m_hMPlayer, &seconds);
            report = true;
            m_dwReportTick = platform::GetTickCount();
        }
    }
    // The reset comes before the control is sent, so it cannot hit the frames the server sends in
    // answer.
    if (reset) {
        if (multi) FRAMEKIT_MPBResetStream(multi, -1);
        else if (single) FRAMEKIT_ResetStream(single);
    }
    CSessConn* s = m_pSession;
    if (s && s->IsConnected()) {
        if (sendCtrl) s->SendFrame21(kind, value);
        if (report) s->SendFrame27(seconds);
    } else if (sendCtrl) {
        // The next step reads the current kind and value anew, so a control given in the meantime
        // takes the place of this one.
        CAutoLock lk(m_pbStateLock);
        m_bCtrlPending = 1;  // goes out once the session is back
    }
    if (finished) {
        // The session is stopped before the host is told, as in OnWriteFailed.
        StopSelf();
        OnMessage(MSG_PB_FINISHED);
    }
}

// ---- The track ----

void CPlayback::OnUsrData(const char* data, int length, int, uint32_t stampLow, uint32_t stampHigh, void* object) {
    // Entry for track data coming from a player; object is the CPlayback given when the player was
    // opened. The two stamp halves are joined: high 1 and low 2 give 4294967298.
    auto* self = static_cast<CPlayback*>(object);
    if (self) self->HandleUserData(data, length, uint64_t(stampHigh) << 32 | stampLow);
}

void CPlayback::HandleUserData(const char* data, int length, uint64_t stamp) {
    uint32_t layout;
    {
        // The layout is copied under its own short lock, because a new recording head can replace
        // m_recHead at any time while a player's thread is here.
        CAutoLock lk(m_headLock);
        layout = m_recHead.dwUserDataLayout;
    }
    const _tagGPSFile& first = m_params.files[0];
    _tagPlaybackGpsInfo info;
    const char* raw = nullptr;
    const GpsParse kind = ParsePlaybackGps(data, length, first.nRecordKind, layout, &info, &raw);
    if (kind == GpsParse::None) return;
    const uint64_t beginUs = m_u64BeginUs.load();
    // The stamp is first made absolute with the recording's begin and base, then turned into the
    // form reported to the host.
    stamp = AbsoluteGpsStamp(stamp, beginUs, m_u64BaseStamp.load());
    CAutoLock lk(m_gpsLock);
    if (!m_pGpsCB) return;
    stamp = ReportedGpsStamp(stamp, first, beginUs);
    // The host gets the parsed record or the raw data, depending on what the parser found. The
    // parsed record lives on this stack, so the host must copy what it wants to keep.
    const void* record = kind == GpsParse::Record ? static_cast<const void*>(&info) : static_cast<const void*>(raw);
    m_pGpsCB(record, static_cast<uint32_t>(stamp), static_cast<uint32_t>(stamp >> 32), m_pGpsUser);
}

}  // namespace streamio
