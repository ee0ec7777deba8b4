/*
 * Gives the record searches their server, their result callback and the decoding of entries.
 * Address, port and session hang on the same test, HasRealServer, so they come either from the
 * host's choice or all from the library state.
 */
#include "streamio/SearchFile.h"

#include <cstring>

#include "streamio/Global.h"

namespace streamio {

namespace {

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

CISearchFile::CISearchFile(const char* devIdno, uint32_t fileType) : m_fileType(fileType) {
    if (devIdno) std::strncpy(m_devIdno, devIdno, sizeof(m_devIdno) - 1);
}

void CISearchFile::SetRealServer(const char* addr, uint16_t port) {
    // Cleared first so the text stays terminated. A null or empty address selects the directory
    // server again.
    std::memset(m_addr, 0, sizeof(m_addr));
    if (addr) std::strncpy(m_addr, addr, sizeof(m_addr) - 1);
    m_port = port;
}

void CISearchFile::SetSearchFileCB(void* user, SearchFileCB cb) {
    platform::ScopedLock lock(m_lock);
    m_cb = cb;
    m_user = user;
}

void CISearchFile::Deliver(_tagGPSFile* file) {
    platform::ScopedLock lock(m_lock);
    // The callback runs with the lock held. The mutex is recursive, so it may call SetSearchFileCB
    // itself, while another thread doing so waits until it returns.
    if (m_cb) m_cb(file, m_user);
}

std::string CISearchFile::ServerAddress() {
    if (HasRealServer()) return m_addr;
    char text[80] = {};
    GetCGlobal()->CopyDirSvrText(text, sizeof(text));
    return text;
}

uint16_t CISearchFile::ServerPort() { return HasRealServer() ? m_port : GetCGlobal()->DirSvrPort(); }

std::string CISearchFile::ServerSession() {
    if (HasRealServer()) return "";
    char text[40] = {};
    GetCGlobal()->CopySession(text, sizeof(text));
    return text;
}

// The entry must have kFileEntrySize readable bytes: the last read covers 312 to 315. Numbers are
// taken in the host's byte order.
void CISearchFile::MapCommon(const uint8_t* e, _tagGPSFile* f) const {
    std::memset(f, 0, sizeof(*f));
    // The name field is 228 bytes: at most 227 characters and the NUL.
    std::memcpy(f->szFile, e, strnlen(reinterpret_cast<const char*>(e), 227));
    f->Attr242 = e[238];
    f->Attr243 = e[239];
    f->Server248 = U32(e + 248);
    f->AlarmInfo = U32(e + 252);
    std::memcpy(&f->nBegTime, e + 256, 4);
    std::memcpy(&f->nEndTime, e + 260, 4);
    const char* dev = reinterpret_cast<const char*>(e + 264);
    size_t devLen = strnlen(dev, 31);
    // An entry without a device number is attributed to the device the search was made for.
    if (devLen)
        std::memcpy(f->szDevIDNO, dev, devLen);
    else
        std::memcpy(f->szDevIDNO, m_devIdno, sizeof(f->szDevIDNO) - 1);
    f->nChn = U32(e + 296);
    f->nFileLen = U32(e + 300);
    f->nFileType = U32(e + 304);
    f->Server324 = U32(e + 312);
}

}  // namespace streamio
