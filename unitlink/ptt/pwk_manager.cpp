// The push-to-talk manager and the KVOPTT_ exports.
#include <algorithm>
#include <cstring>

#include "pwk.h"

// The first call builds the manager, and C++ makes concurrent first callers wait for that one
// object.
CPwkManager &CPwkManager::Instance() {
    // Lives as long as the process: the link thread and HTTP threads may
    // still reach it while the library unloads.
    static CPwkManager *mgr = new CPwkManager();
    return *mgr;
}

CPwkManager::CPwkManager() : m_pLogin(new CPwkLogin(this)), m_Kit(NvqKitContext()) {}

// Returns 0 once started, -3 when the manager thread already runs and -4 when the login does not
// start. m_WorkMutex keeps a start and a stop from overlapping, and the login comes up before the
// manager thread.
int CPwkManager::StartWork() {
    CKvoAutoLock lock(m_WorkMutex);
    if (m_MgrThread.IsRunning()) {
        KVO_ERR("CPwkManager::StartWork() m_MgrThread.IsRunning() Failed");
        return -3;
    }
    if (!m_pLogin->StartLogin()) {
        KVO_ERR("CPwkManager::StartWork() StartLogin Failed");
        return -4;
    }
    m_MgrThread.StartThread(&CPwkManager::MgrProcess, this);
    return 0;
}

// Undoes StartWork under the same mutex. The manager thread is stopped before Reap(true), so its
// own periodic Reap cannot run alongside the final one.
int CPwkManager::StopWork() {
    CKvoAutoLock lock(m_WorkMutex);
    if (!m_MgrThread.IsRunning()) {
        KVO_INF("CPwkManager::StopWork() No Running");
        return -1;
    }
    m_pLogin->StopLogin();
    m_MgrThread.StopThread();
    // The transfers end with the work: their threads are joined and their
    // handles freed (a later close of one finds nothing and returns -1).
    Reap(true);
    m_bTalking = false;
    m_pLogin->SetTalking(false);
    return 0;
}

int CPwkManager::MgrProcess(void *self) {
    auto *m = static_cast<CPwkManager *>(self);
    uint64_t last = GetTick();
    while (!m->m_MgrThread.IsStop()) {
        if (kvoTIMEIsTimeOut(last, 30000)) {
            last = GetTick();
            m->Reap(false);
        }
        // Ten naps of 100 ms make a pass of about one second. The stop flag is checked between
        // naps, so StopThread waits for one nap and not for a whole pass.
        for (int i = 0; i < 10 && !m->m_MgrThread.IsStop(); ++i) Sleep(100);
    }
    return 0;
}

// Works in two steps: requests are unlinked under m_HttpMutex, then stopped and deleted without
// it. Stop waits for a transfer's thread, and holding the mutex meanwhile would block AddHttp,
// CloseHandle and HttpCount. Once unlinked, a request can no longer be found by CloseHandle.
void CPwkManager::Reap(bool all) {
    std::vector<CPwkHttpReq *> dead;
    {
        CKvoAutoLock lock(m_HttpMutex);
        for (auto it = m_Http.begin(); it != m_Http.end();) {
            if (all || (*it)->IsClosed()) {
                dead.push_back(*it);
                it = m_Http.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto *r : dead) {
        r->Stop();
        delete r;
    }
}

// Closed requests still count here until the next Reap removes them.
size_t CPwkManager::HttpCount() {
    CKvoAutoLock lock(m_HttpMutex);
    return m_Http.size();
}

// Blocks the caller until OnAnswer, on another thread, fills in req or the time-out passes.
// Returns 0 when field 8 of the answer is 1, otherwise that field's number; -1 when the packet is
// empty or too large; KVOPTT_ERR_NOT_ANSWERED when the first send fails or no answer comes.
int CPwkManager::Request(int command, const std::string &body, CPwkRequest *answer) {
    CPwkRequest req;
    int seq = m_pLogin->NextSequence();
    char key[32];
    snprintf(key, sizeof(key), "%d-%d", command, seq);
    {
        CKvoAutoLock lock(m_ReqMutex);
        // The map holds a pointer to a local variable, so every path must reach the erase below.
        // The entry is made before sending because OnAnswer drops an answer whose key it cannot
        // find.
        m_Requests[key] = &req;
    }
    std::string p = m_pLogin->BuildPacket(seq, command, body);
    int result = KVOPTT_ERR_NOT_ANSWERED;
    if (p.empty() || p.size() > size_t(kPwkPacketSize)) {
        KVO_ERR("CPwkManager::Request() command %d of %d bytes does not fit a datagram", command, int(p.size()));
        result = -1;
    } else if (m_pLogin->SendPacket(command, int(p.size()), p.data())) {
        // start fixes the deadline while lastSend moves with each resend. With a time-out of 3000
        // ms the packet goes out at about 0, 1200 and 2400 ms, and the wait ends at about 3000.
        uint64_t start = GetTick(), lastSend = start;
        uint32_t timeout = uint32_t(m_nTimeout.load());
        for (;;) {
            {
                // The lock covers just this check; kept during the sleep, it would hold OnAnswer
                // back. Looking for the answer before testing the time-out lets one that arrived
                // during the last sleep still count.
                CKvoAutoLock lock(m_ReqMutex);
                if (req.answered) {
                    int r = nvq::FieldInt(req.packet.data(), req.fields, 8);
                    result = r == 1 ? 0 : r;
                    break;
                }
            }
            // The time-out check gets a copy, so start itself stays unchanged for the next pass.
            uint64_t mark = start;
            if (kvoTIMEIsTimeOut(mark, timeout)) break;
            Sleep(20);
            if (kvoTIMEIsTimeOut(lastSend, 1200)) {
                lastSend = GetTick();
                // The resend repeats the same bytes and sequence number, so an answer to either
                // copy matches the same key.
                m_pLogin->SendPacket(command, int(p.size()), p.data());
            }
        }
    }
    {
        CKvoAutoLock lock(m_ReqMutex);
        // OnAnswer writes through the stored pointer under this mutex. After the erase nothing can
        // write to req any more, and it may go out of scope.
        m_Requests.erase(key);
        if (answer) *answer = req;
    }
    return result;
}

// Matches an answer to its waiting Request by the "command-sequence" key, such as "801-17". A late
// answer, or a repeat after the caller has left, finds no key and is dropped.
void CPwkManager::OnAnswer(int command, int sequence, const char *packet, int len, const nvq::FieldList &fields) {
    char key[32];
    snprintf(key, sizeof(key), "%d-%d", command, sequence);
    CKvoAutoLock lock(m_ReqMutex);
    auto it = m_Requests.find(key);
    if (it == m_Requests.end()) return;
    CPwkRequest *r = it->second;
    r->packet.assign(packet, size_t(len));
    // The copy keeps the datagram from its first byte: the field positions hold.
    r->fields = fields;
    r->answered = true;
}

int CPwkManager::RequestTalk(bool talk) {
    KVO_INF("CPwkManager::RequestTalk bTalk:%d", talk ? 1 : 0);
    std::string body;
    if (talk) {
        body = ",1,0,0,";
    } else {
        // A release carries the last audio sent, when the ring has any; otherwise the body is just
        // ",0".
        body = ",0";
        std::string last;
        if (m_pLogin->SendRing().GetLastSendAudio(last)) body += last;
    }
    int ret = Request(801, body);
    if (talk && ret == 0) {
        // The ring is reset only when a new talk is granted, and before SetTalking(true), because
        // a release still reads the last sent audio from it.
        m_pLogin->SendRing().Reset();
        m_bTalking = true;
        m_pLogin->SetTalking(true);
    }
    // A release ends the local talk state whatever the answer was, even after a time-out.
    if (!talk) {
        m_bTalking = false;
        m_pLogin->SetTalking(false);
    }
    KVO_INF("CPwkManager::RequestTalk ret:%d", ret);
    return ret;
}

// Takes ownership of req: it is deleted here if the path is refused, otherwise m_Http holds it
// until Reap. The caller gets a handle only if the transfer started; on failure *out stays null.
int CPwkManager::AddHttp(CPwkHttpReq *req, const std::string &path, int user, KVOPTT_HTTP_CALLBACK cb,
                         KVOPTT_HANDLE *out) {
    if (out) *out = nullptr;
    if (!PwkPathIsSafe(path)) {
        KVO_ERR("CPwkManager: refused a request path with spaces or control characters");
        delete req;
        return -1;
    }
    req->SetCallback(user, cb);
    req->SetAttempts(3);
    {
        CKvoAutoLock lock(m_HttpMutex);
        m_Http.push_back(req);
    }
    if (!req->Start(m_pLogin->InfoServer().c_str(), m_pLogin->InfoPort(), path)) {
        // The request is already listed, so it is closed and not deleted; the next Reap frees it.
        req->Close();
        return -1;
    }
    if (out) *out = req;
    return 0;
}

// The handle is only compared with the listed pointers and not followed until it matches, so one
// that Reap has already freed gives -1. Closing just marks the request for Reap, which frees it
// later.
int CPwkManager::CloseHandle(KVOPTT_HANDLE h) {
    if (!h) return -1;
    CKvoAutoLock lock(m_HttpMutex);
    for (auto *r : m_Http)
        if (r == h) {
            r->Close();
            return 0;
        }
    return -1;
}

// ---------------------------------------------------------------- exports
namespace {
CPwkManager &M() { return CPwkManager::Instance(); }

// Group 7 with members 3, 5 and 9 gives ",7,3,3|5|9": group, count, then the members. members[0]
// is read unconditionally, so callers must first rule out null and a count below 1.
std::string MemberBody(int group, const int *members, int count) {
    std::string b = "," + std::to_string(group) + "," + std::to_string(count) + "," + std::to_string(members[0]);
    for (int i = 1; i < count; ++i) b += "|" + std::to_string(members[i]);
    return b;
}
}  // namespace

int KVOPTT_SetPttAdapter(CKVOPttWork *adapter) {
    M().SetAdapter(adapter);
    return 0;
}

int KVOPTT_StartWork() { return M().StartWork(); }

int KVOPTT_StopWork() {
    KVO_INF("KVOPTT_StopWork begin");
    M().StopWork();
    KVO_INF("KVOPTT_StopWork end");
    return 0;
}

// Zero means logged in and -1 means not, the reverse of a bool.
int KVOPTT_IsLoginSuc() { return M().Login().IsLoginSuc() ? 0 : -1; }

int KVOPTT_SetRequireTimeout(int ms) {
    // Request reads the time-out once, after its first send, so a change does not affect a request
    // already waiting.
    M().SetTimeout(ms);
    return 0;
}

int KVOPTT_RequestTalk(bool talk) { return M().RequestTalk(talk); }

int KVOPTT_SendAudio(const char *frame, int length, unsigned int tsLow, unsigned int tsHigh) {
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. High 1
    // and low 5 give 4294967301.
    return M().Login().SendAudio(frame, length, (uint64_t(tsHigh) << 32) | tsLow);
}

int KVOPTT_SendTts(int a, int b, int c, const char *text) {
    const char *t = text ? text : "";
    char head[64];
    // The text is preceded by its length in bytes, not characters: 1, 2, 3 and "hi" give
    // ",1,2,3,2,hi". It is appended outside head, so its length cannot overflow the buffer.
    snprintf(head, sizeof(head), ",%d,%d,%d,%u,", a, b, c, unsigned(strlen(t)));
    return M().Request(808, std::string(head) + t);
}

int KVOPTT_SwitchGroup(int a, int b, int c) {
    char body[64];
    snprintf(body, sizeof(body), ",%d,%d,%d", a, b, c);
    return M().Request(802, body);
}

int KVOPTT_CreateTempGroup(const char *name, int first, int second, int *groupOut) {
    char head[32];
    // second is written ahead of first: first 10 and second 20 give ",20,10," and then the name.
    snprintf(head, sizeof(head), ",%d,%d,", second, first);
    CPwkRequest ans;
    int r = M().Request(804, std::string(head) + (name ? name : ""), &ans);
    if (r != 0) return r;
    // The new group's number is field 9 of the copied answer; when Request fails, groupOut is left
    // untouched.
    if (groupOut) *groupOut = nvq::FieldInt(ans.packet.data(), ans.fields, 9);
    return nvq::FieldInt(ans.packet.data(), ans.fields, 8);
}

int KVOPTT_AddTempGroupMember(int group, const int *members, int count) {
    if (!members || count <= 0) return -1;
    return M().Request(805, MemberBody(group, members, count));
}

int KVOPTT_DelTempGroupMember(int group, const int *members, int count) {
    if (!members || count <= 0) return -1;
    return M().Request(806, MemberBody(group, members, count));
}

int KVOPTT_RemoveTempGroup(int group) { return M().Request(807, "," + std::to_string(group)); }

int KVOPTT_ReadGroupList(KVOPTT_HANDLE *handle, int user, KVOPTT_HTTP_CALLBACK callback) {
    std::string path = "/8/1?DevIDNO=" + PwkQueryEscape(M().Kit().Settings().szIDNO);
    return M().AddHttp(new CPwkHttpGroupList(), path, user, callback, handle);
}

int KVOPTT_ReadGroupMember(KVOPTT_HANDLE *handle, const int *groups, int count, int user,
                           KVOPTT_HTTP_CALLBACK callback) {
    // Cleared here too, because the argument check returns before AddHttp could do it.
    if (handle) *handle = nullptr;
    if (!groups || count <= 0) return -1;
    std::string path = "/8/3?GroupIDS=" + std::to_string(groups[0]);
    // Groups 4 and 9 give "GroupIDS=4|9".
    for (int i = 1; i < count; ++i) path += "|" + std::to_string(groups[i]);
    return M().AddHttp(new CPwkHttpGroupMember(), path, user, callback, handle);
}

namespace {
std::string UploadPath(int group, int terminal, int fileType, int totalSeconds) {
    // The fixed text and four ints of up to 11 characters need under 100 bytes. The device number
    // is joined outside this buffer, so its length does not matter.
    char t[160];
    snprintf(t, sizeof(t), "&TotalSecond=%d&GroupID=%d&TerminalID=%d&FileType=%d", totalSeconds, group, terminal,
             fileType);
    return "/8/5?DevIDNO=" + PwkQueryEscape(M().Kit().Settings().szIDNO) + t;
}
}  // namespace

int KVOPTT_UploadFile(KVOPTT_HANDLE *handle, int group, int terminal, int fileType, const char *path,
                      int totalSeconds, int user, KVOPTT_HTTP_CALLBACK callback) {
    if (handle) *handle = nullptr;
    auto *r = new CPwkHttpUploadFile();
    if (!r->SetUploadFile(path)) {
        // Uploading nothing would be reported as a success.
        delete r;
        return -1;
    }
    return M().AddHttp(r, UploadPath(group, terminal, fileType, totalSeconds), user, callback, handle);
}

int KVOPTT_UploadBuffer(KVOPTT_HANDLE *handle, int group, int terminal, int fileType, const char *data, int length,
                        int totalSeconds, int user, KVOPTT_HTTP_CALLBACK callback) {
    auto *r = new CPwkHttpUploadFile();
    r->SetUploadBody(data, length);
    // AddHttp clears the handle first, so no clearing is needed here.
    return M().AddHttp(r, UploadPath(group, terminal, fileType, totalSeconds), user, callback, handle);
}

int KVOPTT_DownFile(KVOPTT_HANDLE *handle, const char *urlPath, const char *localPath, int user,
                    KVOPTT_HTTP_CALLBACK callback) {
    // A null localPath becomes an empty one, which makes this the same request as
    // KVOPTT_DownBuffer.
    return M().AddHttp(new CPwkHttpDownFile(localPath ? localPath : ""), urlPath ? urlPath : "", user, callback,
                       handle);
}

int KVOPTT_DownBuffer(KVOPTT_HANDLE *handle, const char *urlPath, int user, KVOPTT_HTTP_CALLBACK callback) {
    return M().AddHttp(new CPwkHttpDownFile(""), urlPath ? urlPath : "", user, callback, handle);
}

int KVOPTT_CloseReadHandle(KVOPTT_HANDLE handle) { return M().CloseHandle(handle); }

kvo_uint64_t KVOPTT_GetTimeNoRecvData() { return M().Login().TimeNoData(); }
