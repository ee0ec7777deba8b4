// CIDirSrchFile: the record search through the directory server, or through
// a server the host named (search kinds 2 and 4). The directory worker
// (hubworkers::CIDirRecv) runs the lookup (only with a named server), the
// connection and the receive loop; this class sends the 88- or 160-byte
// request (main type 4, the sub type by kind and file type) and maps the file
// entries (entry kinds 8 and 2) into _tagGPSFile records.
//
// Host threads call the starts and Stop; the worker thread calls SendRequest,
// OnFrame and the callbacks.
#pragma once

#include "hubwire/workers/DataWorkers.h"
#include "streamio/SearchFile.h"

namespace streamio {

class CIDirSrchFile : public CISearchFile, public hubworkers::CIDirRecv {
public:
    CIDirSrchFile(const char* devIdno, int searchKind, uint32_t fileType);
    ~CIDirSrchFile() override;

    void SetMsgCB(void* user, void (*cb)(int, int, void*)) override { CIDirRecv::SetMsgCB(user, cb); }
    int GetMsg(int* code, int* value) override { return GetMessage(code, value); }
    int StartPlain(int year, int month, int day, int value1, int value2, int beginSec, int endSec,
                   int value3) override;
    int StartEx(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2, int endSec,
                int value1, int value2, int value3) override;
    int StartMoreEx(const uint8_t* param92) override;
    void StopSearch() override { Stop(); }

    // Request sub type (reply = request + 1); 0xFFFF for a file type other than 1 or 2.
    uint16_t RequestSub() const;

    std::string GetSvrAddress() override { return ServerAddress(); }
    uint16_t GetSvrPort() override { return ServerPort(); }
    std::string GetSession() override { return ServerSession(); }
    int SendRequest(int* sock, int* code, int* retry) override;
    int OnFrame(const uint32_t* values, const uint8_t* data, int total) override;

private:
    void FillRequest(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2, int endSec,
                     int value1, int value2, int value3);
    int Launch();

    int m_kind;
    bool m_more = false;
    uint8_t m_req[160] = {};
};

}  // namespace streamio
