// Snapshot, read and write parameters, upgrade and upload sessions, the
// direct alarm session, and the keyed lists the server's commands fill.
#include <cstring>

#include "nvq_sess_file.h"

namespace {
using nvqs::Fmt;
}  // namespace

// ---------------------------------------------------------------- snapshot
CNvqSessSnapshot::~CNvqSessSnapshot() { StopSession(); }

// Unlike playback and download, a failure here returns false. The adapter supplies the picture's
// path and says through m_bDelete whether the file is to be removed after use.
bool CNvqSessSnapshot::InitSess() {
    char path[256] = {0};
    m_bDelete = false;
    if (!m_Ctx.Adapter() || !m_Ctx.Adapter()->Snapshot(m_nChannel, path, m_bDelete)) {
        KVO_INF("CNvqSessSnapshot[%08X]::InitSess() InitSnapshot failed", Addr());
        return false;
    }
    // The adapter fills the buffer without being told its size, so the last byte is forced to zero
    // before the path is used as a string.
    path[sizeof(path) - 1] = 0;
    DoOpenDownFile(path);
    return true;
}

void CNvqSessSnapshot::FreeSess() {
    // The file is closed before it is removed. The name test covers a session that never opened a
    // file.
    CloseFile();
    if (m_bDelete && !m_strFile.empty()) {
        KVO_INF("CNvqSessSnapshot[%08X]::FreeSess() kvoFILEDeleteFile(%s)", Addr(), m_strFile.c_str());
        RemoveFile(m_strFile);
    }
}

std::string CNvqSessSnapshot::FormatLoginReq() {
    return BuildLogin(107, BodyHead() + Fmt(",%d,%d,2,%s", m_nChannel, int(m_nFileLen), DeviceName().c_str()));
}

// ---------------------------------------------------------------- read parameters
CNvqSessGetParams::~CNvqSessGetParams() { StopSession(); }

// Works like the snapshot session: the adapter names a file, the base class sends it, and FreeSess
// deletes it if the adapter asked for that.
bool CNvqSessGetParams::InitSess() {
    char path[256] = {0};
    m_bDelete = false;
    if (!m_Ctx.Adapter() || !m_Ctx.Adapter()->GetConfigFile(path, m_bDelete)) {
        KVO_INF("CNvqSessGetParams[%08X]::InitSess() GetConfigFile failed", Addr());
        return false;
    }
    path[sizeof(path) - 1] = 0;
    DoOpenDownFile(path);
    return true;
}

void CNvqSessGetParams::FreeSess() {
    CloseFile();
    if (m_bDelete && !m_strFile.empty()) RemoveFile(m_strFile);
}

std::string CNvqSessGetParams::FormatLoginReq() {
    // Reading and writing parameters share login type 109; the command text tells them apart, C521
    // here and C520 in CNvqSessSetParams.
    return BuildLogin(109, BodyHead() + Fmt(",C%d,,0,%d,,,%s", 521, int(m_nFileLen), DeviceName().c_str()));
}

// ---------------------------------------------------------------- write parameters
CNvqSessSetParams::CNvqSessSetParams(CNvqContext &ctx, int length) : CNvqFileSess(ctx) {
    // The length is only a starting size, since DoRecvPack can enlarge the buffer. Zero and
    // negative lengths give 20480 bytes, and no request goes past kMaxParamsSize.
    uint32_t n = length < 1 ? 20480u : uint32_t(length);
    if (n > nvqs::kMaxParamsSize) n = nvqs::kMaxParamsSize;
    m_Param.assign(n, 0);
}

CNvqSessSetParams::~CNvqSessSetParams() { StopSession(); }

bool CNvqSessSetParams::InitSess() {
    m_nRecvLen = 0;
    m_bBufError = false;
    // Result code 2 stands for a transfer that is not complete. Only the closing block changes it
    // to 0, and FreeSess acts on nothing else.
    m_nResultCode = 2;
    return true;
}

void CNvqSessSetParams::OnLoginSuc() { ResetTransfer(); }

// A data block carries an offset, a length and then the bytes. A block of length 0 closes the
// transfer, and whatever follows it is ignored. The parameters are only collected here; FreeSess
// hands them over.
void CNvqSessSetParams::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    if (type != nvqs::kFrameData || m_bUploadEnd || length < 8) return;
    uint32_t off = nvqs::GetU32(p), len = nvqs::GetU32(p + 4);
    KVO_INF("CNvqSessSetParams[%08X]::DoRecvPack() Offset:%u, Length:%u", Addr(), off, len);
    if (len == 0) {
        m_bUploadEnd = true;
        m_nResultCode = 0;
        return;
    }
    // The subtraction cannot wrap, because packets shorter than 8 bytes were refused above. A
    // packet of 20 bytes carries 12, so a block that claims 13 is dropped.
    if (uint64_t(len) > length - 8) return;   // the block claims more bytes than it carries
    // The sum is made in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to
    // 0x10 and pass the size test.
    uint64_t end = uint64_t(off) + len;
    if (end > m_Param.size()) {
        // The buffer grows to twice the end, within the cap.
        uint64_t want = std::min<uint64_t>(2 * end, nvqs::kMaxParamsSize);
        if (want >= end) {
            try {
                m_Param.resize(size_t(want), 0);
            } catch (...) {
                // After a failed allocation the empty buffer makes the size test below refuse this
                // block. m_bBufError stays set until the next InitSess and keeps FreeSess from
                // applying incomplete parameters.
                m_Param.clear();
                m_bBufError = true;
            }
        }
    }
    if (end > m_Param.size()) {
        KVO_INF("CNvqSessSetParams[%08X]::DoRecvPack() Offset Error ParamLength:%d, Offset:%u, Length:%u", Addr(),
                int(m_Param.size()), off, len);
        return;
    }
    memcpy(m_Param.data() + off, p + 8, len);
    // This is the end of the block stored last, not a sum of lengths, so it equals the full size
    // when the blocks come in rising order.
    m_nRecvLen = uint32_t(end);
}

// Applies the parameters when the session is torn down, and only after the closing block arrived.
// A transfer cut off earlier leaves the device's settings as they were.
void CNvqSessSetParams::FreeSess() {
    if (m_nResultCode != 0) return;
    KVO_INF("CNvqSessSetParams[%08X]::FreeSess SetConfigFile:%u, BufError:%d ", Addr(), m_nRecvLen,
            m_bBufError ? 1 : 0);
    if (!m_bBufError && m_Ctx.Adapter())
        m_Ctx.Adapter()->SetConfigFile(reinterpret_cast<const char *>(m_Param.data()), int(m_nRecvLen));
    m_nResultCode = 2;   // handed over once
}

std::string CNvqSessSetParams::FormatLoginReq() {
    return BuildLogin(109, BodyHead() + Fmt(",C%d,,0,%d,,,%s", 520, 0, DeviceName().c_str()));
}

// ---------------------------------------------------------------- upgrade
CNvqSessUpgrade::~CNvqSessUpgrade() {
    // The session is stopped first, so that its file is not closed while a block is being written.
    StopSession();
    CloseFile();
}

// Each attempt starts from nothing: a new digest, a zero count and, through mode "wb", an emptied
// file. Without this, bytes from an earlier attempt would count towards the new image.
bool CNvqSessUpgrade::InitSess() {
    CloseFile();
    memset(m_szPath, 0, sizeof(m_szPath));
    m_nRecvLen = 0;
    m_nResultCode = 2;
    m_Sha = NvqSha256();
    if (!m_Ctx.Adapter() || !m_Ctx.Adapter()->GetUpgradeFile(m_szPath) || !m_szPath[0]) {
        KVO_INF("CNvqSessUpgrade[%08X]::InitSess() GetUpgradeFile failed", Addr());
        return false;
    }
    m_szPath[sizeof(m_szPath) - 1] = 0;
    m_fp = fopen(m_szPath, "wb");
    if (!m_fp) {
        KVO_INF("CNvqSessUpgrade[%08X]::InitSess() fopen(%s) failed", Addr(), m_szPath);
        return false;
    }
    return true;
}

void CNvqSessUpgrade::OnLoginSuc() { ResetTransfer(); }

void CNvqSessUpgrade::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    // The result is negative when a write failed, 0 while more blocks are expected and positive
    // when the transfer is complete. Only a positive result goes on to the checks below.
    int r = AppendUploadBlock(type, p, length, m_Sha, m_nRecvLen, m_szPath);
    if (r < 0) KVO_INF("CNvqSessUpgrade::DoRecvPack fwrite failed(nvqM_ERR_DISK_FULL) ");
    if (r <= 0) return;
    // The image is handed to the check only when it is whole: the length the
    // server announced, with its digest.
    if (m_nAnnounced > 0 && m_nRecvLen != m_nAnnounced) {
        KVO_WRN("CNvqSessUpgrade[%08X]::DoRecvPack received %lld bytes, announced %lld", Addr(),
                (long long)m_nRecvLen, (long long)m_nAnnounced);
        m_nResultCode = 13;
        return;
    }
    uint8_t digest[32];
    // The digest is closed only here, after the last block has been added to it. The adapter gets
    // it with the path and the byte count, and a refusal or a missing adapter gives code 13.
    m_Sha.Final(digest);
    if (m_Ctx.Adapter() && m_Ctx.Adapter()->CheckUpgradeImage(m_szPath, digest, kvo_uint64_t(m_nRecvLen))) {
        m_nResultCode = 0;
    } else {
        KVO_INF("CNvqSessUpgrade::DoRecvPack CheckUpgradeFile Failed");
        m_nResultCode = 13;
    }
}

// The upgrade starts here and not on the last block, so the file is closed and its buffered data
// written out first. The code goes back to 2 before the call, so one image starts at most one
// upgrade even if FreeSess runs again.
void CNvqSessUpgrade::FreeSess() {
    CloseFile();
    if (m_nResultCode != 0) return;
    m_nResultCode = 2;
    if (m_Ctx.Adapter()) m_Ctx.Adapter()->UpgradeDevice(m_szPath);
}

std::string CNvqSessUpgrade::FormatLoginReq() {
    return BuildLogin(106, BodyHead() + Fmt(",,0,%s", DeviceName().c_str()));
}

// ---------------------------------------------------------------- upload
CNvqSessUploadFile::CNvqSessUploadFile(CNvqContext &ctx, const char *name, int fileType, const char *text)
    : CNvqFileSess(ctx), m_nFileType(fileType) {
    snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
    snprintf(m_szText, sizeof(m_szText), "%s", text ? text : "");
}

// This form marks the session as an upgrade and keeps the parameter text that InitSess splits. The
// flag also selects the login type and body in FormatLoginReq.
CNvqSessUploadFile::CNvqSessUploadFile(CNvqContext &ctx, const char *name, int fileType, const char *param,
                                       const char *text)
    : CNvqFileSess(ctx), m_nFileType(fileType), m_bUpgrade(true) {
    snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
    snprintf(m_szParam, sizeof(m_szParam), "%s", param ? param : "");
    snprintf(m_szText, sizeof(m_szText), "%s", text ? text : "");
}

CNvqSessUploadFile::~CNvqSessUploadFile() {
    StopSession();
    CloseFile();
}

// Chooses the local file and opens it for writing; any failure returns false before data is
// accepted. The target comes from the adapter's upgrade path in the upgrade case and from
// GetUploadFilePath otherwise.
bool CNvqSessUploadFile::InitSess() {
    CloseFile();
    m_nRecvLen = 0;
    m_nResultCode = 2;
    m_Sha = NvqSha256();
    memset(m_szLocal, 0, sizeof(m_szLocal));
    CKVONetWork *ad = m_Ctx.Adapter();
    if (!ad) return false;
    std::string target;
    if (UpgradeByUpload()) {
        std::vector<std::string> parts;
        SplitString(m_szParam, ',', parts);
        // The text needs at least two parts separated by commas, and the second is the version to
        // check. For "a,b" the adapter is asked about "b". A refused version ends the session
        // before the upgrade file is touched.
        if (parts.size() < 2) {
            KVO_INF("CNvqSessUploadFile[%08X]::InitSess Upgrade Param Error(%s)", Addr(), m_szParam);
            return false;
        }
        KVO_INF("CNvqSessUploadFile[%08X]::InitSess CheckUpgradeVer vecStr[1](%s) vecStr[0](%s) m_szFileNameTmp;%s",
                Addr(), parts[1].c_str(), parts[0].c_str(), m_szName);
        if (!ad->CheckUpgradeVer(parts[1].c_str())) {
            KVO_INF("CNvqSessUploadFile[%08X]::InitSess CheckUpgradeVer failed(%s)", Addr(), parts[1].c_str());
            return false;
        }
        if (!ad->GetUpgradeFile(m_szLocal) || !m_szLocal[0]) return false;
        m_szLocal[sizeof(m_szLocal) - 1] = 0;
        target = m_szLocal;
    } else {
        if (!ad->GetUploadFilePath(m_nFileType, m_szParam, m_szText, m_szLocal) || !m_szLocal[0]) return false;
        m_szLocal[sizeof(m_szLocal) - 1] = 0;
        // The place comes partly from the server's texts: it must lie under
        // the folder the device program gave.
        if (!NvqResolveUnderRoot(m_szLocal, false, target)) {
            KVO_WRN("CNvqSessUploadFile[%08X]::InitSess the upload path is not under the files folder", Addr());
            return false;
        }
        // The resolved path replaces the adapter's, so the later steps name the same file that is
        // opened here.
        snprintf(m_szLocal, sizeof(m_szLocal), "%s", target.c_str());
    }
    m_fp = fopen(target.c_str(), "wb");
    KVO_INF("CNvqSessUploadFile[%08X]::InitSess Ret:%d, (%s)", Addr(), m_fp ? 1 : 0, m_szLocal);
    return m_fp != nullptr;
}

void CNvqSessUploadFile::OnLoginSuc() { ResetTransfer(); }

void CNvqSessUploadFile::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    int r = AppendUploadBlock(type, p, length, m_Sha, m_nRecvLen, m_szLocal);
    if (r < 0)
        KVO_INF("CNvqSessUploadFile::DoRecvPack fwrite failed(nvqM_ERR_DISK_FULL) nWLength(%d), "
                "pDHdr->Length(%u) err(%s)",
                0, nvqs::GetU32(p + 4), kvoErrorText(errno).c_str());
    if (r <= 0) return;
    // A plain upload succeeds as soon as its last block is stored, even with no bytes. An upgrade
    // must also be non-empty and pass the adapter's image check, or the code becomes 13 and
    // FreeSess leaves the image unused.
    m_nResultCode = 0;
    if (UpgradeByUpload()) {
        uint8_t digest[32];
        m_Sha.Final(digest);
        if (m_nRecvLen == 0 || !m_Ctx.Adapter() || !m_Ctx.Adapter()->CheckUpgradeImage(m_szLocal, digest, kvo_uint64_t(m_nRecvLen))) {
            KVO_INF("CNvqSessUploadFile[%08X]::DoRecvPack CheckUpgradeFile Failed", Addr());
            m_nResultCode = 13;
        }
    }
}

void CNvqSessUploadFile::FreeSess() {
    // The file is closed before the adapter gets its path, so buffered bytes are on disk when it
    // is read. Only result code 0 passes on: an upgrade image is installed, another file is saved
    // under the name the server gave.
    CloseFile();
    if (m_nResultCode != 0 || !m_Ctx.Adapter()) return;
    if (UpgradeByUpload()) {
        KVO_INF("CNvqSessUploadFile[%08X]::FreeSess UpgradeDevice", Addr());
        m_Ctx.Adapter()->UpgradeDevice(m_szLocal);
    } else {
        KVO_INF("CNvqSessUploadFile[%08X]::FreeSess SaveUploadFile", Addr());
        m_Ctx.Adapter()->SaveUploadFile(m_szLocal, m_szName);
    }
}

std::string CNvqSessUploadFile::FormatLoginReq() {
    std::string body = BodyHead() + Fmt(",,0,%s", DeviceName().c_str());
    // The text is added only for an upgrade, which logs in as 112; a plain upload uses 111 and
    // leaves the text out.
    if (m_bUpgrade) body += Fmt(",%s", m_szText);
    return BuildLogin(m_bUpgrade ? 112 : 111, body);
}

// ---------------------------------------------------------------- direct alarm
CNvqSessAlarm::~CNvqSessAlarm() { StopSession(); }

bool CNvqSessAlarm::InitSess() { return m_Ring.Initialize(100, 104 * 100); }

// Whatever was queued before the login is discarded, so the peer gets only what is added
// afterwards.
void CNvqSessAlarm::OnLoginSuc() { m_Ring.Reset(); }

// Queues one alarm for FillSendPack. The record has a fixed size and starts as zeros, so the bytes
// after the 40 copied ones are sent as 0. If the ring does not accept it, the alarm is logged and
// dropped; the caller is not told.
void CNvqSessAlarm::AddAlarmInfo(const _tagKVOAlarmInfo &a) {
    if (m_bFinished) return;
    uint8_t rec[nvqs::kAlarmRecordSize] = {0};
    memcpy(rec, &a, 40);   // alarm type, information and the eight numbers
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = 0;
    h.nLength = nvqs::kAlarmRecordSize;
    h.u64Time = GetTick();
    if (!m_Ring.WriteFrame(h, rec)) KVO_INF("CNvqSessAlarm[%08X]::AddAlarmInfo() WriteFrame Failed", Addr());
}

// Queues serial data in a fixed-size record that starts with its type and real length. Lengths
// below 0 or above kSerialMax are refused. A length of 0 is accepted and data is then not read, so
// it may be null.
void CNvqSessAlarm::AddTransparentSerial(int type, const char *data, int length) {
    if (m_bFinished || length < 0 || length > nvqs::kSerialMax) return;
    uint8_t rec[nvqs::kSerialRecordSize] = {0};
    nvqs::PutU32(rec, uint32_t(type));
    nvqs::PutU32(rec + 4, uint32_t(length));
    if (length) memcpy(rec + 8, data, size_t(length));
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nLength = nvqs::kSerialRecordSize;
    h.u64Time = GetTick();
    if (!m_Ring.WriteFrame(h, rec)) KVO_INF("CNvqSessAlarm[%08X]::AddTransparentSerial() WriteFrame Failed", Addr());
}

// The record is read straight into the send buffer, 8 bytes in, so the frame head can be written
// before it without another copy. Its size alone tells an alarm from serial data, so the two
// record sizes must stay different.
int CNvqSessAlarm::FillSendPack() {
    tagKvoFrameHead h;
    int size = m_nSendBufSize - 8;
    if (!m_Ring.ReadFrameSized(h, m_SendBuf.data() + 8, size)) {
        // A failed read that raises size means the waiting record is larger than the buffer. The
        // buffer is set up again with room for it, and 0 is returned so that a later fill can read
        // it. With an empty ring there is simply nothing to send.
        if (size > m_nSendBufSize - 8) InitSendBuffer(size + 8);
        return 0;
    }
    PutFrameHead(0, size == nvqs::kAlarmRecordSize ? nvqs::kFrameAlarm : nvqs::kFrameSerial, uint32_t(size));
    return 8 + size;
}

// ---------------------------------------------------------------- keyed lists
CNvqFileSessMgr::CNvqFileSessMgr() : m_Ctx(NvqKitContext()) {}

CNvqFileSessMgr &CNvqFileSessMgr::Instance() {
    // The manager is created on first use and never deleted, so it stays valid while the process
    // shuts down.
    static CNvqFileSessMgr *m = new CNvqFileSessMgr();
    return *m;
}

// Returns 0 if a session may be added, 3 if the key is taken and 4 if the list already holds four.
// At most one finished session is removed first, so a list of four with one finished drops to
// three and accepts a new key. The caller must hold m_Mutex.
int CNvqFileSessMgr::CheckSessList(const std::string &key, List &list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->second->IsFinished()) {
            it->second->StopSession();
            m_PortIndex.erase(it->second);
            delete it->second;
            list.erase(it);
            break;
        }
    }
    if (list.count(key)) return 3;
    if (list.size() >= 4) return 4;
    return 0;
}

// Finds the lowest index from 0 to 3 that no session in this list uses: with 0 and 2 taken it
// gives 1. Other lists may use the same index. CheckSessList must have passed first, as it ensures
// fewer than four sessions and so a free index.
int CNvqFileSessMgr::FreePortIndex(List &list) {
    for (int i = 0; i < 4; ++i) {
        bool used = false;
        for (auto &e : list) {
            auto p = m_PortIndex.find(e.second);
            if (p != m_PortIndex.end() && p->second == i) used = true;
        }
        if (!used) {
            KVO_INF("CNvqManager::GetFreePortIndex() PortIndex:%d", i);
            return i;
        }
    }
    return 0;
}

// Takes ownership of s: a failed start deletes it and drops its port index, a good one puts it in
// the list. The key must have passed CheckSessList, since the assignment into the list would
// overwrite an existing entry and lose its session.
bool CNvqFileSessMgr::StartIn(List &list, const std::string &key, CNvqFileSess *s, const char *name,
                              const char *server, int port, int &code, int failCode) {
    s->SetSessInfo(key.c_str(), "", server, port);
    s->SetName((std::string("CNvqSession::") + name).c_str());
    KVO_INF("CNvqManager::StartSession() begin(%08X)", unsigned(uintptr_t(s)));
    if (!s->StartConnect(10240, 102400)) {
        KVO_INF("CNvqManager::StartSession() end failed");
        code = failCode;
        m_PortIndex.erase(s);
        delete s;
        return false;
    }
    list[key] = s;
    code = 0;
    KVO_INF("CNvqManager::StartSession() end(%08X) success", unsigned(uintptr_t(s)));
    return true;
}

// The command selects the list, the name and the failure code, and an unknown command is refused
// before the lock is taken. Commands 701 and 710 share a list, and so share its limit of four.
// Command 704 works without a port index.
bool CNvqFileSessMgr::StartCommandSession(const nvq::SessionOrder &o, int &code) {
    List *list = nullptr;
    const char *name = "";
    int failCode = 4;
    bool portIndex = true;
    switch (o.command) {
    case 510: list = &m_Snap; name = "StartSnapshot"; failCode = 9; break;
    case 701: case 710: list = &m_Find; name = "StartRecFind"; break;
    case 702: list = &m_Down; name = "StartFileDown"; break;
    case 703: list = &m_Play; name = "StartPlayback"; break;
    case 704: list = &m_Query; name = "StartTranQuery"; portIndex = false; break;
    default: code = 4; return false;
    }
    CKvoAutoLock lock(m_Mutex);
    // The list is checked before the session is created, so a refused order has nothing to clean
    // up.
    if ((code = CheckSessList(o.key, *list)) != 0) return false;
    CNvqFileSess *s = CNvqSessFactory::NewFile(m_Ctx, o);
    if (!s) {
        code = failCode;
        return false;
    }
    if (portIndex) {
        int idx = FreePortIndex(*list);
        // The index is set before StartIn begins the connection, and is also kept in the map so
        // that FreePortIndex sees it as taken.
        s->SetPortIndex(idx);
        m_PortIndex[s] = idx;
    }
    switch (o.command) {
    case 701:
        KVO_INF("CNvqManager::StartRecFind() %04d-%02d-%02d %d-%d, %08X, %d", o.begin.tm_year + 1900,
                o.begin.tm_mon + 1, o.begin.tm_mday, o.begin.tm_hour * 3600 + o.begin.tm_min * 60 + o.begin.tm_sec,
                o.endSecond, unsigned(o.typeWord), o.channel);
        break;
    case 702:
        KVO_INF("CNvqFileSessMgr::StartFileDown() %d,%d,%d", o.kind, o.offset, o.length);
        break;
    case 703:
        KVO_INF("CNvqFileSessMgr::StartPlayback() %d,%d,%d,%d", o.channel, o.offset, o.length, o.keyOnly ? 1 : 0);
        break;
    case 704:
        KVO_INF("CNvqManager::StartTranQuery() %d,%d", o.kind, int(o.text.size()));
        break;
    default:
        break;
    }
    bool ok = StartIn(*list, o.key, s, name, o.server.c_str(), o.port, code, failCode);
    if (o.command == 510) KVO_INF("CNvqManager::StartSnapshot() Channel:%d, Ret: %d", o.channel, ok ? 1 : 0);
    return ok;
}

bool CNvqFileSessMgr::StartGetParams(const char *key, const char *server, int port, int &code) {
    CKvoAutoLock lock(m_Mutex);
    // Reading and writing parameters use the same list, so one key cannot do both at once and the
    // limit of four covers both kinds together.
    if ((code = CheckSessList(key, m_Params)) != 0) return false;
    return StartIn(m_Params, key, new CNvqSessGetParams(m_Ctx), "StartGetParams", server, port, code);
}

bool CNvqFileSessMgr::StartSetParams(const char *key, const char *server, int port, int length, int &code) {
    CKvoAutoLock lock(m_Mutex);
    if ((code = CheckSessList(key, m_Params)) != 0) return false;
    return StartIn(m_Params, key, new CNvqSessSetParams(m_Ctx, length), "StartSetParams", server, port, code);
}

bool CNvqFileSessMgr::StartUploadFile(const char *key, const char *server, int port, const char *text,
                                      int fileType, const char *file, int &code) {
    CKvoAutoLock lock(m_Mutex);
    if ((code = CheckSessList(key, m_Upload)) != 0) return false;
    KVO_INF("CNvqFileSessMgr::StartUploadFile() nFileType:%d", fileType);
    return StartIn(m_Upload, key, new CNvqSessUploadFile(m_Ctx, file, fileType, text), "StartUploadFile", server, port,
                   code);
}

// Only one upgrade may exist, so it has its own pointer instead of a list. Code 7 means one is
// still running, 6 that the version was refused and 10 that the connection could not be started. A
// finished upgrade is removed before the new version is checked.
bool CNvqFileSessMgr::StartUpgrade(const char *key, const char *server, int port, int length, const char *version,
                                   int &code) {
    CKvoAutoLock lock(m_Mutex);
    if (m_pUpgrade && !m_pUpgrade->IsFinished()) {
        KVO_INF("CNvqManager::StartUpgrade() Upgrading Now");
        code = 7;
        return false;
    }
    if (m_pUpgrade) {
        m_pUpgrade->StopSession();
        delete m_pUpgrade;
        m_pUpgrade = nullptr;
    }
    CKVONetWork *ad = m_Ctx.Adapter();
    if (!ad || !ad->CheckUpgradeVer(version ? version : "")) {
        KVO_INF("CNvqManager::StartUpgrade() CheckUpgradeVer Failed");
        code = 6;
        return false;
    }
    auto *s = new CNvqSessUpgrade(m_Ctx, length);
    s->SetSessInfo(key, "", server, port);
    s->SetName("CNvqSession::StartUpgrade");
    if (!s->StartConnect(10240, 102400)) {
        KVO_INF("CNvqManager::StartUpgrade() StartSession Failed");
        delete s;
        code = 10;
        return false;
    }
    // The pointer is set only after a successful start, so Reap and StopAll never meet a session
    // that was already deleted.
    m_pUpgrade = s;
    code = 0;
    KVO_INF("CNvqManager::StartUpgrade() Ret: %d", 1);
    return true;
}

bool CNvqFileSessMgr::StartTransparentPort(const char *key, const char *server, int port, int channel, int &code) {
    CKvoAutoLock lock(m_Mutex);
    if ((code = CheckSessList(key, m_Port)) != 0) return false;
    KVO_INF("CNvqFileSessMgr::StartTransparentPort() %d", channel);
    return StartIn(m_Port, key, new CNvqSessTranPort(m_Ctx, channel), "StartTransparentPort", server, port, code);
}

// Passes the data to each unfinished port session. The lock keeps Reap from deleting one during
// the loop. The cast relies on m_Port being filled only by StartTransparentPort.
void CNvqFileSessMgr::SendTranPortData(int type, const char *data, int length) {
    CKvoAutoLock lock(m_Mutex);
    for (auto &e : m_Port)
        if (!e.second->IsFinished()) static_cast<CNvqSessTranPort *>(e.second)->SendTranPortData(type, data, length);
}

// Removes finished sessions from every list, and the finished upgrade. CheckSessList removes only
// one per call, so this is what clears the rest.
void CNvqFileSessMgr::Reap() {
    CKvoAutoLock lock(m_Mutex);
    for (List *l : {&m_Down, &m_Play, &m_Find, &m_Snap, &m_Params, &m_Upload, &m_Query, &m_Port}) {
        for (auto it = l->begin(); it != l->end();) {
            if (it->second->IsFinished()) {
                it->second->StopSession();
                // The map is keyed by address, so the entry goes before the delete. Otherwise a
                // new session placed at the same address would inherit the old index.
                m_PortIndex.erase(it->second);
                delete it->second;
                it = l->erase(it);
            } else {
                ++it;
            }
        }
    }
    if (m_pUpgrade && m_pUpgrade->IsFinished()) {
        m_pUpgrade->StopSession();
        delete m_pUpgrade;
        m_pUpgrade = nullptr;
    }
}

// Stops and deletes every session, finished or not. The lock is held throughout, so a start from
// another thread waits until the lists are empty. The port indexes are cleared together after the
// loop, as no session is left to use them.
void CNvqFileSessMgr::StopAll() {
    CKvoAutoLock lock(m_Mutex);
    for (List *l : {&m_Down, &m_Play, &m_Find, &m_Snap, &m_Params, &m_Upload, &m_Query, &m_Port}) {
        for (auto &e : *l) {
            e.second->StopSession();
            delete e.second;
        }
        l->clear();
    }
    m_PortIndex.clear();
    if (m_pUpgrade) {
        m_pUpgrade->StopSession();
        delete m_pUpgrade;
        m_pUpgrade = nullptr;
    }
}
