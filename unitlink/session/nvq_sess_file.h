// Sessions that move recordings, files and records: playback, download and
// record search; snapshot, read and write parameters, upgrade and upload;
// the direct alarm session of the local service.  Their base CNvqFileSess
// runs on CNvqSession's connect mode towards a media server and its direct
// mode on a connection a local client opened, and adds the file helpers.
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "nvq_session.h"

namespace nvqs {
enum : uint16_t {
    kFrameRecord = 0x6101,      // one 272-byte search record
    kFrameData = 0x6102,        // file block: offset, length, bytes
    kFrameQuery = 0x6106,
    kFrameUploadResult = 0x6501,
    kFrameVodHead = 0x6701,
    kFrameVod = 0x6702,         // + frame type 0-3
    kFrameVodCtrl = 0x6706,
    kFrameVodFinished = 0x6707,
    kFrameAlarm = 0x6801,
    kFrameSerial = 0x6802,
};
constexpr int kRecordSize = 272;
constexpr int kFileHeadSize = 120;
constexpr int kAlarmRecordSize = 104;
constexpr int kSerialRecordSize = 1208;
constexpr int kSerialMax = 1200;
// Largest parameter block a server may write (the write-parameters buffer).
constexpr uint32_t kMaxParamsSize = 4 * 1024 * 1024;
// printf into a string of at most 1023 characters (login bodies, replies).
std::string Fmt(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace nvqs

// ---------------------------------------------------------------- paths
// The folder under which download, playback and upload paths must resolve.
// Empty: no file is served or written by path.
void NvqSetFileRoot(const char *root);
std::string NvqFileRoot();
// Resolves `path` (relative, no "..", no NUL) under the root; for an existing
// file the real path must stay under the root (links that leave it are
// refused).  `mustExist` false accepts a file yet to be written whose folder
// resolves under the root.  Absolute paths are accepted only when they
// already resolve under the root.
bool NvqResolveUnderRoot(const std::string &path, bool mustExist, std::string &out);

// ---------------------------------------------------------------- SHA-256
struct NvqSha256 {
    NvqSha256();
    void Update(const void *data, size_t n);
    void Final(uint8_t out[32]);

private:
    void Block(const uint8_t *p);
    uint32_t h[8];
    uint8_t buf[64];
    size_t used = 0;
    uint64_t total = 0;
};
bool NvqSha256File(const std::string &path, uint8_t out[32], uint64_t *length = nullptr);

// ---------------------------------------------------------------- session base
class CNvqFileSess : public CNvqSession {
public:
    explicit CNvqFileSess(CNvqContext &ctx);
    ~CNvqFileSess() override;
    // Connect mode: towards the server named by SetSessInfo.
    bool StartConnect(int protocolSize, int sendSize);
    // Direct mode: on a connection a local client opened (no login).  The
    // `first` bytes (the service's reply) go out before any frame.  On
    // success the session owns the socket; on failure the caller keeps it.
    bool StartDirect(int sock, int protocolSize, const std::string &first);
    bool IsDirect() const { return m_bDirect; }
    // Which of the kind's four bound local ports the session uses (connect mode).
    void SetPortIndex(int i) { m_nPortIndex = i; }
    bool SendFinished() const { return m_bSendFinished; }
    int ResultCode() const { return m_nResultCode; }

protected:
    // Sending a file (snapshot, read parameters).
    void DoOpenDownFile(const std::string &path);
    int DoSendFileData();
    int DoFileDownFinished();
    // Receiving kinds: the 0x6501 result once the upload ended.
    int DoUploadData();
    // A new transfer: nothing sent, no upload ended.
    void ResetTransfer() {
        m_bSendFinished = false;
        m_bUploadEnd = false;
    }
    // Appends a received 0x6102 block (upgrade, upload) to m_fp and `sha`,
    // counting `received`.  1: the empty block ended the upload and the file
    // closed cleanly (its size checked against `path`); -1: the write failed
    // (the upload ends with result 10, errno kept for the caller's log line);
    // 0: nothing more to do (a block taken or ignored, or the close failed:
    // result 10).
    int AppendUploadBlock(uint16_t type, const uint8_t *p, uint32_t length, NvqSha256 &sha, int64_t &received,
                          const char *path);
    void CheckFileSize(const std::string &path, int64_t length);
    void CloseFile();
    int PutFrame(int at, uint16_t type, const void *payload, uint32_t length);

    void OnStartRun() override;

    std::atomic<bool> m_bSendFinished{false};
    std::atomic<bool> m_bUploadEnd{false};
    std::atomic<int> m_nResultCode{2};
    FILE *m_fp = nullptr;
    std::string m_strFile;
    int64_t m_nFileLen = 0;
    bool m_bFileEnd = true;
    int m_nPortIndex = 0;
};

// ---------------------------------------------------------------- recordings
class CNvqSessPlayback : public CNvqFileSess {
public:
    CNvqSessPlayback(CNvqContext &ctx, const char *path, uint32_t channelWord, int startOffset, int playSeconds, bool keyOnly,
                     bool timeRange, const struct tm &begin, const struct tm &end);
    ~CNvqSessPlayback() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override { return PortEntry(60 + m_nPortIndex); }
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override;
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;

    char m_szPath[256] = {0};
    std::string m_strOpenPath;
    uint32_t m_nChnWord;
    int m_nStartOffset, m_nPlaySeconds;
    std::atomic<bool> m_bKeyOnly, m_bPaused{false};
    bool m_bTimeRange;
    struct tm m_tmBegin, m_tmEnd;
    CKVORecFile *m_pFile = nullptr;
    uint8_t m_Head[nvqs::kFileHeadSize] = {0};
    bool m_bHeadSent = false;
    bool m_bOpenFailed = true;
    bool m_bEndSent = false;
    std::atomic<bool> m_bSeek{false};
    std::atomic<int> m_nSeekTo{0};
    std::vector<char> m_Frame;
};

class CNvqSessFileDown : public CNvqFileSess {
public:
    CNvqSessFileDown(CNvqContext &ctx, int kind, int64_t begin, int64_t length, const char *path);
    ~CNvqSessFileDown() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override { return PortEntry(56 + m_nPortIndex); }
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override;
    bool ReadFileBuf();

    int m_nFlag;
    int64_t m_nBegin, m_nLength;
    char m_szPath[256] = {0};
    std::vector<uint8_t> m_Buf;
    uint64_t m_nRangeOffset = 0, m_nRangeLength = 0;
    uint64_t m_nBufFilePos = 0;
    int m_nReadDataLen = 0, m_nReadBufPos = 0;
};

class CNvqSessRecFind : public CNvqFileSess {
public:
    CNvqSessRecFind(CNvqContext &ctx, int year, int month, int day, int beginSecond, int endSecond, uint32_t typeWord,
                    int channel);
    // Over two dates.
    CNvqSessRecFind(CNvqContext &ctx, int year, int month, int day, int beginSecond, int endYear, int endMonth,
                    int endDay, int endSecond, uint32_t typeWord, int channel);
    ~CNvqSessRecFind() override;
    // The file attribute and file type a record type word searches.
    static void TypeOf(uint32_t typeWord, int &attr, int &fileType);

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override { return PortEntry(52 + m_nPortIndex); }
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override;
    static int FindProcess(void *self);
    static void OnFound(_tagKVORecFile *rec, void *self);
    static bool OnCancel(void *self);

    int m_nYear, m_nMonth, m_nDay, m_nBegSecond, m_nEndSecond;
    int m_nEndYear, m_nEndMonth, m_nEndDay;
    uint32_t m_nTypeWord;
    int m_nChannel;
    CKvoThread m_FindThread;
    CKvoMutex m_ListMutex;
    std::deque<std::vector<uint8_t>> m_Results;
    std::atomic<bool> m_bFindDone{false};
    bool m_bEndSent = false;
};

// ---------------------------------------------------------------- single files
class CNvqSessSnapshot : public CNvqFileSess {
public:
    CNvqSessSnapshot(CNvqContext &ctx, int channel) : CNvqFileSess(ctx), m_nChannel(channel) {}
    ~CNvqSessSnapshot() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override { return PortEntry(64 + m_nPortIndex); }
    std::string FormatLoginReq() override;
    void OnLoginSuc() override { m_bSendFinished = false; }
    int FillSendPack() override { return DoSendFileData(); }
    int m_nChannel;
    bool m_bDelete = false;
};

class CNvqSessGetParams : public CNvqFileSess {
public:
    explicit CNvqSessGetParams(CNvqContext &ctx) : CNvqFileSess(ctx) {}
    ~CNvqSessGetParams() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override { m_bSendFinished = false; }
    int FillSendPack() override { return DoSendFileData(); }
    bool m_bDelete = false;
};

class CNvqSessSetParams : public CNvqFileSess {
public:
    CNvqSessSetParams(CNvqContext &ctx, int length);
    ~CNvqSessSetParams() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override { return DoUploadData(); }
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    std::vector<uint8_t> m_Param;
    uint32_t m_nRecvLen = 0;
    bool m_bBufError = false;
};

class CNvqSessUpgrade : public CNvqFileSess {
public:
    // `announced`: the image length the server announced (0: none).
    CNvqSessUpgrade(CNvqContext &ctx, int64_t announced) : CNvqFileSess(ctx), m_nAnnounced(announced) {}
    ~CNvqSessUpgrade() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    uint16_t GetPortBind() override { return PortEntry(1); }
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override { return DoUploadData(); }
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    int64_t m_nAnnounced;
    int64_t m_nRecvLen = 0;
    char m_szPath[256] = {0};
    NvqSha256 m_Sha;
};

class CNvqSessUploadFile : public CNvqFileSess {
public:
    // An upload command.
    CNvqSessUploadFile(CNvqContext &ctx, const char *name, int fileType, const char *text);
    // A server-requested upload (upgrade mode).
    CNvqSessUploadFile(CNvqContext &ctx, const char *name, int fileType, const char *param, const char *text);
    ~CNvqSessUploadFile() override;
    bool UpgradeByUpload() const { return m_bUpgrade && m_nFileType == 2; }

protected:
    bool InitSess() override;
    void FreeSess() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override;
    int FillSendPack() override { return DoUploadData(); }
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    char m_szName[64] = {0};
    int m_nFileType;
    char m_szParam[128] = {0};
    char m_szLocal[256] = {0};
    char m_szText[256] = {0};
    int64_t m_nRecvLen = 0;
    bool m_bUpgrade = false;
    NvqSha256 m_Sha;
};

// ---------------------------------------------------------------- direct alarm
class CNvqSessAlarm : public CNvqFileSess {
public:
    explicit CNvqSessAlarm(CNvqContext &ctx) : CNvqFileSess(ctx) {}
    ~CNvqSessAlarm() override;
    void AddAlarmInfo(const _tagKVOAlarmInfo &a);
    void AddTransparentSerial(int type, const char *data, int length);

protected:
    bool InitSess() override;
    void FreeSess() override {}
    std::string FormatLoginReq() override { return std::string(); }
    void OnLoginSuc() override;
    int FillSendPack() override;
    CKvoFrameBuf m_Ring;
};

// ---------------------------------------------------------------- transparent data
class CNvqSessTranPort : public CNvqFileSess {
public:
    CNvqSessTranPort(CNvqContext &ctx, int channel) : CNvqFileSess(ctx), m_nChannel(channel) {}
    ~CNvqSessTranPort() override;
    // Queues one serial record; false for more than 1200 bytes.
    bool SendTranPortData(int type, const char *data, int length);

protected:
    bool InitSess() override { return true; }
    void FreeSess() override {}
    std::string FormatLoginReq() override;
    int FillSendPack() override;
    void DoRecvPack(uint16_t type, const uint8_t *payload, uint32_t length) override;
    int m_nChannel;
    CKvoMutex m_QueueMutex;
    std::deque<std::vector<uint8_t>> m_Queue;
};

class CNvqSessTranQuery : public CNvqFileSess {
public:
    CNvqSessTranQuery(CNvqContext &ctx, int kind, const std::string &text);
    ~CNvqSessTranQuery() override;

protected:
    bool InitSess() override;
    void FreeSess() override;
    std::string FormatLoginReq() override;
    void OnLoginSuc() override { m_bEndSent = false; }
    int FillSendPack() override;
    static int QueryProcess(void *self);
    static void OnData(_tagKVOTransQueryData_S *rec, void *self);
    static bool OnCancel(void *self);
    int m_nKind;
    char m_szText[512] = {0};
    CKvoThread m_QueryThread;
    CKvoMutex m_ListMutex;
    std::deque<std::string> m_Results;
    std::atomic<bool> m_bDone{false};
    bool m_bEndSent = false;
};

// ---------------------------------------------------------------- the keyed lists
// Sessions the server's commands start, one list per kind, keyed by the
// session key of the command.
class CNvqFileSessMgr {
public:
    static CNvqFileSessMgr &Instance();
    // 510, 701, 702, 703, 704, 710: the order's session (built by the session
    // factory) in the list of its kind.
    bool StartCommandSession(const nvq::SessionOrder &order, int &code);
    bool StartGetParams(const char *key, const char *server, int port, int &code);
    bool StartSetParams(const char *key, const char *server, int port, int length, int &code);
    bool StartUploadFile(const char *key, const char *server, int port, const char *text, int fileType,
                         const char *file, int &code);
    bool StartUpgrade(const char *key, const char *server, int port, int length, const char *version, int &code);
    bool StartTransparentPort(const char *key, const char *server, int port, int channel, int &code);
    // KVONET_SendTransparentSerial: to every transparent-port session.
    void SendTranPortData(int type, const char *data, int length);
    void Reap();
    void StopAll();

private:
    CNvqFileSessMgr();
    typedef std::map<std::string, CNvqFileSess *> List;
    int CheckSessList(const std::string &key, List &list);
    int FreePortIndex(List &list);
    bool StartIn(List &list, const std::string &key, CNvqFileSess *s, const char *name, const char *server,
                 int port, int &code, int failCode = 4);
    CKvoMutex m_Mutex;
    List m_Down, m_Play, m_Find, m_Snap, m_Params, m_Upload, m_Query, m_Port;
    std::map<CNvqFileSess *, int> m_PortIndex;
    CNvqSessUpgrade *m_pUpgrade = nullptr;
    CNvqContext &m_Ctx;
};
