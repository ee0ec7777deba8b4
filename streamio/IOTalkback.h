// Two-way audio with one device channel through its media server: the
// microphone is captured and encoded by framekit and sent as "@@@" frames
// (type 12 the encoder's head, type 4 the frames, 4 to 5 in one pool
// buffer once at least 4 are queued); the device's audio frames are played
// by a framekit audio player. The transit talkback and the broadcast derive
// from it.
//
// Threads: Start, Stop and the player controls on the host's thread; the
// capture callback on framekit's capture thread; the active step on a
// task-pool thread; received frames on the socket-pool thread. The talkback
// lock guards the encoder and its head; the frame ring has its own lock.
// Stop stops the IO base before it closes the player, capture and encoder,
// so no frame reaches a closed player.
#pragma once

#include <atomic>
#include <cstdint>

#include "framekit/framekit.h"
#include "hubwire/netcommon/MediaText.h"
#include "streamio/IOBase.h"

namespace streamio {

constexpr int kTalkFrameMax = 2048;     // encoded frame and head buffers
constexpr int kTalkFrameInfo = 16;      // {0, length, stamp low, stamp high}
constexpr int kTalkBatchMin = 4;        // frames held back until this many are queued
constexpr int kTalkBatchMax = 5;        // frames in one pool buffer at most
constexpr int kTalkRingFrames = 150;
constexpr int kTalkRingBytes = 24000;

class CIOTalkback : public CIOBase {
public:
    CIOTalkback();
    ~CIOTalkback() override;

    // 1 when running, or when no capture can be opened; else the IO base's start.
    virtual int Start();
    // 1 when not running; 0.
    virtual int Stop();
    // framekit's capture callback: PCM of 20 ms.
    virtual void OnAudioCapture(const char* pcm, int length);

    int PlaySound(int on);
    int SetVolume(int volume);
    int SetGain(double gain);
    FRAMEKIT_HANDLE GetPlayer() const { return m_hPlayer.load(); }
    int QueuedFrames() { return m_ring.Count(); }

    CSessConn* CreateSession() override;
    void OnSessionReady() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void ActiveStep() override;

protected:
    static void CaptureCallBack(const char* pcm, int length, void* object);
    // Queues one frame; a full ring is emptied first (the oldest audio goes).
    void QueueFrame(const char* data, int length, uint32_t stampLow, uint32_t stampHigh);
    void SendHead();
    void SendFrames();
    // The received frame's type (bits 0-5 of byte 5, sign-extended as the session does).
    static int PackType(const char* head);

    CMutexLock m_talkLock;
    std::atomic<FRAMEKIT_HANDLE> m_hPlayer{nullptr};
    std::atomic<FRAMEKIT_HANDLE> m_hCapture{nullptr};
    FRAMEKIT_HANDLE m_hEncoder = nullptr;
    char m_encoded[kTalkFrameMax] = {};
    char m_head[kTalkFrameMax] = {};
    int32_t m_nHeadLen = 0;
    std::atomic<uint32_t> m_bHeadSent{0};
    netcommon::CFrameRingBuffer m_ring;
};

}  // namespace streamio
