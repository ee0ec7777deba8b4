/*
 * Client-side transfer classes that take server address, port and session from the CIDirLogin
 * singleton, so login state has to be there before they connect. The query and track classes turn
 * incoming records into application callbacks, choosing by the record kind in values[1] and
 * holding m_cbLock throughout the call. The upload class goes the other way: it opens a local
 * file, hands it out chunk by chunk, then stores the peer's answer under m_resultLock and posts a
 * message. The helpers at the end prepare paths, names and digests.
 */
#include "hubwire/client/DataKinds.h"

#include <sys/stat.h>

#include <cstring>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/client/ClientBase.h"
#include "hubwire/netcommon/Md5Digest.h"
#include "hubwire/netcommon/NetPackHead.h"
#include "hubwire/workers/ZipEntry.h"

namespace {

// Copies byte by byte because p may point anywhere in a receive buffer, where a direct uint32_t
// read could be misaligned. The value is taken in host byte order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One lookup yields both halves: the address is returned and the port goes through the pointer.
// The getters below each ask again and drop the half they don't need.
std::string LoginAddress(uint16_t* port) { return CIDirLogin::Instance().LoginServer(port); }

constexpr int kTrackPoint = 104;
constexpr int kTrackRecord = 752;

}  // namespace

std::string CIDataRecvEx::GetSvrAddress() {
    uint16_t port = 0;
    return LoginAddress(&port);
}
uint16_t CIDataRecvEx::GetSvrPort() {
    uint16_t port = 0;
    LoginAddress(&port);
    return port;
}
std::string CIDataRecvEx::GetSession() { return CIDirLogin::Instance().Session(); }

CIDataSendEx::CIDataSendEx() { SetTryCount(hubwire::GetTryCount()); }
std::string CIDataSendEx::GetSvrAddress() {
    uint16_t port = 0;
    return LoginAddress(&port);
}
uint16_t CIDataSendEx::GetSvrPort() {
    uint16_t port = 0;
    LoginAddress(&port);
    return port;
}
std::string CIDataSendEx::GetSession() { return CIDirLogin::Instance().Session(); }

std::string CIDirRecvEx::GetSvrAddress() {
    uint16_t port = 0;
    return LoginAddress(&port);
}
uint16_t CIDirRecvEx::GetSvrPort() {
    uint16_t port = 0;
    LoginAddress(&port);
    return port;
}
std::string CIDirRecvEx::GetSession() { return CIDirLogin::Instance().Session(); }

// ---------------------------------------------------------------------------

int CIDirQuery::StartQuery(uint16_t sub, uint16_t replySub, std::vector<uint8_t> payload) {
    if (IsHeld()) return 1;
    m_sub = sub;
    m_replySub = replySub;
    m_payload = std::move(payload);
    Start();
    return 0;
}

int CIDirQuery::SendRequest(int* sock, int* code, int* retry) {
    // The message is a 48-byte head followed by the payload, and the head carries the combined
    // size: a 10-byte payload gives 58.
    std::vector<uint8_t> msg(48 + m_payload.size());
    netcommon::FillNetPackHead(reinterpret_cast<netcommon::_tagNetPackHead*>(msg.data()), m_main, m_sub,
                               uint32_t(msg.size()), GetSession().c_str(), 0);
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!m_payload.empty()) std::memcpy(msg.data() + 48, m_payload.data(), m_payload.size());
    return ExchangeRequest(sock, msg, m_main, m_replySub, code, retry);
}

int CIDirQuery::OnFrame(const uint32_t* values, const uint8_t* data, int total) {
    // Indexed by the numeric value of m_kind, so the row order has to match the Kind enum. Each
    // row names the record kinds for data and for count, and whether a null user pointer
    // suppresses the callback. For example, an alarm count (20) with no m_countUser is dropped,
    // while a custom count (24) is still delivered.
    static const struct {
        uint32_t data;
        uint32_t count;
        bool dataNeedsUser;
        bool countNeedsUser;
    } kTable[] = {
        {4, 20, true, true},    // alarm
        {5, 21, true, true},    // user log
        {30, 29, true, false},  // check post
        {27, 26, true, true},   // download task
        {32, 31, true, true},   // FTP task
        {18, 22, false, false}, // transparent-port data
        {25, 24, false, false}, // custom
    };
    const auto& row = kTable[int(m_kind)];
    platform::ScopedLock lock(m_cbLock);
    uint32_t kind = values[1];
    int length = total - 16;
    if (kind == row.data) {
        if (!m_dataCB || (row.dataNeedsUser && !m_dataUser)) return 0;
        if (m_kind == Kind::Custom)
            reinterpret_cast<HUBWIRE_CUSTOMDATA_CB>(m_dataCB)(data, total, m_dataUser);
        else
            reinterpret_cast<HUBWIRE_QUERYDATA_CB>(m_dataCB)(data, m_dataUser);
    } else if (kind == row.count) {
        if (!m_countCB || (row.countNeedsUser && !m_countUser)) return 0;
        // These two kinds receive the count as a number; the others get a pointer to the raw
        // record.
        if (m_kind == Kind::Custom || m_kind == Kind::DloadTask) {
            // The count record must hold the u32 it is read from.
            if (length < 4) return 0;
            reinterpret_cast<HUBWIRE_QUERYCOUNTV_CB>(m_countCB)(U32(data), m_countUser);
        } else {
            reinterpret_cast<HUBWIRE_QUERYCOUNT_CB>(m_countCB)(data, m_countUser);
        }
    }
    return 0;
}

// Spreads a packed 104-byte point over a zeroed 752-byte record: bytes 0-31 land at 36-67 and
// bytes 32-103 at 72-143. Everything else stays zero. The record lives on the stack, so the
// callback must copy what it wants to keep. Callers hold m_cbLock and guarantee 104 readable
// bytes.
void CIVehiTrack::Point(const uint8_t* point) {
    if (!m_dataCB) return;
    uint8_t record[kTrackRecord] = {};
    std::memcpy(record + 36, point, 32);
    std::memcpy(record + 72, point + 32, 72);
    reinterpret_cast<HUBWIRE_TRACK_CB>(m_dataCB)(record, m_dataUser);
}

int CIVehiTrack::OnFrame(const uint32_t* values, const uint8_t* data, int total) {
    int length = total - 16;
    platform::ScopedLock lock(m_cbLock);
    switch (values[1]) {
    case 6:
        // The trace reads bytes 80 to 83, hence the minimum of 84.
        if (length >= 84) netcommon::DebugTrace("CIVehiTrack::DoDownPack llicheng:%u", U32(data + 80));
        if (m_dataCB) reinterpret_cast<HUBWIRE_TRACK_CB>(m_dataCB)(data, m_dataUser);
        break;
    case 34:
        if (length >= kTrackPoint) Point(data);
        break;
    case 35: {
        std::vector<uint8_t> points;
        if (!hubworkers::UnzipEntry(data, length, "Track", points, hubworkers::kMaxZipEntry)) break;
        // Only whole points are delivered: 250 unpacked bytes give points at 0 and 104, and the
        // last 42 bytes are ignored.
        for (size_t off = 0; off + kTrackPoint <= points.size(); off += kTrackPoint) Point(points.data() + off);
        break;
    }
    case 19:
        if (m_countCB) reinterpret_cast<HUBWIRE_TRACK_CB>(m_countCB)(data, m_countUser);
        break;
    case 28:
        if (m_devCountCB) m_devCountCB(data, m_devCountUser);
        break;
    default:
        break;
    }
    return 0;
}

int CIVehiTrackInFence::OnFrame(const uint32_t*, const uint8_t* data, int) {
    platform::ScopedLock lock(m_cbLock);
    if (m_dataCB) reinterpret_cast<HUBWIRE_TRACK_CB>(m_dataCB)(data, m_dataUser);
    return 0;
}

// ---------------------------------------------------------------------------

void CIGetDevCfg::SetDataCB(void* user, HUBWIRE_DEVCFGDATA_CB cb) {
    platform::ScopedLock lock(m_dataLock);
    m_dataCB = cb;
    m_dataUser = user;
}

void CIGetDevCfg::OnData(const uint32_t* values, const uint8_t* data, int length) {
    if (values[1] != 16) return;
    platform::ScopedLock lock(m_dataLock);
    if (m_dataCB) m_dataCB(data, length, int(values[0]), m_dataUser);
}

// ---------------------------------------------------------------------------

CULFile::~CULFile() {
    // ReadNext uses m_file without a lock, so Stop() has to come before the file is closed.
    Stop();
    CloseFile();
}

// A null path becomes empty, which OpenFile rejects. Whichever setter ran last decides, through
// m_wide, which stored path is used.
void CULFile::SetPath(const char* path) {
    m_path = path ? path : "";
    m_wide = false;
}

void CULFile::SetPathW(const wchar_t* path) {
    m_pathW = path ? path : L"";
    m_wide = true;
}

std::string CULFile::LocalPath() const { return m_wide ? hubwire::NarrowPath(m_pathW.c_str()) : m_path; }

bool CULFile::OpenFile() {
    // An already open file is refused, not reopened; CloseFile must come first.
    if (m_file) return false;
    std::string path = LocalPath();
    if (path.empty()) return false;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) return false;
    // Large reads: the file goes out in 4 KB chunks.
    m_fileBuffer.resize(1 << 20);
    // setvbuf has to precede the first read, and the stream keeps using this buffer until fclose.
    // CloseFile therefore closes the stream before releasing the memory.
    setvbuf(m_file, m_fileBuffer.data(), _IOFBF, m_fileBuffer.size());
    m_pos = 0;
    return true;
}

void CULFile::CloseFile() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_fileBuffer.clear();
    m_fileBuffer.shrink_to_fit();
}

void CULFile::Seek(uint32_t offset) {
    // m_pos moves only if the seek worked, keeping it in step with the stream, since ReadNext
    // relies on it instead of asking the stream.
    if (m_file && fseeko(m_file, off_t(offset), SEEK_SET) == 0) m_pos = offset;
}

// On entry *length is the buffer capacity; on return it is the number of bytes read, and *valueB
// is the offset where the chunk starts. Returns 0 at the end or with no open file. Progress uses
// the position before the chunk, so a read at 1,000,000 of 4,000,000 bytes posts 25.
int CULFile::ReadNext(uint8_t* buffer, int* length, uint32_t* valueA, uint32_t* valueB) {
    if (!m_file) return 0;
    uint64_t pos = m_pos;  // kept here: ftello costs a system call per chunk
    size_t n = std::fread(buffer, 1, size_t(*length), m_file);
    if (n == 0) return 0;
    // 64-bit arithmetic: files above 42.9 MB would overflow 32 bits.
    PostMsg(hubworkers::kMsgDone, int(uint64_t(pos) * 100 / m_fileSize));
    m_pos += n;
    *length = int(n);
    *valueB = uint32_t(pos);
    *valueA = 0;
    return 1;
}

void CULFile::OnFrame(int type, const uint8_t* data, int length) {
    if (type == 18) {
        if (length < int(sizeof(_tagULFileResult))) return;  // a short answer is not a result
        _tagULFileResult r;
        std::memcpy(&r, data, sizeof(r));
        // Forces termination, as the name arrives from the peer and may fill the whole array.
        r.name[255] = 0;
        {
            // The lock covers just the copy and is released before PostMsg. Storing first means
            // that whoever reacts to the message finds the new answer in Result().
            platform::ScopedLock lock(m_resultLock);
            m_result = r;
        }
        if (r.result == 0) PostMsg(hubworkers::kMsgAccepted, 0);
        else PostMsg(hubworkers::kMsgFailed, int(r.result));
        SetFinished();
    } else if (type == 30) {
        if (length < int(sizeof(_tagULFtpInfo))) return;
        platform::ScopedLock lock(m_resultLock);
        std::memcpy(&m_ftp, data, sizeof(m_ftp));
    }
}

_tagULFileResult CULFile::Result() {
    platform::ScopedLock lock(m_resultLock);
    return m_result;
}

_tagULFtpInfo CULFile::FtpInfo() {
    platform::ScopedLock lock(m_resultLock);
    return m_ftp;
}

namespace hubwire {

// Encodes each character as one to four UTF-8 bytes by its size, treating a wchar_t as a full code
// point. For example, 0x4E2D becomes E4 B8 AD. Null gives an empty string.
std::string NarrowPath(const wchar_t* path) {
    std::string out;
    if (!path) return out;
    std::mbstate_t state{};
    for (; *path; ++path) {
        char buf[8];
        wchar_t c = *path;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        (void)buf;
        (void)state;
    }
    return out;
}

// A backslash takes precedence; a slash is looked for only if there is none. A path with neither
// separator gives an empty string, not the path itself.
std::string FileNameOf(const std::string& path) {
    size_t pos = path.find_last_of('\\');
    if (pos == std::string::npos) pos = path.find_last_of('/');
    if (pos == std::string::npos) return std::string();
    return path.substr(pos + 1);
}

// Size and digest come from the same pass in 64 KB blocks, so large files are never held in
// memory. If the file can't be opened, both outputs stay unchanged.
bool FileSizeAndMd5(const std::string& path, uint64_t* size, std::string* md5) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    netcommon::CMd5Digest digest;
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t total = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        digest.Update(buffer.data(), n);
        total += n;
    }
    std::fclose(f);
    *size = total;
    *md5 = digest.ToString();
    return true;
}

}  // namespace hubwire
