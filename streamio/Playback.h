// Remote playback: one CPlayback serves one handle of the PB exports. It
// plays back a recording that a device holds on its media server (a single
// file into a framekit play handle, or up to 16 files into a multi-file
// player), or downloads one into a recording file through framekit's writer.
// It is an IO object: the IO base finds the media server, opens the media
// session and sends the request built here; the stream's data frames come to
// OnRecvPack. Playback controls (pause, rate, seek, key-frame modes) act on
// the local player and reach the server as control frames from the periodic
// step. The recording's GPS blocks become positions for the host
// (PlaybackGps.h).
//
// Threads and locks: host threads call the operations; the socket pool's
// receive thread delivers frames (and the host's frame callback); a task-pool
// thread runs the periodic step; framekit's playback thread calls the
// user-data callback. The state lock guards seek, control and end state, the
// player lock the opening, closing and polling of players; when both are
// taken the state lock comes first. Neither is held while a host callback
// runs or a frame is sent.
#pragma once

#include <atomic>
#include <cstdint>

#include "framekit/framekit.h"
#include "streamio/IOBase.h"
#include "streamio/PlaybackGps.h"
#include "streamio/PlaybackRecords.h"

namespace streamio {

// Message codes of playback.
enum : int32_t {
    MSG_PB_ALL_SENT = -12,
    MSG_PB_SERVER_ERROR = -11,
    MSG_PB_FINISHED = -16,
    MSG_PB_WRITE_FAILED = -18,
};

// Control kinds of the type-21 control frame.
enum : uint32_t {
    PB_CTRL_NORMAL = 0,
    PB_CTRL_IFRAME = 1,
    PB_CTRL_SEEK = 2,
    PB_CTRL_PAUSE = 3,
    PB_CTRL_FORWARD = 4,
    PB_CTRL_BACKWARD = 5,
    PB_CTRL_MODE4 = 6,
};

constexpr int kPlaybackBuffer = 307200;       // the session's reassembly buffer
constexpr int kPlayerStreamBuffer = 0x200000;  // framekit's frame buffer per player
constexpr uint32_t kBufferReportMs = 3000;     // type-27 report of the multi-file player
constexpr uint64_t kSeekWindowUs = 500000;

typedef int (*PBGpsCallBack)(const void* info, uint32_t stampLow, uint32_t stampHigh, void* user);

class CPlayback : public CIOBase {
public:
    CPlayback();
    ~CPlayback() override;

    int StartPlayback(const _tagGPSFile* file, int channel, int startMs, int endMs, int iFrameOnly, void* window,
                      int streamOption);
    int StartPlayEx(const _tagPlaybackParamEx* param, void* window, int streamOption);
    // Exactly one of the paths.
    int StartDown(const _tagGPSFile* file, int channel, int startMs, int endMs, int iFrameOnly, const char* path,
                  const char16_t* pathW);
    int StopPlay();
    int StopDown();

    int SetDecCallBack(void* user, FRAMEKIT_DecCallBack cb);
    int SetGpsCallBack(void* user, PBGpsCallBack cb);

    int PlaySoundEx(int index, int on);
    int SetVolume(int volume);
    int CaptureBMPEx(int index, const char* path);
    int PlayOneFrame(int a, int b);
    int AdjustedWndRect();
    int StartPlayRecord(int index, const char* target);
    int StopPlayRecord(int index);
    int IsPlayRecord(int index);

    int Pause(int flag);
    int SetPlayRate(int rateWord);
    int SetPlayTime(int ms);
    int SetPlayIFrame(int flag);
    int SetPlayBackIFrame(int flag);
    int GetPlayTime(int index, int* ms);
    int GetDownTime(int index, int* ms);

    // IO-base operations.
    void FillAddrRequest(char* payload) override;
    int FillMediaRequest(char* payload) override;
    void OnSessionReady() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void ActiveStep() override;
    void OnDisconnected() override;

    // framekit's user-data callback (the object is the CPlayback).
    static void OnUsrData(const char* data, int length, int value, uint32_t stampLow, uint32_t stampHigh,
                          void* object);

    // For tests and diagnostics.
    bool IsEndOfData() const { return m_bDirectMode.load() != 0; }
    bool IsReconnecting() const { return m_bReconnect.load() != 0; }
    uint64_t LastStamp() const { return m_u64LastStamp.load(); }
    uint64_t BaseStamp() const { return m_u64BaseStamp.load(); }
    bool IsSeekPending() {
        CAutoLock lk(m_pbStateLock);
        return m_bSeekPending != 0;
    }
    FRAMEKIT_HANDLE Player() const { return m_hPlayer; }
    FRAMEKIT_HANDLE MultiPlayer() const { return m_hMPlayer; }
    // The start position the requests carry now (the resume position after a reconnect).
    uint32_t RequestStartMs();

private:
    void ResetState();
    // The parameters block of a single-file start (playback or download).
    void SetSingleFile(const _tagGPSFile& file, int channel, int startMs, int endMs, int iFrameOnly);
    void DoRecvVodData(uint32_t fileIndex, uint32_t frameType, const char* data, int length, uint64_t stamp);
    void OnRecordHead(uint32_t fileIndex, const char* data, int length);
    void OnServerError();
    void OnEndOfData();
    void OnWriteFailed();
    // Reconnect of the IO base; a download remembers what its file holds.
    void Reconnect();
    void ApplyControl(uint32_t kind, uint32_t value);
    void HandleUserData(const char* data, int length, uint64_t stamp);
    int OpenSinglePlayer(void* window, int streamOption, int mode);
    int OpenMultiPlayer(const _tagPlaybackParamEx& p, void* window, int streamOption);
    void ClosePlayers();
    void CloseWriter();
    int PlayTimeLocked(int* ms);
    uint32_t ResumeMs();
    int FillRequest(char* payload, bool extended);
    uint64_t RecordDurationMs() const;

    _tagPlaybackParamEx m_params{};
    FRAMEKIT_HANDLE m_hPlayer = nullptr;
    FRAMEKIT_HANDLE m_hMPlayer = nullptr;
    FRAMEKIT_HANDLE m_hWriter = nullptr;
    uint32_t m_dwWriterFrames = 0;
    uint32_t m_dwWriterKB = 0;
    std::atomic<uint32_t> m_bWriteFailed{0};

    CMutexLock m_headLock;  // the recording head (written on the receive thread, read by the GPS path)
    _tagRecFileHead m_recHead{};
    std::atomic<uint64_t> m_u64BaseStamp{0};
    std::atomic<uint64_t> m_u64BeginUs{0};  // the head's date and time, microseconds since 1970
    std::atomic<uint64_t> m_u64LastStamp{0};

    CMutexLock m_pbStateLock;
    CMutexLock m_playerLock;
    uint32_t m_bSeekPending = 0;
    uint64_t m_u64SeekTarget = 0;
    int32_t m_nStartMs = 0;  // the start position (the seek position after a seek)
    std::atomic<uint32_t> m_bReconnect{0};
    uint32_t m_bPaused = 0;
    uint32_t m_bDownload = 0;
    uint32_t m_dwCurKind = 0;
    uint32_t m_dwCurValue = 0;
    uint32_t m_dwPrevKind = 0;
    uint32_t m_dwPrevValue = 0;
    uint32_t m_bCtrlPending = 0;
    uint32_t m_bResetPending = 0;
    uint32_t m_dwReportTick = 0;
    uint64_t m_u64CheckStamp = 0;
    uint64_t m_u64ResumeStamp = 0;  // a resumed download skips frames up to this stamp (receive thread)  // frames that reach neither player nor writer: the last in-order stamp

    void* m_pDecUser = nullptr;
    FRAMEKIT_DecCallBack m_pDecCB = nullptr;
    CMutexLock m_gpsLock;
    void* m_pGpsUser = nullptr;
    PBGpsCallBack m_pGpsCB = nullptr;
};

}  // namespace streamio
