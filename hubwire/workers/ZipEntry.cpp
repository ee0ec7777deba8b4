#include "hubwire/workers/ZipEntry.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "hubwire/netcommon/LogWriter8.h"

namespace hubworkers {

namespace {

struct MemoryZip {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* zip = static_cast<MemoryZip*>(opaque);
    zip->pos = 0;
    return zip;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    uint64_t left = zip->pos < zip->size ? zip->size - zip->pos : 0;
    uint64_t n = size < left ? size : left;
    if (n) std::memcpy(buf, zip->data + zip->pos, size_t(n));
    zip->pos += n;
    return uLong(n);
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
    if (offset > zip->size || base + offset > zip->size) return -1;
    zip->pos = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

// Deflate cannot expand by more than about 1032:1.
constexpr uint64_t kMaxRatio = 1100;

}  // namespace

bool UnzipEntry(const void* zipData, uint64_t zipSize, const char* entryName, std::vector<uint8_t>& out,
                uint64_t cap) {
    size_t base = out.size();
    return detail::UnzipEntryInto(
        zipData, zipSize, entryName, cap,
        [&](size_t n) {
            out.resize(base + n);
            return out.data() + base;
        },
        [&] { out.resize(base); });
}

bool UnzipEntry(const void* zipData, uint64_t zipSize, const char* entryName, RawBuffer& out, uint64_t cap) {
    size_t base = out.size();
    return detail::UnzipEntryInto(
        zipData, zipSize, entryName, cap,
        [&](size_t n) {
            out.resize(base + n);
            return out.data() + base;
        },
        [&] { out.resize(base); });
}

bool detail::UnzipEntryInto(const void* zipData, uint64_t zipSize, const char* entryName, uint64_t cap,
                            const std::function<uint8_t*(size_t)>& grow, const std::function<void()>& undo) {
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
    unzFile archive = unzOpen2_64("memory", &funcs);
    if (!archive) return false;
    bool ok = false;
    bool grown = false;
    do {
        if (unzLocateFile(archive, entryName, 1) != UNZ_OK) break;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        uint64_t declared = info.uncompressed_size;
        if (declared > cap || (declared > 65536 && declared / kMaxRatio > info.compressed_size)) {
            netcommon::GetLogWriter().Log(2, "UnzipEntry %s declares %llu bytes from %llu, refused", entryName,
                                          (unsigned long long)declared, (unsigned long long)info.compressed_size);
            break;
        }
        if (unzOpenCurrentFile(archive) != UNZ_OK) break;
        uint8_t* dest = grow(size_t(declared));
        grown = true;
        size_t got = 0;
        bool failed = false;
        while (got < declared) {
            unsigned want = unsigned(std::min<uint64_t>(declared - got, 1u << 24));
            int n = unzReadCurrentFile(archive, dest + got, want);
            if (n <= 0) {
                failed = true;
                break;
            }
            got += size_t(n);
        }
        uint8_t extra = 0;
        if (!failed && unzReadCurrentFile(archive, &extra, 1) != 0) failed = true;
        int closed = unzCloseCurrentFile(archive);
        ok = !failed && closed == UNZ_OK;
    } while (false);
    unzClose(archive);
    if (!ok && grown) undo();
    return ok;
}

}  // namespace hubworkers
