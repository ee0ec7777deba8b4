// The live-view transmitter: receives one live stream of one device from its
// media server and hands every frame to its 16 views (CIRPChannel). An own
// transmitter serves one live-view handle on one channel; a shared one
// serves every handle that asks for the same device and stream type: it asks
// the server for channel 99 with its channel mask (one bit per started view)
// as the request value and sends each new mask as a type-28 frame. Around
// the stream it caches the stream head for views that start late, asks the
// device for audio and forwards camera (PTZ) commands, at most one per run
// step.
//
// Threads: OnRecvPack and OnMediaFrame on the session's socket-pool thread;
// ActiveStep on a task-pool thread; StartRealPlay, StopRealPlay, PlaySound
// and PtzCtrl on the host's thread. The mask and the request flags are
// atomics. Locks: the head lock (the cache, and the head's delivery to the
// views of a shared transmitter), then a view's own locks; the command lock
// guards the PTZ queue alone.
#pragma once

#include <atomic>
#include <deque>
#include <string>

#include "streamio/IOBase.h"
#include "streamio/IRPChannel.h"

namespace streamio {

constexpr int kLiveViews = 16;
constexpr int kSharedChannel = 99;
constexpr size_t kMaxPtzQueue = 5;

class CIRPTransmit : public CIOBase {
public:
    explicit CIRPTransmit(bool shared);
    ~CIRPTransmit() override;

    bool IsShared() const { return m_bShared; }
    int SetUseRtsp(int flag);
    int StartRealPlay(int channel, void* window, int streamOption);
    int StopRealPlay(int channel);
    int PlaySound(int channel, int on);
    int RequireAudio();
    int PtzCtrl(int channel, int value1, int value2, int value3);
    // The view of a handle's channel; null outside 0-15.
    CIRPChannel* View(int channel);

    CSessConn* CreateSession() override;
    int CheckMediaReply(const char* reply, int length, int* code, int* consumed) override;
    void OnMessage(int code) override;
    void OnSessionReady() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void OnMediaFrame(const char* frame, int length, int kind, uint32_t valueA, uint32_t valueB) override;
    void ActiveStep() override;

    CMutexLock& HeadLock() { return m_headLock; }
    // The cached head (call under HeadLock).
    std::string CachedHead() const { return std::string(m_pHead ? m_pHead : "", static_cast<size_t>(m_nHeadLen)); }
    int HeadCapacity() const { return m_nHeadCap; }
    uint32_t ChannelMask() const { return static_cast<uint32_t>(m_nReqValue.load()); }
    size_t PtzQueued();

    std::atomic<int32_t> m_lShareRef{0};
    // The key the transmitter was filed under; releasing uses it, so a long
    // device number or a wide stream type cannot make the release miss.
    std::string m_strLiveKey;

private:
    struct PtzCmd {
        int channel, v1, v2, v3;
    };

    bool m_bShared;
    CMutexLock m_headLock;
    char* m_pHead = nullptr;
    int32_t m_nHeadCap = 0;
    int32_t m_nHeadLen = 0;
    CMutexLock m_cmdLock;
    std::deque<PtzCmd> m_cmds;
    CIRPChannel m_views[kLiveViews];
    std::atomic<int32_t> m_bAudioWanted{0};
    std::atomic<int32_t> m_bAudioAsked{0};
    std::atomic<int32_t> m_bMaskChanged{0};
    std::atomic<int32_t> m_bMaskSent{0};
    std::atomic<uint32_t> m_dwMask{0};
    std::atomic<int32_t> m_bHadMessage{0};  // the IO base has reported a message since it was made
};

}  // namespace streamio
