// Push-to-talk inner classes: audio packet rings, the datagram link to the
// talk server, the HTTP client for the information server, and the manager
// behind the KVOPTT_ exports.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../base/kvo_base.h"
#include "../base/kvo_framebuf.h"
#include "../base/nvq_context.h"
#include "../base/nvq_packet.h"
#include "kvoptt.h"

struct cJSON;

// ---------------------------------------------------------------- notices
// One "%%dc" datagram read into its header and fields.  Binary fields (audio)
// contain any byte, commas included: only the fields before them are trusted
// as split; a binary field is taken by the length an earlier field gives.
struct PwkNotice {
    int start = 0, end = 0;   // marker and "#"
    char letter = 0;
    int command = 0;
    int sequence = 0;
    std::string deviceId;
    nvq::FieldList fields;
};
bool PwkReadNotice(const char *data, int length, PwkNotice &n);
// Bytes of `length` starting at field `index`; false when the field is missing,
// the length is negative or larger than `limit`, or the bytes run past the "#".
bool PwkLengthField(const char *data, const PwkNotice &n, size_t index, int length, int limit, const char *&p);

// ---------------------------------------------------------------- audio rings
constexpr int kPwkSlots = 60;
constexpr int kPwkPacketSize = 1440;
constexpr int kPwkFrameHead = 12;

struct PwkAudioSlot {
    uint8_t inUse = 0, sent = 0, sendCount = 0, acked = 0;
    uint64_t firstSend = 0, lastSend = 0;
    int noticeSeq = -1;
    uint8_t hasData = 0, played = 0;
    uint64_t arrival = 0;
    uint64_t slotTime = 0;   // microseconds of audio
    uint64_t firstTs = 0;
    int index = 0;
    char buf[kPwkPacketSize];
    int used = 0;
    int finalLen = 0;
    int bodyStart = 0;
    int binLenPos = 0;
    int binLen = 0;
    uint16_t firstFrame = 0;
    int frames = 0;
    void Clear();
};

class CPwkAudioPacket {
public:
    // Packet header source for the send ring: sequence and device id.
    using SequenceFn = std::function<int()>;
    using PlayFn = std::function<void(int frameIndex, const char *data, int len, uint64_t ts)>;

    // The send ring reads the kit's audio type and device id from the kit context.
    CPwkAudioPacket();
    virtual ~CPwkAudioPacket() = default;
    void SetSequence(SequenceFn fn) { m_seq = std::move(fn); }
    void SetPlay(PlayFn fn) { m_play = std::move(fn); }

    // Send ring.  Adds one frame (a frame of 0 bytes is a frame head alone);
    // fills `closed` with the packets it closed (a frame that does not fit the
    // current packet closes it first) and returns their number; -1 when the
    // frame is refused (negative length, no bytes, or it can never fit a
    // packet): a packet closed before the refusal is still in `closed`.
    int AddSendAudioFrame(const char *data, int len, uint64_t ts, PwkAudioSlot *closed[2]);
    // Calls `send` for every packet due again.
    void CheckResend(const std::function<void(PwkAudioSlot &)> &send);
    bool GetLastSendAudio(std::string &body);
    void Acknowledge(const int *slots, int count);
    // Marks a slot sent and hands its bytes to `queue` (the link's send queue).
    void MarkSent(PwkAudioSlot &slot);

    // Receive ring.  Returns 1 stored, 0 duplicate, -1 refused (bad lengths).
    int AddRecvAudioData(int noticeSeq, int slotIndex, const char *data, int len, char *ack, int ackSize);
    void CheckRecv();
    void PlayPendingAndReset();

    void Reset();
    uint64_t FrameMicros() const { return m_frameUs; }
    int ResendWindow() const { return m_window; }
    int CurrentSlot() const { return m_current; }
    int FramesPlayed() const { return m_played; }
    // Audio type 13 gives 64 ms frames, others 128 ms.
    static uint64_t FrameMicrosForType(int audioType) { return audioType == 13 ? 64000 : 128000; }
    // Frame duration from an ADTS header; 0 when the bytes are not one.
    static uint64_t AdtsFrameMicros(const uint8_t *p, int len);

private:
    CNvqContext &m_Kit;   // the kit context (audio type, device id)
    void CloseSlot(PwkAudioSlot &s);
    bool PlaySlot(PwkAudioSlot &s);
    void ResetLocked();

    uint16_t m_sendFrame = 0;
    uint16_t m_newestIndex = 0;
    int m_recvFrames = 0;
    uint64_t m_newestUs = 0;
    int m_current = 0;
    CKvoMutex m_Mutex;
    PwkAudioSlot m_slots[kPwkSlots];
    std::vector<std::pair<int, uint64_t>> m_recent;
    uint64_t m_frameUs = 0;
    int m_window = 0;
    int m_played = 0;
    SequenceFn m_seq;
    PlayFn m_play;
};

// ---------------------------------------------------------------- datagram connection
// The talk link's UDP socket.  Datagrams from any address or port but the
// server's are dropped.
class CPwkUdpConnect {
public:
    ~CPwkUdpConnect() { Close(); }
    bool Open();
    void Close();
    bool Renew() { Close(); return Open(); }
    bool SetServer(const char *address, int port);
    int Send(const char *data, int len);
    // Bytes of one datagram from the server; 0 nothing (or a foreign one); -1 error.
    int Recv(char *buf, int size, int waitMs);
    std::atomic<bool> m_bConnectNow{true};
    uint64_t Dropped() const { return m_dropped; }

private:
    int m_sock = -1;
    uint32_t m_addr = 0;
    int m_port = 0;
    std::atomic<uint64_t> m_dropped{0};
};

// ---------------------------------------------------------------- link
class CPwkManager;

class CPwkLogin {
public:
    explicit CPwkLogin(CPwkManager *owner);
    ~CPwkLogin();
    bool StartLogin();
    bool StopLogin();
    bool IsRunning() const { return m_bRunning; }
    bool IsLoginSuc() const { return m_bLoginSuc; }
    bool SendPacket(int command, int length, const char *bytes);
    int SendAudio(const char *data, int len, uint64_t ts);
    void SendAudioBuffer(PwkAudioSlot &slot);
    int NextSequence() { return int(uint16_t(m_usSequence.fetch_add(1) + 1)); }
    std::string BuildPacket(int sequence, int command, const std::string &body);

    CPwkAudioPacket &SendRing() { return m_SendAudio; }
    CPwkAudioPacket &RecvRing() { return m_RecvAudio; }
    void SetTalking(bool on);
    int TerminalID() const { return m_nTerminalID; }
    int GroupID() const { return m_nGroupID; }
    std::string InfoServer();
    int InfoPort() const { int p = m_usInfoPort.load(); return p ? p : 6607; }
    uint64_t TimeNoData() const { return m_u64TimeNoData; }
    uint64_t DroppedForeign() const { return m_Connect.Dropped(); }

    // One received datagram (also the fuzz and unit tests' entry point).
    void HandlePacket(const char *data, int len);

private:
    static int LoginProcess(void *self);
    void Loop();
    void HandleLogin();
    void SendLoginReq();
    void WaitLoginResp();
    bool ParseLoginResp(const char *data, int len);
    void LoginSuc();
    void LoginFailed(int error, bool immediate);
    void HandleRecv();
    void HandleHeart();
    void HandleSend();
    void HandleTimeout();
    void ManageCmdRecv();
    void HandleAudioRecv();
    void HandleLogOut();
    void DoCommand(const char *data, const PwkNotice &n);
    void Reply(const char *data, const PwkNotice &n, int result, const char *text);
    CKVOPttWork *Adapter();
    int HeartSeconds();

    CPwkManager *m_pOwner;
    uint64_t m_lastLoginTry = 0;
    CPwkUdpConnect m_Connect;
    std::atomic<bool> m_bRunning{false};
    CKvoThread m_Thread;
    std::string m_server;
    int m_serverPort = 0;
    std::atomic<bool> m_bLoginSuc{false}, m_bReconnNow{false}, m_bLoginSent{false}, m_bLoginReply{false};
    uint64_t m_dbSendLoginReqTime = 0;
    char m_RecvBuf[kPwkPacketSize];
    uint64_t m_lastRecv = 0, m_lastHeart = 0, m_lastSweep = 0;
    CKvoFrameBuf m_SendQueue;
    char m_SendBuf[kPwkPacketSize];
    int m_sendLen = 0, m_sendPos = 0;
    std::atomic<int> m_nTerminalID{0}, m_nGroupID{0};
    CKvoMutex m_InfoMutex;
    char m_szInfoList[256] = {0};
    char m_szInfoServer[256] = {0};
    std::atomic<uint16_t> m_usInfoPort{0};
    std::atomic<uint16_t> m_usSequence{0};
    CKvoMutex m_CmdMutex;
    std::map<std::string, uint64_t> m_CmdRecv;
    CPwkAudioPacket m_RecvAudio, m_SendAudio;
    uint64_t m_resendTimer = 0, m_playTimer = 0, m_talkTimer = 0;
    std::atomic<bool> m_bTalkActive{false}, m_bTalking{false}, m_bResendRestart{false};
    int m_nTalkGroup = 0, m_nTalkTerminal = 0;
    std::atomic<uint64_t> m_u64TimeNoData{0};
};

// ---------------------------------------------------------------- HTTP
// Reads one HTTP/1.1 answer: status line, header (names compared without
// case), and a body framed by Content-Length, chunked transfer coding or the
// peer's close.  Pure: bytes in, verdict out (fuzzed).
class CPwkHttpReply {
public:
    static constexpr size_t kMaxBody = 16u << 20;
    static constexpr size_t kMaxHeader = 64u << 10;
    enum Mode { kUnknown = 0, kUntilClose = 1, kChunked = 2, kLength = 3 };
    void Reset();
    // false once the answer is malformed or too large.
    bool Feed(const char *data, size_t n);
    // The peer closed: finishes an answer framed by the close.
    void PeerClosed();
    bool Finished() const { return m_finished; }
    bool Failed() const { return m_failed; }
    bool HeaderParsed() const { return m_headerDone; }
    int Status() const { return m_status; }
    bool ConnectionClose() const { return m_close; }
    Mode BodyMode() const { return m_mode; }
    const std::string &Body() const { return m_body; }

private:
    bool ParseHeader();
    bool ParseChunks();
    void Fail() { m_failed = true; }
    std::string m_in;
    std::string m_body;
    bool m_headerDone = false, m_finished = false, m_failed = false, m_close = false;
    int m_status = 0;
    Mode m_mode = kUnknown;
    size_t m_headerLen = 0;
    size_t m_length = 0;
    // chunk reader
    size_t m_pos = 0;
    size_t m_chunkLeft = 0;
    int m_chunkState = 0;   // 0 size line, 1 data, 2 trailer
};

// A path is sent as it stands in the request line: no bytes <= 0x20 or 0x7F.
bool PwkPathIsSafe(const std::string &path);
std::string PwkQueryEscape(const char *text);

class CPwkHttpClient {
public:
    CPwkHttpClient() = default;
    ~CPwkHttpClient() { CloseSocket(m_sock); }
    bool RequestNew(const char *host, int port, const std::string &path);
    void SetPostBody(const char *data, size_t len) { m_post = data; m_postLen = len; }
    // Sends the request and receives the answer; false on any failure.
    bool Exchange(const std::atomic<bool> *stop, const CKvoThread *thread);
    const CPwkHttpReply &Reply() const { return m_reply; }
    static std::string BuildRequest(const std::string &host, const std::string &path, size_t postLen, bool post);

private:
    int m_sock = -1;
    const char *m_post = nullptr;
    size_t m_postLen = 0;
    std::string m_host;
    int m_port = 0;
    std::string m_path;
    CPwkHttpReply m_reply;
};

class CPwkHttpReq {
public:
    CPwkHttpReq();
    virtual ~CPwkHttpReq();
    bool Start(const char *host, int port, const std::string &path);
    void SetCallback(int user, KVOPTT_HTTP_CALLBACK cb);
    void SetUploadBody(const char *data, int len);
    // false when the file cannot be read (the body stays empty).
    bool SetUploadFile(const char *path);
    void SetAttempts(int n) { m_nAttempts = n < 1 ? 1 : n; }
    void Close();
    bool IsClosed() const { return m_bClosed; }
    void Stop() { m_Thread.StopThread(); }
    bool IsRunning() const { return m_Thread.IsRunning(); }

protected:
    virtual bool AnalyJsonResp(cJSON *) { return true; }
    virtual bool AnalyBuffResp(const char *, int) { return true; }
    void Callback(int kind, void *data);
    bool m_bJson = true;

private:
    static int ReqProcess(void *self);
    bool DoHttpReq();
    CKvoThread m_Thread;
    CPwkHttpClient m_Client;
    int m_nAttempts = 1;
    std::atomic<bool> m_bRunNow{false};
    uint64_t m_lastAttempt = 0;
    std::string m_host;
    int m_port = 0;
    std::string m_path;
    int m_user = 0;
    KVOPTT_HTTP_CALLBACK m_cb = nullptr;
    CKvoMutex m_CbMutex;
    std::string m_upload;
    bool m_bUpload = false;
    std::atomic<bool> m_bClosed{false};
};

class CPwkHttpGroupList : public CPwkHttpReq {
protected:
    bool AnalyJsonResp(cJSON *root) override;
};
class CPwkHttpGroupMember : public CPwkHttpReq {
protected:
    bool AnalyJsonResp(cJSON *root) override;
};
class CPwkHttpUploadFile : public CPwkHttpReq {
public:
    CPwkHttpUploadFile() { m_bJson = false; }
};
class CPwkHttpDownFile : public CPwkHttpReq {
public:
    explicit CPwkHttpDownFile(const char *localPath);

protected:
    bool AnalyBuffResp(const char *data, int len) override;

private:
    char m_szLocal[256] = {0};
};

// Member records from JSON (also used by tests).
void PwkFillGroup(cJSON *item, tagKVOPttGroup &g);
void PwkFillMember(cJSON *item, tagKVOPttMember &m);

// ---------------------------------------------------------------- manager
struct CPwkRequest {
    bool answered = false;
    std::string packet;
    nvq::FieldList fields;
};

class CPwkManager {
public:
    static CPwkManager &Instance();
    int StartWork();
    int StopWork();
    CPwkLogin &Login() { return *m_pLogin; }
    CKVOPttWork *Adapter() { return m_pAdapter.load(); }
    void SetAdapter(CKVOPttWork *a) { m_pAdapter = a; }
    void SetTimeout(int ms) { m_nTimeout = ms < 0 ? 0 : ms; }
    bool IsTalking() const { return m_bTalking; }

    // Sends a request (801-808) and waits for its answer: 0 when the answer's
    // result is 1, the result otherwise, 213 without an answer or link.
    int Request(int command, const std::string &body, CPwkRequest *answer = nullptr);
    // An answer from the link thread.
    void OnAnswer(int command, int sequence, const char *packet, int len, const nvq::FieldList &fields);
    int RequestTalk(bool talk);
    int AddHttp(CPwkHttpReq *req, const std::string &path, int user, KVOPTT_HTTP_CALLBACK cb, KVOPTT_HANDLE *out);
    int CloseHandle(KVOPTT_HANDLE h);
    size_t HttpCount();

private:
    CPwkManager();
    static int MgrProcess(void *self);
    void Reap(bool all);
    CKvoThread m_MgrThread;
    std::atomic<CKVOPttWork *> m_pAdapter{nullptr};
    CPwkLogin *m_pLogin;
    CKvoMutex m_ReqMutex;
    std::map<std::string, CPwkRequest *> m_Requests;
    CKvoMutex m_HttpMutex;
    std::vector<CPwkHttpReq *> m_Http;
    std::atomic<int> m_nTimeout{5000};
    std::atomic<bool> m_bTalking{false};
    CKvoMutex m_WorkMutex;
    CNvqContext &m_Kit;

public:
    CNvqContext &Kit() { return m_Kit; }
};
