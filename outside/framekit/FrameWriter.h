// A recording file: the 284-byte file head at offset 0, then every frame as
// a 16-byte frame info {u32 type, u32 length, u64 stamp us} and its bytes.
// The head may come after frames (it is written in place); the begin time
// is kept in the head's last bytes. Owned by one writer handle, called
// under its lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace framekit {

class FrameWriter {
public:
    ~FrameWriter();
    bool Open(const std::string& path);
    void SetBeginTime(int year, int month, int day, uint32_t seconds);
    bool SetHead(const char* head, int length);
    bool Write(const char* data, int length, int type, uint64_t stampUs);
    bool Close();
    uint32_t Frames() const { return m_frames; }
    uint64_t Bytes() const { return m_bytes; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    bool WriteHead();

    FILE* m_file = nullptr;
    char m_head[284] = {};
    uint32_t m_frames = 0;
    uint64_t m_bytes = 0;
    bool m_failed = false;
};

}  // namespace framekit
