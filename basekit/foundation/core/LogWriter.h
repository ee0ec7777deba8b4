// CLogWriter: basekit's levelled log writer.
//   LOG.INI in the application folder, section "LOG": LEVEL (default 2; a message is
//   written when its level is at least LEVEL) and SIZE (MB the shared log folder
//   may hold; 5 or less, or above 1024, gives 5), re-read every 60,000 ticks.
//   Folder "<app>/Log/"; file "<folder><process>----<module>----<start>----<end>.log"
//   with times "%4d-%02d-%02d %02d-%02d-%02d". Line: "%04d-%02d-%02d   %02d:%02d:%02d   "
//   + message in the ANSI code page + "\r\n", at most 10,240 bytes (the message is
//   cut, the "\r\n" kept). A file above 1,048,576 bytes is closed under its opening
//   name and a new one opened (while the new name would be the same, because the
//   second has not changed, the file is written on); the file open at destruction
//   is renamed with the time of its last line. The size is what the file held at
//   open plus what this writer wrote; the file itself is asked again once per
//   second, and at every line when it already held bytes at open (another writer
//   of the same name may be appending to it).
//   Before each open the oldest files of the folder are deleted while the folder
//   holds SIZE MB or more (1 s budget for measuring, 3 s for deleting). A file that
//   some writer still has open (this process or another) is never deleted: writers
//   hold a shared flock on their file, the clean-up deletes only what it can lock
//   exclusively.
// Pass outside text as an argument ("%s"), never as the format.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/MutexLock.h"
#include "platform/core/Time.h"

class BASEKIT_API CLogWriter {
public:
    // basekit's writer: the application folder and module name of this library.
    CLogWriter();
    // A writer over another application folder (with trailing separator) and module name.
    CLogWriter(const std::wstring& appFolder, const std::wstring& moduleName);
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    void Log(int level, const wchar_t* format, ...);
    void LogV(int level, const wchar_t* format, va_list args);
    // One line: the formatted prefix, two blanks and the bytes as upper-case hex
    // pairs separated by blanks (at most kHexBytes bytes, then "..."), written
    // when the level reaches the configured one.
    void LogHex(int level, const void* data, int length, const wchar_t* prefixFormat, ...);
    static constexpr int kHexBytes = 3000;

    void ReadConfig();
    std::wstring MakeFileName() const;
    bool OpenFile();
    void CloseFile();
    void WriteLine(const std::wstring& text);

    int GetLevel() const { return m_nLevel; }
    int GetSizeLimitMB() const { return m_nSize; }
    std::wstring GetLogFolder() const { return m_strLogFolder; }
    std::wstring GetCurrentFileName() const;

    static constexpr size_t kLineBytes = 10240;
    static constexpr int64_t kRollBytes = 1048576;

private:
    void Init(const std::wstring& appFolder, const std::wstring& moduleName);
    std::wstring MakeFileNameFor(const platform::SystemTime& start, const platform::SystemTime& end) const;
    void ReadFileSize();
    void AppendBody(const std::wstring& text);
    void WriteLineAt(uint32_t nowTick);

    static constexpr size_t kStampBytes = 24;  // "yyyy-mm-dd   hh:mm:ss   "

    std::wstring m_strIniPath;
    std::atomic<int> m_nSize{5};
    std::atomic<int> m_nLevel{2};
    std::wstring m_strLogFolder;
    std::wstring m_strFileName;
    int m_fd = -1;
    int64_t m_fileSize = 0;        // bytes of the open file as last counted
    uint32_t m_sizeCheckTick = 0;  // when the file's size was last asked
    platform::SystemTime m_stStart{};
    platform::SystemTime m_stEnd{};
    std::wstring m_strModuleName;
    // The process name, read once when the writer is made: load-time writers
    // close (and rename) their file when the library unloads, after other
    // statics of the process may already be gone.
    std::wstring m_strProcessName;
    CMutexLock m_cs;
    std::string m_line;
    std::wstring m_format;
    std::string m_stamp;                // the stamp of m_stampTime's second
    platform::SystemTime m_stampTime{};
    std::atomic<uint32_t> m_dwConfigTick{0};
};

// basekit's own writer (load-order object 1).
BASEKIT_API CLogWriter* GetLogWriter();

struct LogFileRecord {
    std::wstring path;
    int32_t size = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
};

BASEKIT_API void DeleteOldLogFiles(const std::wstring& folder, int limitMB);
BASEKIT_API void CleanLogFolder(const std::wstring& folder, int limitMB, bool noTimeLimit);
// Every file of the folder (no sub-folders), sorted oldest first; false when the
// folder cannot be read. slow: listing took 1,000 ticks or more (later sizes count 0).
BASEKIT_API bool ListLogFiles(const std::wstring& folder, std::vector<LogFileRecord>& files, int64_t& total,
                              bool& slow);
BASEKIT_API bool CompareLogFileTime(const LogFileRecord& a, const LogFileRecord& b);
