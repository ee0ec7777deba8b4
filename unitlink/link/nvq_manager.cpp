// The manager (settings, start and stop, the manager loop) and the exports.
#include <unistd.h>

#include <cstring>

#include "nvq_link.h"
#include "../session/nvq_session.h"
#include "../session/nvq_sess_file.h"

namespace {
// A null source leaves the destination as it was, so a caller that wants null to clear a field
// passes "" instead. Text that does not fit is cut to size - 1 characters and is still terminated.
void CopyText(char *dst, size_t size, const char *src) {
    if (!src) return;
    snprintf(dst, size, "%s", src);
}
}  // namespace

// The base class refuses every listen request. StartWork treats that as a logged failure and
// carries on, so a kit without a listening service still logs in.
bool CNvqService::StartListen(int port) {
    KVO_WRN("CNvqService::StartListen(%d) the base service does not listen", port);
    return false;
}

// The parts receive a reference to a manager that is still being built. Their constructors must
// not go through Instance(), because its static is not yet set at that point and the
// initialisation would enter itself again.
CNvqManager::CNvqManager() {
    m_pLogin = new CNvqLogin(*this);
    m_pService = NvqNewService(*this);
    m_pUpload = NvqNewUploadHook(*this);
}

// The first call from anywhere builds the manager, so this can be used before any export has run.
CNvqContext &NvqKitContext() { return CNvqManager::Instance(); }

// The builder does more than return text: it also passes the eight raw status bytes back through
// SetStatusBytes, so each call refreshes m_Status.
std::string CNvqManager::StatusBlock(bool offline) { return CNvqStatus::BuildStatusBlock(*this, offline); }

void CNvqManager::NotifyFileUpload() { m_pUpload->Notify(); }

std::string CNvqManager::BuildReply(const char *command, const nvq::FieldList &fields, int result, const char *body,
                                    int bodyLen) {
    return m_pLogin->BuildReply(command, fields, result, body, bodyLen);
}

bool CNvqManager::IsLoginSuc() { return m_pLogin->IsLoginSuc(); }

int CNvqManager::SendReadUploadFile() { return m_pLogin->SendReadUploadFile(); }

void CNvqManager::SendUploadFileComplete(int fileId, int fileType, int result) {
    m_pLogin->SendUploadFileComplete(fileId, fileType, result);
}

// The lock keeps the eight bytes together, since status blocks can be built on more than one
// thread.
void CNvqManager::SetStatusBytes(const uint8_t bytes[8]) {
    CKvoAutoLock lock(m_StatusMutex);
    memcpy(m_Status, bytes, 8);
}

CNvqManager &CNvqManager::Instance() {
    // Lives as long as the library; KVONET_InInitialize resets it, so that
    // no thread of the kit ever sees a freed manager.
    static CNvqManager *mgr = new CNvqManager();
    return *mgr;
}

// Brings the one manager back to its starting state instead of deleting it. The adapter is
// forgotten too, so KVONET_SetNetAdapter has to be called again before KVONET_StartWork will
// accept a start.
void CNvqManager::Reset() {
    // StopWork takes m_WorkMutex itself, so it runs before the lock below.
    if (m_bWorking) StopWork();
    CKvoAutoLock lock(m_WorkMutex);
    // Secrets do not stay in memory after the kit is shut down.
    memset(m_Settings.szPassword, 0, sizeof(m_Settings.szPassword));
    m_Settings = NvqSettings();
    m_bLoginSvr = true;
    m_pAdapter = nullptr;
    m_bSyncTime = false;
    {
        // The callback mutexes are taken inside m_WorkMutex. Waiting for them also means that a
        // callback running on another thread has returned before its pointer is dropped.
        CKvoAutoLock l1(m_UploadCbMutex);
        m_pUploadCb = nullptr;
    }
    {
        CKvoAutoLock l2(m_OnlineCbMutex);
        m_pOnlineCb = nullptr;
    }
}

// Returns 0 when started, -3 when already working and -4 when the login cannot start. The login
// comes first because it is the only step whose failure ends the start; at that point neither the
// listener nor the manager thread is up and m_bWorking is still false, so the caller may simply
// try again.
int CNvqManager::StartWork(const char *idno, const char *server, int port, bool initListen, int listenPort,
                           bool initLogin, bool onlyMedia, int authenticated) {
    CKvoAutoLock lock(m_WorkMutex);
    // "Working" is tracked on its own: with initLogin off no manager thread
    // runs, yet a second start must still be refused and a stop must still
    // stop the local service.
    if (m_bWorking || m_MgrThread.IsRunning()) return -3;
    m_Settings.bAuthenticated = authenticated != 0;
    m_Settings.bOnlyMedia = onlyMedia;
    CopyText(m_Settings.szIDNO, sizeof(m_Settings.szIDNO), idno ? idno : "");
    // A name given through KVONET_SetDeviceInfo wins; the idno only fills an empty one. With a
    // null idno the name stays empty.
    if (!m_Settings.szDeviceName[0]) CopyText(m_Settings.szDeviceName, sizeof(m_Settings.szDeviceName), idno);
    CopyText(m_Settings.szServer, sizeof(m_Settings.szServer), server ? server : "");
    m_Settings.nServerPort = port;
    if (initLogin) {
        if (!m_pLogin->StartLogin()) {
            KVO_INF("CNvqManager::StartWork() StartLogin Failed");
            return -4;
        }
    }
    // A listener that fails to open does not fail the start. The result goes into m_bListening, so
    // that StopWork stops only a service that really listens.
    if (initListen) {
        m_bListening = m_pService->StartListen(listenPort);
        if (!m_bListening) KVO_ERR("CNvqManager::StartWork() StartListen Failed");
    }
    if (initLogin) {
        // The timers start from the present tick, before the thread that reads them exists; a
        // value left from an earlier run would look long overdue.
        for (uint64_t &t : m_reapTimers) t = GetTick();
        m_MgrThread.StartThread(&CNvqManager::MgrProcess, this);
    }
    m_Settings.bAlarmPath = true;
    // Set last, so that a start which returned early is never taken for a running one.
    m_bWorking = true;
    KVO_INF("CNvqManager::StartWork()");
    return 0;
}

// Returns 0 when stopped and -1 when nothing was running. The manager thread goes down before the
// sessions and the upload hook, because its loop calls ManageSess and Step on them. m_WorkMutex is
// held throughout, so code run by that loop must not call StartWork, StopWork or Reset.
int CNvqManager::StopWork() {
    CKvoAutoLock lock(m_WorkMutex);
    if (!m_bWorking) {
        KVO_INF("CNvqManager::StopWork No Running ");
        return -1;
    }
    KVO_INF("CNvqManager::StopWork() StopLogin");
    // This and StopThread are called even after a start with initLogin off, when neither was
    // started, so both have to accept being stopped while idle.
    m_pLogin->StopLogin();
    KVO_INF("CNvqManager::StopWork() StopThread");
    m_MgrThread.StopThread();
    KVO_INF("CNvqManager::StopWork() StopService");
    if (m_bListening) m_pService->StopListen();
    m_bListening = false;
    KVO_INF("CNvqManager::StopWork() StopSessions");
    CNvqSessMgr::Instance().StopAll();
    CNvqFileSessMgr::Instance().StopAll();
    m_pUpload->Stop();
    m_bWorking = false;
    KVO_INF("CNvqManager::StopWork() End");
    return 0;
}

// The manager thread. Each round lets the upload hook take a step, reaps sessions, waits and then
// feeds the watchdog. The dog is fed once a round, so a Step or ManageSess that blocks also delays
// the feeding.
int CNvqManager::MgrProcess(void *p) {
    CNvqManager *self = static_cast<CNvqManager *>(p);
    self->m_MgrThread.RegisterDog("CNvqManager::MgrProcess()");
    for (uint64_t &t : self->m_reapTimers) t = GetTick();
    KVO_INF("CNvqManager::MgrProcess() Begin  pthread_id = %d, pid = %d", int(kvoThreadId()), int(getpid()));
    while (!self->m_MgrThread.IsStop()) {
        self->m_pUpload->Step();
        self->ManageSess();
        // One round a second, but a stop is seen within 50 ms.
        for (int i = 0; i < 20 && !self->m_MgrThread.IsStop(); ++i) Sleep(50);
        self->m_MgrThread.FeedDog();
    }
    KVO_INF("CNvqManager::MgrProcess() End");
    self->m_MgrThread.UnregisterDog();
    return 0;
}

// Runs on the manager thread alone, which is why m_reapTimers is passed on without a lock.
void CNvqManager::ManageSess() {
    CNvqSessMgr::Instance().ManageSess(m_reapTimers);
    CNvqFileSessMgr::Instance().Reap();
}

// The function and its user number change under one lock, so a call can never pair a new function
// with the old number.
void CNvqManager::SetUploadCallback(int user, KVO_JT808_UPLOAD cb) {
    CKvoAutoLock lock(m_UploadCbMutex);
    m_pUploadCb = cb;
    m_nUploadUser = user;
}

void CNvqManager::SetOnlineCallback(int user, KVO_JT808_ONLINE cb) {
    CKvoAutoLock lock(m_OnlineCbMutex);
    m_pOnlineCb = cb;
    m_nOnlineUser = user;
}

// Without a callback the answer is offline. The callback runs under m_OnlineCbMutex, so once
// SetOnlineCallback returns, no other thread is still inside the previous one.
bool CNvqManager::CheckOnline() {
    CKvoAutoLock lock(m_OnlineCbMutex);
    return m_pOnlineCb ? m_pOnlineCb(m_nOnlineUser) : false;
}

// Hands a packet to the device program. The lock is held during the callback, so replacing or
// clearing it waits for a call in progress; a slow callback therefore also holds up other uploads.
// With no callback set the packet is only logged.
void CNvqManager::Upload(const char *packet, int length) {
    CKvoAutoLock lock(m_UploadCbMutex);
    KVO_INF("CNvqManager::CBJT808UploadInstruction() 1 Length = %d, %s", length,
            nvq::PacketSummary(packet, length).c_str());
    if (m_pUploadCb) m_pUploadCb(packet, length, m_nUploadUser);
    KVO_INF("CNvqManager::CBJT808UploadInstruction() Length = %d, %s", length,
            nvq::PacketSummary(packet, length).c_str());
}

// ================================================================ exports

extern "C" {

int KVONET_Initialize() {
    CKvoLog::Instance().Init("kvonetlog", "", 1, KVO_LOG_DBG, KVO_LOG_CONSOLE);
    return 0;
}

// The order matters: the manager is reset first because stopping it still writes log lines, and
// the log itself goes last.
int KVONET_InInitialize() {
    KVO_INF("KVONET_InInitialize");
    CNvqManager::Instance().Reset();
    CNvqAVEncMgr::Instance().Reset();
    CKvoLog::Instance().Reset();
    return 0;
}

// The two switches become one flag word, so console and file output can be used singly, together
// or not at all.
int KVONET_SetLogParam(bool console, bool file, int level, const char *folder, int maxMB) {
    CKvoLog::Instance().Init("kvonetlog", folder ? folder : "", maxMB, level,
                             (console ? KVO_LOG_CONSOLE : 0) | (file ? KVO_LOG_FILE : 0));
    return 0;
}

// The channel count is forced into 0 to 16, so 20 becomes 16 and -1 becomes 0. A null or empty
// name keeps the present one, whereas a null text clears the old text.
int KVONET_SetDeviceInfo(int chnCount, int, const char *name, int devNo1, int devNo2, int devNo3,
                         const char *text) {
    NvqSettings &s = CNvqManager::Instance().Settings();
    KVO_INF("KVONET_SetDeviceInfo ChnCount:%d, DeviceName:%s", chnCount, name ? name : "");
    // The session slots hold 16 channels.
    if (chnCount > 16) chnCount = 16;
    if (chnCount < 0) chnCount = 0;
    s.nChnCount = chnCount;
    if (name && *name) CopyText(s.szDeviceName, sizeof(s.szDeviceName), name);
    s.nDevNo1 = devNo1;
    s.nDevNo2 = devNo2;
    s.nDevNo3 = devNo3;
    CopyText(s.szDeviceText, sizeof(s.szDeviceText), text ? text : "");
    return 0;
}

// At most 31 characters are kept, as the last of the 32 bytes holds the terminator. Null clears
// the password.
int KVONET_SetDevicePwd(const char *password) {
    CopyText(CNvqManager::Instance().Settings().szPassword, 32, password ? password : "");
    return 0;
}

int KVONET_SetLoginType(int type) {
    KVO_INF("KVONET_SetLoginType nLoginType:%d", type);
    CNvqManager::Instance().Settings().nLoginType = type;
    return 0;
}

// The two texts treat null differently: textA keeps its old value, textB is cleared.
int KVONET_SetNetworkInfo(int type, const char *textA, const char *textB) {
    NvqSettings &s = CNvqManager::Instance().Settings();
    s.nNetworkType = type;
    if (textA) CopyText(s.szNetTextA, sizeof(s.szNetTextA), textA);
    CopyText(s.szNetTextB, sizeof(s.szNetTextB), textB ? textB : "");
    return 0;
}

int KVONET_SetMediaInfo(int audioType, int a, int b, int c, int videoCoder) {
    NvqSettings &s = CNvqManager::Instance().Settings();
    s.nAudioType = audioType;
    s.nAudio1 = a;
    s.nAudio2 = b;
    s.nAudio3 = c;
    s.nVideoCoder = videoCoder;
    KVO_INF("KVONET_SetMediaInfo nAudioType:%d, nVideoCoder:%d", audioType, videoCoder);
    return 0;
}

// A count of zero or less selects 2048 records. The folder also decides what KVONET_GetCacheState
// reports: while it is empty, that call answers 1.
int KVONET_SetDataPath(const char *folder, int statusCount, int alarmCount) {
    NvqSettings &s = CNvqManager::Instance().Settings();
    KVO_INF("KVONET_SetDataPath %s, StatusCacheCount:%d, AlarmCacheCount:%d", folder ? folder : "", statusCount,
            alarmCount);
    CopyText(s.szDataPath, sizeof(s.szDataPath), folder ? folder : "");
    s.nStatusCacheCount = statusCount > 0 ? statusCount : 2048;
    s.nAlarmCacheCount = alarmCount > 0 ? alarmCount : 2048;
    return 0;
}

int KVONET_SetNetAdapter(CKVONetWork *adapter) {
    CNvqManager::Instance().SetAdapter(adapter);
    return 0;
}

// Adds -2, for a missing adapter, to the results of CNvqManager::StartWork. The check stands here
// and not in the manager, so a direct call to the manager would start without an adapter.
int KVONET_StartWork(const char *idno, const char *server, int port, bool initListen, int listenPort,
                     bool initLogin, bool onlyMedia, int authenticated) {
    CNvqManager &mgr = CNvqManager::Instance();
    if (!mgr.Adapter()) {
        KVO_INF("KVONET_StartWork Failed! Must Call KVONET_SetNetAdapter First");
        return -2;
    }
    KVO_INF("KVONET_StartWork(%s) IDNO:%s, ServerIP:%s, Port:%d, initListen:%d, ListenPort:%d, bInitLogin:%d, "
            "bOnlyMedia:%d",
            kKitVersion, idno ? idno : "", server ? server : "", port, initListen ? 1 : 0, listenPort,
            initLogin ? 1 : 0, onlyMedia ? 1 : 0);
    return mgr.StartWork(idno, server, port, initListen, listenPort, initLogin, onlyMedia, authenticated);
}

int KVONET_StopWork() {
    KVO_INF("KVONET_StopWork begin");
    int r = CNvqManager::Instance().StopWork();
    CKvoLog::Instance().CloseLogFile();
    KVO_INF("KVONET_StopWork end");
    return r;
}

// Zero means logged in and -1 not logged in, so the result must not be used as a C truth value.
// The next export follows the same convention.
int KVONET_IsLoginSuc() { return CNvqManager::Instance().Login().IsLoginSuc() ? 0 : -1; }

int KVONET_IsServerDeviceExist() { return CNvqManager::Instance().Login().IsServerDeviceExist() ? 0 : -1; }

// Gives one result for the status and alarm caches: 1 without a data path, 0 when both are well,
// otherwise the worse state. The reason text joins the explanation of each cache whose state is
// not 0 with "; " and is cut to the caller's buffer.
int KVONET_GetCacheState(char *reason, int size) {
    CNvqManager &mgr = CNvqManager::Instance();
    if (reason && size > 0) reason[0] = 0;
    if (!mgr.Settings().szDataPath[0]) return 1;
    CNvqLogin &login = mgr.Login();
    std::string why[2];
    const int state[2] = {login.Status().State(&why[0]), login.Alarm().State(&why[1])};
    // A cache that never opened (-1) outweighs one that stopped taking records (-2).
    int worst = 0;
    // With states -2 and -1, worst becomes -2 and then -1. In the other order -1 is found first,
    // and the -2 no longer replaces it because worst is not 0.
    for (int i = 0; i < 2; ++i)
        if (state[i] == -1 || (state[i] == -2 && worst == 0)) worst = state[i];
    std::string text;
    for (int i = 0; i < 2; ++i)
        if (state[i] != 0) text += (text.empty() ? "" : "; ") + why[i];
    if (reason && size > 0) snprintf(reason, size_t(size), "%s", text.c_str());
    return worst;
}

// Returns 1 when there is an error to tell and 0 otherwise. The text is copied out of a local
// string, so the caller's buffer stays valid after later link changes.
int KVONET_GetLinkError(char *text, int size) {
    const std::string why = CNvqManager::Instance().Login().LinkError();
    if (text && size > 0) snprintf(text, size_t(size), "%s", why.c_str());
    return why.empty() ? 0 : 1;
}

// The data goes to the local service, the file sessions and the login link. Only the login's
// result is returned, so a failure of the other two goes unreported.
int KVONET_SendTransparentSerial(int type, char *data, int length, bool reliable) {
    CNvqManager &mgr = CNvqManager::Instance();
    mgr.Service().SendTransparentSerial(type, data, length);
    CNvqFileSessMgr::Instance().SendTranPortData(type, data, length);
    return mgr.Login().SendTransparentSerial(type, data, length, reliable);
}

// Starting and stopping take different routes: a start is requested through the login link, a stop
// ends the intercom session held locally.
int KVONET_SendAudioIntercom(bool start, int channel) {
    if (start) return CNvqManager::Instance().Login().SendAudioIntercom(channel);
    return CNvqSessMgr::Instance().StopIntercom(channel);
}

int KVONET_GetSessPortBind(unsigned char *table) {
    if (table) memcpy(table, CNvqManager::Instance().Settings().portBind, 136);
    return -1;
}

// The caller's table must hold at least 136 bytes, as its length cannot be checked here. A null
// table leaves the bindings unchanged.
int KVONET_SetSessPortBind(const unsigned char *table) {
    if (table) memcpy(CNvqManager::Instance().Settings().portBind, table, 136);
    return 0;
}

int KVONET_SetReconnNow() {
    CNvqManager::Instance().Login().SetReconnNow();
    return 0;
}

int KVONET_SetSyncTime() {
    KVO_INF("KVONET_SetSyncTime");
    CNvqManager::Instance().RequestSyncTime();
    return 0;
}

int KVONET_StartUploadVideo(int channel, int stream) {
    // A live video upload the device program asks for: a 508 order towards
    // the login server's host on the media port.
    nvq::SessionOrder order;
    order.command = 508;
    order.text2 = "C508";
    order.server = CNvqManager::Instance().Settings().szServer;
    order.port = 6602;
    order.channel = channel;
    order.stream = stream;
    // StartRealAV fills in a detailed code, which is dropped here; the caller learns only success
    // (0) or failure (-1).
    int code = 0;
    return CNvqSessMgr::Instance().StartRealAV(order, code) ? 0 : -1;
}

// Here 1 means stopped and 0 means not stopped, unlike the start above, where 0 is success.
int KVONET_StopUploadVideo(int channel, int stream) {
    int code = 0;
    return CNvqSessMgr::Instance().StopRealAV(channel, stream, code) ? 1 : 0;
}

bool KVONET_IsRunningNormal() { return CKvoFeedDog::Instance().IsRunningNormal(); }

void KVONET_SetSyncSendAudio(bool on) { CNvqManager::Instance().Settings().bSyncSendAudio = on; }

void KVONET_InitiativeUploadStatus() {
    CNvqManager &mgr = CNvqManager::Instance();
    // A status report needs a running login, though not a successful one: UploadStatus stores the
    // report in the cache while the device is offline.
    if (!mgr.Login().IsRunning()) return;
    mgr.Login().Status().UploadStatus();
}

// Puts a packet from the device program into the login's receive path, as if it had come over the
// link. Returns 1 when it is accepted, and 0 when it is refused, null or without length.
int KVONET_TransparentInstruction(char *packet, int length) {
    if (!packet || length <= 0) return 0;
    uint8_t ctx[16] = {0};
    int32_t v = 99;
    memcpy(ctx, &v, 4);
    return CNvqManager::Instance().Login().AddRecvPacket(packet, length, ctx) ? 1 : 0;
}

void KVONET_JT808UploadTransInstruction(int user, KVO_JT808_UPLOAD cb) {
    CNvqManager::Instance().SetUploadCallback(user, cb);
}

void KVONET_JT808CheckOnline(int user, KVO_JT808_ONLINE cb) { CNvqManager::Instance().SetOnlineCallback(user, cb); }

void KVONET_SetAVDirectConnectDiffBuffer(bool on) { CNvqManager::Instance().Settings().bAVDiffBuffer = on; }

void KVONET_SetIsLoginSvr(bool on) { CNvqManager::Instance().SetLoginToServers(on); }

void KVONET_SendDirectAlarmInfo(_tagKVOAlarmInfo *alarm) {
    if (!alarm) return;
    KVO_INF("KVONET_SendDirectAlarmInfo alarmtype:%d, alarminfo:%d", alarm->AlarmType, alarm->AlarmInfo);
    CNvqManager::Instance().Service().SendDirectAlarm(*alarm);
}

// StartWork writes the same two settings from its own arguments, so values set here before a start
// are replaced by it.
void KVONET_SetServerInfo(const char *address, int port) {
    NvqSettings &s = CNvqManager::Instance().Settings();
    CopyText(s.szServer, sizeof(s.szServer), address ? address : "");
    s.nServerPort = port;
}

void KVONET_SetMediaIPSameAsLoginIP(bool on) { CNvqManager::Instance().Settings().bMediaIPSame = on; }

int KVONET_SetImsi(const char *imsi) {
    CopyText(CNvqManager::Instance().Settings().szImsi, 32, imsi ? imsi : "");
    return 0;
}

// Only the low eight bits are kept, so 256 is stored as 0. The next setter narrows its mode in the
// same way.
int KVONET_SetRealTimeMode(int mode) {
    CNvqManager::Instance().Settings().ucRealTimeMode = uint8_t(mode);
    return 0;
}

int KVONET_SetUpStateInfoMode(int mode) {
    CNvqManager::Instance().Settings().ucUpStateInfoMode = uint8_t(mode);
    return 0;
}

kvo_uint64_t GetTimeNoRecvData() { return CNvqManager::Instance().Login().TimeNoData(); }

// The alarm is first sent directly through the service and then handed to the alarm cache. The
// result and guidOut come from the cache alone.
int KVONET_AddAlarmInfo(_tagKVOAlarmInfo *alarm, char *guidOut) {
    if (!alarm) return -1;
    KVONET_SendDirectAlarmInfo(alarm);
    CNvqManager &mgr = CNvqManager::Instance();
    return mgr.Login().Alarm().AddAlarmInfo(*alarm, nullptr, 0, guidOut);
}

void KVONET_SetTimeScale(int scale) { kvoSetTimeScale(scale); }

kvo_uint64_t KVONET_GetTick() { return GetTick(); }

}  // extern "C"
