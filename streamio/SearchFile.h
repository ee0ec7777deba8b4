// CISearchFile: what the two record searches share: the server the host named
// (empty: the directory server of the library state), the result callback
// and its user value, the file type, the stored search parameter and company
// id, and the mapping of a server file entry into a _tagGPSFile.
//
// Host threads call the setters; the search's worker thread calls the result
// callback. The callback and its user value are read and written under the
// object's lock.
#pragma once

#include <cstdint>
#include <string>

#include "basekit/foundation/records/GPSFile.h"
#include "platform/core/Sync.h"

namespace streamio {

typedef void (*SearchFileCB)(_tagGPSFile* file, void* user);

// A server file entry: 316 bytes, the fields up to offset 312 and its u32.
constexpr int kFileEntrySize = 316;

class CISearchFile {
public:
    CISearchFile(const char* devIdno, uint32_t fileType);
    virtual ~CISearchFile() = default;

    // Address (at most 31 characters) and port; the session becomes empty.
    void SetRealServer(const char* addr, uint16_t port);
    void SetSearchFileCB(void* user, SearchFileCB cb);
    void SetSearchParam(uint32_t v) { m_searchParam = v; }
    void SetCompanyID(uint32_t id) { m_companyId = id; }

    virtual void SetMsgCB(void* user, void (*cb)(int, int, void*)) = 0;
    virtual int GetMsg(int* code, int* value) = 0;
    // 0 started, 1 while a search runs.
    virtual int StartPlain(int year, int month, int day, int value1, int value2, int beginSec, int endSec,
                           int value3) = 0;
    virtual int StartEx(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2, int endSec,
                        int value1, int value2, int value3) = 0;
    virtual int StartMoreEx(const uint8_t* param92) = 0;
    virtual void StopSearch() = 0;

    // The fields both searches take from an entry (name, attributes 242/243,
    // server field 248, alarm, times, device number or the searched device,
    // channel, size, file type, server field 324).
    void MapCommon(const uint8_t* entry, _tagGPSFile* out) const;

protected:
    bool HasRealServer() const { return m_addr[0] != 0; }
    std::string ServerAddress();
    uint16_t ServerPort();
    std::string ServerSession();
    // Calls the result callback (when set) under the object's lock.
    void Deliver(_tagGPSFile* file);

    char m_devIdno[32] = {};
    uint32_t m_fileType = 0;
    uint32_t m_companyId = 0;

private:
    char m_addr[32] = {};
    uint16_t m_port = 0;
    platform::RecursiveMutex m_lock;
    SearchFileCB m_cb = nullptr;
    void* m_user = nullptr;
    uint32_t m_searchParam = 0;
};

}  // namespace streamio
