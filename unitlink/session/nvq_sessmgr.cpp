// The fixed session slots of the live kinds: start, restart, stop and reaping.
#include "nvq_session.h"

namespace {
// Clamps the configured count to 0..16, the length of the per-channel slot arrays, so a channel
// checked against it is a valid index. A setting of 20 gives 16; a setting of -1 gives 0, and then
// every numbered channel is refused.
int ChnCount(CNvqContext &ctx) {
    int n = ctx.Settings().nChnCount;
    return n < 0 ? 0 : (n > 16 ? 16 : n);
}
// The same clamp for the microphone slots: m_pMic has four entries, so a setting of 6 still admits
// only inputs 0 to 3.
int MicCount(CNvqContext &ctx) {
    int n = ctx.Settings().nMicCount;
    return n < 0 ? 0 : (n > 4 ? 4 : n);
}
}  // namespace

CNvqSessMgr::CNvqSessMgr() : m_Ctx(NvqKitContext()) {}

// Built on the first call and never deleted, so no destructor ends the sessions at program exit;
// StopAll is the way to empty the slots.
CNvqSessMgr &CNvqSessMgr::Instance() {
    static CNvqSessMgr *m = new CNvqSessMgr();
    return *m;
}

// The caller holds the mutex of the slot's group and passes a filled slot. True with code 0 means
// either that the session was already running or that it was started here. On a failed start the
// session is deleted and the slot emptied, so the caller must not touch it after false.
template <class S>
bool CNvqSessMgr::RestartSession(S *&slot, const char *name, const char *key, const char *text2,
                                 const char *server, int port, int &code) {
    S *s = slot;
    s->SetSessInfo(key, text2, server, port);
    s->SetName(name);
    code = 0;
    // m_bFinished is initialised to true, so a session just put in the slot and one whose run has
    // ended both go on to the start below.
    if (!s->IsFinished()) return true;   // running: left as it is
    KVO_INF("CNvqManager::StartSession() Restart Session(%08X)", unsigned(uintptr_t(s)));
    s->StopSession();
    // The two-integer overload selects connect mode; the one taking a socket is for the local
    // service.
    if (!s->StartSession(10240, 102400)) {
        code = 4;
        delete s;
        slot = nullptr;
        return false;
    }
    return true;
}

// Takes the slot by reference so that the manager's own array entry is cleared. An empty slot is
// no error, which makes a repeated stop harmless. The stop comes before the delete because the
// session's run relies on virtual operations of the derived kind, which are gone once its
// destructor has run.
template <class S>
void CNvqSessMgr::StopSlot(S *&slot) {
    if (!slot) return;
    KVO_INF("CNvqManager::StopSession() begin");
    slot->StopSession();
    KVO_INF("CNvqManager::StopSession() StopSession");
    delete slot;
    slot = nullptr;
    KVO_INF("CNvqManager::StopSession() end");
}

bool CNvqSessMgr::StartRealAV(const nvq::SessionOrder &o, int &code) {
    const int channel = o.channel, stream = o.stream;
    // With a channel count of 4, channels 0 to 3 and 99 pass and 4 is refused with code 2. 99 is
    // not bound by the count and must never index m_pAV; the branch below returns before that.
    if (!((channel >= 0 && channel < ChnCount(m_Ctx)) || channel == 99) || stream < 0 || stream > 1) {
        KVO_INF("CNvqManager::StartRealAV() nChn Unvalid (%d)", channel);
        code = 2;
        return false;
    }
    const char *key = o.key.c_str(), *text2 = o.text2.c_str(), *server = o.server.c_str();
    // Held until the start is done, so ManageSess cannot reap the slot between its lookup and its
    // use.
    CKvoAutoLock lock(m_VideoMutex);
    if (channel == 99) {
        CNvqSessAVAll *&slot = m_pAVAll[stream];
        if (!slot) {
            // The cast is unchecked: it relies on the factory building the all-channel kind for an
            // order with channel 99.
            slot = static_cast<CNvqSessAVAll *>(CNvqSessFactory::NewLive(m_Ctx, o));
            if (!slot) {
                KVO_WRN("CNvqManager::StartRealAV() new CNvqSessAVAll Failed");
                code = 4;
                return false;
            }
        }
        KVO_WRN("CNvqManager::StartRealAV() CNvqSessAVAll %08X", unsigned(uintptr_t(slot)));
        bool ok = RestartSession(slot, "CNvqSession::RealAV()", key, text2, server, o.port, code);
        // Also applied to a session that was already running, so a repeated order changes its
        // channels: a mask of 5 followed by 4 stops channel 0 and keeps channel 2. It must stay
        // behind the check of ok, since a failed restart leaves the slot null.
        if (ok) slot->SetChannelMask(uint32_t(o.number));
        KVO_INF("CNvqManager::StartRealAV() CNvqSessAVAll Channel: %d, ret:%d", channel, ok ? 1 : 0);
        return ok;
    }
    CNvqSessAV *&slot = m_pAV[stream][channel];
    if (!slot) {
        slot = static_cast<CNvqSessAV *>(CNvqSessFactory::NewLive(m_Ctx, o));
        if (!slot) {
            KVO_WRN("CNvqManager::StartRealAV() new CNvqSessAV Failed");
            code = 4;
            return false;
        }
    }
    KVO_INF("CNvqManager::StartRealAV() Channel: %d, %08X", channel, unsigned(uintptr_t(slot)));
    return RestartSession(slot, "CNvqSession::RealAV()", key, text2, server, o.port, code);
}

// Stopping a channel without a session succeeds with code 0; only a channel or stream out of range
// yields code 2.
bool CNvqSessMgr::StopRealAV(int channel, int stream, int &code) {
    code = 0;
    if (!((channel >= 0 && channel < ChnCount(m_Ctx)) || channel == 99) || stream < 0 || stream > 1) {
        KVO_INF("CNvqManager::StopRealAV() nChn Unvalid (%d)", channel);
        code = 2;
        return false;
    }
    CKvoAutoLock lock(m_VideoMutex);
    if (channel == 99) {
        KVO_WRN("CNvqManager::StopRealAV() SessAll StopSession %08X", unsigned(uintptr_t(m_pAVAll[stream])));
        StopSlot(m_pAVAll[stream]);
        return true;
    }
    KVO_INF("CNvqManager::StopRealAV() Channel: %d, %08X", channel, unsigned(uintptr_t(m_pAV[stream][channel])));
    StopSlot(m_pAV[stream][channel]);
    return true;
}

bool CNvqSessMgr::StartRealAudio(const char *key, const char *text2, const char *server, int port, int channel,
                                 bool camera, int &code) {
    // The flag decides which count applies: with 8 channels and 2 microphones, number 3 is
    // accepted as a channel's audio but refused as a microphone.
    if (channel < 0 || channel >= (camera ? ChnCount(m_Ctx) : MicCount(m_Ctx))) {
        code = 2;
        KVO_INF("CNvqManager::StartRealAudio() Channel: %d, Server: %s, Port: %d, Ret: %d", channel, server, port, 0);
        return false;
    }
    CKvoAutoLock lock(m_AudioMutex);
    // Separate arrays let channel 1 and microphone 1 stream at the same time.
    CNvqSessAudio *&slot = camera ? m_pAudio[channel] : m_pMic[channel];
    if (!slot) {
        slot = new (std::nothrow) CNvqSessAudio(m_Ctx, channel, camera ? 1 : 0);
        if (!slot) {
            KVO_WRN("CNvqManager::StartRealAudio() new CNvqSessAudio Failed");
            code = 4;
            return false;
        }
    }
    bool ok = RestartSession(slot, "CNvqSession::RealAV()RealAudio()", key, text2, server, port, code);
    KVO_INF("CNvqManager::StartRealAudio() Channel: %d, Server: %s, Port: %d, Ret: %d", channel, server, port,
            ok ? 1 : 0);
    return ok;
}

bool CNvqSessMgr::StopRealAudio(int channel, bool camera, int &code) {
    code = 0;
    if (channel < 0 || channel >= (camera ? ChnCount(m_Ctx) : MicCount(m_Ctx))) {
        code = 2;
        return false;
    }
    CKvoAutoLock lock(m_AudioMutex);
    // Both operands are lvalues of one type, so the expression names the array entry itself and
    // StopSlot can clear it.
    StopSlot(camera ? m_pAudio[channel] : m_pMic[channel]);
    return true;
}

bool CNvqSessMgr::StartTalkback(const nvq::SessionOrder &o, int &code) {
    const int channel = o.channel;
    // The bound is the length of m_pTalk and does not depend on the configured counts.
    if (channel < 0 || channel > 3) {
        KVO_INF("CNvqManager::StartTalkback() nChn Unvalid (%d)", channel);
        code = 2;
        return false;
    }
    CKvoAutoLock lock(m_TalkMutex);
    CNvqSessTalkback *&slot = m_pTalk[channel];
    if (!slot) {
        slot = static_cast<CNvqSessTalkback *>(CNvqSessFactory::NewLive(m_Ctx, o));
        if (!slot) {
            KVO_WRN("CNvqManager::StartTalkback() new CNvqSessTalkback Failed");
            code = 4;
            return false;
        }
    }
    bool ok = RestartSession(slot, "CNvqSession::RealAV()Talkback()", o.key.c_str(), o.text2.c_str(),
                             o.server.c_str(), o.port, code);
    KVO_INF("CNvqManager::StartTalkback() Channel: %d, Server: %s, Port: %d, Ret: %d", channel, o.server.c_str(),
            o.port, ok ? 1 : 0);
    return ok;
}

bool CNvqSessMgr::StopTalkback(int channel, int &code) {
    code = 0;
    if (channel < 0 || channel > 3) {
        KVO_INF("CNvqSessMgr::StopTalkback() nChn Unvalid (%d)", channel);
        code = 2;
        return false;
    }
    CKvoAutoLock lock(m_TalkMutex);
    StopSlot(m_pTalk[channel]);
    return true;
}

// Differs from StopTalkback in raising the announce flag first. Returns -1 for a bad channel or an
// empty slot, otherwise 0.
int CNvqSessMgr::StopIntercom(int channel) {
    CKvoAutoLock lock(m_TalkMutex);
    if (channel < 0 || channel > 3 || !m_pTalk[channel]) return -1;
    // Must precede StopSession: once the run has ended, no session is left to act on the flag.
    m_pTalk[channel]->SetAnnounceEnd();
    m_pTalk[channel]->StopSession();
    delete m_pTalk[channel];
    m_pTalk[channel] = nullptr;
    KVO_INF("CNvqManager::SendAudioIntercom Stop Talkback");
    return 0;
}

namespace {
// Stops and deletes a finished session of a slot, with the registry's log lines.
template <class S> void ReapSlot(S *&s, const char *kind, int channel, const char *endText) {
    // A finished session keeps its slot until this runs, and a start order arriving earlier reuses
    // the object through RestartSession.
    if (!s || !s->IsFinished()) return;
    KVO_INF("CNvqManager::ManageSess() %s[%08X] Finished Begin Channel:%d", kind, unsigned(uintptr_t(s)), channel);
    s->StopSession();
    delete s;
    s = nullptr;
    KVO_INF("%s", endText);
}
}  // namespace

// The caller keeps the three time stamps between calls: the first paces video, the second audio,
// microphones and talkback.
void CNvqSessMgr::ManageSess(uint64_t timers[3]) {
    if (kvoTIMEIsTimeOut(timers[0], 10000)) {
        timers[0] = GetTick();
        CKvoAutoLock lock(m_VideoMutex);
        for (int st = 0; st < 2; ++st) {
            // Walks all 16 slots, not the configured count, so a lowered count cannot strand a
            // finished session.
            for (int ch = 0; ch < 16; ++ch)
                ReapSlot(m_pAV[st][ch], "SessAV", ch, "CNvqManager::ManageSess() SessAV Finished End ");
            CNvqSessAVAll *&a = m_pAVAll[st];
            if (a && a->IsFinished()) {
                a->StopSession();
                delete a;
                a = nullptr;
            }
        }
    }
    if (kvoTIMEIsTimeOut(timers[1], 10000)) {
        timers[1] = GetTick();
        {
            // The inner block releases the audio mutex before the talkback mutex is taken; no
            // method here holds two group mutexes at once, which rules out a lock-order deadlock
            // between them.
            CKvoAutoLock lock(m_AudioMutex);
            for (int ch = 0; ch < 16; ++ch)
                ReapSlot(m_pAudio[ch], "SessAudio", ch, "CNvqManager::ManageSess() SessAudio Finished End");
            for (int ch = 0; ch < 4; ++ch)
                ReapSlot(m_pMic[ch], "SessMic", ch, "CNvqManager::ManageSess() SessMic Finished End");
        }
        CKvoAutoLock lock(m_TalkMutex);
        for (int ch = 0; ch < 4; ++ch)
            ReapSlot(m_pTalk[ch], "SessTalkback", ch, "CNvqManager::ManageSess() SessTalkback Finished End");
    }
    // The third group (keyed lists of the recording and file sessions) has
    // no sessions in this build; its timer still paces it.
    if (kvoTIMEIsTimeOut(timers[2], 10000)) timers[2] = GetTick();
}

void CNvqSessMgr::StopAll() {
    {
        CKvoAutoLock lock(m_VideoMutex);
        // The reference to the pointer is needed: with a copy, StopSlot would null the copy and
        // leave a dangling entry in the array.
        for (auto &row : m_pAV)
            for (auto *&s : row) StopSlot(s);
        for (auto *&s : m_pAVAll) StopSlot(s);
    }
    {
        CKvoAutoLock lock(m_AudioMutex);
        for (auto *&s : m_pAudio) StopSlot(s);
        for (auto *&s : m_pMic) StopSlot(s);
    }
    CKvoAutoLock lock(m_TalkMutex);
    for (auto *&s : m_pTalk) StopSlot(s);
}

// Counts sessions, not channels: channel 0 running on both streams and channel 1 on one gives 3.
// All-channel sessions are not included, and a negative count gives 0.
int CNvqSessMgr::RunningLiveVideo(int chnCount) {
    if (chnCount > 16) chnCount = 16;
    CKvoAutoLock lock(m_VideoMutex);
    int n = 0;
    for (int st = 0; st < 2; ++st)
        for (int ch = 0; ch < chnCount; ++ch)
            if (m_pAV[st][ch] && m_pAV[st][ch]->IsRunning()) ++n;
    return n;
}
