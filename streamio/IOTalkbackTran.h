// Transit talkback: the talkback session, but the host supplies the encoded
// audio (a head of type 12 and frames of type 4, InputAudioData) and gets
// the device's audio frames through its callback instead of a player. No
// encoder is opened, so the capture produces nothing.
//
// Threads: InputAudioData and the callback setter on host threads; the
// callback on the socket-pool thread, under the callback lock (a setter
// waits while a callback runs).
#pragma once

#include "streamio/IOTalkback.h"

namespace streamio {

// Device audio: type 4 gives the encoded data after the frame info, the
// info's first word and the stamps; type 12 the head and (12, 0, 0).
typedef int (*TalkAudioDataCB)(const char* data, int length, int type, uint32_t stampLow, uint32_t stampHigh,
                               void* user);

class CIOTalkbackTran : public CIOTalkback {
public:
    CIOTalkbackTran();
    ~CIOTalkbackTran() override;

    int SetAudioDataCB(void* user, TalkAudioDataCB cb);
    // Type 12 below 2048 bytes: the head (sent again at the next step);
    // type 4: queued; other types and longer heads are ignored (0). A frame
    // longer than 2048 bytes, or a negative length, is refused (1).
    int InputAudioData(const char* data, int length, int type, uint32_t stampLow, uint32_t stampHigh);

    void OnSessionReady() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;

private:
    CMutexLock m_cbLock;
    void* m_pAudioUser = nullptr;
    TalkAudioDataCB m_pAudioCB = nullptr;
};

}  // namespace streamio
