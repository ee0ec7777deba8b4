// Exports of the data-server families.
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/client/CIDownConfig.h"
#include "hubwire/client/ClientBase.h"
#include "hubwire/client/DataKinds.h"
#include "hubwire/client/HubwireApi.h"

namespace {

using Q = CIDirQuery;
using D = CIDownConfig;

template <typename T>
T* As(void* h) {
    return static_cast<T*>(h);
}

void PutU32(std::vector<uint8_t>& v, size_t off, uint32_t x) { std::memcpy(&v[off], &x, 4); }
void PutTime(std::vector<uint8_t>& v, size_t off, const void* t) {
    if (t) std::memcpy(&v[off], t, 16);
}
void PutText(std::vector<uint8_t>& v, size_t off, size_t field, const char* text) {
    if (text) std::strncpy(reinterpret_cast<char*>(&v[off]), text, field - 1);
}
void PutIdnos(std::vector<uint8_t>& v, size_t off, const char* idnos, int n, bool whole) {
    if (!idnos) return;
    for (int i = 0; i < n; ++i) {
        if (whole) std::memcpy(&v[off + 32 * size_t(i)], idnos + 32 * size_t(i), 32);
        else std::strncpy(reinterpret_cast<char*>(&v[off + 32 * size_t(i)]), idnos + 32 * size_t(i), 31);
    }
}
int Count(int n, const void* p) { return (n > 0 && p) ? n : 0; }

int OpenQuery(void** handle, Q::Kind kind, int o1, int o2) {
    if (!handle) return 1;
    *handle = new (std::nothrow) Q(kind, uint32_t(o1), uint32_t(o2));
    return 0;
}
int SetQueryMsg(void* h, void* user, HUBWIRE_WORKERMSG_CB cb) {
    if (!h) return 1;
    As<hubworkers::CIDirRecv>(h)->SetMsgCB(user, cb);
    return 0;
}
int SetQueryData(void* h, void* user, void* cb) {
    if (!h) return 1;
    As<Q>(h)->SetDataCB(user, cb);
    return 0;
}
int SetQueryCount(void* h, void* user, void* cb) {
    if (!h) return 1;
    As<Q>(h)->SetCountCB(user, cb);
    return 0;
}
// Stop A: 1 when no worker is held, else 0.
int StopA(void* h) {
    if (!h) return 1;
    return As<hubworkers::CIDirRecv>(h)->Stop() ? 0 : 1;
}
// Stop B: 1 when a worker was stopped, 0 when none was held.
int StopB(void* h) {
    if (!h) return 1;
    return As<hubworkers::CIDirRecv>(h)->Stop();
}
template <typename T>
int CloseAs(void* h) {
    if (!h) return 1;
    delete As<T>(h);
    return 0;
}

int AlarmStart(void* h, uint16_t sub, size_t itemSize, const char* idnos, int n, const void* items, int m,
               const void* begin, const void* end) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    n = Count(n, idnos);
    m = Count(m, items);
    std::vector<uint8_t> p(48 + size_t(m) * itemSize + size_t(n) * 32, 0);
    PutU32(p, 0, uint32_t(n));
    PutU32(p, 4, uint32_t(m));
    PutTime(p, 8, begin);
    PutTime(p, 24, end);
    PutU32(p, 40, q->Option1());
    PutU32(p, 44, q->Option2());
    if (m) std::memcpy(&p[48], items, size_t(m) * itemSize);
    if (n) std::memcpy(&p[48 + size_t(m) * itemSize], idnos, size_t(n) * 32);
    return q->StartQuery(sub, uint16_t(sub + 1), std::move(p));
}

// Downloads.
int OpenDown(void** handle, D::Kind kind) {
    if (!handle) return 1;
    D* d = new (std::nothrow) D(kind);
    if (!d) return 1;
    *handle = d;
    return 0;
}
int DownPlain(void* h, void* user, HUBWIRE_DOWN_CB cb) {
    if (!h) return 1;
    As<D>(h)->SetPlainCB(user, cb);
    return 0;
}
int DownIndex(void* h, void* user, HUBWIRE_DOWNINDEX_CB cb) {
    if (!h) return 1;
    As<D>(h)->SetIndexCB(user, cb);
    return 0;
}
int DownLen(void* h, void* user, HUBWIRE_DOWNLEN_CB cb) {
    if (!h) return 1;
    As<D>(h)->SetLengthCB(user, cb);
    return 0;
}
int DownStart(void* h) { return h ? As<D>(h)->Start() : 1; }
int DownStop(void* h) { return h ? As<D>(h)->Stop() : 1; }
int DownClose(void* h) { return CloseAs<D>(h); }

// A command that runs as a download: created, filled, started at once.
int RunCommand(D::Kind kind, const std::vector<uint8_t>& payload, void* user, HUBWIRE_DOWN_CB plain,
               HUBWIRE_DOWNLEN_CB len, void** handle) {
    if (!handle) return 1;
    D* d = new (std::nothrow) D(kind);
    if (!d) return 1;
    d->SetPayload(payload.data(), int(payload.size()));
    if (plain) d->SetPlainCB(user, plain);
    if (len) d->SetLengthCB(user, len);
    *handle = d;
    d->Start();
    return 0;
}

// Sending workers.
int SendMsg(void* h, void* user, HUBWIRE_WORKERMSG_CB cb) {
    if (!h) return 1;
    As<hubworkers::CIDataSend>(h)->SetMsgCB(user, cb);
    return 0;
}
int SendStart(void* h) { return h ? As<hubworkers::CIDataSend>(h)->StartSend() : 1; }
int SendStop(void* h) { return h ? As<hubworkers::CIDataSend>(h)->Stop() : 1; }

// Upgrade-file classification.
int ClassifyUpgradeFile(const std::string& path, _tagDevUpgradeFileInfo* info) {
    if (!info) return 1;
    std::memset(info, 0, sizeof(*info));
    std::string name = hubwire::FileNameOf(path);
    if (name.empty() && path.find('/') == std::string::npos && path.find('\\') == std::string::npos) name.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    uint64_t size = 0;
    uint8_t head[512] = {};
    size_t got = 0;
    if (f) {
        struct stat st{};
        if (fstat(fileno(f), &st) == 0) size = uint64_t(st.st_size);
        got = std::fread(head, 1, sizeof(head), f);
        std::fclose(f);
    }
    uint32_t first = 0;
    if (got >= 4) std::memcpy(&first, head, 4);
    auto byName = [&](uint32_t kind) {
        info->fileKind = kind;
        info->fileSize = uint32_t(size);
        std::string n = name.substr(0, 31);
        if (n.find(".sw") == 0) {
            std::string tail = "_" + std::to_string(uint32_t(size));
            n = n.substr(0, n.size() >= 4 ? n.size() - 4 : 0) + tail;
            if (n.size() > 31) n.resize(31);
        }
        std::strncpy(info->name, n.c_str(), 31);
        return 0;
    };
    // Rule 1: marked upgrade files of at least 92 bytes.
    if (got >= 92 && (first == 0xC9B3BED6u || first == 0x20120905u)) return byName(1);
    // Rule 2: upgrade files by mark at 0 or by their name (only with the bytes present).
    if (got >= 4 && first == 0xAABBCCDDu) {
        info->fileKind = 1;
        info->fileSize = uint32_t(size);
        size_t room = got > 4 ? got - 4 : 0;
        size_t len = 0;
        while (len < 31 && len < room && head[4 + len]) ++len;
        std::memcpy(info->name, head + 4, len);
        return 0;
    }
    auto lower = [](std::string s) {
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (f && name.size() == 55 && lower(name.substr(0, 8)) == "kqd5819_" && lower(name.substr(52)) == ".up") {
        info->fileKind = 1;
        info->fileSize = uint32_t(size);
        std::string n = name.substr(42, 10) + "_" + std::to_string(uint32_t(size));
        std::strncpy(info->name, n.c_str(), 31);
        return 0;
    }
    // Rule 3: parameter files.
    info->fileKind = 3;
    info->fileSize = uint32_t(size);
    if (got >= 9 && ((head[5] == '3' && head[4] == 'Y') || (head[5] == '5' && head[4] == 0x15))) {
        std::snprintf(info->name, sizeof(info->name), "%02x%02x%02x%02x%02x%02x%02x%02x", head[0], head[1], head[2],
                      head[3], head[4], head[5], head[6], head[7]);
        return 0;
    }
    // Rule 4: the file name.
    return byName(3);
}

CULFile* NewFileUpload(uint32_t kind) {
    CULFile* u = new (std::nothrow) CULFile();
    if (u) std::memcpy(u->Request(), &kind, 4);
    return u;
}

void FillMd5Request(CULFile* u, const std::string& path, const _tagULFileInfoEx* info) {
    uint8_t* r = u->Request();
    _tagULFileInfoEx copy{};
    if (info) copy = *info;
    uint64_t size = 0;
    std::string md5;
    if (!path.empty() && hubwire::FileSizeAndMd5(path, &size, &md5)) {
        copy.fileSize = uint32_t(size);
        std::memset(copy.md5, 0, sizeof(copy.md5));
        std::strncpy(copy.md5, md5.c_str(), 39);
        u->SetFileSize(size);
    }
    std::memcpy(r + 40, &copy, sizeof(copy));
}

}  // namespace

// ----------------------------------------------------------------- queries
HUBWIRE_API int HUBWIRE_OpenAlarmQuery(void** h, int o1, int o2) { return OpenQuery(h, Q::Kind::Alarm, o1, o2); }
HUBWIRE_API int HUBWIRE_SetAlarmQueryDataCB(void* h, void* u, HUBWIRE_QUERYDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetAlarmQueryCountCB(void* h, void* u, HUBWIRE_QUERYCOUNT_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetAlarmQueryMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SetQueryMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_StartAlarmQuery(void* h, const char* idnos, int n, const void* items, int m, const void* b,
                                        const void* e) {
    return AlarmStart(h, 3, 4, idnos, n, items, m, b, e);
}
HUBWIRE_API int HUBWIRE_StartAlarmQueryEx(void* h, const char* idnos, int n, const void* items, int m,
                                          const void* b, const void* e) {
    return AlarmStart(h, 30, 8, idnos, n, items, m, b, e);
}
HUBWIRE_API int HUBWIRE_StartAlarmQueryMore(void* h, const char* idnos, int n, const void* items, int m,
                                            const void* b, const void* e) {
    return AlarmStart(h, 32, 28, idnos, n, items, m, b, e);
}
HUBWIRE_API int HUBWIRE_StopAlarmQuery(void* h) { return StopA(h); }
HUBWIRE_API int HUBWIRE_CloseAlarmQuery(void* h) { return CloseAs<Q>(h); }

HUBWIRE_API int HUBWIRE_OpenUsrLogQuery(void** h) { return OpenQuery(h, Q::Kind::UsrLog, 0, 0); }
HUBWIRE_API int HUBWIRE_OpenUsrLogQueryEx(void** h, int o1, int o2) { return OpenQuery(h, Q::Kind::UsrLog, o1, o2); }
HUBWIRE_API int HUBWIRE_SetUsrLogDataCB(void* h, void* u, HUBWIRE_QUERYDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetUsrLogCountCB(void* h, void* u, HUBWIRE_QUERYCOUNT_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetUsrLogMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SetQueryMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_StartUsrLogQuery(void* h, const int* ids, int n, const void* b, const void* e) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    n = Count(n, ids);
    std::vector<uint8_t> p(48 + 4 * size_t(n), 0);
    PutU32(p, 0, uint32_t(n));
    PutTime(p, 8, b);
    PutTime(p, 24, e);
    PutU32(p, 40, q->Option1());
    PutU32(p, 44, q->Option2());
    if (n) std::memcpy(&p[48], ids, 4 * size_t(n));
    return q->StartQuery(14, 15, std::move(p));
}
HUBWIRE_API int HUBWIRE_StopUsrLogQuery(void* h) { return StopB(h); }
HUBWIRE_API int HUBWIRE_CloseUsrLogQuery(void* h) { return CloseAs<Q>(h); }

HUBWIRE_API int HUBWIRE_CPOpenCheckPostQuery(void** h, int o1, int o2) {
    return OpenQuery(h, Q::Kind::CheckPost, o1, o2);
}
HUBWIRE_API int HUBWIRE_CPSetCheckPostQueryDataCB(void* h, void* u, HUBWIRE_QUERYDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_CPSetCheckPostQueryCountCB(void* h, void* u, HUBWIRE_QUERYCOUNT_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_CPSetCheckPostQueryMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) {
    return SetQueryMsg(h, u, cb);
}
HUBWIRE_API int HUBWIRE_CPStartCheckPostQuery(void* h, int value, const void* b, const void* e) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    std::vector<uint8_t> p(48, 0);
    PutU32(p, 0, uint32_t(value));
    PutTime(p, 8, b);
    PutTime(p, 24, e);
    PutU32(p, 40, q->Option1());
    PutU32(p, 44, q->Option2());
    return q->StartQuery(34, 35, std::move(p));
}
HUBWIRE_API int HUBWIRE_CPStopCheckPostQuery(void* h) { return StopA(h); }
HUBWIRE_API int HUBWIRE_CPCloseCheckPostQuery(void* h) { return CloseAs<Q>(h); }

HUBWIRE_API int HUBWIRE_OpenDloadTaskQuery(void** h, int o1, int o2) {
    return OpenQuery(h, Q::Kind::DloadTask, o1, o2);
}
HUBWIRE_API int HUBWIRE_SetDloadTaskQueryDataCB(void* h, void* u, HUBWIRE_QUERYDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetDloadTaskQueryCountCB(void* h, void* u, HUBWIRE_QUERYCOUNTV_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetDloadTaskQueryMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) {
    return SetQueryMsg(h, u, cb);
}
HUBWIRE_API int HUBWIRE_StartDloadTaskQuery(void* h, const char* idnos, int n, int value, const char* text,
                                            const void* b, const void* e) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    n = Count(n, idnos);
    std::vector<uint8_t> p(size_t(n + 11) * 32 - 48, 0);
    PutU32(p, 0, uint32_t(n));
    PutU32(p, 4, uint32_t(value));
    PutText(p, 8, 256, text);
    PutTime(p, 264, b);
    PutTime(p, 280, e);
    PutU32(p, 296, q->Option1());
    PutU32(p, 300, q->Option2());
    PutIdnos(p, 304, idnos, n, false);
    return q->StartQuery(26, 27, std::move(p));
}
HUBWIRE_API int HUBWIRE_StopDloadTaskQuery(void* h) { return StopA(h); }
HUBWIRE_API int HUBWIRE_CloseDloadTaskQuery(void* h) { return CloseAs<Q>(h); }

HUBWIRE_API int HUBWIRE_FTPOpenFtpTaskQuery(void** h, int o1, int o2) { return OpenQuery(h, Q::Kind::FtpTask, o1, o2); }
HUBWIRE_API int HUBWIRE_FTPSetFtpTaskQueryDataCB(void* h, void* u, HUBWIRE_QUERYDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_FTPSetFtpTaskQueryCountCB(void* h, void* u, HUBWIRE_QUERYCOUNT_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_FTPSetFtpTaskQueryMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) {
    return SetQueryMsg(h, u, cb);
}
HUBWIRE_API int HUBWIRE_FTPStartFtpTaskQuery(void* h, int value, const char* idnos, int n, const void* b,
                                             const void* e) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    n = Count(n, idnos);
    std::vector<uint8_t> p(48 + 32 * size_t(n), 0);
    PutU32(p, 0, uint32_t(value));
    PutU32(p, 4, uint32_t(n));
    PutTime(p, 8, b);
    PutTime(p, 24, e);
    PutU32(p, 40, q->Option1());
    PutU32(p, 44, q->Option2());
    PutIdnos(p, 48, idnos, n, true);
    return q->StartQuery(36, 37, std::move(p));
}
HUBWIRE_API int HUBWIRE_FTPStopFtpTaskQuery(void* h) { return StopA(h); }
HUBWIRE_API int HUBWIRE_FTPCloseFtpTaskQuery(void* h) { return CloseAs<Q>(h); }

HUBWIRE_API int HUBWIRE_TPOpenTransPortData(void** h, int o1, int o2) {
    return OpenQuery(h, Q::Kind::TransPort, o1, o2);
}
HUBWIRE_API int HUBWIRE_TPSetTransPortDataCB(void* h, void* u, HUBWIRE_QUERYDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_TPSetTransPortDataCountCB(void* h, void* u, HUBWIRE_QUERYCOUNT_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_TPSetTransPortMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SetQueryMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_TPStartTransPort(void* h, const char* idnos, int n, int value, const void* b, const void* e) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    n = Count(n, idnos);
    std::vector<uint8_t> p(48 + 32 * size_t(n), 0);
    PutU32(p, 0, uint32_t(n));
    PutU32(p, 4, uint32_t(value));
    PutTime(p, 8, b);
    PutTime(p, 24, e);
    PutU32(p, 40, q->Option1());
    PutU32(p, 44, q->Option2());
    PutIdnos(p, 48, idnos, n, false);
    return q->StartQuery(11, 12, std::move(p));
}
HUBWIRE_API int HUBWIRE_TPStopTransPort(void* h) { return StopA(h); }
HUBWIRE_API int HUBWIRE_TPCloseTransPort(void* h) { return CloseAs<Q>(h); }

HUBWIRE_API int HUBWIRE_OpenQueryCustom(void** h) { return OpenQuery(h, Q::Kind::Custom, 0, 0); }
HUBWIRE_API int HUBWIRE_SetCustomDataCB(void* h, void* u, HUBWIRE_CUSTOMDATA_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetCustomCountCB(void* h, void* u, HUBWIRE_QUERYCOUNTV_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_SetCustomMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SetQueryMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_StartCustomQuery(void* h, const int* ids, int n, int value, const char* query,
                                         const char* type) {
    if (!h || !query || std::strlen(query) >= 1024) return 1;
    Q* q = As<Q>(h);
    n = Count(n, ids);
    std::vector<uint8_t> p(1036 + 4 * size_t(n), 0);
    PutText(p, 0, 4, type);
    PutU32(p, 4, uint32_t(value));
    PutText(p, 8, 1024, query);
    PutU32(p, 1032, uint32_t(n));
    if (n) std::memcpy(&p[1036], ids, 4 * size_t(n));
    return q->StartQuery(20, 21, std::move(p));
}
HUBWIRE_API int HUBWIRE_StopCustomQuery(void* h) { return StopA(h); }
HUBWIRE_API int HUBWIRE_CloseCustomQuery(void* h) { return CloseAs<Q>(h); }

// ------------------------------------------------------------------ tracks
HUBWIRE_API int HUBWIRE_VTOpenVehiTrack(void** h) {
    if (!h) return 1;
    *h = static_cast<Q*>(new (std::nothrow) CIVehiTrack());
    return 0;
}
HUBWIRE_API int HUBWIRE_VTSetVTrackDataCB(void* h, void* u, HUBWIRE_TRACK_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_VTSetVTrackCountCB(void* h, void* u, HUBWIRE_TRACK_CB cb) {
    return SetQueryCount(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_VTSetVTrackDevCountCB(void* h, void* u, HUBWIRE_TRACK_CB cb) {
    if (!h) return 1;
    static_cast<CIVehiTrack*>(As<Q>(h))->SetDevCountCB(u, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_VTSetVTrackMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SetQueryMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_VTStartVehiTrack(void* h, const char* dev, const void* b, const void* e, int v1, int v2,
                                         int v3) {
    if (!h) return 1;
    Q* q = As<Q>(h);
    std::vector<uint8_t> p(80, 0);
    PutText(p, 0, 32, dev);
    PutTime(p, 32, b);
    PutTime(p, 48, e);
    PutU32(p, 64, uint32_t(v1));
    PutU32(p, 68, uint32_t(v2));
    PutU32(p, 72, uint32_t(v3));
    PutU32(p, 76, 0x00020004u);
    bool v2Server = CIDirLogin::Instance().ServerVersion() == 2;
    return q->StartQuery(v2Server ? 22 : 1, v2Server ? 23 : 2, std::move(p));
}
HUBWIRE_API int HUBWIRE_VTStopVehiTrack(void* h) { return StopB(h); }
HUBWIRE_API int HUBWIRE_VTCloseVehiTrack(void* h) {
    if (!h) return 1;
    delete static_cast<CIVehiTrack*>(As<Q>(h));
    return 0;
}
HUBWIRE_API int HUBWIRE_VTOpenVehiTrackInFence(void** h) {
    if (!h) return 1;
    *h = static_cast<Q*>(new (std::nothrow) CIVehiTrackInFence());
    return 0;
}
HUBWIRE_API int HUBWIRE_VTSetVTrackInFenceDataCB(void* h, void* u, HUBWIRE_TRACK_CB cb) {
    return SetQueryData(h, u, reinterpret_cast<void*>(cb));
}
HUBWIRE_API int HUBWIRE_VTSetVTrackInFenceMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) {
    return SetQueryMsg(h, u, cb);
}
HUBWIRE_API int HUBWIRE_VTStartVehiTrackInFence(void* h, const int* ids, int n, const void* b, const void* e, int v1,
                                                int v2, const char* t1, const char* t2, int v3) {
    if (!h || n <= 0 || !ids) return 1;
    Q* q = As<Q>(h);
    std::vector<uint8_t> p(592 + 4 * size_t(n), 0);
    PutU32(p, 0, uint32_t(n));
    PutTime(p, 4, b);
    PutTime(p, 20, e);
    PutU32(p, 36, uint32_t(v1));
    PutU32(p, 40, uint32_t(v2));
    PutU32(p, 44, uint32_t(v3));
    PutText(p, 48, 256, t1);
    PutText(p, 304, 256, t2);
    std::memcpy(&p[592], ids, 4 * size_t(n));
    bool v2Server = CIDirLogin::Instance().ServerVersion() == 2;
    return q->StartQuery(v2Server ? 24 : 18, v2Server ? 25 : 19, std::move(p));
}
HUBWIRE_API int HUBWIRE_VTStopVehiTrackInFence(void* h) { return StopB(h); }
HUBWIRE_API int HUBWIRE_VTCloseVehiTrackInFence(void* h) {
    if (!h) return 1;
    delete static_cast<CIVehiTrackInFence*>(As<Q>(h));
    return 0;
}

// ----------------------------------------------------- device configuration
HUBWIRE_API int HUBWIRE_DLOpenGetDevCfg(void** h, const char* dev) {
    if (!h) return 1;
    *h = new (std::nothrow) CIGetDevCfg(dev);
    return 0;
}
HUBWIRE_API int HUBWIRE_DLSetGetDCfgMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) {
    if (!h) return 1;
    As<CIGetDevCfg>(h)->SetMsgCB(u, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_DLSetGetDCfgDataCB(void* h, void* u, HUBWIRE_DEVCFGDATA_CB cb) {
    if (!h) return 1;
    As<CIGetDevCfg>(h)->SetDataCB(u, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_DLStartGetDevCfg(void* h) { return h ? As<CIGetDevCfg>(h)->Start() : 1; }
HUBWIRE_API int HUBWIRE_DLStopGetDevCfg(void* h) { return h ? As<CIGetDevCfg>(h)->Stop() : 1; }
HUBWIRE_API int HUBWIRE_DLCloseGetDevCfg(void* h) { return CloseAs<CIGetDevCfg>(h); }

HUBWIRE_API int HUBWIRE_ULOpenSetDevCfg(void** h, const char* dev, int value, const char* text) {
    if (!h) return 1;
    CISetDevCfg* s = new (std::nothrow) CISetDevCfg();
    *h = static_cast<hubworkers::CIDataSend*>(s);
    if (!s) return 0;
    uint8_t* r = s->Request();
    uint32_t kind = 4;
    std::memcpy(r, &kind, 4);
    if (dev) std::strncpy(reinterpret_cast<char*>(r + 4), dev, 31);
    std::memcpy(r + 36, &value, 4);
    if (text) std::strncpy(reinterpret_cast<char*>(r + 40), text, 259);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULSetSetDCfgMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SendMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_ULStartSetDevCfg(void* h) { return SendStart(h); }
HUBWIRE_API int HUBWIRE_ULStopSetDevCfg(void* h) { return SendStop(h); }
HUBWIRE_API int HUBWIRE_ULCloseSetDevCfg(void* h) { return CloseAs<hubworkers::CIDataSend>(h); }

// ----------------------------------------------------------------- uploads
HUBWIRE_API int HUBWIRE_GetDevUpgradeFileInfo(const char* path, _tagDevUpgradeFileInfo* info) {
    if (!path) return 1;
    return ClassifyUpgradeFile(path, info);
}
HUBWIRE_API int HUBWIRE_GetDevUpgradeFileInfoW(const wchar_t* path, _tagDevUpgradeFileInfo* info) {
    if (!path) return 1;
    return ClassifyUpgradeFile(hubwire::NarrowPath(path), info);
}

namespace {
int OpenUpgrade(void** h, const _tagDevUpgradeFileInfo* info, const char* path, const wchar_t* wpath) {
    if (!h) return 1;
    CULFile* u = NewFileUpload(1);
    if (!u) return 1;
    if (info) {
        std::memcpy(u->Request() + 40, info, sizeof(*info));
        u->SetFileSize(info->fileSize);
    }
    if (wpath) u->SetPathW(wpath);
    else u->SetPath(path);
    *h = static_cast<hubworkers::CIDataSend*>(u);
    return 0;
}
int OpenParam(void** h, const std::string& local, const char* path, const wchar_t* wpath) {
    if (!h) return 1;
    CULFile* u = NewFileUpload(3);
    if (!u) return 1;
    struct stat st{};
    uint32_t size = (!local.empty() && stat(local.c_str(), &st) == 0) ? uint32_t(st.st_size) : 0;
    std::memcpy(u->Request() + 40, &size, 4);
    u->SetFileSize(size);
    if (wpath) u->SetPathW(wpath);
    else u->SetPath(path);
    *h = static_cast<hubworkers::CIDataSend*>(u);
    return 0;
}
int OpenMd5(void** h, const std::string& local, std::string name, int value, const char* path, const wchar_t* wpath) {
    if (!h) return 1;
    CULFile* u = NewFileUpload(6);
    if (!u) return 1;
    uint64_t size = 0;
    std::string md5;
    if (!local.empty() && hubwire::FileSizeAndMd5(local, &size, &md5)) {
        uint8_t* r = u->Request();
        std::strncpy(reinterpret_cast<char*>(r + 40), name.c_str(), 127);
        uint32_t s32 = uint32_t(size);
        std::memcpy(r + 168, &s32, 4);
        std::strncpy(reinterpret_cast<char*>(r + 172), md5.c_str(), 63);
        std::memcpy(r + 236, &value, 4);
        u->SetFileSize(size);
        if (wpath) u->SetPathW(wpath);
        else u->SetPath(path);
    }
    *h = static_cast<hubworkers::CIDataSend*>(u);
    return 0;
}
CULFile* Upload(void* h) { return static_cast<CULFile*>(As<hubworkers::CIDataSend>(h)); }
}  // namespace

HUBWIRE_API int HUBWIRE_ULOpenDevUpgradeFile(void** h, const _tagDevUpgradeFileInfo* info, const char* path) {
    return OpenUpgrade(h, info, path, nullptr);
}
HUBWIRE_API int HUBWIRE_ULOpenDevUpgradeFileW(void** h, const _tagDevUpgradeFileInfo* info, const wchar_t* path) {
    return OpenUpgrade(h, info, nullptr, path ? path : L"");
}
HUBWIRE_API int HUBWIRE_ULOpenDevParamFile(void** h, const char* path) {
    if (!h) return 1;
    return OpenParam(h, path ? path : "", path, nullptr);
}
HUBWIRE_API int HUBWIRE_ULOpenDevParamFileW(void** h, const wchar_t* path) {
    if (!h) return 1;
    return OpenParam(h, hubwire::NarrowPath(path), nullptr, path ? path : L"");
}
HUBWIRE_API int HUBWIRE_ULOpenFile2SvrMD5(void** h, const char* path, int value) {
    if (!h) return 1;
    std::string p = path ? path : "";
    std::string slashed = p;
    for (auto& c : slashed)
        if (c == '\\') c = '/';
    size_t pos = slashed.find_last_of('/');
    std::string name = pos == std::string::npos ? std::string() : slashed.substr(pos + 1);
    return OpenMd5(h, p, name, value, path, nullptr);
}
HUBWIRE_API int HUBWIRE_ULOpenFile2SvrMD5W(void** h, const wchar_t* path, int value) {
    if (!h) return 1;
    std::string p = hubwire::NarrowPath(path);
    return OpenMd5(h, p, hubwire::FileNameOf(p), value, nullptr, path ? path : L"");
}
HUBWIRE_API int HUBWIRE_ULOpenFile2SvrMD5Ex(void** h) {
    if (!h) return 1;
    CULFile* u = NewFileUpload(7);
    if (!u) return 1;
    *h = static_cast<hubworkers::CIDataSend*>(u);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULOpenFile2FtpSvrMD5(void** h) {
    if (!h) return 1;
    CULFile* u = NewFileUpload(8);
    if (!u) return 1;
    *h = static_cast<hubworkers::CIDataSend*>(u);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULSetFileInfoMD5Ex(void* h, const char* path, const _tagULFileInfoEx* info) {
    if (!h) return 1;
    CULFile* u = Upload(h);
    std::string p = path ? path : "";
    FillMd5Request(u, p, info);
    if (!p.empty() && access(p.c_str(), R_OK) == 0) u->SetPath(path);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULSetFileInfoMD5ExW(void* h, const wchar_t* path, const _tagULFileInfoEx* info) {
    if (!h) return 1;
    CULFile* u = Upload(h);
    std::string p = hubwire::NarrowPath(path);
    FillMd5Request(u, p, info);
    if (!p.empty() && access(p.c_str(), R_OK) == 0) u->SetPathW(path);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULSetUploadMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SendMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_ULStartUpload(void* h) {
    if (!h) return 1;
    CULFile* u = Upload(h);
    if (u->IsOpen() || !u->OpenFile()) return 1;
    hubwire::Log().Log(1, "StartUpload %08X, error:%d, length:%llu", 1u, errno,
                       (unsigned long long)u->FileSize());
    u->StartSend();
    return 0;
}
HUBWIRE_API int HUBWIRE_ULStopUpload(void* h) {
    if (!h) return 1;
    CULFile* u = Upload(h);
    if (!u->IsOpen()) return 1;
    u->Stop();
    u->CloseFile();
    return 0;
}
HUBWIRE_API int HUBWIRE_ULGetDestFileName(void* h, int* serverId, char* name) {
    if (!h) return 1;
    CULFile* u = Upload(h);
    if (serverId) *serverId = int(u->SvrAddr().unknown0);
    if (name) {
        _tagULFileResult r = u->Result();
        size_t n = strnlen(r.name, sizeof(r.name) - 1);
        std::memcpy(name, r.name, n);
        name[n] = 0;
    }
    return 0;
}
HUBWIRE_API int HUBWIRE_ULGetDestFileID(void* h, int* id) {
    if (!h) return 1;
    if (id) *id = int(Upload(h)->Result().fileId);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULGetDestFileFtpInfo(void* h, char* server, int* port, char* user, char* password,
                                             char* path) {
    if (!h) return 1;
    _tagULFtpInfo f = Upload(h)->FtpInfo();
    auto copy = [](char* out, const char* in, size_t size) {
        if (!out) return;
        size_t n = strnlen(in, size - 1);
        std::memcpy(out, in, n);
        out[n] = 0;
    };
    copy(server, f.server, 32);
    if (port) *port = int(f.port);
    copy(user, f.user, 32);
    copy(password, f.password, 32);
    copy(path, f.path, 260);
    return 0;
}
HUBWIRE_API int HUBWIRE_ULCloseUpload(void* h) {
    if (!h) return 1;
    delete Upload(h);
    return 0;
}

HUBWIRE_API int HUBWIRE_DUOpenDevUpgrade(void** h, const char* dev, const _tagDevUpgradeFileInfo* info, int value,
                                         const char* text) {
    if (!h) return 1;
    CISetDevCfg* s = new (std::nothrow) CISetDevCfg();
    *h = static_cast<hubworkers::CIDataSend*>(s);
    if (!s) return 0;
    uint8_t* r = s->Request();
    uint32_t kind = 2;
    std::memcpy(r, &kind, 4);
    if (dev) std::strncpy(reinterpret_cast<char*>(r + 4), dev, 31);
    std::memcpy(r + 36, &value, 4);
    if (text) std::strncpy(reinterpret_cast<char*>(r + 40), text, 259);
    if (info) std::memcpy(r + 300, info, sizeof(*info));
    return 0;
}
HUBWIRE_API int HUBWIRE_DUOpenDevUploadFile(void** h, const char* dev, int value1, const char* text1, int value2,
                                            const char* text2) {
    if (!h) return 1;
    CISetDevCfg* s = new (std::nothrow) CISetDevCfg();
    *h = static_cast<hubworkers::CIDataSend*>(s);
    if (!s) return 0;
    uint8_t* r = s->Request();
    uint32_t kind = 5;
    std::memcpy(r, &kind, 4);
    if (dev) std::strncpy(reinterpret_cast<char*>(r + 4), dev, 31);
    std::memcpy(r + 36, &value2, 4);
    if (text2) std::strncpy(reinterpret_cast<char*>(r + 40), text2, 259);
    std::memcpy(r + 368, &value1, 4);
    if (text1 && *text1) std::strncpy(reinterpret_cast<char*>(r + 372), text1, 31);
    return 0;
}
HUBWIRE_API int HUBWIRE_DUSetDevUpMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SendMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_DUSetDevUploadFileMsgCB(void* h, void* u, HUBWIRE_WORKERMSG_CB cb) { return SendMsg(h, u, cb); }
HUBWIRE_API int HUBWIRE_DUStartDevUpgrade(void* h) { return SendStart(h); }
HUBWIRE_API int HUBWIRE_DUStartDevUploadFile(void* h) { return SendStart(h); }
HUBWIRE_API int HUBWIRE_DUStopDevUgprade(void* h) { return SendStop(h); }
HUBWIRE_API int HUBWIRE_DUStopDevUploadFile(void* h) { return SendStop(h); }
HUBWIRE_API int HUBWIRE_DUCloseDevUpgrade(void* h) { return CloseAs<hubworkers::CIDataSend>(h); }
HUBWIRE_API int HUBWIRE_DUCloseDevUploadFile(void* h) { return CloseAs<hubworkers::CIDataSend>(h); }

// --------------------------------------------------------------- downloads
HUBWIRE_API int HUBWIRE_DOWNOpenAppInfo(void** h) { return OpenDown(h, D::Kind::AppInfo); }
HUBWIRE_API int HUBWIRE_DEVOpenDevDownEx(void** h) {
    return OpenDown(h, CIDirLogin::Instance().ServerVersion() == 2 ? D::Kind::ConfigDevJT808 : D::Kind::ConfigDevEx);
}
HUBWIRE_API int HUBWIRE_DEVSetCharEx(void*, int) { return 0; }
HUBWIRE_API int HUBWIRE_DEVStartDevDownEx(void* h, int, int) { return DownStart(h); }
HUBWIRE_API int HUBWIRE_DEVOpenPttDev(void** h) { return OpenDown(h, D::Kind::ConfigDevPtt); }
HUBWIRE_API int HUBWIRE_DEVOpenDevStatusDown(void** h) { return OpenDown(h, D::Kind::DevStatus); }
HUBWIRE_API int HUBWIRE_DEVSetStatusDevice(void* h, const char* idnos, int n) {
    if (!h) return 1;
    n = Count(n, idnos);
    std::vector<uint8_t> p(8 + 32 * size_t(n), 0);
    PutU32(p, 0, uint32_t(n));
    PutIdnos(p, 8, idnos, n, false);
    As<D>(h)->SetPayload(p.data(), int(p.size()));
    return 0;
}
HUBWIRE_API int HUBWIRE_DEVOpenArmShieldDown(void** h) { return OpenDown(h, D::Kind::ArmShield); }
HUBWIRE_API int HUBWIRE_DEVOpenMapTabDown(void** h) { return OpenDown(h, D::Kind::MapTab); }
HUBWIRE_API int HUBWIRE_DEVOpenUserInfoDown(void** h) { return OpenDown(h, D::Kind::UserConfig); }
HUBWIRE_API int HUBWIRE_DEVSetUserInfoConfigDown(void* h, int value) {
    if (!h) return 1;
    D* d = As<D>(h);
    d->SetPayloadLength(4);
    std::memcpy(d->Payload(), &value, 4);
    return 0;
}
HUBWIRE_API int HUBWIRE_DEVOpenGetDevIP(void** h) { return OpenDown(h, D::Kind::DevIP); }
HUBWIRE_API int HUBWIRE_DEVStartGetDevIP(void* h, const char* idnos, int n) {
    if (!h) return 1;
    HUBWIRE_DEVSetStatusDevice(h, idnos, n);
    return DownStart(h);
}
HUBWIRE_API int HUBWIRE_OpenUserTransparent(void** h) { return OpenDown(h, D::Kind::DataTransparent); }
HUBWIRE_API int HUBWIRE_SetUserTransData(void* h, const void* data, int length) {
    if (!h) return 1;
    if (!data || length < 0) length = 0;
    As<D>(h)->SetPayload(data, length);
    return 0;
}
static int OpenValue(void** h, D::Kind kind, int value) {
    int r = OpenDown(h, kind);
    if (r == 0) std::memcpy(As<D>(*h)->Payload(), &value, 4);
    return r;
}
HUBWIRE_API int HUBWIRE_USROpenDownUsrList(void** h, int value, int) { return OpenValue(h, D::Kind::SubUserInfo, value); }
HUBWIRE_API int HUBWIRE_USROpenDownUsrListEx(void** h, int value, int) { return OpenValue(h, D::Kind::UserInfoEx, value); }
HUBWIRE_API int HUBWIRE_USROpenDevOliResistance(void** h) { return OpenDown(h, D::Kind::DevOliResistance); }
HUBWIRE_API int HUBWIRE_USROpenDevSnapshotPlan(void** h) { return OpenDown(h, D::Kind::DevSnapshotPlan); }
HUBWIRE_API int HUBWIRE_USROpenDevFence(void** h) { return OpenDown(h, D::Kind::DevFence); }
HUBWIRE_API int HUBWIRE_USROpenVehiDirveStatus(void** h) { return OpenDown(h, D::Kind::VehiDriveStatus); }
HUBWIRE_API int HUBWIRE_OFLOpenGetFileInfo(void** h) { return OpenDown(h, D::Kind::OflFileInfo); }
HUBWIRE_API int HUBWIRE_OFLSetGetFileInfo(void* h, int v1, int v2, int v3, int v4, int v5) {
    if (!h || As<D>(h)->PayloadLength() < 132) return 1;
    int v[5] = {v1, v2, v3, v4, v5};
    std::memcpy(As<D>(h)->Payload(), v, 20);
    return 0;
}
HUBWIRE_API int HUBWIRE_OFLSetQueryInfo(void* h, const char* text, const void* b, const void* e) {
    if (!h || As<D>(h)->PayloadLength() < 132) return 1;
    uint8_t* p = As<D>(h)->Payload();
    if (b) std::memcpy(p + 20, b, 16);
    if (e) std::memcpy(p + 36, e, 16);
    std::memset(p + 52, 0, 64);
    if (text) std::strncpy(reinterpret_cast<char*>(p + 52), text, 64);
    return 0;
}
HUBWIRE_API int HUBWIRE_OFLOpenGetDevOflTask(void** h) { return OpenDown(h, D::Kind::DevOflTask); }
HUBWIRE_API int HUBWIRE_OFLSetGetDevTaskInfo(void* h, const char* text, int value) {
    if (!h || As<D>(h)->PayloadLength() < 60) return 1;
    uint8_t* p = As<D>(h)->Payload();
    std::memset(p, 0, 40);
    if (text) std::strncpy(reinterpret_cast<char*>(p), text, 39);
    std::memcpy(p + 40, &value, 4);
    return 0;
}
HUBWIRE_API int HUBWIRE_CUOpenOnlineStatusQuery(void** h, const char* text, int value) {
    int r = OpenDown(h, D::Kind::UserOnline);
    if (r == 0) {
        uint8_t* p = As<D>(*h)->Payload();
        if (text) std::strncpy(reinterpret_cast<char*>(p), text, 32);
        std::memcpy(p + 32, &value, 4);
    }
    return r;
}
HUBWIRE_API int HUBWIRE_RMOpenRemindInfo(void** h, int kind, const void* time) {
    int r = OpenDown(h, D::Kind::RemaindInfo);
    if (r == 0) As<D>(*h)->SetRemind(kind, time);
    return r;
}
HUBWIRE_API int HUBWIRE_RMSetRemindIDs(void* h, const int* ids, int n) {
    if (!h) return 1;
    As<D>(h)->SetRemindIds(ids, n);
    return 1;  // kept: callers rely on this result
}

#define HW_PLAIN(name) \
    HUBWIRE_API int name(void* h, void* u, HUBWIRE_DOWN_CB cb) { return DownPlain(h, u, cb); }
#define HW_INDEX(name) \
    HUBWIRE_API int name(void* h, void* u, HUBWIRE_DOWNINDEX_CB cb) { return DownIndex(h, u, cb); }
#define HW_LEN(name) \
    HUBWIRE_API int name(void* h, void* u, HUBWIRE_DOWNLEN_CB cb) { return DownLen(h, u, cb); }
#define HW_START(name) \
    HUBWIRE_API int name(void* h) { return DownStart(h); }
#define HW_STOP(name) \
    HUBWIRE_API int name(void* h) { return DownStop(h); }
#define HW_CLOSE(name) \
    HUBWIRE_API int name(void* h) { return DownClose(h); }

HW_PLAIN(HUBWIRE_DOWNRegAppInfoCB)
HW_PLAIN(HUBWIRE_DEVRegDevDownCBEx)
HW_PLAIN(HUBWIRE_DEVRegArmShieldDownCB)
HW_PLAIN(HUBWIRE_DEVRegDevStatusCB)
HW_PLAIN(HUBWIRE_DEVRegMapTabDownCB)
HW_PLAIN(HUBWIRE_DEVSetGetDevIPCB)
HW_PLAIN(HUBWIRE_USRSetDownUsrListCB)
HW_PLAIN(HUBWIRE_USRSetDevOliResistanceCB)
HW_PLAIN(HUBWIRE_USRSetDevSnapshotPlanCB)
HW_PLAIN(HUBWIRE_USRSetDevFence)
HW_PLAIN(HUBWIRE_USRSetVehiDirveStatus)
HW_PLAIN(HUBWIRE_OFLSetGetFileInfoCB)
HW_PLAIN(HUBWIRE_OFLSetGetDevTaskCB)
HW_PLAIN(HUBWIRE_CUSetOnlineStatusQueryDataCB)
HW_INDEX(HUBWIRE_DEVRegUserInfoDownCB)
HW_INDEX(HUBWIRE_RMSetRemindInfoCB)
HW_LEN(HUBWIRE_RegUserTransparentCB)
HW_LEN(HUBWIRE_DEVRegDevDownDataCBEx)
HW_LEN(HUBWIRE_DEVRegDevStatusCBEx)
HW_LEN(HUBWIRE_DEVRegPttDownDataCB)
HW_START(HUBWIRE_DOWNStartAppInfo)
HW_START(HUBWIRE_DEVStartPttDown)
HW_START(HUBWIRE_DEVStartDevStatusDown)
HW_START(HUBWIRE_DEVStartArmShieldDown)
HW_START(HUBWIRE_DEVStartMapTabDown)
HW_START(HUBWIRE_DEVStartUserInfoDown)
HW_START(HUBWIRE_StartUserTransparent)
HW_START(HUBWIRE_USRStartDownUsrList)
HW_START(HUBWIRE_USRStartDevOliResistance)
HW_START(HUBWIRE_USRStartDevSnapshotPlan)
HW_START(HUBWIRE_USRStartDevFence)
HW_START(HUBWIRE_USRStartVehiDirveStatus)
HW_START(HUBWIRE_OFLStartGetOflFileInfo)
HW_START(HUBWIRE_OFLStartGetDevTask)
HW_START(HUBWIRE_CUStartOnlineStatusQuery)
HW_START(HUBWIRE_RMStartRemindInfo)
HW_STOP(HUBWIRE_DOWNStopAppInfo)
HUBWIRE_API int HUBWIRE_DOWNGetLastCut(void* h, unsigned int* received, unsigned int* expected) {
    uint32_t got = 0, total = 0;
    if (!h || !As<D>(h)->LastCut(&got, &total)) return 1;
    if (received) *received = got;
    if (expected) *expected = total;
    return 0;
}
HW_STOP(HUBWIRE_DEVStopDevDownEx)
HW_STOP(HUBWIRE_DEVStopPttDown)
HW_STOP(HUBWIRE_DEVStopDevStatusDown)
HW_STOP(HUBWIRE_DEVStopArmShieldDown)
HW_STOP(HUBWIRE_DEVStopMapTabDown)
HW_STOP(HUBWIRE_DEVStopUserInfoDown)
HW_STOP(HUBWIRE_DEVStopGetDevIPt)
HW_STOP(HUBWIRE_StopUserTransparent)
HW_STOP(HUBWIRE_USRStopDownUsrList)
HW_STOP(HUBWIRE_USRStopDevOliResistance)
HW_STOP(HUBWIRE_USRStopDevSnapshotPlan)
HW_STOP(HUBWIRE_USRStopDevFence)
HW_STOP(HUBWIRE_USRStopVehiDirveStatus)
HW_STOP(HUBWIRE_OFLStopGetFileInfo)
HW_STOP(HUBWIRE_OFLStopGetDevTask)
HW_STOP(HUBWIRE_CUStopOnlineStatusQuery)
HW_STOP(HUBWIRE_RMStopRemindInfo)
HW_CLOSE(HUBWIRE_DOWNCloseAppInfo)
HW_CLOSE(HUBWIRE_DEVCloseDevDownEx)
HW_CLOSE(HUBWIRE_DEVClosePttDown)
HW_CLOSE(HUBWIRE_DEVCloseDevStatusDown)
HW_CLOSE(HUBWIRE_DEVCloseArmShieldDown)
HW_CLOSE(HUBWIRE_DEVCloseMapTabDown)
HW_CLOSE(HUBWIRE_DEVCloseUserInfoDown)
HW_CLOSE(HUBWIRE_DEVCloseGetDevIP)
HW_CLOSE(HUBWIRE_CloseUserTransparent)
HW_CLOSE(HUBWIRE_USRCloseDownUsrList)
HW_CLOSE(HUBWIRE_USRCloseDevOliResistance)
HW_CLOSE(HUBWIRE_USRCloseDevSnapshotPlan)
HW_CLOSE(HUBWIRE_USRCloseDevFence)
HW_CLOSE(HUBWIRE_USRCloseVehiDirveStatus)
HW_CLOSE(HUBWIRE_OFLCloseGetFileInfo)
HW_CLOSE(HUBWIRE_OFLCloseGetDevTask)
HW_CLOSE(HUBWIRE_CUCloseOnlineStatusQuery)
HW_CLOSE(HUBWIRE_RMCloseRemindInfo)
HW_CLOSE(HUBWIRE_CMDReleaseHandle)

// ------------------------------------------------- commands run as downloads
HUBWIRE_API int HUBWIRE_CMDAddMapLine(const void* line, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    std::vector<uint8_t> p(220672, 0);
    if (line) std::memcpy(p.data(), line, p.size());
    return RunCommand(D::Kind::AddMapLine, p, u, cb, nullptr, h);
}
namespace {
std::vector<uint8_t> CountedRecords(const void* records, int n, size_t size) {
    n = Count(n, records);
    std::vector<uint8_t> p(4 + size * size_t(n), 0);
    PutU32(p, 0, uint32_t(n));
    if (n) std::memcpy(&p[4], records, size * size_t(n));
    return p;
}
}  // namespace
HUBWIRE_API int HUBWIRE_MCSetDevOliResistance(const void* r, int n, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    return RunCommand(D::Kind::SetDevOliResistance, CountedRecords(r, n, 1064), u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCSetDevSnapshotPlan(const void* r, int n, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    return RunCommand(D::Kind::SetDevSnapshotPlan, CountedRecords(r, n, 156), u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCSetDevFence(const void* fence, const char* idnos, int n, void* u, HUBWIRE_DOWN_CB cb,
                                      void** h) {
    n = Count(n, idnos);
    std::vector<uint8_t> p(608 + 32 * size_t(n), 0);
    if (fence) std::memcpy(p.data(), fence, 604);
    PutU32(p, 604, uint32_t(n));
    PutIdnos(p, 608, idnos, n, false);
    return RunCommand(D::Kind::SetDevFence, p, u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCDelDevFence(const int* ids, int n, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    return RunCommand(D::Kind::DelDevFence, CountedRecords(ids, n, 4), u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCSetDevOflTask(const void* task, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    std::vector<uint8_t> p(100, 0);
    if (task) std::memcpy(p.data(), task, 100);
    return RunCommand(D::Kind::SetDevOflTask, p, u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCCopyDevOflTask(const char* idnos, int value, int n, const char* text, void* u,
                                         HUBWIRE_DOWN_CB cb, void** h) {
    n = Count(n, idnos);
    std::vector<uint8_t> p(80 + 32 * size_t(n), 0);
    if (text) std::strncpy(reinterpret_cast<char*>(p.data()), text, 40);
    PutU32(p, 40, uint32_t(value));
    PutU32(p, 44, uint32_t(n));
    PutIdnos(p, 80, idnos, n, false);
    return RunCommand(D::Kind::CopyDevOflTask, p, u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCSetMulDevOflTask(const char* idnos, int n, int v1, int v2, void* u, HUBWIRE_DOWN_CB cb,
                                           void** h) {
    n = Count(n, idnos);
    std::vector<uint8_t> p(100 + 32 * size_t(n), 0);
    PutU32(p, 0, uint32_t(v1));
    PutU32(p, 4, uint32_t(v2));
    PutU32(p, 8, uint32_t(n));
    PutIdnos(p, 44, idnos, n, false);
    return RunCommand(D::Kind::SetMulDevOflTask, p, u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCDelDevOflTask(const void* items, int n, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    return RunCommand(D::Kind::DelDevOflTask, CountedRecords(items, n, 32), u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCAddDevDloadTask(const void* r, int n, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    return RunCommand(D::Kind::SetDevDloadTask, CountedRecords(r, n, 688), u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCDelDevDloadTask(const int* ids, int n, void* u, HUBWIRE_DOWN_CB cb, void** h) {
    return RunCommand(D::Kind::DelDevDloadTask, CountedRecords(ids, n, 4), u, cb, nullptr, h);
}
HUBWIRE_API int HUBWIRE_MCDownBatchData(int, void* u, HUBWIRE_DOWNLEN_CB cb, void** h) {
    D probe(D::Kind::BeachData);
    std::vector<uint8_t> p(probe.Payload(), probe.Payload() + probe.PayloadLength());
    return RunCommand(D::Kind::BeachData, p, u, nullptr, cb, h);
}
