// Request workers of the data servers, shared by the server client and the
// media library (each links its own copy of this static library).
//
//   CIDataRecv  receives a stream of "@@@" frames from a data server found by a
//               lookup at the directory server (3/1 -> 3/2, link 3/5 -> 3/6).
//   CIDataSend  sends a stream (or a command) to a data server (3/1, link
//               3/7 -> 3/8), resuming at the byte offset the server names.
//   CIDirRecv   runs one request on the directory server's TCP port and
//               receives its answer as a frame stream (paged queries, tracks,
//               the media library's record search).
//
// Each object owns one worker thread and the socket of its link. A stop from
// another thread shuts the socket down and wakes the worker; only the worker
// closes the descriptor, so a reused descriptor number is never touched.
// Every read of a reply head waits for all of its bytes within the time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/NetPackHead.h"
#include "hubwire/netcommon/NetSock.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"

namespace hubworkers {

typedef void (*WorkerMsgCB)(int message, int parameter, void* user);

// Worker messages.
constexpr int kMsgFailed = 1;
constexpr int kMsgAccepted = 2;
constexpr int kMsgDone = 3;  // receivers: all data arrived; senders: percent

// Error codes.
constexpr int kErrNoAnswer = 101;
constexpr int kErrLinkLost = 110;
constexpr int kErrTryAgain = 26;

// Frame types of the data links.
constexpr int kFrameKeepAlive = 6;
constexpr int kFrameClientEnd = 8;
constexpr int kFrameEndOfData = 14;
constexpr int kFrameError = 15;
constexpr int kFrameData = 16;

constexpr int kRecvRequestSize = 624;
constexpr int kSendRequestSize = 404;

// Reads exactly `size` bytes within `ms` ticks in all (a reply split over
// several TCP segments is waited for). False on time-out, error or close.
bool RecvExact(int sock, void* buffer, int size, uint32_t ms);

// Sends a request and reads the `replySize` (at least 48) bytes of its answer
// into `reply`. The answer's head when it is a valid head of (mainType,
// replySub); null when the send or the read failed or the head is another.
const netcommon::_tagNetPackHead* ExchangeHead(int sock, const void* request, int size, uint8_t* reply, int replySize,
                                               uint8_t mainType, uint16_t replySub, uint32_t sendMs, uint32_t recvMs);

// A worker thread with a held flag: Start refuses while a thread is held (it
// runs, or it ended and no Stop released it).
class CWorkerThread {
public:
    ~CWorkerThread();
    bool IsHeld() const { return m_held; }
    // Held and its body has not returned yet.
    bool IsRunning() { return m_held && !m_ended.IsSet(); }
    bool Start(void (*body)(void*), void* user);
    // Sets the stop event and calls `wake` every 100 ms until the thread ended.
    void Stop(void (*wake)(void*), void* user);
    platform::ManualResetEvent& StopEvent() { return m_thread.StopEvent(); }
    bool IsStopSet() { return m_thread.StopEvent().IsSet(); }
    bool WaitStop(uint32_t ms) { return m_thread.StopEvent().Wait(ms); }

private:
    platform::Thread m_thread;
    platform::ManualResetEvent m_ended{true};
    bool m_held = false;
};

// A worker's message callback and the last message it posted. Storing a
// message and calling the callback happen under one lock.
class CWorkerMsgs {
public:
    void SetCB(void* user, WorkerMsgCB cb);
    // Forgets the stored message (a new run starts).
    void ClearNew();
    void Post(int message, int parameter);
    // 1 when no new message is stored; else 0 with the last one (then no longer new).
    int Get(int* code, int* value);

private:
    platform::RecursiveMutex m_lock;
    WorkerMsgCB m_cb = nullptr;
    void* m_user = nullptr;
    bool m_new = false;
    int m_code = 0;
    int m_value = 0;
};

// Socket slot shared by a worker (owner) and its stoppers.
class CLinkSock {
public:
    int Get() const { return m_sock.load(); }
    // Publishes a new socket; false (and the socket closed) when a stop came first.
    bool Set(int sock, platform::ManualResetEvent& stop);
    // Closes the worker's own socket.
    void Close();
    // From any thread: ends blocking waits of the owner.
    void Shutdown();

private:
    platform::RecursiveMutex m_lock;
    std::atomic<int> m_sock{-1};
};

class CIDataRecv {
public:
    CIDataRecv();
    virtual ~CIDataRecv();
    CIDataRecv(const CIDataRecv&) = delete;
    CIDataRecv& operator=(const CIDataRecv&) = delete;

    // The server that answers the lookup, and the session of every head.
    virtual std::string GetSvrAddress() = 0;
    virtual uint16_t GetSvrPort() = 0;
    virtual std::string GetSession() = 0;
    // Called at the start of every connection attempt.
    virtual void BeforeConnect() = 0;
    // Every type-16 frame: values[0] = u32 at frame offset 8 (file offset /
    // value), values[1] = u32 at 12 (kind); the data from offset 16.
    virtual void OnData(const uint32_t* values, const uint8_t* data, int length);

    void SetMsgCB(void* user, WorkerMsgCB cb);
    // Request block: kind at 0, device number (up to 31 characters) at 4.
    void SetRequest(uint32_t kind, const char* devIdno);
    uint8_t* Request() { return m_request; }
    // 1 when started; 0 while a thread is held.
    int Start();
    // 1 when a worker was stopped; 0 when none was held.
    int Stop();
    bool IsHeld() const { return m_worker.IsHeld(); }
    bool IsRunning() { return m_worker.IsRunning(); }
    // 1 when no new message is stored; else 0 with the last one.
    int GetMessage(int* code, int* value);
    // Received rate in KB/s, updated at least every 1000 ms. Always 0.
    int GetFlowRate(int* rate);
    const netcommon::_tagSvrAddrInfo& SvrAddr() const { return m_svrAddr; }
    // Ends the receive loop at its next turn (an end frame is sent).
    void SetEnded() { m_ended = true; }
    void SetParseBuffer(int size) { m_parse.InitBuffer(size); }

protected:
    void PostMsg(int message, int parameter);
    platform::RecursiveMutex m_dataLock;

private:
    static void ThreadBody(void* self);
    static void Wake(void* self);
    void RecvProcess();
    int Require2Server();
    int OpenLink(bool* retry);
    int RecvFromSvr();
    int HandleFrame(const netcommon::_tagAVFrameInfo* frame);
    void SendControl(int type, uint32_t ms);
    void CountFlow(int bytes);

    netcommon::_tagSvrAddrInfo m_svrAddr{};
    CLinkSock m_sock;
    uint32_t m_sendMs = 10000;
    uint32_t m_recvMs = 10000;
    uint8_t m_request[kRecvRequestSize]{};
    std::atomic<bool> m_ended{false};
    CWorkerMsgs m_msgs;
    platform::RecursiveMutex m_flowLock;
    uint64_t m_flowBytes = 0;
    uint32_t m_flowTick = 0;
    int m_flowRate = 0;
    CWorkerThread m_worker;
    netcommon::CAVParse m_parse;
};

class CIDataSend {
public:
    CIDataSend();
    virtual ~CIDataSend();
    CIDataSend(const CIDataSend&) = delete;
    CIDataSend& operator=(const CIDataSend&) = delete;

    virtual std::string GetSvrAddress() = 0;
    virtual uint16_t GetSvrPort() = 0;
    virtual std::string GetSession() = 0;
    // The server wants the data to continue at this byte offset.
    virtual void Seek(uint32_t offset);
    // Fills up to *length (capacity 4096) bytes; nonzero when it produced data.
    virtual int ReadNext(uint8_t* buffer, int* length, uint32_t* valueA, uint32_t* valueB);
    // Frames of the server: type, bytes after the 8-byte head, their length.
    virtual void OnFrame(int type, const uint8_t* data, int length);

    void SetMsgCB(void* user, WorkerMsgCB cb);
    uint8_t* Request() { return m_request; }
    int StartSend();  // 1 started, 0 while a thread is held
    int Stop();       // 1 stopped one, 0 none held
    const netcommon::_tagSvrAddrInfo& SvrAddr() const { return m_svrAddr; }
    // Try count for lookups and connection attempts (1..10).
    void SetTryCount(int count) { m_tries = count < 1 ? 1 : count > 10 ? 10 : count; }

protected:
    void PostMsg(int message, int parameter);
    // Frames 19 (u32 result) and 20 (u32 total, u32 done) of device commands.
    void HandleCommandAnswer(int type, const uint8_t* data, int length);
    void SetFinished() { m_finished = true; }
    bool IsStopSet() { return m_worker.IsStopSet(); }

private:
    static void ThreadBody(void* self);
    static void Wake(void* self);
    void SendProcess();
    int RequireSvrAddr();
    int Connect2Svr(bool* retry, uint32_t* offset);
    int WorkProcess();

    uint8_t m_request[kSendRequestSize]{};
    netcommon::_tagSvrAddrInfo m_svrAddr{};
    CLinkSock m_sock;
    uint32_t m_lastSend = 0;
    uint32_t m_lastRecv = 0;
    uint32_t m_sendMs = 10000;
    uint32_t m_recvMs = 10000;
    CWorkerMsgs m_msgs;
    CWorkerThread m_worker;
    bool m_endQueued = false;
    std::atomic<bool> m_finished{false};
    int m_tries = 2;
    uint8_t m_recvBuf[1460];
    uint8_t m_sendBuf[10240];
    int m_sendLen = 0;
    int m_sent = 0;
    netcommon::CAVParse m_parse;
};

class CIDirRecv {
public:
    CIDirRecv();
    virtual ~CIDirRecv();
    CIDirRecv(const CIDirRecv&) = delete;
    CIDirRecv& operator=(const CIDirRecv&) = delete;

    virtual std::string GetSvrAddress() = 0;
    virtual uint16_t GetSvrPort() = 0;
    virtual std::string GetSession() = 0;
    // Sends the request on `sock` (connected by the caller's implementation);
    // nonzero when accepted and the socket is ready for receiving.
    virtual int SendRequest(int* sock, int* code, int* retry);
    // Type-16 frames: `values` points at the two u32 at frame offset 8, data at
    // offset 16, `total` is the frame's total length.
    virtual int OnFrame(const uint32_t* values, const uint8_t* data, int total);
    virtual bool IsFinished() { return m_endOfData; }
    virtual bool IsAbort() { return false; }
    virtual void Idle() {}

    void SetMsgCB(void* user, WorkerMsgCB cb);
    int GetMessage(int* code, int* value);
    // 1 started, 0 while a thread is held.
    int Start();
    // 1 stopped one, 0 none held.
    int Stop();
    bool IsHeld() const { return m_worker.IsHeld(); }
    bool IsRunning() { return m_worker.IsRunning(); }
    void SetUseLookup(bool on) { m_useLookup = on; }
    const netcommon::_tagSvrAddrInfo& SvrAddr() const { return m_svrAddr; }

protected:
    void PostMsg(int message, int parameter);
    // Connects to the directory server (or, with `viaLookup`, to the
    // addresses of the lookup's record) and exchanges `request` (whole
    // message, head included); the 48-byte reply head must carry
    // `mainType`/`replySub`.
    int ExchangeRequest(int* sock, const std::vector<uint8_t>& request, uint8_t mainType, uint16_t replySub,
                        int* code, int* retry, bool viaLookup = false);
    uint32_t m_sendMs = 10000;
    uint32_t m_recvMs = 12000;

private:
    static void ThreadBody(void* self);
    static void Wake(void* self);
    void RecvProcess();
    int Require2Server();

    CLinkSock m_sock;
    CWorkerMsgs m_msgs;
    CWorkerThread m_worker;
    std::atomic<bool> m_endOfData{false};
    netcommon::CAVParse m_parse;
    bool m_useLookup = false;
    netcommon::_tagSvrAddrInfo m_svrAddr{};
};

}  // namespace hubworkers
