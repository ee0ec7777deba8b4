/*
 * Writes the frames of one recording into a local file, each at the offset the server names, so an
 * interrupted transfer can continue. StartDown opens the file, notes its current size and fills
 * the request block before the worker runs. From then on OnData passes frames to WriteAt, which
 * raises m_size, and BeforeConnect copies that size back into the block. A local write that fails
 * goes through Fail, which ends the transfer, and the descriptor stays open until StopDown.
 */
#include "streamio/DownFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Tick.h"
#include "streamio/Global.h"

namespace streamio {

namespace {

void Put32(uint8_t* block, int offset, uint32_t v) { std::memcpy(block + offset, &v, 4); }

}  // namespace

CIDownFile::CIDownFile() { SetParseBuffer(102400); }

CIDownFile::~CIDownFile() { StopDown(); }

void CIDownFile::SetRealServer(const char* addr, uint16_t port) {
    // Clearing the array first and copying at most 31 characters keeps m_addr terminated. A null
    // address leaves it empty, which sends the getters back to the global directory server.
    std::memset(m_addr, 0, sizeof(m_addr));
    if (addr) std::strncpy(m_addr, addr, sizeof(m_addr) - 1);
    m_port = port;
}

std::string CIDownFile::GetSvrAddress() {
    if (m_addr[0]) return m_addr;
    char text[80] = {};
    GetCGlobal()->CopyDirSvrText(text, sizeof(text));
    return text;
}

uint16_t CIDownFile::GetSvrPort() { return m_addr[0] ? m_port : GetCGlobal()->DirSvrPort(); }

std::string CIDownFile::GetSession() {
    if (m_addr[0]) return "";
    char text[40] = {};
    GetCGlobal()->CopySession(text, sizeof(text));
    return text;
}

int CIDownFile::StartDown(const _tagGPSFile* file, const std::string& path) {
    if (!file || IsRunning()) return 1;
    StopDown();  // releases a download that ended by itself
    // Not opened for appending: an append-mode file writes every frame at its
    // end, and a frame inside the file must overwrite from its offset.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || (file->nFileLen && uint64_t(st.st_size) > file->nFileLen)) {
        ::close(fd);
        return 1;
    }
    m_fd = fd;
    m_path = path;
    m_size = uint64_t(st.st_size);
    m_writing = true;
    m_base = file->BaseOffset;
    m_limit = file->nFileLen;
    SetRequest(3, file->szDevIDNO);
    uint8_t* b = Request();
    // The block may still hold an earlier download, so everything from byte 36 on is cleared; a
    // shorter file name would otherwise keep the tail of the last one.
    std::memset(b + 36, 0, hubworkers::kRecvRequestSize - 36);
    std::memcpy(b + 36, file->szFile, strnlen(file->szFile, 227));
    Put32(b, 276, file->BaseOffset);
    Put32(b, 292, uint32_t(file->nBegTime));
    Put32(b, 296, uint32_t(file->nEndTime));
    std::memcpy(b + 300, file->szDevIDNO, strnlen(file->szDevIDNO, 31));
    Put32(b, 332, file->nChn);
    Put32(b, 336, file->nFileLen);
    Put32(b, 340, file->nFileType);
    Put32(b, 344, file->nRecordKind);
    Put32(b, 348, file->Server324);
    Put32(b, 352, 0);
    Put32(b, 356, uint32_t(m_size));
    m_lastProgress = platform::GetTickCount();
    Start();
    return 0;
}

int CIDownFile::StopDown() {
    Stop();
    if (m_fd >= 0) {
        struct stat st {};
        // The size is read while the descriptor is open, and only after Stop, since the worker may
        // be writing until then.
        bool empty = fstat(m_fd, &st) == 0 && st.st_size == 0;
        ::close(m_fd);
        m_fd = -1;
        if (empty && !m_path.empty()) ::unlink(m_path.c_str());
    }
    m_writing = false;
    return 0;
}

void CIDownFile::BeforeConnect() {
    if (m_writing) Put32(Request(), 356, uint32_t(m_size));
}

bool CIDownFile::WriteAt(uint64_t offset, const uint8_t* data, size_t length) {
    while (length) {
        // pwrite may take only part of the data, so the loop moves on by what was written: of 1000
        // bytes at offset 500, 600 taken leaves 400 for offset 1100.
        ssize_t n = ::pwrite(m_fd, data, length, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
        offset += uint64_t(n);
        if (offset > m_size) m_size = offset;
    }
    return true;
}

void CIDownFile::Fail() {
    netcommon::DebugTrace("CIDownFile::WriteFile failed errno:%d", errno);
    PostMsg(hubworkers::kMsgFailed, kErrLocalWrite);
    SetEnded();
}

void CIDownFile::OnData(const uint32_t* values, const uint8_t* data, int length) {
    if (values[1] != 2 || m_fd < 0 || length < 0) return;
    // The server places the data: below the base or past the record's size is
    // no part of this file, and a gap is bounded.
    if (values[0] < m_base) return;
    const uint64_t local = uint64_t(values[0] - m_base);
    if (m_limit ? local > m_limit : local > m_size + kMaxGapWithoutSize) return;
    // With a base of 1000 and 500 bytes held, a frame at 1800 has local offset 800: the file is
    // stretched to 800 and the data follows 300 zero bytes.
    if (local > m_size) {
        // Zero fill of the gap: extending the file gives zero bytes.
        if (::ftruncate(m_fd, off_t(local)) != 0) return Fail();
        m_size = local;
    }
    if (!WriteAt(local, data, size_t(length))) return Fail();
    if (netcommon::IsTickElapsed(&m_lastProgress, 1000)) {
        PostMsg(kMsgProgress, int(local + uint64_t(length)));
        m_lastProgress = platform::GetTickCount();
    }
}

}  // namespace streamio
