// The device's recordings (see recordings.h).
#include "recordings.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace fleetdev {

namespace {
bool PlainName(const char *f) {
    // Names of this folder only: no folder part.
    return f && f[0] && !strchr(f, '/') && strcmp(f, ".") != 0 && strcmp(f, "..") != 0;
}

// A frame's 20-byte head: type, length, time stamp; false at the end of the file.
bool ReadFrameHead(FILE *fp, int32_t &type, int32_t &len, uint64_t &ts) {
    // Bytes 16 to 19 are read but not used; the numbers are in the host's byte order.
    unsigned char h[20];
    if (fread(h, 1, 20, fp) != 20) return false;
    memcpy(&type, h, 4);
    memcpy(&len, h + 4, 4);
    memcpy(&ts, h + 8, 8);
    return true;
}
}  // namespace

bool MakeFolders(const std::string &folder) {
    if (folder.empty()) return false;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // stat succeeded, so errno is set here for callers that print the reason.
        errno = ENOTDIR;
        return false;
    }
    size_t slash = folder.find_last_of('/');
    // Parents first, by recursion; a slash at position 0 is the root and ends it.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // EEXIST is no failure if a folder is there: for "a/b/" the recursion has already made a/b,
    // and another process may also have been quicker.
    if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

std::vector<std::string> WriteRecordings(const std::string &folder, int count, int seconds) {
    std::vector<std::string> names;
    MakeFolders(folder);
    for (int k = 0; k < count; ++k) {
        char name[64];
        // FindRecFile reads the channel from the third character, so it must stay one digit, which
        // k % 4 ensures.
        snprintf(name, sizeof(name), "ch%d_%02d.rec", k % 4, k);
        FILE *f = fopen((folder + "/" + name).c_str(), "wb");
        if (!f) continue;
        unsigned char head[120] = {0};
        int32_t dt[6] = {2026, 1, 1, 8 + k, 0, 0};
        memcpy(head, dt, 24);
        uint64_t beg = uint64_t(k + 1) * 3600000;
        memcpy(head + 24, &beg, 8);
        int32_t total = seconds;
        memcpy(head + 32, &total, 4);
        bool whole = fwrite(head, 1, sizeof(head), f) == sizeof(head);
        std::vector<unsigned char> frame;
        // 25 frames a second, 40 ms apart, each second opening with a key frame (type 0). Ten
        // seconds make 10 frames of 3000 bytes and 240 of 600, so with all heads the file has
        // 179120 bytes.
        for (int i = 0; i < seconds * 25; ++i) {
            int32_t type = i % 25 == 0 ? 0 : 1;
            frame.assign(size_t(type == 0 ? 3000 : 600), 0);
            for (size_t b = 0; b < frame.size(); ++b) frame[b] = (unsigned char)(i + b + k);
            unsigned char h[20] = {0};
            int32_t len = int32_t(frame.size());
            uint64_t ts = beg + uint64_t(i) * 40;
            memcpy(h, &type, 4);
            memcpy(h + 4, &len, 4);
            memcpy(h + 8, &ts, 8);
            whole = whole && fwrite(h, 1, 20, f) == 20 && fwrite(frame.data(), 1, frame.size(), f) == frame.size();
        }
        // A recording the folder had no room for is not kept: a cut file
        // would be served as a whole one.
        if (fclose(f) != 0 || !whole) {
            // fclose may be the first to report a full disk, since it writes out buffered bytes;
            // testing it first also closes the file whatever whole says.
            unlink((folder + "/" + name).c_str());
            continue;
        }
        names.push_back(name);
    }
    return names;
}

bool RecordingFile::OpenFile(const char *path) {
    CloseFile();
    m_fp = fopen(path, "rb");
    if (!m_fp) return false;
    // Keeps the head for GetFileHead and SeekIFrame and leaves the file at byte 120, the first
    // frame.
    if (fread(m_head, 1, 120, m_fp) != 120) {
        CloseFile();
        return false;
    }
    return true;
}

void RecordingFile::CloseFile() {
    if (m_fp) fclose(m_fp);
    m_fp = nullptr;
}

bool RecordingFile::GetFileHead(unsigned char *head, int size) {
    if (!m_fp || size < 120) return false;
    memcpy(head, m_head, 120);
    return true;
}

bool RecordingFile::GetFilePos(kvo_uint64_t &pos) {
    if (!m_fp) return false;
    pos = kvo_uint64_t(ftell(m_fp));
    return true;
}

// size is the buffer's capacity on entry. With 1000 for a 3000-byte frame the call returns false,
// sets size to 3000 and steps back to the frame's head; at the end of the file it returns false
// with size unchanged.
bool RecordingFile::ReadFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) {
    if (!m_fp) return false;
    long at = ftell(m_fp);
    int32_t t, l;
    uint64_t s;
    if (!ReadFrameHead(m_fp, t, l, s)) return false;
    // Stops a damaged length from making the caller grow its buffer without limit.
    if (l < 0 || l > 8 * 1024 * 1024) return false;
    if (l > size) {
        // Too small a buffer: the caller grows it and reads again.
        fseek(m_fp, at, SEEK_SET);
        size = l;
        return false;
    }
    if (fread(buf, 1, size_t(l), m_fp) != size_t(l)) return false;
    type = t;
    len = l;
    ts = s;
    return true;
}

bool RecordingFile::SeekIFrame(int offset) {
    // Offset in seconds from the begin: the key frame of that second.
    if (!m_fp || offset < 0) return false;
    fseek(m_fp, 120, SEEK_SET);
    uint64_t beg;
    memcpy(&beg, m_head + 24, 8);
    for (;;) {
        long at = ftell(m_fp);
        int32_t t, l;
        uint64_t s;
        if (!ReadFrameHead(m_fp, t, l, s)) return false;
        // With a begin of 3600000 and offset 3 this takes the first key frame at 3603000 or later,
        // frame 75 of a file from WriteRecordings, and returns to its head so that ReadFrame
        // delivers it next.
        if (t == 0 && s >= beg + uint64_t(offset) * 1000) {
            fseek(m_fp, at, SEEK_SET);
            return true;
        }
        if (l < 0 || fseek(m_fp, l, SEEK_CUR) != 0) return false;
    }
}

bool RecordingFile::ReadIFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) {
    for (;;) {
        // Other frames pass through buf as well, so it must hold them too; a false from a short
        // buffer hands the needed size on.
        if (!ReadFrame(type, len, ts, buf, size)) return false;
        if (type == 0) return true;
    }
}

bool RecordingAdapter::DownRecFile(const char *file) {
    // Only the recordings of the folder, by their plain names.
    if (!PlainName(file)) return false;
    struct stat st;
    if (stat((m_folder + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    ++m_downloads;
    return true;
}

bool RecordingAdapter::InitRecFile(CKVORecFile **file) {
    *file = new RecordingFile();
    return true;
}

void RecordingAdapter::FreeRecFile(CKVORecFile *file) { delete file; }

void RecordingAdapter::FindRecFile(int, int, int, int, int, int fileType, int chn, KVO_FOUND_FILE found,
                                   void *foundUser, KVO_CANCELLED cancelled, void *cancelUser) {
    DIR *d = opendir(m_folder.c_str());
    if (!d) return;
    while (struct dirent *e = readdir(d)) {
        // A break, not a return, so that closedir still runs.
        if (cancelled && cancelled(cancelUser)) break;
        std::string n = e->d_name;
        if (n.size() < 5 || n.compare(n.size() - 4, 4, ".rec") != 0) continue;
        int c = n[2] - '0';
        // A chn outside 0 to 15, such as -1, lists all channels.
        if (chn >= 0 && chn < 16 && c != chn) continue;
        RecordEntry r;
        // Size and seconds stay 0 when the file cannot be read.
        memset(&r, 0, sizeof(r));
        snprintf(r.name, sizeof(r.name), "%s", n.c_str());
        r.channel = c;
        struct stat st;
        if (stat((m_folder + "/" + n).c_str(), &st) == 0) r.size = uint64_t(st.st_size);
        r.fileType = fileType;
        FILE *f = fopen((m_folder + "/" + n).c_str(), "rb");
        if (f) {
            unsigned char h[120];
            if (fread(h, 1, 120, f) == 120) memcpy(&r.seconds, h + 32, 4);
            fclose(f);
        }
        // r lives on the stack, so the pointer holds only during the call; RecordEntry must match
        // the layout of _tagKVORecFile.
        found(reinterpret_cast<_tagKVORecFile *>(&r), foundUser);
    }
    closedir(d);
}

}  // namespace fleetdev
