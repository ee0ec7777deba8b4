// The session base of the file and record kinds: connect and direct modes,
// the send and receive loop, the file helpers; root-confined paths; SHA-256.
#include "nvq_sess_file.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Text beyond 1023 bytes is cut, because vsnprintf keeps the last byte of the buffer for the
// terminator.
std::string nvqs::Fmt(const char *fmt, ...) {
    char b[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(b, sizeof(b), fmt, ap);
    va_end(ap);
    return b;
}

// ---------------------------------------------------------------- paths
namespace {
// Guards g_Root. An empty root means that NvqResolveUnderRoot refuses every path.
CKvoMutex g_RootMutex;
std::string g_Root;

// realpath follows links and needs the whole path to exist, so a missing file gives false and
// leaves out unchanged.
bool RealPath(const std::string &p, std::string &out) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return false;
    out = buf;
    return true;
}

// Compares text only, so links must be resolved beforehand for a final answer. The root itself
// does not count as under it. The separator check keeps siblings out: with root /data/rec,
// /data/rec/a passes but /data/rec2/a fails. Root "/" already ends in the separator and needs its
// own case.
bool Under(const std::string &root, const std::string &p) {
    if (p == root) return false;
    if (root == "/") return p.size() > 1;
    return p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/';
}
}  // namespace

void NvqSetFileRoot(const char *root) {
    CKvoAutoLock lock(g_RootMutex);
    // Cleared first, so a folder that cannot be resolved turns path access off instead of leaving
    // the previous root active.
    g_Root.clear();
    if (root && root[0]) {
        std::string r;
        // Stored in resolved form because Under compares it with the results of realpath.
        if (RealPath(root, r)) g_Root = r;
        else KVO_WRN("NvqSetFileRoot() the folder %s does not exist; no file is served by path", root);
    }
}

// Returns a copy made under the lock, so a caller keeps one consistent root even if it is changed
// meanwhile.
std::string NvqFileRoot() {
    CKvoAutoLock lock(g_RootMutex);
    return g_Root;
}

// With mustExist the whole path is resolved and checked; without it only the folder has to exist,
// so that a new file can be named. out is written only on success.
bool NvqResolveUnderRoot(const std::string &path, bool mustExist, std::string &out) {
    std::string root = NvqFileRoot();
    // An embedded NUL is refused because the C file functions would stop there and open a shorter
    // name than the one checked.
    if (root.empty() || path.empty() || path.find('\0') != std::string::npos) return false;
    // No ".." component, whatever the form of the path.
    std::vector<std::string> parts;
    SplitString(path, '/', parts);
    for (const std::string &p : parts)
        if (p == "..") return false;
    std::string joined;
    if (path[0] == '/') {
        // An absolute path only when it already names a place under the root
        // (a device program's adapter may hand back full names).
        if (!Under(root, path)) return false;
        joined = path;
    } else {
        joined = root + "/" + path;
    }
    std::string real;
    if (mustExist) {
        // Checked again after resolving, since a link inside the root can point elsewhere.
        if (!RealPath(joined, real) || !Under(root, real)) return false;
        out = real;
        return true;
    }
    // realpath would fail on a file not yet created, so the folder is resolved alone and the name
    // added back: /r/a/new.bin splits into /r/a and new.bin. The root is absolute, so a slash is
    // always found.
    size_t slash = joined.find_last_of('/');
    std::string folder = joined.substr(0, slash), name = joined.substr(slash + 1);
    // A path ending in a slash leaves an empty name and cannot name a file.
    if (name.empty() || name == ".") return false;
    // The folder part is empty for a path such as /x, which is possible when the root is "/".
    if (!RealPath(folder.empty() ? "/" : folder, real)) return false;
    // A file directly in the root has the root as its folder, which Under alone would refuse.
    if (real != root && !Under(root, real)) return false;
    std::string full = real + "/" + name, existing;
    // An existing name (for example a link) must not lead out of the root.
    if (RealPath(full, existing) && !Under(root, existing)) return false;
    out = full;
    return true;
}

// ---------------------------------------------------------------- SHA-256
namespace {
const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};
// n must be 1 to 31, as a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
}  // namespace

NvqSha256::NvqSha256() {
    const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(h, init, sizeof(h));
}

// Mixes exactly 64 bytes at p into h. Words are assembled most significant byte first, so the
// result does not depend on the processor's byte order.
void NvqSha256::Block(const uint8_t *p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working word is called k because h is the member holding the state.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = k + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint32_t t2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the old state rather than stored over it, which chains each block to those before
    // it.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// Input may come in pieces of any size; used stays below 64 between calls. With 60 bytes waiting,
// 10 more fill the block with 4, run Block and leave 6.
void NvqSha256::Update(const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    total += n;
    while (n > 0) {
        size_t take = std::min(n, 64 - used);
        memcpy(buf + used, p, take);
        used += take;
        p += take;
        n -= take;
        if (used == 64) {
            Block(buf);
            used = 0;
        }
    }
}

// Pads to a full block: after a 3-byte message the marker makes used 4, 52 zeros bring it to 56
// and the length fills it to 64. If the marker ends past 56, the zeros run on into another block.
// The state is not reset, so an object gives one digest.
void NvqSha256::Final(uint8_t out[32]) {
    // Taken before the padding, because Update also counts the padding bytes in total.
    uint64_t bits = total * 8;
    uint8_t pad = 0x80;
    Update(&pad, 1);
    uint8_t zero = 0;
    while (used != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (56 - 8 * i));
    Update(len, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

// If the file cannot be opened, out and length stay untouched. After a read error both are filled
// for the part that was read, so they count only when the result is true.
bool NvqSha256File(const std::string &path, uint8_t out[32], uint64_t *length) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    NvqSha256 s;
    std::vector<uint8_t> b(65536);
    uint64_t n = 0;
    size_t r;
    while ((r = fread(b.data(), 1, b.size(), f)) > 0) {
        s.Update(b.data(), r);
        n += r;
    }
    // Must be asked before fclose, which ends the stream's life.
    bool ok = !ferror(f);
    fclose(f);
    s.Final(out);
    if (length) *length = n;
    return ok;
}

// The adapter's image check with the image's digest and length; by default
// the path check alone (which refuses unless the device program overrides it).
bool CKVONetWork::CheckUpgradeImage(const char *path, const unsigned char *, kvo_uint64_t) {
    return CheckUpgradeFile(path);
}

// ---------------------------------------------------------------- session base
// Connection, login, the "@@" loop and the direct mode are CNvqSession's; a
// file session only holds its frames back until the server's login reply came.
CNvqFileSess::CNvqFileSess(CNvqContext &ctx) : CNvqSession(ctx) { m_bFillAfterReply = true; }

CNvqFileSess::~CNvqFileSess() {
    // The thread has to end first, since its transfer steps may still be using m_fp.
    m_Thread.StopThread();
    CloseFile();
}

void CNvqFileSess::CloseFile() {
    if (m_fp) fclose(m_fp);
    m_fp = nullptr;
}

void CNvqFileSess::OnStartRun() { ResetTransfer(); }

bool CNvqFileSess::StartConnect(int protocolSize, int sendSize) { return StartSession(protocolSize, sendSize); }

bool CNvqFileSess::StartDirect(int sock, int protocolSize, const std::string &first) {
    return StartDirectRun(sock, protocolSize, first);
}

// Writes head and payload at offset at and returns the bytes used, 16 for an 8-byte payload. It
// returns 0 when the buffer cannot grow, which leaves nothing to send.
int CNvqFileSess::PutFrame(int at, uint16_t type, const void *payload, uint32_t length) {
    if (at + 8 + int(length) > m_nSendBufSize && !ReAllocSendBuffer(at + 8 + int(length), at)) return 0;
    PutFrameHead(at, type, length);
    if (length) memcpy(m_SendBuf.data() + at + 8, payload, length);
    return 8 + int(length);
}

void CNvqFileSess::DoOpenDownFile(const std::string &path) {
    CloseFile();
    m_strFile = path;
    m_fp = fopen(path.c_str(), "rb");
    if (!m_fp) {
        KVO_INF("CNvqSession[%08X]::DoOpenDownFile() fopen(%s) failed", Addr(), path.c_str());
        m_nFileLen = 0;
        // A file that cannot be opened counts as already at its end, so DoSendFileData goes
        // straight to the end frame.
        m_bFileEnd = true;
        return;
    }
    int64_t size = FileSize(path);
    m_nFileLen = size < 0 ? 0 : size;
    m_bFileEnd = false;
}

// Works over two calls: the first returns a data frame with zero offset and length as the end
// mark, the second marks the session finished and returns 0. Finishing at once would leave no
// separate step for sending the end mark.
int CNvqFileSess::DoFileDownFinished() {
    if (!m_bSendFinished) {
        m_bSendFinished = true;
        uint8_t z[8] = {0};
        return PutFrame(0, nvqs::kFrameData, z, 8);
    }
    KVO_INF("CNvqFileSess[%08X]::DoFileDownFinished() SetSessFinished", Addr());
    m_bGraceClose = true;
    m_graceStart = GetTick();
    m_bFinished = true;
    return 0;
}

// Sends one block per call: 8 bytes of frame head, the file offset, the byte count, then up to
// 4096 bytes of data from byte 16 on.
int CNvqFileSess::DoSendFileData() {
    if (m_bFileEnd || !m_fp) return DoFileDownFinished();
    // Read before fread moves the position, so it is the offset of this block's first byte.
    long pos = ftell(m_fp);
    if (!ReAllocSendBuffer(std::max(m_nSendBufSize, 16 + 4096), 0)) return 0;
    size_t n = fread(m_SendBuf.data() + 16, 1, 4096, m_fp);
    if (n == 0 && ferror(m_fp)) {
        KVO_INF("CNvqSession[%08X]::DoSendFileData() fread error", Addr());
        m_bFileEnd = true;
        // Nothing goes out for the failed read; the next call sees m_bFileEnd and sends the end
        // frame.
        return 0;
    }
    // A file of 10000 bytes goes as 4096, 4096 and 1808, and the short block sets the end. At
    // exactly 8192 bytes the third read gets 0 and the end frame follows in the same call.
    if (n < 4096) m_bFileEnd = true;
    if (n == 0) return DoFileDownFinished();
    // The payload length includes the offset and count words: a full block has payload 4104 and
    // 4112 bytes in all.
    PutFrameHead(0, nvqs::kFrameData, uint32_t(8 + n));
    nvqs::PutU32(m_SendBuf.data() + 8, uint32_t(pos));
    nvqs::PutU32(m_SendBuf.data() + 12, uint32_t(n));
    return int(16 + n);
}

// Returns 0 until AppendUploadBlock has set m_bUploadEnd, then gives the result frame once;
// m_bSendFinished stops a second one.
int CNvqFileSess::DoUploadData() {
    if (!m_bUploadEnd || m_bSendFinished) return 0;
    uint8_t p[8];
    int code = m_nResultCode;
    // Success is sent as 1, a failure with its code in the upper half: code 10 becomes 0x000A0000.
    nvqs::PutU32(p, code == 0 ? 1u : uint32_t(code) << 16);
    nvqs::PutU32(p + 4, 0);
    m_bSendFinished = true;
    m_bGraceClose = true;
    m_graceStart = GetTick();
    m_bFinished = true;
    KVO_INF("CNvqFileSess[%08X]::DoUploadData() SetSessFinished", Addr());
    return PutFrame(0, nvqs::kFrameUploadResult, p, 8);
}

// Returns 1 when the upload is complete and the file closed, and -1 when a write fails. 0 covers a
// stored block, an ignored frame and a failed close, which only m_nResultCode tells apart.
int CNvqFileSess::AppendUploadBlock(uint16_t type, const uint8_t *p, uint32_t length, NvqSha256 &sha,
                                    int64_t &received, const char *path) {
    if (type != nvqs::kFrameData || m_bUploadEnd || length < 8) return 0;
    uint32_t len = nvqs::GetU32(p + 4);
    // The count may not exceed the bytes that arrived. The subtraction cannot wrap because lengths
    // below 8 were turned away above.
    if (uint64_t(len) > length - 8) return 0;
    if (len > 0) {
        // Flushed with each block so that a write error shows here and not only at the closing.
        if (!(m_fp && fwrite(p + 8, 1, len, m_fp) == len && fflush(m_fp) == 0)) {
            // Kept across CloseFile, whose fclose may change errno, so the caller can still report
            // why the write failed.
            int err = errno;
            m_bUploadEnd = true;
            m_nResultCode = 10;
            CloseFile();
            errno = err;
            return -1;
        }
        sha.Update(p + 8, len);
        received += len;
        return 0;
    }
    // A block with count 0 is the end mark, the same one DoFileDownFinished sends.
    m_bUploadEnd = true;
    bool closed = m_fp && fclose(m_fp) == 0;
    // The stream is gone after fclose even when that fails, so the pointer must not be used again.
    m_fp = nullptr;
    if (!closed) {
        m_nResultCode = 10;
        return 0;
    }
    // A size mismatch is only logged there; the upload still counts as complete.
    CheckFileSize(path, received);
    return 1;
}

void CNvqFileSess::CheckFileSize(const std::string &path, int64_t length) {
    uint64_t start = GetTick();
    bool agreed = false;
    int64_t size = -1;
    while (!m_Thread.IsStop() && GetTick() - start < 2000) {
        size = FileSize(path);
        if (size != length) {
            Sleep(200);
            break;
        }
        agreed = true;
        break;
    }
    if (!agreed) KVO_INF("CNvqSession::CheckFileSize nFileSize=%ld, nFileLength=%ld", long(size), long(length));
}

int KVONET_SetFileRoot(const char *folder) {
    NvqSetFileRoot(folder);
    // Gives -1 only when a folder was named but could not be resolved; null or an empty name
    // clears the root and gives 0.
    return NvqFileRoot().empty() && folder && folder[0] ? -1 : 0;
}
