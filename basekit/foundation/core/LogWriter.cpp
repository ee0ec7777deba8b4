#include "basekit/foundation/core/LogWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/TimeUtils.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"
#include "platform/core/Tick.h"

namespace {

std::string ToPath(const std::wstring& w) { return platform::NormalizeSeparators(platform::WideToUtf8(w)); }

// Deletes a file only when no writer holds it open (writers keep a shared flock).
bool DeleteIfUnused(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;  // cannot be checked, so it is skipped
    bool deleted = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) deleted = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return deleted;
}

// "%04d-%02d-%02d   %02d:%02d:%02d   " without a printf per field.
void FormatStamp(const platform::SystemTime& t, std::string* out) {
    if (t.wYear > 9999 || t.wMonth > 99 || t.wDay > 99 || t.wHour > 99 || t.wMinute > 99 || t.wSecond > 99) {
        *out = platform::Format("%04d-%02d-%02d   %02d:%02d:%02d   ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                t.wSecond);
        return;
    }
    char b[24];
    auto two = [&b](int at, int v) {
        b[at] = static_cast<char>('0' + v / 10);
        b[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, t.wYear / 100);
    two(2, t.wYear % 100);
    b[4] = '-';
    two(5, t.wMonth);
    b[7] = '-';
    two(8, t.wDay);
    b[10] = b[11] = b[12] = ' ';
    two(13, t.wHour);
    b[15] = ':';
    two(16, t.wMinute);
    b[18] = ':';
    two(19, t.wSecond);
    b[21] = b[22] = b[23] = ' ';
    out->assign(b, 24);
}

// Appends the text, cut to `room` bytes, when every character is below 0x80
// (every code page maps those to the same single bytes); false, and `out` as it
// was, otherwise.
bool AppendAscii(const std::wstring& text, size_t room, std::string& out) {
    const size_t at = out.size();
    const size_t n = std::min(text.size(), room);
    out.resize(at + n);
    char* dst = out.data() + at;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = static_cast<uint32_t>(text[i]);
        if (c >= 0x80) {
            out.resize(at);
            return false;
        }
        if (i < n) dst[i] = static_cast<char>(c);
    }
    return true;
}

}  // namespace

CLogWriter::CLogWriter() { Init(GetModuleFolderPath(), GetModuleName(nullptr, 1)); }

CLogWriter::CLogWriter(const std::wstring& appFolder, const std::wstring& moduleName) { Init(appFolder, moduleName); }

void CLogWriter::Init(const std::wstring& appFolder, const std::wstring& moduleName) {
    std::wstring folder = appFolder;
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder.push_back(L'/');
    m_strLogFolder = platform::Format(L"%sLog/", folder.c_str());
    m_strIniPath = platform::Format(L"%sLOG.INI", folder.c_str());
    m_strModuleName = moduleName;
    m_strProcessName = GetProcessName();
    m_line.reserve(kLineBytes);
    m_format.reserve(kLineBytes);
    m_dwConfigTick = platform::GetTickCount();
    ReadConfig();
}

CLogWriter::~CLogWriter() {
    CAutoLock lock(&m_cs);
    CloseFile();
}

void CLogWriter::ReadConfig() {
    int level = platform::GetProfileInt(L"LOG", L"LEVEL", 2, m_strIniPath.c_str());
    int size = platform::GetProfileInt(L"LOG", L"SIZE", 5, m_strIniPath.c_str());
    if (size <= 5 || size > 1024) size = 5;
    CAutoLock lock(&m_cs);
    m_nLevel = level;
    m_nSize = size;
}

std::wstring CLogWriter::MakeFileName() const { return MakeFileNameFor(m_stStart, m_stEnd); }

std::wstring CLogWriter::MakeFileNameFor(const platform::SystemTime& start, const platform::SystemTime& end) const {
    return platform::Format(L"%s%s----%s----%4d-%02d-%02d %02d-%02d-%02d----%4d-%02d-%02d %02d-%02d-%02d.log",
                            m_strLogFolder.c_str(), m_strProcessName.c_str(), m_strModuleName.c_str(), start.wYear,
                            start.wMonth, start.wDay, start.wHour, start.wMinute, start.wSecond,
                            end.wYear, end.wMonth, end.wDay, end.wHour, end.wMinute,
                            end.wSecond);
}

std::wstring CLogWriter::GetCurrentFileName() const {
    CAutoLock lock(const_cast<CMutexLock*>(&m_cs));
    return m_fd >= 0 ? m_strFileName : std::wstring();
}

bool CLogWriter::OpenFile() {
    if (m_fd >= 0) return true;
    DeleteOldLogFiles(m_strLogFolder, m_nSize);
    m_stStart = platform::GetLocalTime();
    m_stEnd = m_stStart;
    m_strFileName = MakeFileName();
    CreateDirTree(m_strLogFolder.c_str());
    std::string path = ToPath(m_strFileName);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::flock(fd, LOCK_SH | LOCK_NB);  // marks the file as in use for every clean-up
    m_fd = fd;
    ReadFileSize();
    return true;
}

void CLogWriter::CloseFile() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    std::wstring finalName = MakeFileName();
    if (finalName != m_strFileName) {
        platform::RenameFile(ToPath(m_strFileName), ToPath(finalName));  // a failure keeps the opening name
        m_strFileName = finalName;
    }
}

void CLogWriter::WriteLine(const std::wstring& text) {
    CAutoLock lock(&m_cs);
    m_line.assign(kStampBytes, ' ');
    AppendBody(text);
    WriteLineAt(platform::GetTickCount());
}

void CLogWriter::AppendBody(const std::wstring& text) {
    const size_t room = kLineBytes - kStampBytes - 2;
    if (!AppendAscii(text, room, m_line)) {
        std::string body = platform::WideToAnsi(text);
        m_line.append(body, 0, std::min(body.size(), room));
    }
}

void CLogWriter::WriteLineAt(uint32_t nowTick) {
    if (m_fd < 0 && !OpenFile()) return;
    if (IsTickElapsedAt(m_sizeCheckTick, nowTick, 1000)) ReadFileSize();
    const platform::SystemTime now = platform::GetLocalTime();
    if (m_fileSize > kRollBytes) {
        // A new file opened within the same second would get this very name and
        // append to this file again; it is written on until the name changes.
        if (!platform::SameSecond(now, m_stStart)) {
            ::close(m_fd);  // keeps its opening name
            m_fd = -1;
            if (!OpenFile()) return;
        }
    }
    // m_line holds kStampBytes of room for the stamp, then the message.
    m_stEnd = now;
    if (!platform::SameSecond(m_stEnd, m_stampTime) || m_stamp.empty()) {
        FormatStamp(m_stEnd, &m_stamp);
        m_stampTime = m_stEnd;
    }
    m_line.replace(0, kStampBytes, m_stamp);
    if (m_line.size() > kLineBytes - 2) m_line.resize(kLineBytes - 2);  // a stamp past year 9999
    m_line += "\r\n";
    const char* p = m_line.data();
    size_t left = m_line.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
        m_fileSize += n;
    }
}

void CLogWriter::ReadFileSize() {
    struct stat st;
    if (::fstat(m_fd, &st) == 0) m_fileSize = st.st_size;
    m_sizeCheckTick = platform::GetTickCount();
}

void CLogWriter::LogV(int level, const wchar_t* format, va_list args) {
    // One tick read serves the settings timer and the size rule of this line.
    const uint32_t now = platform::GetTickCount();
    uint32_t last = m_dwConfigTick.load(std::memory_order_relaxed);
    if (IsTickElapsedAt(last, now, 60000)) {
        if (m_dwConfigTick.compare_exchange_strong(last, now)) ReadConfig();
    }
    if (level < m_nLevel || !format) return;
    CAutoLock lock(&m_cs);
    m_line.assign(kStampBytes, ' ');
    // Plain ASCII messages are formatted straight into the line; anything else
    // goes through the full formatter and the code-page conversion.
    va_list copy;
    va_copy(copy, args);
    const bool plain = platform::AppendFormatAscii(m_line, format, copy);
    va_end(copy);
    if (plain) {
        if (m_line.size() > kLineBytes - 2) m_line.resize(kLineBytes - 2);
    } else {
        m_format = platform::FormatV(format, args);
        if (m_format.size() > kLineBytes) m_format.resize(kLineBytes);
        AppendBody(m_format);
    }
    WriteLineAt(now);
}

void CLogWriter::Log(int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(level, format, args);
    va_end(args);
}

void CLogWriter::LogHex(int level, const void* data, int length, const wchar_t* prefixFormat, ...) {
    if (level < m_nLevel || !prefixFormat) return;
    va_list args;
    va_start(args, prefixFormat);
    std::wstring line = platform::FormatV(prefixFormat, args);
    va_end(args);
    line += L"  ";
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 0) length = 0;
    const int shown = std::min(length, kHexBytes);
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int i = 0; i < shown; ++i) {
        if (i) line += L' ';
        line += kDigits[bytes[i] >> 4];
        line += kDigits[bytes[i] & 15];
    }
    if (shown < length) line += L" ...";
    Log(level, L"%s", line.c_str());
}

bool CompareLogFileTime(const LogFileRecord& a, const LogFileRecord& b) {
    if (a.dosDate != b.dosDate) return a.dosDate < b.dosDate;
    return a.dosTime < b.dosTime;
}

bool ListLogFiles(const std::wstring& folder, std::vector<LogFileRecord>& files, int64_t& total, bool& slow) {
    files.clear();
    total = 0;
    slow = false;
    std::string dir = ToPath(folder);
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    uint32_t start = platform::GetTickCount();
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string path = dir + e->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        LogFileRecord rec;
        rec.path = platform::Utf8ToWide(path);
        platform::Time64ToDosDateTime(static_cast<int64_t>(st.st_mtim.tv_sec), &rec.dosDate, &rec.dosTime);
        if (!slow && platform::GetTickCount() - start >= 1000) slow = true;
        if (!slow) {
            rec.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
            total += rec.size;
        }
        files.push_back(std::move(rec));
    }
    ::closedir(d);
    std::stable_sort(files.begin(), files.end(), CompareLogFileTime);
    return true;
}

void CleanLogFolder(const std::wstring& folder, int limitMB, bool noTimeLimit) {
    std::vector<LogFileRecord> files;
    int64_t total = 0;
    bool slow = false;
    if (!ListLogFiles(folder, files, total, slow)) return;
    const int64_t limit = static_cast<int64_t>(limitMB) * 1048576;
    if (total < limit && !slow) return;
    uint32_t start = platform::GetTickCount();
    for (const auto& f : files) {
        if (DeleteIfUnused(ToPath(f.path))) {
            total -= f.size;
            if (!slow && total < limit) break;
        }
        if (!noTimeLimit && platform::GetTickCount() - start >= 3000) break;
    }
}

void DeleteOldLogFiles(const std::wstring& folder, int limitMB) { CleanLogFolder(folder, limitMB, false); }
