// The IO object base: every media job of the library (live view and audio,
// playback, talkback, broadcast, snapshots, transparent channels) is an IO
// object. It knows its device and channel, asks the directory server for the
// device's media server, opens a media session there and hands messages and
// data to the host's callbacks. The task pool calls its run step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "streamio/IOCRSock.h"
#include "streamio/TextCopy.h"
#include "taskbench/taskbench.h"

namespace streamio {

class CReqSvrAddr;
class CSessConn;

// The 48-byte device record of the address and media requests.
#pragma pack(push, 1)
struct _tagMediaDevReq {
    uint32_t dwKind;
    char szDevIDNO[32];
    int32_t nChannel;
    int32_t nStreamType;  // low 8 bits of the stored value, sign-extended
    uint16_t wValue;      // low 16 bits of the request value
    uint16_t wFlags;      // bit 0: request flag 1; bit 1: request flag 2
};
#pragma pack(pop)
static_assert(sizeof(_tagMediaDevReq) == 48);
static_assert(offsetof(_tagMediaDevReq, szDevIDNO) == 4);
static_assert(offsetof(_tagMediaDevReq, nChannel) == 36);
static_assert(offsetof(_tagMediaDevReq, nStreamType) == 40);
static_assert(offsetof(_tagMediaDevReq, wValue) == 44);
static_assert(offsetof(_tagMediaDevReq, wFlags) == 46);

// Message codes raised by the IO base, the address request and the session.
enum : int32_t {
    MSG_OK = 0,
    MSG_NO_ADDR = -1,
    MSG_ADDR_REFUSED = -2,
    MSG_ADDR_OFFLINE = -17,
    MSG_CONNECT_FAILED = -4,
    MSG_MEDIA_ACCEPTED = -5,
    MSG_MEDIA_RESULT3 = -9,
    MSG_MEDIA_RESULT5 = -14,
    MSG_MEDIA_OTHER = -11,
    MSG_STATUS_5 = -6,
    MSG_STATUS_6 = -13,
    MSG_STATUS_7 = -15,
};

// Payload room of the address request after its server-class word.
constexpr int kAddrRequestBlock = 624;

typedef int (*IOMsgCallBack)(int code, void* user);
typedef int (*IODataCallBack)(const char* frame, int length, int kind, uint32_t valueA, uint32_t valueB, void* user);

class CIOBase : public CTaskbenchThreadBase {
public:
    CIOBase();
    ~CIOBase() override;

    // The run step (task-pool thread, no lock of its own).
    int RunOnce() override;
    virtual void OnMessage(int code);
    virtual CSessConn* CreateSession();
    // Writes the request block after the server-class word (up to 624 bytes).
    virtual void FillAddrRequest(char* payload);
    virtual int FillMediaRequest(char* payload);
    virtual int CheckMediaReply(const char* reply, int length, int* code, int* consumed);
    virtual void OnSessionReady();
    virtual void OnRecvPack(const char* head, const char* content, int contentLength);
    virtual void OnMediaFrame(const char* frame, int length, int kind, uint32_t valueA, uint32_t valueB);
    virtual void Reserved10();
    virtual void ActiveStep();
    virtual void OnDisconnected();

    void SetDevice(const char* devIdno, int channel, int streamType, int devValue);
    void SetServer(const char* addr, int port, const char* session);
    int GetServerAddr(sockaddr_in* out);
    // The session of media requests (a per-thread copy, valid until the next call).
    const char* GetSession();
    void SetSvrAddrInfo(const _tagSvrAddrInfo* info, uint32_t audioCodec);
    void SetMediaSvrInfo(const char* text1, int number, const char* text2, int flag);
    int SetMsgCallBack(void* user, IOMsgCallBack cb);
    int SetDataCallBack(void* user, IODataCallBack cb);
    int GetMessage(int* code);
    void OnData(const char* frame, int length, int kind, uint32_t valueA, uint32_t valueB);
    void FillDevRecord(_tagMediaDevReq* rec);
    // 0 when done; 1 when already running (or stopped), or when the library is
    // not initialised (Start).
    int Start(int bufferSize);
    int Stop();
    void OnSessionFailed();
    void StopSelf();
    void Reconnect();
    void KeepAlive();
    uint32_t GetLastSendTick();
    int GetFlowRate(int* kbps);
    int GetFlowTotal(int* seconds, int* kbytes);
    // The session as the run step filed it, read under the state lock.
    CSessConn* CurrentSession();
    int GetIOTime(uint32_t* tick);
    int SetIOTime(uint32_t tick);

    // Read by the address request and the sessions.
    uint32_t GetServerClass() const { return m_dwServerClass; }
    bool IsAutoReconnect() const { return m_bAutoReconnect != 0; }
    bool IsRunning() const { return m_bRunning.load() != 0; }
    bool IsStopRequested() const { return m_bStopRequest.load() != 0; }
    int GetSessionKind() const { return m_nSessionKind; }
    const _tagSvrAddrInfo& GetSvrAddrInfo() const { return m_svrAddrInfo; }
    uint32_t GetAudioCodec() const { return m_dwAudioCodec; }
    const char* GetMediaPath1() const { return m_szMediaPath1; }
    const char* GetMediaPath2() const { return m_szMediaPath2; }
    int GetMediaNumber() const { return m_nMediaNumber; }
    const char* GetDevIDNO() const { return m_szDevIDNO; }
    int GetStreamType() const { return m_nStreamType; }
    int GetChannel() const { return m_nChannel; }
    uint32_t GetReqKind() const { return m_dwReqKind; }
    uint32_t GetMediaSubType() const { return m_dwMediaSubType; }
    bool GetReqFlag1() const { return m_dwReqFlag1 != 0; }
    void SetReqFlag1(uint32_t flag) { m_dwReqFlag1 = flag; }
    CSessConn* GetSessionObject() const { return m_pSession; }

    // IO objects alive in the process (for leak checks).
    static int32_t LiveCount();

protected:
    void ConnectStep();

    CMutexLock m_serverLock;  // own server and session (set by the host, read by the run step)
    char m_szOwnSvr[32] = {};
    int16_t m_nOwnPort = 0;
    char m_szOwnSession[40] = {};
    char m_szDevIDNO[32] = {};
    int32_t m_nChannel = 0;
    int32_t m_nStreamType = 0;
    int32_t m_nDevValue = 0;
    uint32_t m_dwServerClass = 1;
    uint32_t m_dwReqKind = 0;
    uint32_t m_dwMediaSubType = 3;
    std::atomic<int32_t> m_nReqValue{0};  // the host may change it (shared channel mask) while a request is built
    uint32_t m_dwReqFlag1 = 0;
    uint32_t m_dwReqFlag2 = 0;
    char m_szMediaPath1[64] = {};
    int32_t m_nMediaNumber = 2;
    char m_szMediaPath2[128] = {};
    CMutexLock m_stateLock;
    std::atomic<uint32_t> m_bRunning{0};
    uint32_t m_bStopping = 0;  // a Stop is between its two steps
    std::atomic<uint32_t> m_bStopRequest{0};
    uint32_t m_bAutoReconnect = 1;
    CMutexLock m_msgLock;
    void* m_pMsgUser = nullptr;
    IOMsgCallBack m_pMsgCB = nullptr;
    int32_t m_nLastMsg = 0;
    uint32_t m_bMsgPending = 0;
    CMutexLock m_dataLock;
    void* m_pDataUser = nullptr;
    IODataCallBack m_pDataCB = nullptr;
    CReqSvrAddr* m_pReqSvrAddr = nullptr;
    CSessConn* m_pSession = nullptr;
    int32_t m_nBufferSize = 10240;
    _tagSvrAddrInfo m_svrAddrInfo{};
    uint32_t m_dwAudioCodec = 0;
    std::atomic<uint32_t> m_bDirectMode{0};
    std::atomic<uint32_t> m_dwIOTime{0};
    int32_t m_nSessionKind = 0;
};

}  // namespace streamio
