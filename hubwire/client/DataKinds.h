// The server client's classes on the shared request workers: the login-server
// bases, paged queries and tracks (CIDirRecvEx), the device-configuration read
// (CIDataRecvEx) and the sending classes (configuration write, uploads and
// device commands).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "hubwire/workers/DataWorkers.h"

// CIDataRecv answered with the login server and session.
class CIDataRecvEx : public hubworkers::CIDataRecv {
public:
    std::string GetSvrAddress() override;
    uint16_t GetSvrPort() override;
    std::string GetSession() override;
};

class CIDataSendEx : public hubworkers::CIDataSend {
public:
    CIDataSendEx();
    std::string GetSvrAddress() override;
    uint16_t GetSvrPort() override;
    std::string GetSession() override;
};

class CIDirRecvEx : public hubworkers::CIDirRecv {
public:
    std::string GetSvrAddress() override;
    uint16_t GetSvrPort() override;
    std::string GetSession() override;
};

// One paged query: its request is built by Start, frames are sorted by kind.
class CIDirQuery : public CIDirRecvEx {
public:
    enum class Kind { Alarm, UsrLog, CheckPost, DloadTask, FtpTask, TransPort, Custom };
    CIDirQuery(Kind kind, uint32_t option1, uint32_t option2) : m_kind(kind), m_option1(option1), m_option2(option2) {}
    ~CIDirQuery() override { Stop(); }

    Kind QueryKind() const { return m_kind; }
    // Setters and deliveries share one lock, so a setter called while the
    // query runs is never torn.
    void SetDataCB(void* user, void* cb) {
        platform::ScopedLock lock(m_cbLock);
        m_dataUser = user;
        m_dataCB = cb;
    }
    void SetCountCB(void* user, void* cb) {
        platform::ScopedLock lock(m_cbLock);
        m_countUser = user;
        m_countCB = cb;
    }
    // 1 while a worker is held (nothing changes), else 0.
    int StartQuery(uint16_t sub, uint16_t replySub, std::vector<uint8_t> payload);
    uint32_t Option1() const { return m_option1; }
    uint32_t Option2() const { return m_option2; }

    int SendRequest(int* sock, int* code, int* retry) override;
    int OnFrame(const uint32_t* values, const uint8_t* data, int total) override;

protected:
    platform::RecursiveMutex m_cbLock;
    Kind m_kind;
    uint32_t m_option1;
    uint32_t m_option2;
    void* m_dataCB = nullptr;
    void* m_dataUser = nullptr;
    void* m_countCB = nullptr;
    void* m_countUser = nullptr;
    uint8_t m_main = 4;
    uint16_t m_sub = 0;
    uint16_t m_replySub = 0;
    std::vector<uint8_t> m_payload;
};

class CIVehiTrack : public CIDirQuery {
public:
    CIVehiTrack() : CIDirQuery(Kind::Custom, 0, 0) {}
    ~CIVehiTrack() override { Stop(); }
    void SetDevCountCB(void* user, HUBWIRE_TRACK_CB cb) {
        platform::ScopedLock lock(m_cbLock);
        m_devCountUser = user;
        m_devCountCB = cb;
    }
    int OnFrame(const uint32_t* values, const uint8_t* data, int total) override;

private:
    void Point(const uint8_t* point104);
    HUBWIRE_TRACK_CB m_devCountCB = nullptr;
    void* m_devCountUser = nullptr;
};

class CIVehiTrackInFence : public CIDirQuery {
public:
    CIVehiTrackInFence() : CIDirQuery(Kind::Custom, 0, 0) {}
    ~CIVehiTrackInFence() override { Stop(); }
    int OnFrame(const uint32_t* values, const uint8_t* data, int total) override;
};

class CIGetDevCfg : public CIDataRecvEx {
public:
    explicit CIGetDevCfg(const char* devIdno) { SetRequest(4, devIdno); }
    ~CIGetDevCfg() override { Stop(); }
    void BeforeConnect() override {}
    void OnData(const uint32_t* values, const uint8_t* data, int length) override;
    void SetDataCB(void* user, HUBWIRE_DEVCFGDATA_CB cb);

private:
    HUBWIRE_DEVCFGDATA_CB m_dataCB = nullptr;
    void* m_dataUser = nullptr;
};

// Configuration write and the device commands (kinds 2 and 5): no data, the
// answer frames 19 and 20.
class CISetDevCfg : public CIDataSendEx {
public:
    ~CISetDevCfg() override { Stop(); }
    void OnFrame(int type, const uint8_t* data, int length) override { HandleCommandAnswer(type, data, length); }
};

#pragma pack(push, 1)
struct _tagULFileResult {
    uint32_t result;
    uint32_t unknown4;
    char name[256];
    uint32_t fileId;
};
struct _tagULFtpInfo {
    char server[32];
    uint32_t port;
    char user[32];
    char password[32];
    char path[260];
};
#pragma pack(pop)
static_assert(sizeof(_tagULFileResult) == 268);
static_assert(sizeof(_tagULFtpInfo) == 360);

// A local file streamed to a data server.
class CULFile : public CIDataSendEx {
public:
    ~CULFile() override;
    void SetPath(const char* path);
    void SetPathW(const wchar_t* path);
    void SetFileSize(uint64_t size) { m_fileSize = size < 1 ? 1 : size; }
    // Opens the file by the path form set last; false when it cannot be opened
    // or is open already.
    bool OpenFile();
    bool IsOpen() const { return m_file != nullptr; }
    void CloseFile();
    std::string LocalPath() const;

    void Seek(uint32_t offset) override;
    int ReadNext(uint8_t* buffer, int* length, uint32_t* valueA, uint32_t* valueB) override;
    void OnFrame(int type, const uint8_t* data, int length) override;

    _tagULFileResult Result();
    _tagULFtpInfo FtpInfo();
    uint64_t FileSize() const { return m_fileSize; }

private:
    std::wstring m_pathW;
    bool m_wide = false;
    std::string m_path;
    FILE* m_file = nullptr;
    std::vector<char> m_fileBuffer;
    uint64_t m_pos = 0;
    platform::RecursiveMutex m_resultLock;
    _tagULFileResult m_result{};
    _tagULFtpInfo m_ftp{};
    uint64_t m_fileSize = 1;
};

namespace hubwire {
// Converts a wide path to the narrow (UTF-8) form used to open files.
std::string NarrowPath(const wchar_t* path);
// The name after the last backslash, else after the last slash; empty
// without a separator.
std::string FileNameOf(const std::string& path);
// Size and lowercase MD5 of a file; false when it cannot be read.
bool FileSizeAndMd5(const std::string& path, uint64_t* size, std::string* md5);
}  // namespace hubwire
