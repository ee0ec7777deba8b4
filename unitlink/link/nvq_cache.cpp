// Fixed-size ring files that keep unsent reports across link loss and restarts.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "nvq_link.h"

namespace {
// Writes every byte at `off`, resuming a short write: 0, or the error that
// stopped it (a short write alone sets none).
int WriteWhole(int fd, const void *data, size_t len, off_t off) {
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        const ssize_t n = pwrite(fd, p, len, off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        p += n;
        len -= size_t(n);
        off += n;
    }
    return 0;
}
}  // namespace

CNvqCacheData::CNvqCacheData(CNvqContext &kit, const char *fileName) : m_Kit(kit) {
    memset(m_szPath, 0, sizeof(m_szPath));
    snprintf(m_szName, sizeof(m_szName), "%s", fileName);
    memset(&m_Head, 0, sizeof(m_Head));
}

CNvqCacheData::~CNvqCacheData() { CloseCacheFile(); }

void CNvqCacheData::CloseCacheFile() {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_nState = -1;
    m_szReason = std::string(m_szName) + ": closed";
}

bool CNvqCacheData::IsOpen() {
    CKvoAutoLock lock(m_Mutex);
    return m_fd >= 0;
}

int CNvqCacheData::State(std::string *why) {
    CKvoAutoLock lock(m_Mutex);
    int state = m_fd < 0 ? -1 : m_nState;
    if (why) *why = state == 0 ? std::string() : m_szReason;
    return state;
}

bool CNvqCacheData::ReserveSpace(int64_t size) {
    int err;
    do {
        err = posix_fallocate(m_fd, 0, off_t(size));
    } while (err == EINTR);
    if (err == 0) return true;
    m_szReason = std::string(m_szPath) + ": no room for its " + std::to_string(size) + " bytes (" +
                 kvoErrorText(err) + ")";
    KVO_ERR("CNvqCacheData::ReserveSpace %s", m_szReason.c_str());
    return false;
}

void CNvqCacheData::StopTaking(const char *what, int err) {
    if (m_nState != 0) return;
    m_nState = -2;
    int held = m_nCount > 0 ? ((m_Head.nWritePos - m_Head.nReadPos) % m_nCount + m_nCount) % m_nCount : 0;
    m_szReason = std::string(m_szPath) + ": " + what + " failed (" + kvoErrorText(err) + "); the " +
                 std::to_string(held) + " records it holds are still sent, no more are taken";
    KVO_ERR("CNvqCacheData %s", m_szReason.c_str());
}

std::string CNvqCacheData::Path() {
    CKvoAutoLock lock(m_Mutex);
    return m_szPath;
}

tagNvqCacheHead CNvqCacheData::Head() {
    CKvoAutoLock lock(m_Mutex);
    return m_Head;
}

int CNvqCacheData::StoredCount() {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd < 0 || m_nCount <= 0) return 0;
    return ((m_Head.nWritePos - m_Head.nReadPos) % m_nCount + m_nCount) % m_nCount;
}

bool CNvqCacheData::OpenCacheFile(int length, int count) {
    CKvoAutoLock lock(m_Mutex);
    if (length > 0) m_nLength = length;
    if (count > 0) m_nCount = count;
    m_nState = -1;
    const char *folder = m_Kit.Settings().szDataPath;
    m_szReason = std::string(m_szName) + ": no data folder";
    if (!folder[0]) {
        KVO_INF("CNvqCacheData::OpenCacheFile GetCacheFile Error");
        m_szPath[0] = 0;
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        return false;
    }
    // Folder and name are joined with a separator whether or not the folder
    // text ends with one.
    size_t fl = strlen(folder);
    std::string path = std::string(folder) + (folder[fl - 1] == '/' ? "" : "/") + m_szName;
    if (path.size() >= sizeof(m_szPath)) {
        KVO_WRN("CNvqCacheData::OpenCacheFile path too long for %s", m_szName);
        m_szReason = std::string(m_szName) + ": the path is too long";
        m_szPath[0] = 0;
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        return false;
    }
    memcpy(m_szPath, path.c_str(), path.size() + 1);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    // A data folder that does not exist yet is made, as the log folder is;
    // without it every offline report would be lost.
    if (!CreateFolderTree(folder)) {
        const int err = errno;
        KVO_ERR("CNvqCacheData::OpenCacheFile cannot make the data folder %s, error:%s", folder,
                kvoErrorText(err).c_str());
        m_szReason = std::string(folder) + ": cannot make the folder (" + kvoErrorText(err) + ")";
        return false;
    }
    struct stat st;
    if (stat(m_szPath, &st) != 0) return InitCacheFile();
    m_fd = open(m_szPath, O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_szReason = std::string(m_szPath) + ": cannot open (" + kvoErrorText(errno) + ")";
        KVO_WRN("CNvqCacheData::OpenCacheFile(%s) Open Failed", m_szPath);
        return false;
    }
    int64_t want = int64_t(kCacheHeadSize) + int64_t(m_nCount) * m_nLength;
    if (int64_t(st.st_size) != want) {
        KVO_WRN("CNvqCacheData::OpenCacheFile(%s) CACHE_FILE_LENGTH(%d) != nFileLength(%d)", m_szPath, int(want),
                int(st.st_size));
        close(m_fd);
        m_fd = -1;
        return InitCacheFile();
    }
    tagNvqCacheHead h;
    bool headOk = pread(m_fd, &h, sizeof(h), 0) == ssize_t(sizeof(h));
    if (!headOk || h.nVersion != CACHE_FILE_VERSION || h.nCount != m_nCount || h.nLength != m_nLength ||
        h.nWritePos < 0 || h.nWritePos >= m_nCount) {
        KVO_WRN("CNvqCacheData::OpenCacheFile(%s) m_CacheHead.nVersion(%08X) != CACHE_FILE_VERSION(%08X) "
                "CacheCount(%d!=%d) CacheLen(%d!=%d)",
                m_szPath, headOk ? h.nVersion : 0u, CACHE_FILE_VERSION, headOk ? h.nCount : 0, m_nCount,
                headOk ? h.nLength : 0, m_nLength);
        close(m_fd);
        m_fd = -1;
        return InitCacheFile();
    }
    if (h.nReadPos < 0 || h.nReadPos >= m_nCount) {
        // The records and the write index are good: keep every record from the
        // write index back to the oldest one that holds data.  Some may have
        // been read already and are resent; none is dropped.
        int read = h.nWritePos;
        for (int i = 1; i < m_nCount; ++i) {
            int prev = (h.nWritePos - i + m_nCount) % m_nCount;
            int32_t rec[2] = {0, 0};
            off_t off = off_t(kCacheHeadSize) + off_t(prev) * m_nLength;
            if (pread(m_fd, rec, sizeof(rec), off) != ssize_t(sizeof(rec)) || rec[1] <= 0) break;
            read = prev;
        }
        KVO_WRN("CNvqCacheData::OpenCacheFile(%s) ReadPos(%d) out of range, %d records kept", m_szPath, h.nReadPos,
                ((h.nWritePos - read) % m_nCount + m_nCount) % m_nCount);
        h.nReadPos = read;  // written with the next head save
    }
    m_Head = h;
    // A file made by a kit that did not reserve its space may have holes: they
    // get their blocks now.  Without room, the records it holds are still read
    // back, but it takes no new ones.
    if (!ReserveSpace(want)) return false;
    m_nState = 0;
    KVO_INF("CNvqCacheData::OpenCacheFile(%s) Success WritePos(%d) ReadPos(%d)", m_szPath, h.nWritePos,
            h.nReadPos);
    return true;
}

bool CNvqCacheData::InitCacheFile() {
    m_fd = open(m_szPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (m_fd < 0) {
        m_szReason = std::string(m_szPath) + ": cannot make (" + kvoErrorText(errno) + ")";
        KVO_WRN("CNvqCacheData::InitCacheFile(%s) Open failed, error:%s", m_szPath, kvoErrorText(errno).c_str());
        return false;
    }
    int64_t size = int64_t(kCacheHeadSize) + int64_t(m_nCount) * m_nLength;
    // The whole length is reserved (and reads as zeros): a sparse file would
    // take records it could not write once the card is full.
    struct stat st;
    if (!ReserveSpace(size) || fstat(m_fd, &st) != 0 || st.st_size != size) {
        KVO_WRN("CNvqCacheData::InitCacheFile(%s) Length Error", m_szPath);
        close(m_fd);
        m_fd = -1;
        unlink(m_szPath);
        return false;
    }
    memset(&m_Head, 0, sizeof(m_Head));
    m_Head.nVersion = CACHE_FILE_VERSION;
    m_Head.nCount = m_nCount;
    m_Head.nLength = m_nLength;
    if (pwrite(m_fd, &m_Head, sizeof(m_Head), 0) != ssize_t(sizeof(m_Head))) {
        m_szReason = std::string(m_szPath) + ": cannot write its head (" + kvoErrorText(errno) + ")";
        KVO_WRN("CNvqCacheData::InitCacheFile(%s) Length Error", m_szPath);
        close(m_fd);
        m_fd = -1;
        return false;
    }
    m_nState = 0;
    KVO_INF("CNvqCacheData::InitCacheFile(%s) Success", m_szPath);
    return true;
}

void CNvqCacheData::SaveCacheData() {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd < 0) return;
    // A head that cannot be written stops the cache from taking records; the
    // head in memory still reads back what it holds.
    if (const int err = WriteWhole(m_fd, &m_Head, sizeof(m_Head), 0)) {
        KVO_WRN("CNvqCacheData::SaveCacheData Write Head Failed");
        StopTaking("writing the head", err);
    }
}

bool CNvqCacheData::WriteCacheData(int type, int dataLen, const void *data, bool saveHead) {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd < 0 || m_nState != 0) return false;
    std::vector<uint8_t> rec(size_t(m_nLength), 0);
    int32_t t = type, l = dataLen;
    memcpy(rec.data(), &t, 4);
    memcpy(rec.data() + 4, &l, 4);
    int stored = dataLen;
    if (stored > m_nLength - 8) stored = m_nLength - 8;
    if (stored > 0 && data) memcpy(rec.data() + 8, data, size_t(stored));
    off_t off = off_t(kCacheHeadSize) + off_t(m_Head.nWritePos) * m_nLength;
    if (const int err = WriteWhole(m_fd, rec.data(), rec.size(), off)) {
        // The slot at the write index is free: nothing held is touched, and
        // the cache keeps what it took rather than closing the file.
        KVO_WRN("CNvqCacheData::SaveCacheData(%s) write data failed", m_szPath);
        StopTaking("writing a record", err);
        return false;
    }
    m_Head.nWritePos = (m_Head.nWritePos + 1) % m_nCount;
    if (m_Head.nWritePos == m_Head.nReadPos) {
        m_Head.nReadPos = (m_Head.nReadPos + 1) % m_nCount;
        KVO_INF("CNvqCacheData::SaveCacheData(%s) Buffer Full WritePos(%d) ReadPos(%d)", m_szPath,
                m_Head.nWritePos, m_Head.nReadPos);
    }
    if (saveHead) SaveCacheData();
    return true;
}

bool CNvqCacheData::ReadCacheData(int &type, int &dataLen, void *data, int size, bool saveHead) {
    CKvoAutoLock lock(m_Mutex);
    if (m_fd < 0 || m_Head.nReadPos == m_Head.nWritePos) return false;
    off_t off = off_t(kCacheHeadSize) + off_t(m_Head.nReadPos) * m_nLength;
    if (lseek(m_fd, off, SEEK_SET) != off) {
        KVO_WRN("CNvqCacheData::ReadCacheData lseek(%d) ret(%d) failed", int(off), -1);
        return false;
    }
    std::vector<uint8_t> rec(size_t(m_nLength), 0);
    if (read(m_fd, rec.data(), rec.size()) != ssize_t(rec.size())) {
        KVO_WRN("CNvqCacheData::ReadCacheData read data failed");
        close(m_fd);
        m_fd = -1;
        return false;
    }
    int32_t t, l;
    memcpy(&t, rec.data(), 4);
    memcpy(&l, rec.data() + 4, 4);
    // The stored length comes from a file that may be damaged: bound it by
    // the record and by the caller's buffer.
    if (l < 0) l = 0;
    if (l > kCacheMaxData) l = kCacheMaxData;
    if (l > size) l = size;
    int stored = l < m_nLength - 8 ? l : m_nLength - 8;
    if (data && l > 0) {
        memset(data, 0, size_t(l));
        memcpy(data, rec.data() + 8, size_t(stored));
    }
    type = t;
    dataLen = l;
    m_Head.nReadPos = (m_Head.nReadPos + 1) % m_nCount;
    if (saveHead) SaveCacheData();
    return true;
}
