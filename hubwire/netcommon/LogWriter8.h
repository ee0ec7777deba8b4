// The 8-bit log writer of the network libraries and the debug trace.
//
// Files: "<app>/Log/<process>----<module>----<start>----<end>.log", lines
// "YYYY-MM-DD   hh:mm:ss   <message>\r\n". LOG.INI [LOG] LEVEL (default 2;
// a line is written when its level is at least LEVEL) and SIZE (MB of the
// whole log folder, 6-1024, else 5), re-read every 60000 ms. A file is left
// for a new one once it has passed 1 MB (its size is what it held at open plus
// what this writer wrote, and is asked of the file again once a second, as
// another writer may share it; within the second the file was opened it is
// written on, as a new one would get the same name); the oldest files of the folder are
// deleted before a file is opened while the folder holds SIZE MB or more.
// The file closed at unload is renamed with the time of its last line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Sync.h"
#include "platform/core/Time.h"

namespace netcommon {

constexpr int kLogLineMax = 10240;
constexpr int64_t kLogRollBytes = 1048576;

class CLogWriter {
public:
    // The library's writer: application folder, process name and module word
    // of the library that links this copy.
    CLogWriter();
    // A writer for a given application folder (tests and tools).
    CLogWriter(const std::string& appFolder, const std::string& moduleName, const std::string& processName);
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    void SetModuleName(const char* name);
    // printf-style 8-bit message (platform::Format rules, C locale).
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The message (may be null), two blanks and a hex dump of the data.
    void LogData(int level, const void* data, int length, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    void ReadConfig();
    std::string MakeFileName() const;
    bool OpenFile();
    void CloseFile();
    void WriteLine(const std::string& message);

    int Level();
    int SizeLimitMb();
    std::string LogFolder() const { return m_logFolder; }
    std::string CurrentFile();

private:
    bool LevelPasses(int level, uint32_t now);
    void WriteLineAt(const std::string& message, uint32_t nowTick);
    void ReadFileSize();

    std::string m_iniPath;
    std::atomic<int> m_sizeMb{5};
    std::atomic<int> m_level{2};
    std::string m_logFolder;
    std::string m_fileName;
    FILE* m_file = nullptr;
    int64_t m_fileSize = 0;
    uint32_t m_sizeTick = 0;    // when the file's size was last asked
    platform::SystemTime m_start;
    platform::SystemTime m_end;
    std::string m_module;
    std::string m_process;
    platform::RecursiveMutex m_lock;
    std::atomic<uint32_t> m_readTick{0};  // when LOG.INI was last read
    std::string m_message;                // the message being written (under m_lock)
    std::string m_line;                   // the line being written (under m_lock)
    std::string m_stamp;                  // the stamp of m_stampTime's second
    platform::SystemTime m_stampTime{};
};

// The process-wide writer of this library's copy of netcommon.
CLogWriter& GetLogWriter();

// Folder clean-up (every file of the folder counts, whatever its name).
struct LogFileEntry {
    std::string path;
    int64_t size = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
};
// Oldest first; stable for equal times.
bool CompareLogFileTime(const LogFileEntry& a, const LogFileEntry& b);
void ListLogFiles(const std::string& folder, std::vector<LogFileEntry>& out, int64_t* total, bool* slow);
void CleanLogFolder(const std::string& folder, int limitMb, bool noTimeLimit);
void DeleteOldLogFiles(const std::string& folder, int limitMb);

// At most 510 characters and a line feed to the debug trace.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace netcommon
