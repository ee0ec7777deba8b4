// The device's recordings: a folder of its own holding a few short recordings
// written at start-up, served to the kit through the recording adapters
// (download by name, playback, record search).
//
// A recording file: the 120-byte file head (begin date-time as six 32-bit
// numbers, begin time stamp in ms, total seconds), then frames, each a 20-byte
// head (32-bit type, 32-bit length, 64-bit time stamp, 32-bit zero) and its
// bytes.  Type 0 is a key frame, 1 a predicted frame, 2 audio.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame_source.h"
#include "unitlink.h"

namespace fleetdev {

// Makes a folder and the folders above it that are missing; false (errno set)
// when it is not a folder afterwards.
bool MakeFolders(const std::string &folder);

// One search record (272 bytes): name, channel, seconds, size.
#pragma pack(push, 1)
struct RecordEntry {
    char name[248];
    int32_t channel;
    int32_t seconds;
    uint64_t size;
    int32_t fileType;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(RecordEntry) == 272);

// Writes `count` recordings of `seconds` each (25 frames a second, a key
// frame every second) into `folder`; returns their names.
std::vector<std::string> WriteRecordings(const std::string &folder, int count, int seconds);

class RecordingFile : public CKVORecFile {
public:
    bool OpenFile(const char *path) override;
    void CloseFile() override;
    bool GetFileHead(unsigned char *head, int size) override;
    bool GetFilePos(kvo_uint64_t &pos) override;
    bool ReadFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) override;
    bool SeekIFrame(int offset) override;
    bool ReadIFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) override;
    ~RecordingFile() override { CloseFile(); }

private:
    FILE *m_fp = nullptr;
    unsigned char m_head[120] = {0};
};

// The adapter part that serves the folder.
class RecordingAdapter : public MediaAdapter {
public:
    void SetFolder(const std::string &folder) { m_folder = folder; }
    const std::string &Folder() const { return m_folder; }
    bool DownRecFile(const char *file) override;
    bool InitRecFile(CKVORecFile **file) override;
    void FreeRecFile(CKVORecFile *file) override;
    void FindRecFile(int year, int month, int day, int beginSecond, int endSecond, int fileType, int chn,
                     KVO_FOUND_FILE found, void *foundUser, KVO_CANCELLED cancelled, void *cancelUser) override;
    uint64_t Downloads() const { return m_downloads; }

private:
    std::string m_folder;
    uint64_t m_downloads = 0;
};

}  // namespace fleetdev
