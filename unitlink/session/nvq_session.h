// Media sessions towards the platform's media servers: the session base with
// the binary "@@" frames, the live video, all-channel video, audio and
// talkback kinds, the encoder registry that shares one device encoder among
// sessions, and the session slots the server commands fill.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../base/kvo_base.h"
#include "../base/kvo_framebuf.h"
#include "../base/nvq_context.h"
#include "../base/nvq_parse.h"

#include "nvq_frame.h"
#include "nvq_sess_factory.h"
#include "platform/net/Socket.h"


// ---------------------------------------------------------------- session base
// The longest idle wait of a live kind fed by the encoder callbacks: the frame
// callback wakes the session and a stop ends the wait, so this only paces its
// watchdog (fed every 2 s at most, checked over 30 s) and timers.
constexpr int kLiveIdleWaitMs = 5000;

class CNvqSession : public CNvqParseBase {
public:
    // The kit context the session reads its settings and adapter from.
    explicit CNvqSession(CNvqContext &ctx);
    ~CNvqSession() override;

    void SetSessInfo(const char *key, const char *text2, const char *server, int port);
    void SetName(const char *name);
    // Connect mode (server commands).
    bool StartSession(int protocolSize, int sendSize);
    // Direct mode (the local service): on a client's connection, without
    // login; `first` (the service's reply) goes out before any frame.  On
    // success the session owns the socket; on failure the caller keeps it.
    bool StartSession(int sock, int protocolSize, const std::string &first);
    bool StopSession();
    bool IsFinished() const { return m_bFinished.load(); }
    bool IsRunning() const { return m_Thread.IsRunning(); }
    void SetSessFinished() { m_bFinished = true; }
    int ReceiveTimeout() const { return m_nRecvTimeout; }
    // The server's answer to the session's login: whether one came (16 bytes with
    // the marker, accepted or not) and the result it carried (1 accepts).
    bool LoginAnswered() const { return m_bLoginAnswered.load(); }
    uint32_t LoginResult() const { return m_nLoginResult.load(); }
    // A producer queued data: ends the idle wait of the session thread.
    void WakeSender();

    int ParseProtocol(const char *data, int length) override;

protected:
    virtual bool InitSess() = 0;
    virtual void FreeSess() = 0;
    virtual uint16_t GetPortBind() { return 0; }
    virtual std::string FormatLoginReq() = 0;
    virtual void OnLoginSuc() {}
    virtual void OnSessEnd() {}
    virtual int FillSendPack() = 0;
    virtual void DoRecvPack(uint16_t, const uint8_t *, uint32_t) {}
    virtual bool CheckReconnect() { return false; }
    // A new run begins: called after the previous run's FreeSess, before InitSess.
    virtual void OnStartRun() {}
    // How long an idle session may wait on its socket and its wake-up before it
    // asks FillSendPack again. Kinds whose producers call WakeSender wait long
    // (the loop's own timers still bound the wait); kinds that must look for
    // data themselves (a device frame reader, files) keep the short round.
    virtual int IdleWaitMs() const { return 20; }

    // The direct mode's start without the socket check of StartSession.
    bool StartDirectRun(int sock, int protocolSize, const std::string &first);

    // The login text packet for a command and a body (status block between).
    std::string BuildLogin(int command, const std::string &body);
    // Body start common to every kind: version, 4108, server, port, key.
    std::string BodyHead() const;
    std::string DeviceName() const;
    uint16_t PortEntry(int index) const;

    bool InitSendBuffer(int n);
    bool ReAllocSendBuffer(int newLength, int keep);
    bool InitDataBuf(int n);
    // Writes a frame head at `at` in the send buffer.
    void PutFrameHead(int at, uint16_t type, uint32_t length);
    // Sends an empty frame at once, bypassing the fill (session end frames).
    bool SendDirect(uint16_t type, int timeoutMs);
    unsigned Addr() const { return unsigned(uintptr_t(this)); }

    CKvoThread m_Thread;
    int m_sock = -1;
    char m_szServer[64] = {0};
    int m_nPort = 0;
    char m_szText2[64] = {0};
    char m_szKey[64] = {0};
    uint16_t m_usFrameCounter = 0;
    CNvqContext &m_Ctx;
    std::atomic<bool> m_bFinished{true};
    bool m_bConnectNow = true;
    bool m_bDirect = false;
    std::string m_DirectFirst;
    int m_nReconnectLimit = 0;
    uint64_t m_lastConnect = 0;
    std::vector<uint8_t> m_SendBuf;
    int m_nSendBufSize = 0;
    int m_nSendLen = 0, m_nSendPos = 0;
    uint64_t m_lastSend = 0;
    std::vector<uint8_t> m_RecvBuf;
    uint64_t m_lastRecv = 0;
    int m_nRecvTimeout = 60000;
    bool m_bGraceClose = false;
    uint64_t m_graceStart = 0;
    char m_szName[64] = "CNvqSession::null";
    bool m_bWaitLogin = false;
    bool m_bInited = false;     // InitSess ran; FreeSess is due
    bool m_bFillAfterReply = false;   // no frame is filled while the login reply is awaited
    std::string m_LoginReply;   // reply bytes gathered over receives
    std::atomic<bool> m_bLoginAnswered{false};
    std::atomic<uint32_t> m_nLoginResult{0};

private:
    static int SessProcess(void *self);
    // Frees the previous run and prepares the buffers of a new one.
    bool PrepareRun(int protocolSize, int sendSize);
    void RunSession();
    bool ConnectServer();
    bool SendLoginReq();
    void DataProcess();
    void OnRecvData(const uint8_t *data, int n);
    int IdleRecv(int waitMs);
    // The idle wait: the kind's, cut to the next keep-alive, receive time-out or
    // grace-close deadline.
    int IdleWaitFor(uint64_t keepAlive) const;
    // Ends the idle wait whatever the idle flag says (a stop request).
    void ForceWake();
    platform::net::WakeEvent m_Wake;   // ends the idle receive wait
    std::atomic<bool> m_bIdle{false};
};

// ---------------------------------------------------------------- encoder registry
// A session's frame callback: type | channel << 16, length, time stamp, bytes.
typedef int (*NvqFrameCallback)(int type, int length, uint32_t tsLow, uint32_t tsHigh, const char *data,
                                void *user);

class CNvqAVClient;
struct NvqAVEnc_S;

class CNvqAVEncMgr {
public:
    static CNvqAVEncMgr &Instance();
    static constexpr int kEntries = 128;
    static int Index(int mediaType, int channel, int stream) { return mediaType * 64 + channel * 4 + stream; }

    bool StartAVEnc(int mediaType, int channel, int stream, NvqFrameCallback cb, void *user,
                    CNvqAVClient **out);
    bool StopAVEnc(int mediaType, int channel, int stream, CNvqAVClient *client);
    int ClientCount(int mediaType, int channel, int stream);
    // The callback the device's encoders call (KVO_AV_CALLBACK).
    static int OnEncFrame(int type, int length, kvo_uint64_t ts, const char *data, void *context);
    // Forgets every entry (KVONET_InInitialize, after every session stopped).
    void Reset();

private:
    CNvqAVEncMgr();
    struct Entry;
    int FanOut(Entry &e, int type, int length, kvo_uint64_t ts, const char *data);
    void InfoRecord(Entry &e, kvo_uint64_t ts);
    Entry *m_Entries;
    uint64_t m_infoTimers[64];
    CKvoMutex m_InfoMutex;
    CNvqContext &m_Ctx;
};

// ---------------------------------------------------------------- live kinds
class CNvqSessAV : public CNvqSession {
public:
    CNvqSessAV(CNvqContext &ctx, int channel, int stream);
    ~CNvqSessAV() override;
    static int OnFrame(int type, int length, uint32_t tsLow, uint32_t tsHigh, const char *data, void *user);
    int DoAVEncoder(int type, int length, uint64_t ts, const char *data);
    int Channel() const { return m_nChannel; }
    int Stream() const { return m_nStream; }
    uint32_t RingBytes() const { return m_nFrameBufLen; }

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override;
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    bool CheckReconnect() override;
    int IdleWaitMs() const override { return m_pReader ? 20 : kLiveIdleWaitMs; }

    CKvoFrameBuf m_Ring;
    CNvqAVClient *m_pClient = nullptr;
    CKVOFrameReader *m_pReader = nullptr;
    int m_nChannel, m_nStream;
    std::atomic<bool> m_bAudioOn{false};
    bool m_bWaitKey = true;
    bool m_bDescSent = false;
    bool m_bReaderFirst = false;
    int m_nResolution = 2;
    uint32_t m_nFrameBufLen = 307200;
    uint64_t m_lastVideoTs = 0;
    bool m_bHaveVideoTs = false;
    CKvoMutex m_CbMutex;   // wait-for-key state shared with the encoder thread
};

class CNvqSessAVAll : public CNvqSession {
public:
    CNvqSessAVAll(CNvqContext &ctx, int stream);
    ~CNvqSessAVAll() override;
    // Starts the channels whose bit is set, stops those whose bit is clear.
    void SetChannelMask(uint32_t mask);
    static int OnFrame(int type, int length, uint32_t tsLow, uint32_t tsHigh, const char *data, void *user);
    int DoAVEncoder(int type, int length, uint64_t ts, const char *data);

protected:
    bool InitSess() override;
    void FreeSess() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override;
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    bool CheckReconnect() override;
    int IdleWaitMs() const override { return kLiveIdleWaitMs; }

    struct Chn {
        bool started = false;
        CNvqAVClient *client = nullptr;
        int channel = 0;
        bool waitKey = true;
        int resolution = 2;
        uint32_t bufLen = 307200;
    };
    void StopChannel(Chn &c);
    int m_nStream;
    int m_nChnCount;
    CKvoFrameBuf m_Ring;
    std::atomic<bool> m_bAudioOn{false};
    bool m_bDescSent = false;
    std::atomic<int> m_nMaskCount{0};
    Chn m_Chn[16];
    CKvoMutex m_CbMutex;
    CKvoMutex m_ChnMutex;
};

class CNvqSessAudio : public CNvqSession {
public:
    // source: 1 the channel's audio, 0 a microphone input.
    CNvqSessAudio(CNvqContext &ctx, int channel, int source);
    ~CNvqSessAudio() override;
    static int OnFrame(int type, int length, uint32_t tsLow, uint32_t tsHigh, const char *data, void *user);
    int DoAudioEnc(int length, uint64_t ts, const char *data);

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override;
    int IdleWaitMs() const override { return m_pReader ? 20 : kLiveIdleWaitMs; }
    bool InitRing();

    CKvoFrameBuf m_Ring;
    CNvqAVClient *m_pClient = nullptr;
    CKVOFrameReader *m_pReader = nullptr;
    int m_nChannel, m_nSource;
    bool m_bDescSent = false;
    int m_nReaderKind = 1;
};

class CNvqSessTalkback : public CNvqSessAudio {
public:
    CNvqSessTalkback(CNvqContext &ctx, int channel, int talkSource);
    ~CNvqSessTalkback() override;
    void SetAnnounceEnd() { m_bAnnounceEnd = true; }
    static int OnTalkFrame(int type, int length, kvo_uint64_t ts, const char *data, void *user);

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override { return PortEntry(34); }
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    void OnSessEnd() override;

    int m_nTalkSource;
    void *m_hTalk = nullptr;
    std::atomic<bool> m_bAnnounceEnd{false};
};

// ---------------------------------------------------------------- session slots
class CNvqSessMgr {
public:
    static CNvqSessMgr &Instance();

    // 508: the order's channel (99: all channels of its mask) and stream
    // (the session factory reads and builds it).
    bool StartRealAV(const nvq::SessionOrder &order, int &code);
    bool StopRealAV(int channel, int stream, int &code);
    bool StartRealAudio(const char *key, const char *text2, const char *server, int port, int channel,
                        bool camera, int &code);
    bool StopRealAudio(int channel, bool camera, int &code);
    // 550: the order's channel and talk source.
    bool StartTalkback(const nvq::SessionOrder &order, int &code);
    bool StopTalkback(int channel, int &code);
    // Intercom ended by the device program: the talkback announces its end.
    int StopIntercom(int channel);

    // Reaps finished sessions, each group at most every 10 s on its timer.
    void ManageSess(uint64_t timers[3]);
    void StopAll();
    // Live video sessions (both streams, channels below the count) whose thread runs.
    int RunningLiveVideo(int chnCount);

private:
    CNvqSessMgr();
    template <class S>
    bool RestartSession(S *&slot, const char *name, const char *key, const char *text2, const char *server,
                        int port, int &code);
    template <class S>
    void StopSlot(S *&slot);

    CKvoMutex m_VideoMutex, m_AudioMutex, m_TalkMutex;
    CNvqContext &m_Ctx;
    CNvqSessAV *m_pAV[2][16] = {};
    CNvqSessAVAll *m_pAVAll[2] = {};
    CNvqSessAudio *m_pAudio[16] = {};
    CNvqSessAudio *m_pMic[4] = {};
    CNvqSessTalkback *m_pTalk[4] = {};
};
