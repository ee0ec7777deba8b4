/*
 * Inflates one named zip entry straight from memory by giving minizip a set of file callbacks that
 * work on a MemoryZip cursor instead of a disk file. UnzipEntryInto finds the entry, checks its
 * declared size, lets the caller make room through grow, reads the data and calls undo if anything
 * fails after that. UnzipFileToBuffer is the same path with a vector as the destination. The
 * cursor lives on the stack of UnzipEntryInto, so the archive handle is closed before that
 * function returns.
 */
#include "hubwire/netcommon/Unzip.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "hubwire/netcommon/LogWriter8.h"

namespace netcommon {

namespace {

struct MemoryZip {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
    // Only pure read mode is accepted; a null stream makes the open fail.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* zip = static_cast<MemoryZip*>(opaque);
    zip->pos = 0;
    return zip;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    // Reads past the end are shortened, not refused: with size 100 and pos 90, a request for 32
    // bytes copies 10 and returns 10. At the end it returns 0 and memcpy is skipped.
    uint64_t left = zip->pos < zip->size ? zip->size - zip->pos : 0;
    uint64_t n = size < left ? size : left;
    if (n) std::memcpy(buf, zip->data + zip->pos, static_cast<size_t>(n));
    zip->pos += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* zip = static_cast<MemoryZip*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = zip->pos; break;
        case ZLIB_FILEFUNC_SEEK_END: base = zip->size; break;
        default: return -1;
    }
    // The offset is tested alone first so that the sum cannot wrap around with a huge value.
    // Seeking exactly to the end is allowed, and a refused seek leaves pos where it was.
    if (offset > zip->size || base + offset > zip->size) return -1;
    zip->pos = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

// Deflate cannot expand by more than about 1032:1.
constexpr uint64_t kMaxRatio = 1100;

}  // namespace

bool UnzipEntryInto(const void* zipData, uint64_t zipSize, const char* entryName, uint64_t cap,
                    const std::function<uint8_t*(size_t)>& grow, const std::function<void()>& undo,
                    const char* logName) {
    if (!zipData || zipSize == 0 || !entryName) return false;
    MemoryZip zip;
    zip.data = static_cast<const uint8_t*>(zipData);
    zip.size = zipSize;
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = MemOpen;
    funcs.zread_file = MemRead;
    funcs.zwrite_file = MemWrite;
    funcs.ztell64_file = MemTell;
    funcs.zseek64_file = MemSeek;
    funcs.zclose_file = MemClose;
    funcs.zerror_file = MemError;
    funcs.opaque = &zip;

    // The name is only a label, since MemOpen ignores it and takes the data from opaque.
    unzFile archive = unzOpen2_64("memory", &funcs);
    if (!archive) {
        GetLogWriter().Log(2, "%s archive of %llu bytes not readable", logName,
                           static_cast<unsigned long long>(zipSize));
        return false;
    }
    bool ok = false;
    bool grown = false;
    // Runs once; each break jumps to the shared cleanup below, so the archive is closed and undo
    // considered on every path.
    do {
        if (unzLocateFile(archive, entryName, 1) != UNZ_OK) break;  // exact, case-sensitive
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        uint64_t declared = info.uncompressed_size;
        // The ratio test applies above 65536 bytes. For 1,100,000 declared bytes the division
        // gives 1000, so 1000 compressed bytes pass and 999 are refused.
        if (declared > cap || (declared > 65536 && declared / kMaxRatio > info.compressed_size)) {
            GetLogWriter().Log(2, "%s %s declares %llu bytes from %llu, refused", logName, entryName,
                               static_cast<unsigned long long>(declared),
                               static_cast<unsigned long long>(info.compressed_size));
            break;
        }
        if (unzOpenCurrentFile(archive) != UNZ_OK) break;
        uint8_t* dest = grow(static_cast<size_t>(declared));
        grown = true;
        size_t got = 0;
        bool failed = false;
        while (got < declared) {
            // Pieces of at most 16 MB keep the count within the int that minizip returns.
            unsigned want = static_cast<unsigned>(std::min<uint64_t>(declared - got, 1u << 24));
            int n = unzReadCurrentFile(archive, dest + got, want);
            // Zero here means the data ended before the declared size, and a negative value is a
            // minizip error.
            if (n <= 0) {
                failed = true;
                break;
            }
            got += static_cast<size_t>(n);
        }
        // Nothing may follow the declared size.
        uint8_t extra = 0;
        if (!failed && unzReadCurrentFile(archive, &extra, 1) != 0) failed = true;
        // Closing after a full read checks the CRC.
        int closed = unzCloseCurrentFile(archive);
        if (failed || closed != UNZ_OK) {
            GetLogWriter().Log(2, "%s %s corrupt (read %zu of %llu, close %d)", logName, entryName, got,
                               static_cast<unsigned long long>(declared), closed);
            break;
        }
        ok = true;
    } while (false);
    unzClose(archive);
    if (!ok && grown) undo();
    return ok;
}

int UnzipFileToBuffer(const void* zipData, int zipSize, const char* entryName, std::vector<uint8_t>& out) {
    if (zipSize <= 0) return 0;
    size_t base = out.size();
    bool ok = UnzipEntryInto(
        zipData, static_cast<uint64_t>(zipSize), entryName, kMaxUnzipEntry,
        [&](size_t n) {
            // With 10 bytes already in `out` and an entry of 5, the vector grows to 15 and the
            // data goes in at index 10. The pointer is taken after the resize because that may
            // move the storage.
            out.resize(base + n);
            return out.data() + base;
        },
        [&] { out.resize(base); }, "UnzipFileToBuffer");
    return ok ? 1 : 0;
}

}  // namespace netcommon
