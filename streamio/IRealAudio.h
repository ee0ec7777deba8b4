// Live audio of one device channel: asks the media server for the channel's
// audio stream and plays it through a framekit audio player, with no window
// and no host frame callback. Platform frame sessions deliver type-12 (head)
// and type-4 (data) frames; JT/T 1078 sessions code-12 and code-4 records.
//
// Threads: frames on the socket-pool thread, the active step on a task-pool
// thread, start, stop and the player controls on the host's thread. Stop
// stops the IO base before it closes the player, so no frame reaches a
// closed player.
#pragma once

#include <atomic>

#include "framekit/framekit.h"
#include "streamio/IOBase.h"

namespace streamio {

class CIRealAudio : public CIOBase {
public:
    CIRealAudio();
    ~CIRealAudio() override;

    int StartRealAudio();
    int StopRealAudio();
    int PlaySound(int flag);
    int SetVolume(int volume);
    int SetGain(double gain);
    FRAMEKIT_HANDLE GetPlayer() const { return m_hPlayer.load(); }

    CSessConn* CreateSession() override;
    void OnSessionReady() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void OnMediaFrame(const char* frame, int length, int kind, uint32_t valueA, uint32_t valueB) override;
    void ActiveStep() override;

    // Feeds one received audio pack to player: kind 4 a frame behind its
    // 16-byte info {0, length, stamp low, stamp high}, kind 12 the encoder's
    // head. False for a frame shorter than its info, which is dropped and does
    // not count as traffic; true for every other pack of those two kinds.
    static bool PlayAudioPack(FRAMEKIT_HANDLE player, int kind, const char* content, int contentLength);

private:
    std::atomic<FRAMEKIT_HANDLE> m_hPlayer{nullptr};
};

}  // namespace streamio
