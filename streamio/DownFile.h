// CIDownFile: downloads one recording of a device from the platform's data
// server into a local file, resuming from what the file already holds. The
// request worker (hubworkers::CIDataRecv) finds the data server, connects,
// sends the 624-byte block filled here and hands every data frame to OnData;
// before every reconnect the block asks for the rest of the file again.
//
// Messages to the host (through the worker): (1, code) failure, (1, 102) a
// local write failed, (3, 0) the whole file arrived, (4, bytes) progress at
// most once a second.
//
// Host threads call StartDown and StopDown; the file is written only by the
// worker while it runs, and closed by StopDown after the worker stopped.
#pragma once

#include <string>

#include "basekit/foundation/records/GPSFile.h"
#include "hubwire/workers/DataWorkers.h"

namespace streamio {

constexpr int kErrLocalWrite = 102;
constexpr int kMsgProgress = 4;
// The largest zero-filled gap a frame may open when the record gives no size.
constexpr uint64_t kMaxGapWithoutSize = 64ull << 20;

class CIDownFile : public hubworkers::CIDataRecv {
public:
    CIDownFile();
    ~CIDownFile() override;

    // Address (at most 31 characters) and port; the session becomes empty.
    void SetRealServer(const char* addr, uint16_t port);
    // 0 started; 1 while running, when the path does not open, or when the
    // local file is longer than the record (it cannot be a part of it).
    int StartDown(const _tagGPSFile* file, const std::string& path);
    // Stops the worker and closes the file; an empty file is deleted.
    int StopDown();

    std::string GetSvrAddress() override;
    uint16_t GetSvrPort() override;
    std::string GetSession() override;
    void BeforeConnect() override;
    void OnData(const uint32_t* values, const uint8_t* data, int length) override;

private:
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t length);
    void Fail();

    char m_addr[32] = {};
    uint16_t m_port = 0;
    int m_fd = -1;
    std::string m_path;
    bool m_writing = false;
    uint32_t m_base = 0;
    uint32_t m_limit = 0;  // record's size; 0 = not given
    uint64_t m_size = 0;   // bytes the file holds (worker thread while running)
    uint32_t m_lastProgress = 0;
};

}  // namespace streamio
