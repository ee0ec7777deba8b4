// The logger and the file and folder helpers.
#include "kvo_base.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The bracket is left open on purpose: the format in WriteV closes it with "]:".
const char *LevelTag(int level) {
    switch (level) {
    case KVO_LOG_INF: return "[INF";
    case KVO_LOG_DBG: return "[DBG";
    case KVO_LOG_WRN: return "[WRN";
    case KVO_LOG_ERR: return "[ERR";
    default: return "[???";
    }
}
// In bytes, tested after a line has been written, so a file may pass the limit by part of one
// line.
const int64_t kLogFileLimit = 204800;
}  // namespace

CKvoLog &CKvoLog::Instance() {
    // Never freed while the library is loaded; KVONET_InInitialize resets it,
    // so a late line from a thread that has not ended yet is still safe.
    static CKvoLog *log = new CKvoLog();
    return *log;
}

CKvoLog::~CKvoLog() { CloseLogFile(); }

bool CKvoLog::Init(const char *name, const char *folder, int maxMB, int level, int outputs) {
    CKvoAutoLock lock(m_Mutex);
    snprintf(m_prefix, sizeof(m_prefix), "[%s]", name ? name : "");
    m_prefixLen = int(strlen(m_prefix));
    // A folder of "/logs" with the name "kit" gives "/logs/kit". A null or empty folder keeps the
    // one already set. The open file is closed only if the result differs, so the next line then
    // opens a file in the new place.
    if (folder && *folder) {
        std::string f = folder;
        if (f.back() != '/') f += "/";
        f += name ? name : "";
        if (f != m_folder) {
            if (m_fd >= 0) { close(m_fd); m_fd = -1; m_size = 0; }
            m_folder = f;
        }
    }
    m_maxMB = maxMB;
    m_level = level;
    m_outputs = outputs;
    return true;
}

void CKvoLog::SetLevelAndOutputs(int level, int outputs) {
    CKvoAutoLock lock(m_Mutex);
    m_level = level;
    m_outputs = outputs;
}

void CKvoLog::Reset() {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_file.clear();
    m_folder.clear();
    m_outputs = 0;
    m_level = KVO_LOG_DBG;
    m_prefix[0] = 0;
    m_prefixLen = 0;
}

std::string CKvoLog::CurrentFile() {
    CKvoAutoLock lock(m_Mutex);
    return m_file;
}

void CKvoLog::Write(int level, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    WriteV(level, fmt, ap);
    va_end(ap);
}

void CKvoLog::WriteV(int level, const char *fmt, va_list ap) {
    // This first test spares filtered lines the lock. It is repeated under the lock because Init,
    // Reset or SetLevelAndOutputs may have changed the settings in between.
    if ((m_outputs & (KVO_LOG_CONSOLE | KVO_LOG_FILE)) == 0 || level < m_level) return;
    CKvoAutoLock lock(m_Mutex);
    if ((m_outputs & (KVO_LOG_CONSOLE | KVO_LOG_FILE)) == 0 || level < m_level) return;
    struct tm t = LocalNow();
    int n = snprintf(m_line, sizeof(m_line), "%s%04d-%02d-%02d %02d:%02d:%02d  %s]:", m_prefix,
                     t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                     LevelTag(level));
    // The text is limited to 995 characters minus the prefix length; the line
    // therefore always fits the buffer with its "\r\n".
    int textMax = 995 - m_prefixLen;
    char text[1000];
    // vsnprintf returns the length the full text would have had, hence the clamp below. With the
    // prefix "[kit]" textMax is 990, so a text of 2000 characters returns 2000 but only 990 are
    // copied. A negative result means a formatting error and logs an empty text.
    int tn = vsnprintf(text, size_t(textMax) + 1, fmt, ap);
    if (tn < 0) tn = 0;
    if (tn > textMax) tn = textMax;
    memcpy(m_line + n, text, size_t(tn));
    n += tn;
    m_line[n++] = '\r';
    m_line[n++] = '\n';
    m_line[n] = 0;
    if (m_outputs & KVO_LOG_CONSOLE) {
        fputs(m_line, stdout);
        fflush(stdout);
    }
    if (m_outputs & KVO_LOG_FILE) WriteLogFile(m_line, size_t(n));
}

// Called from WriteLogFile when no file is open, so a file appears only once there is a line to
// write. Returns false while no folder is set.
bool CKvoLog::OpenLogFile() {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd >= 0) return true;
    if (m_folder.empty()) return false;
    CreateFolders(m_folder);
    // Pruning comes before the new file is created, so that file can't be deleted by it. Every
    // regular file in the folder counts, whatever its name.
    PruneFolder(m_folder, m_maxMB);
    struct tm t = LocalNow();
    char name[64];
    snprintf(name, sizeof(name), "%04d_%02d_%02d %02d_%02d_%02d.log", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    m_file = m_folder + "/" + name;
    // Files rotated within the same second get a suffix rather than growing
    // the full file again.
    for (int k = 1; FileSize(m_file) >= kLogFileLimit && k < 1000; ++k) {
        char alt[96];
        // The first 19 characters are the date and time without ".log". FileSize gives 0 for a
        // missing file, so the loop stops at the first name that is unused or still has room.
        snprintf(alt, sizeof(alt), "%.19s_%d.log", name, k);
        m_file = m_folder + "/" + alt;
    }
    // Log lines hold positions and packets: readable by the owner and group only.
    m_fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (m_fd < 0) return false;
    // The mode given to open is reduced by the umask and ignored for an existing file, so it is
    // set again here.
    fchmod(m_fd, 0640);
    struct stat st;
    // Appending may continue an existing file, so the count starts from its real size and not from
    // 0.
    m_size = fstat(m_fd, &st) == 0 ? st.st_size : 0;
    return true;
}

void CKvoLog::WriteLogFile(const char *line, size_t len) {
    if (m_fd < 0 && !OpenLogFile()) return;
    size_t done = 0;
    // write may take only part of the line, so the rest is offered again. On a real error the rest
    // of the line is lost and the file closed; the next line then tries to open one anew.
    while (done < len) {
        ssize_t w = write(m_fd, line + done, len - done);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            close(m_fd);
            m_fd = -1;
            m_size = 0;
            return;
        }
        done += size_t(w);
    }
    m_size += int64_t(len);
    if (m_size >= kLogFileLimit) CloseLogFile();
}

void CKvoLog::CloseLogFile() {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd >= 0) close(m_fd);
    // m_file is kept, so CurrentFile still names the last file after a rotation; Reset is what
    // clears it.
    m_fd = -1;
    m_size = 0;
}

// ---------------------------------------------------------------- files

bool CreateFolderTree(const std::string &path) {
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of("/\\");
    // The parent's result is ignored because the mkdir below fails anyway if the parent is
    // missing. The test for slash > 0 ends the recursion at the root.
    if (slash != std::string::npos && slash > 0) CreateFolderTree(path.substr(0, slash));
    // EEXIST counts as success: another thread or process may have made the folder since the stat
    // above.
    return mkdir(path.c_str(), 0750) == 0 || errno == EEXIST;
}

bool CreateFolders(const std::string &path) {
    // Starts at 1 to pass over a leading slash: "/a/b/" creates "/a", then "/a/b". Failures are
    // not reported here; OpenLogFile notices them when open fails.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') CreateFolderTree(path.substr(0, i));
    if (!path.empty() && path.back() != '/') CreateFolderTree(path);
    return true;
}

// Returns the total size in bytes and fills the list oldest first, an order PruneFolder relies on.
// A folder that can't be opened gives 0 and an empty list.
int64_t ListFiles(const std::string &folder, std::vector<KvoFileInfo> &files) {
    files.clear();
    int64_t total = 0;
    DIR *d = opendir(folder.c_str());
    if (!d) return 0;
    while (struct dirent *e = readdir(d)) {
        std::string p = folder + "/" + e->d_name;
        struct stat st;
        if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        struct tm t;
        time_t mt = st.st_mtime;
        localtime_r(&mt, &t);
        KvoFileInfo fi;
        fi.path = p;
        fi.size = st.st_size;
        // Packs years since 1980, month and day into 7, 4 and 5 bits: tm_year 100, tm_mon 2 and
        // day 5 give 20 << 9 | 3 << 5 | 5 = 10341.
        fi.dosDate = uint16_t(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
        fi.dosTime = uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
        fi.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        files.push_back(fi);
        total += fi.size;
    }
    closedir(d);
    // The packed time has steps of two seconds, so the nanosecond time decides between close
    // files, and the path settles the rest to keep the order stable between calls.
    std::sort(files.begin(), files.end(), [](const KvoFileInfo &a, const KvoFileInfo &b) {
        if (a.dosDate != b.dosDate) return a.dosDate < b.dosDate;
        if (a.dosTime != b.dosTime) return a.dosTime < b.dosTime;
        if (a.mtime != b.mtime) return a.mtime < b.mtime;
        return a.path < b.path;
    });
    return total;
}

bool PruneFolder(const std::string &folder, int maxMB) {
    std::vector<KvoFileInfo> files;
    int64_t total = ListFiles(folder, files);
    int64_t limit = int64_t(maxMB) * 1048576;
    size_t i = 0;
    // Deletes oldest first until the total is below the limit; 10 MB means below 10485760 bytes. A
    // file that can't be deleted is passed over and still counts. A limit of 0 can't be met, so
    // all files are tried and the result is false.
    while (total >= limit) {
        if (i >= files.size()) return false;
        if (unlink(files[i].path.c_str()) == 0) total -= files[i].size;
        ++i;
    }
    return true;
}

int64_t FileSize(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_size;
}

bool RemoveFile(const std::string &path) { return unlink(path.c_str()) == 0; }

// Appends to out without clearing it. Empty fields are kept: "a,,b" gives "a", "" and "b", and an
// empty text gives one empty string.
void SplitString(const std::string &text, char sep, std::vector<std::string> &out) {
    size_t start = 0;
    for (;;) {
        size_t p = text.find(sep, start);
        if (p == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, p - start));
        start = p + 1;
    }
}

std::string kvoErrorText(int err) {
    char buf[256];
    buf[0] = 0;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU variant returns the text, which need not be in buf; the other variant fills buf and
    // returns a status.
    return strerror_r(err, buf, sizeof(buf));
#else
    strerror_r(err, buf, sizeof(buf));
    return buf;
#endif
}
