// The device link to the platform's login server: cache files, status and
// alarm reporters, connection, login link, command worker and the manager.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../base/kvo_base.h"
#include "../base/kvo_framebuf.h"
#include "../base/nvq_context.h"
#include "../base/nvq_parse.h"
#include "../unitlink.h"
#include "../base/nvq_packet.h"

class CNvqUploadHook;

// ---------------------------------------------------------------- link context
// What the link's own classes (login link, status and alarm reporters, command
// worker, cache files) need of the kit beyond CNvqContext. The manager
// implements it and hands it to the login link it builds; the link's other
// classes reach it through their login link. Any thread may call.
class CNvqLinkContext : public CNvqContext {
public:
    // The server-requested uploads.
    virtual CNvqUploadHook &Upload() = 0;
    // Hands a packet of the link to the device program's upload callback.
    virtual void Upload(const char *packet, int length) = 0;
    // The device program's online callback (false without one).
    virtual bool CheckOnline() = 0;
    // One time request (140) asked for by KVONET_SetSyncTime, taken once.
    virtual bool TakeSyncTimeRequest() = 0;
    // The eight status bytes of the last status block.
    virtual void SetStatusBytes(const uint8_t bytes[8]) = 0;
};

// ---------------------------------------------------------------- cache files
// A fixed-size ring file: 44-byte head, then count records of a fixed length.
constexpr uint32_t CACHE_FILE_VERSION = 0xA1B2C3D5;
constexpr int kCacheHeadSize = 44;
constexpr int kCacheMaxData = 1600;

#pragma pack(push, 1)
struct tagNvqCacheHead {
    uint32_t nVersion;
    int32_t nReadPos;
    int32_t nWritePos;
    int32_t nCount;
    int32_t nLength;
    uint8_t zero[24];
};
#pragma pack(pop)
static_assert(sizeof(tagNvqCacheHead) == kCacheHeadSize);

class CNvqCacheData {
public:
    // The file lies in the data folder of the kit's settings.
    CNvqCacheData(CNvqContext &kit, const char *fileName);
    virtual ~CNvqCacheData();
    // Opens (or creates) <data folder>/<file name> and reserves its whole
    // length on the file system, so that every record the ring takes can be
    // written.  False when the file cannot be opened or its space not reserved.
    bool OpenCacheFile(int length, int count);
    void CloseCacheFile();
    bool IsOpen();
    // 0: open and taking records; -1: not open, or its space could not be
    // reserved when it was opened; -2: a write failed after the open, so it
    // takes no more records (what it holds is still read back).  `why` gets
    // the file and the reason when the state is not 0.
    int State(std::string *why = nullptr);
    // False when the record was not stored (no file, or the cache stopped
    // taking records).
    bool WriteCacheData(int type, int dataLen, const void *data, bool saveHead);
    // size: the caller's buffer; the data length read from the file is bounded by it.
    bool ReadCacheData(int &type, int &dataLen, void *data, int size, bool saveHead);
    void SaveCacheData();
    int StoredCount();
    tagNvqCacheHead Head();
    std::string Path();
    int RecordLength() const { return m_nLength; }

protected:
    bool InitCacheFile();
    // Gives every byte of the file its blocks; false (reason kept) when the
    // file system has no room for them.
    bool ReserveSpace(int64_t size);
    void StopTaking(const char *what, int err);
    CNvqContext &m_Kit;
    char m_szPath[256];
    char m_szName[32];
    int m_nLength = 1608;
    int m_nCount = 2048;
    CKvoMutex m_Mutex;
    int m_fd = -1;
    tagNvqCacheHead m_Head;
    int m_nState = -1;       // as State() answers
    std::string m_szReason;  // why the state is not 0
};

class CNvqLogin;

// ---------------------------------------------------------------- status reports
struct NvqStatusItem {
    int32_t nLength;
    std::string text;
};

class CNvqStatus : public CNvqCacheData {
public:
    explicit CNvqStatus(CNvqLogin *owner);
    ~CNvqStatus() override;
    // The status block of every device message (begins and ends with ",").
    static std::string BuildStatusBlock(CNvqLinkContext &kit, bool offline);
    void UploadStatus();
    bool ReadStatusInfo();
    void ClearSendPacket();
    void SaveStatus2File(bool close);
    void StatusStep();
    void ManageStatus();
    size_t SentCount();
    size_t PendingCount();
    // Lets the cache be read and resent at once; the report timer restarts only
    // when asked (at start): a login leaves it, so reports keep their interval.
    void ResetTimers(bool restartReport);

    static constexpr int kItemLength = 1024;
    static constexpr size_t kSentCap = 2048;

private:
    void WriteItem(const NvqStatusItem &item);
    CNvqLogin *m_pOwner;
    CKvoMutex m_ListMutex;
    CKvoMutex m_TimerMutex;
    std::deque<NvqStatusItem> m_Sent;
    std::deque<NvqStatusItem> m_Pending;
    uint64_t m_lastReport = 0;
    uint64_t m_lastCacheRead = 0;
    uint64_t m_lastResend = 0;
};

// ---------------------------------------------------------------- alarm reports
struct NvqAlarmItem {
    int32_t nLength;
    char szGuid[40];
    std::string text;
};

class CNvqAlarm : public CNvqCacheData {
public:
    explicit CNvqAlarm(CNvqLogin *owner);
    ~CNvqAlarm() override;
    // Builds the packet of an alarm (a device message of the link); false when
    // the type text would not fit.
    static bool BuildAlarmPacket(CNvqLogin &link, const _tagKVOAlarmInfo &info, const uint8_t *raw, int rawLen, int sequence,
                                 NvqAlarmItem &item);
    static int MessageOf(int alarmType);
    static std::string MakeGuid();
    int AddAlarmInfo(const _tagKVOAlarmInfo &info, const uint8_t *raw, int rawLen, char *guidOut);
    void DoAlarmResponse(const char *guid);
    bool ReadHistoryAlarm();
    void ManageAlarmData();
    void SaveAlarm2File(bool close);
    size_t SentCount();
    size_t PendingCount();
    void ResetTimers();

    static constexpr int kItemLength = 1484;
    static constexpr int kTextMax = 1440;

private:
    void WriteItem(const NvqAlarmItem &item);
    CNvqLogin *m_pOwner;
    CKvoMutex m_Mutex;
    std::deque<NvqAlarmItem> m_Pending;
    std::map<std::string, NvqAlarmItem> m_Sent;
    uint64_t m_lastHistory = 0;
    uint64_t m_lastCacheRead = 0;
};

// ---------------------------------------------------------------- connection
class CNvqConnect {
public:
    CNvqConnect() = default;
    virtual ~CNvqConnect();
    void SetServer(const char *address, int port);
    void Connect(int localPort);
    void TcpConn2Svr(int localPort);
    void Disconnect();
    int Send(const char *data, int len);
    int Recv(char *buf, int size, int waitMs = 50);
    void SetLinger(bool on, int seconds);
    bool IsConnected() const { return m_bConnected; }
    void SetReconnNow(bool now) { m_bReconnNow = now; }
    int Socket() const { return m_sock; }
    // Why the last connection attempt failed ("cannot resolve the name ...",
    // "cannot connect to A:P: ..."); empty once an attempt connected.
    std::string LastError();

private:
    void SetLastError(const std::string &why);
    int m_sock = -1;
    char m_szServer[256] = {0};  // as the settings keep it
    uint16_t m_port = 0;
    bool m_bAutoReconn = true;
    uint64_t m_lastAttempt = 0;
    std::atomic<bool> m_bReconnNow{true};
    std::atomic<bool> m_bWaitConn{false};
    std::atomic<bool> m_bConnected{false};
    CKvoMutex m_ErrorMutex;
    std::string m_lastError;
};

// ---------------------------------------------------------------- command worker
// Takes server packets from the receive queue and runs them.  This part of
// the kit answers the link's own commands (100 acknowledgements, 500, 501);
// DoOtherCommand runs the others through the command table (nvq_command.h)
// with the link's reply adapter.
class CNvqInstruction {
public:
    explicit CNvqInstruction(CNvqLogin *owner);
    virtual ~CNvqInstruction();
    bool StartWorker();
    bool StopWorker();
    void ParseClientCommand(const char *packet, int length, const uint8_t *context);
    // The hardware status text (588 and message 142).
    static std::string BuildHardwareStatus(CNvqContext &kit);
    // The reply to a command, queued on the link with the command's context.
    void QueueCommandReply(const uint8_t *context, const char *packet, const nvq::FieldList &fields,
                           const char *body, int length);

protected:
    virtual bool DoOtherCommand(int command, const char *packet, const nvq::FieldList &fields,
                                const uint8_t *context);
    void DoClientCommand(const uint8_t *context, const char *packet, const nvq::FieldList &fields,
                         int command);
    void DoResponse(const char *packet, const nvq::FieldList &fields);
    static int WorkProcess(void *self);
    // Message 100 answering a command, queued with the command's context.
    void Reply(const uint8_t *context, const char *packet, const nvq::FieldList &fields, const char *body,
               int length);
    CKvoMutex m_ReplyMutex;

    CKvoThread m_Thread;
    CNvqLogin *m_pOwner;
    std::vector<char> m_Command;
};

// ---------------------------------------------------------------- login link
class CNvqLogin : public CNvqParseBase {
public:
    explicit CNvqLogin(CNvqLinkContext &kit);
    ~CNvqLogin() override;
    CNvqLinkContext &Kit() { return m_Kit; }
    bool StartLogin();
    bool StopLogin();
    bool IsRunning() const { return m_bRunning; }
    bool IsLoginSuc() const { return m_bLogin; }
    bool IsServerDeviceExist() const { return m_bServerDeviceExist; }
    void SetRelogin() { m_bRelogin = true; }
    void SetReconnNow() { m_bReconnNowReq = true; }
    uint64_t TimeNoData() const { return m_u64TimeNoData; }
    // Why the last attempt to reach the server failed (empty when it connected).
    std::string LinkError() { return m_Connect.LastError(); }

    int NextSequence() { return int(uint16_t(++m_usSequence)); }
    // A device message with the status block.
    std::string BuildDeviceMessage(int message, const char *extra, const char *body, int bodyLen,
                                   bool offline);
    std::string BuildReply(const char *command, const nvq::FieldList &fields, int result, const char *body,
                           int bodyLen);

    bool AddRecvPacket(const char *packet, int length, const uint8_t *context);
    bool WriteSendPacket(const tagKvoFrameHead &head, const char *packet);
    bool QueuePacket(int kind, const std::string &packet);
    bool QueueReply(const uint8_t *context, const std::string &packet);
    bool ReadRecvPacket(tagKvoFrameHead &head, std::vector<char> &buf);

    int SendTransparentSerial(int type, const char *data, int length, bool reliable);
    int SendAudioIntercom(int channel);
    int SendReadUploadFile();
    void UploadAuthentication(const char *answer);
    void SendUploadFileComplete(int fileId, int fileType, int result);

    int ParseProtocol(const char *data, int length) override;

    CNvqStatus &Status() { return *m_pStatus; }
    CNvqAlarm &Alarm() { return *m_pAlarm; }
    CKvoFrameBuf &SendQueue() { return m_SendQueue; }
    CKvoFrameBuf &RecvQueue() { return m_RecvQueue; }

    static constexpr int kSendBufSize = nvq::kMaxPacketLength + 16;

private:
    static int LoginProcess(void *self);
    static int StatusProcess(void *self);
    void LoginLoop();
    void OnlyMediaLoop();
    void StatusLoop();
    void HandleLogin();
    void SendLoginReq();
    void WaitLoginResp();
    // Looks for the login answer in the bytes gathered since the request.
    void ParseLoginResp();
    void OnLoginSuccess();
    void LoginFailed(bool reconnNow);
    void HandleRecv();
    void HandleHeart();
    void HandleSend();
    void HandleTimeout();
    void HandleHardware();
    void HandleSyncTime();
    void HandleLogOut();
    std::string NetworkBody();

    CNvqLinkContext &m_Kit;
    CNvqConnect m_Connect;
    std::atomic<bool> m_bRunning{false};
    CKvoThread m_LoginThread;
    CKvoThread m_StatusThread;
    std::atomic<bool> m_bLogin{false};
    std::atomic<bool> m_bRelogin{false};
    std::atomic<bool> m_bReconnNowReq{false};
    std::atomic<bool> m_bLoginReqSent{false};
    std::atomic<bool> m_bLoginParsed{false};
    std::atomic<bool> m_bServerDeviceExist{true};
    std::atomic<bool> m_bHardwareSent{false};
    std::atomic<bool> m_bNetworkSent{false};
    uint64_t m_lastLoginReq = 0;
    uint64_t m_lastRecv = 0;
    std::atomic<uint64_t> m_lastHeart{0};   // also reset by the device program's threads (130, 141)
    uint64_t m_hardwareTime = 0;
    uint64_t m_lastOnlineCheck = 0;
    std::atomic<uint64_t> m_u64TimeNoData{0};
    std::atomic<uint16_t> m_usSequence{0};
    std::atomic<uint16_t> m_usTransSequence{0};
    char m_RecvBuf[1440];
    std::string m_LoginBuf;   // bytes of a login answer gathered over receives
    CKvoFrameBuf m_RecvQueue;
    CKvoFrameBuf m_SendQueue;
    std::vector<char> m_SendBuf;
    int m_sendLen = 0;
    int m_sendPos = 0;
    uint8_t m_sendContext[16] = {0};
    char m_szAuthAnswer[512];
    CNvqStatus *m_pStatus;
    CNvqAlarm *m_pAlarm;
    CNvqInstruction *m_pInstruction;
};

// ---------------------------------------------------------------- hooks
// Server-requested uploads: the base does nothing; unitlink/upload builds the
// kit's one (CNvqUploadFile, made by NvqNewUploadHook).
class CNvqUploadHook {
public:
    virtual ~CNvqUploadHook() = default;
    virtual void OnLoginSuccess() {}
    virtual void Step() {}
    virtual void Notify() {}                           // server command 590
    virtual void RecvAnswer(int, const void *) {}      // the answer to 141 (660-byte descriptor)
    virtual void Stop() {}                             // StopWork: a running upload ends
};
CNvqUploadHook *NvqNewUploadHook(CNvqContext &ctx);

// The local service on the device's own network: the base's StartListen fails;
// unitlink/service builds the kit's one (CNvqLocalService, made by NvqNewService).
class CNvqService {
public:
    virtual ~CNvqService() = default;
    virtual bool StartListen(int port);
    virtual void StopListen() {}
    virtual void SendTransparentSerial(int, const char *, int) {}
    virtual void SendDirectAlarm(const _tagKVOAlarmInfo &) {}
};
CNvqService *NvqNewService(CNvqContext &ctx);

// ---------------------------------------------------------------- manager
// The kit's one object: settings, adapter, link, service and uploads. It is the
// context (base/nvq_context.h, and CNvqLinkContext for the login link) it hands
// to the parts it builds; only the KVONET_ exports reach it through Instance().
class CNvqManager : public CNvqLinkContext {
public:
    static CNvqManager &Instance();
    // Back to the defaults (KVONET_InInitialize); stops work first.
    void Reset();

    int StartWork(const char *idno, const char *server, int port, bool initListen, int listenPort,
                  bool initLogin, bool onlyMedia, int authenticated);
    int StopWork();
    bool IsWorking() const { return m_bWorking; }

    // CNvqContext
    NvqSettings &Settings() override { return m_Settings; }
    // Whether the login threads log in to the servers; set by the host at any
    // time while they run, so it lives apart from the settings they copy.
    bool LoginToServers() const override { return m_bLoginSvr.load(); }
    void SetLoginToServers(bool on) { m_bLoginSvr = on; }
    CKVONetWork *Adapter() override { return m_pAdapter.load(); }
    std::string StatusBlock(bool offline) override;
    std::string BuildReply(const char *command, const nvq::FieldList &fields, int result, const char *body,
                           int bodyLen) override;
    bool IsLoginSuc() override;
    int SendReadUploadFile() override;
    void SendUploadFileComplete(int fileId, int fileType, int result) override;
    void NotifyFileUpload() override;

    void SetAdapter(CKVONetWork *a) { m_pAdapter = a; }
    CNvqLogin &Login() { return *m_pLogin; }
    CNvqService &Service() { return *m_pService; }
    CNvqUploadHook &Upload() override { return *m_pUpload; }

    // KVONET_SetSyncTime asks for one time request (140); the link takes it.
    void RequestSyncTime() { m_bSyncTime = true; }
    bool TakeSyncTimeRequest() override { return m_bSyncTime.exchange(false); }
    void SetStatusBytes(const uint8_t bytes[8]) override;

    void SetUploadCallback(int user, KVO_JT808_UPLOAD cb);
    void SetOnlineCallback(int user, KVO_JT808_ONLINE cb);
    bool CheckOnline() override;
    void Upload(const char *packet, int length) override;

private:
    CNvqManager();
    static int MgrProcess(void *self);
    void ManageSess();

    NvqSettings m_Settings;
    std::atomic<bool> m_bLoginSvr{true};
    std::atomic<CKVONetWork *> m_pAdapter{nullptr};
    std::atomic<bool> m_bSyncTime{false};
    uint8_t m_Status[8] = {0};
    CKvoMutex m_StatusMutex;   // the eight status bytes
    CNvqLogin *m_pLogin;
    CNvqService *m_pService;
    CNvqUploadHook *m_pUpload;
    CKvoThread m_MgrThread;
    std::atomic<bool> m_bWorking{false};
    bool m_bListening = false;
    CKvoMutex m_WorkMutex;
    CKvoMutex m_UploadCbMutex, m_OnlineCbMutex;
    KVO_JT808_UPLOAD m_pUploadCb = nullptr;
    int m_nUploadUser = 0;
    KVO_JT808_ONLINE m_pOnlineCb = nullptr;
    int m_nOnlineUser = 0;
    uint64_t m_reapTimers[3] = {0, 0, 0};
};

constexpr const char *kKitVersion = "V6.1.48 20180122";
