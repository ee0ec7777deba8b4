// CIDateSrchFile: the record search by date through the platform's data
// server (search kind 1). The request worker (hubworkers::CIDataRecv) finds
// the data server, sends the 624-byte block filled here and hands each data
// frame to OnData; file entries (entry kind 1) are mapped into _tagGPSFile
// records and reported once per name and file number.
//
// Host threads call the starts and Stop; the worker thread calls OnData, the
// result callback and the message callback.
#pragma once

#include <string>
#include <unordered_set>

#include "hubwire/workers/DataWorkers.h"
#include "streamio/SearchFile.h"

namespace streamio {

class CIDateSrchFile : public CISearchFile, public hubworkers::CIDataRecv {
public:
    CIDateSrchFile(const char* devIdno, uint32_t fileType);
    ~CIDateSrchFile() override;

    void SetMsgCB(void* user, void (*cb)(int, int, void*)) override { CIDataRecv::SetMsgCB(user, cb); }
    int GetMsg(int* code, int* value) override { return GetMessage(code, value); }
    int StartPlain(int year, int month, int day, int value1, int value2, int beginSec, int endSec,
                   int value3) override;
    int StartEx(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2, int endSec,
                int value1, int value2, int value3) override;
    int StartMoreEx(const uint8_t* param92) override;
    void StopSearch() override { Stop(); }

    // "RecSearchMBSize" of the library's INI: sizes reported in kilobytes.
    void SetSizeInKB(bool on) { m_sizeInKB = on; }

    std::string GetSvrAddress() override { return ServerAddress(); }
    uint16_t GetSvrPort() override { return ServerPort(); }
    std::string GetSession() override { return ServerSession(); }
    void BeforeConnect() override {}
    void OnData(const uint32_t* values, const uint8_t* data, int length) override;

private:
    int Launch();

    std::unordered_set<std::string> m_keys;  // worker thread only while it runs
    bool m_sizeInKB = false;
};

}  // namespace streamio
