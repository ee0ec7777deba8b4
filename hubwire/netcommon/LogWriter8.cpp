/*
 * Filters, formats and appends log lines, and keeps the log folder within its size limit. Log and
 * LogData test the level before any formatting, then hand one finished message to WriteLineAt,
 * which opens the file on first use, changes to a new one when it is full, and writes stamp, text
 * and line end. The file, its name, its counted size and the reused strings are shared under
 * m_lock, which is recursive because Log already holds it when WriteLineAt takes it again. Opening
 * a file first deletes old ones, so the clean-up runs at that moment and not on a timer.
 */
#include "hubwire/netcommon/LogWriter8.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/MediaText.h"
#include "platform/core/Codec.h"
#include "platform/core/Debug.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"
#include "platform/core/Tick.h"

namespace netcommon {

namespace {

constexpr uint32_t kConfigReread = 60000;

// The stamp is 24 characters for a four-digit year: 10 for the date, 8 for the time and two gaps
// of 3.
std::string Stamp(const platform::SystemTime& t) {
    char text[48];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d   %02d:%02d:%02d   ", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

void CutMessage(std::string& message) {
    if (message.size() > static_cast<size_t>(kLogLineMax)) message.resize(kLogLineMax);
}

}  // namespace

CLogWriter::CLogWriter() : CLogWriter(GetModuleFolderPath(), GetModuleName(nullptr, 1), GetProcessName()) {}

CLogWriter::CLogWriter(const std::string& appFolder, const std::string& moduleName, const std::string& processName)
    : m_module(moduleName), m_process(processName) {
    std::string folder = appFolder;
    // An empty folder gets no slash, so LOG.INI and Log/ are then relative to the current
    // directory and not to the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    m_iniPath = folder + "LOG.INI";
    m_logFolder = folder + "Log/";
    m_readTick = platform::GetTickCount();
    m_message.reserve(kLogLineMax);
    m_line.reserve(kLogLineMax);
    ReadConfig();
}

CLogWriter::~CLogWriter() {
    platform::ScopedLock guard(m_lock);
    CloseFile();
}

void CLogWriter::SetModuleName(const char* name) {
    platform::ScopedLock guard(m_lock);
    m_module = name ? name : "";
}

// The file is read before the lock is taken, so a slow disk does not hold up writers. A SIZE above
// 1024 falls back to 5 and is not clamped: 2000 gives 5.
void CLogWriter::ReadConfig() {
    int level = platform::GetProfileInt("LOG", "LEVEL", 2, m_iniPath.c_str());
    int size = platform::GetProfileInt("LOG", "SIZE", 5, m_iniPath.c_str());
    if (size <= 5 || size > 1024) size = 5;
    platform::ScopedLock guard(m_lock);
    m_level = level;
    m_sizeMb = size;
}

int CLogWriter::Level() { return m_level; }

int CLogWriter::SizeLimitMb() { return m_sizeMb; }

std::string CLogWriter::CurrentFile() {
    platform::ScopedLock guard(m_lock);
    return m_file ? m_fileName : std::string();
}

bool CLogWriter::LevelPasses(int level, uint32_t now) {
    uint32_t last = m_readTick.load(std::memory_order_relaxed);
    // The exchange lets one thread win the re-read; the others go on with the settings they have.
    // Setting the tick again after ReadConfig counts the next interval from the end of the read.
    if (IsTickElapsedAt(last, kConfigReread, now) && m_readTick.compare_exchange_strong(last, now)) {
        ReadConfig();
        m_readTick = platform::GetTickCount();
    }
    return level >= m_level;
}

void CLogWriter::Log(int level, const char* format, ...) {
    // One tick read serves the settings timer and the size rule of this line.
    const uint32_t now = platform::GetTickCount();
    if (!format || !LevelPasses(level, now)) return;
    platform::ScopedLock guard(m_lock);
    va_list args;
    va_start(args, format);
    // Plain ASCII messages are formatted straight into the reused buffer.
    m_message.clear();
    // A va_list is used up by the call that reads it, so the first attempt gets a copy and FormatV
    // still finds args untouched. The assignment also discards whatever the failed attempt had
    // appended.
    va_list copy;
    va_copy(copy, args);
    if (!platform::AppendFormatAscii(m_message, format, copy)) m_message = platform::FormatV(format, args);
    va_end(copy);
    va_end(args);
    CutMessage(m_message);
    WriteLineAt(m_message, now);
}

void CLogWriter::LogData(int level, const void* data, int length, const char* format, ...) {
    const uint32_t now = platform::GetTickCount();
    if (!LevelPasses(level, now)) return;
    std::string message;
    if (format) {
        va_list args;
        va_start(args, format);
        message = platform::FormatV(format, args);
        va_end(args);
        // 10236 plus the two blanks stays below kLogLineMax.
        if (message.size() > 10236) message.resize(10236);
        message += "  ";
    }
    // The dump gets the room left of 10176 characters.
    int room = 10176 - static_cast<int>(message.size());
    // A 1000-character message becomes 1002 with the blanks and leaves 9174, enough for 3057 bytes
    // at three characters each. From 10174 characters on there is no room and the dump is left
    // out.
    if (room > 0 && data && length > 0) {
        std::string dump(static_cast<size_t>(room), '\0');
        int n = HexDump(dump.data(), room, data, length);
        message.append(dump.data(), static_cast<size_t>(n));
    }
    CutMessage(message);
    platform::ScopedLock guard(m_lock);
    WriteLineAt(message, now);
}

std::string CLogWriter::MakeFileName() const {
    char name[160];
    std::snprintf(name, sizeof(name), "----%4d-%02d-%02d %02d-%02d-%02d----%4d-%02d-%02d %02d-%02d-%02d.log",
                  m_start.wYear, m_start.wMonth, m_start.wDay, m_start.wHour, m_start.wMinute, m_start.wSecond,
                  m_end.wYear, m_end.wMonth, m_end.wDay, m_end.wHour, m_end.wMinute, m_end.wSecond);
    return m_logFolder + m_process + "----" + m_module + name;
}

// Expects m_lock to be held, as WriteLineAt does. Old files go before the new one exists, so this
// clean-up cannot remove it. Append mode keeps the content of a file that already has this name,
// and ReadFileSize then counts it. After a failure m_file stays null, so the line is dropped and
// the next one tries again.
bool CLogWriter::OpenFile() {
    if (m_file) return true;
    DeleteOldLogFiles(m_logFolder, m_sizeMb);
    m_start = platform::GetLocalTime();
    m_end = m_start;
    m_fileName = MakeFileName();
    platform::CreateFolderTree(m_logFolder);
    m_file = std::fopen(m_fileName.c_str(), "ab");
    if (!m_file) return false;
    ReadFileSize();
    return true;
}

void CLogWriter::CloseFile() {
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    // m_end has moved on to the last line's time, so the name differs from the opening one unless
    // all lines fell within the first second. The rename comes after fclose, once this writer has
    // let go of the file.
    std::string finalName = MakeFileName();
    if (finalName != m_fileName) platform::RenameFile(m_fileName, finalName);
}

void CLogWriter::WriteLine(const std::string& message) { WriteLineAt(message, platform::GetTickCount()); }

void CLogWriter::WriteLineAt(const std::string& message, uint32_t nowTick) {
    platform::ScopedLock guard(m_lock);
    if (!m_file && !OpenFile()) return;
    // The size is counted; the file is asked again once a second (another
    // writer may share it).
    if (IsTickElapsedAt(m_sizeTick, 1000, nowTick)) ReadFileSize();
    const platform::SystemTime now = platform::GetLocalTime();
    // Tested before the write: a file of exactly 1048576 bytes still takes one more line.
    if (m_fileSize > kLogRollBytes && !platform::SameSecond(now, m_start)) {
        // The full file keeps the name it was opened under. Within the second it
        // was opened a new file would get this very name, so it is written on.
        std::fclose(m_file);
        // OpenFile returns at once while m_file is set, so it must be null here.
        m_file = nullptr;
        if (!OpenFile()) return;
    }
    // Must follow OpenFile, which sets m_end back to the start time.
    m_end = now;
    if (m_stamp.empty() || !platform::SameSecond(m_end, m_stampTime)) {
        m_stamp = Stamp(m_end);
        m_stampTime = m_end;
    }
    m_line.assign(m_stamp);
    // With the 24-character stamp and the line end, 10214 characters are left; a message cut to
    // 10240 loses its last 26 here.
    size_t room = static_cast<size_t>(kLogLineMax) - m_line.size() - 2;
    m_line.append(message, 0, std::min(message.size(), room));
    m_line += "\r\n";
    size_t written = std::fwrite(m_line.data(), 1, m_line.size(), m_file);
    std::fflush(m_file);
    m_fileSize += static_cast<int64_t>(written);
}

void CLogWriter::ReadFileSize() {
    // In append mode the position before the first write need not be the end, so it is moved
    // there. A failed ftell gives -1 and counts as 0.
    std::fseek(m_file, 0, SEEK_END);
    long at = std::ftell(m_file);
    m_fileSize = at > 0 ? at : 0;
    m_sizeTick = platform::GetTickCount();
}

CLogWriter& GetLogWriter() {
    static CLogWriter writer;
    return writer;
}

bool CompareLogFileTime(const LogFileEntry& a, const LogFileEntry& b) {
    if (a.dosDate != b.dosDate) return a.dosDate < b.dosDate;
    return a.dosTime < b.dosTime;
}

void ListLogFiles(const std::string& folder, std::vector<LogFileEntry>& out, int64_t* total, bool* slow) {
    uint32_t begin = platform::GetTickCount();
    int64_t sum = 0;
    bool isSlow = false;
    for (const auto& e : platform::ListFolder(folder)) {
        if (e.isFolder) continue;
        LogFileEntry entry;
        entry.path = platform::JoinPath(folder, e.name);
        if (!isSlow && IsTickElapsed(&begin, 1000)) isSlow = true;
        // Once the listing has taken a second, the remaining files count as 0, so the total is
        // only a lower bound and the slow flag tells the caller so.
        entry.size = isSlow ? 0 : e.size;
        platform::Time64ToDosDateTime(e.mtimeSec, &entry.dosDate, &entry.dosTime);
        sum += entry.size;
        out.push_back(entry);
    }
    std::stable_sort(out.begin(), out.end(), CompareLogFileTime);
    if (total) *total = sum;
    if (slow) *slow = isSlow;
}

void CleanLogFolder(const std::string& folder, int limitMb, bool noTimeLimit) {
    std::vector<LogFileEntry> files;
    int64_t total = 0;
    bool slow = false;
    ListLogFiles(folder, files, &total, &slow);
    int64_t limit = static_cast<int64_t>(limitMb) * 1048576;
    if (total < limit && !slow) return;
    uint32_t begin = platform::GetTickCount();
    for (const auto& f : files) {
        if (platform::DeleteFileAt(f.path)) {
            total -= f.size;
            // With seven files of 1 MB and a limit of 5, three are deleted, as 5 MB is not yet
            // below the limit. After a slow listing the total cannot end the loop. A file that
            // cannot be deleted is passed over and stays in the total.
            if (!slow && total < limit) return;
        }
        if (!noTimeLimit && IsTickElapsed(&begin, 3000)) return;
    }
}

void DeleteOldLogFiles(const std::string& folder, int limitMb) { CleanLogFolder(folder, limitMb, false); }

void DebugTrace(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatV(format, args);
    va_end(args);
    if (text.size() > 510) text.resize(510);
    text += '\n';
    platform::DebugTraceText(platform::IsValidUtf8(text) ? platform::Utf8ToWide(text) : platform::AnsiToWide(text));
}

}  // namespace netcommon
