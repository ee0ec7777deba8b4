/*
 * Sends a record search over the directory connection and maps the returned entries for the host.
 * A start fills m_req and calls Launch, which chooses whether a lookup is used and starts the
 * worker; the worker then calls SendRequest, and OnFrame for incoming frames. m_req and m_more are
 * shared between the threads without a lock, so the starts refuse to touch them while a search is
 * running.
 */
#include "streamio/DirSrchFile.h"

#include <cstring>
#include <vector>

#include "hubwire/netcommon/NetPackHead.h"

namespace streamio {

namespace {

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
int32_t Get32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// uint16 year, month, 0, day, hour, minute, second, 0.
void PutStamp(uint8_t* p, int year, int month, int day, int seconds) {
    // The seconds count from midnight: 3661 gives 1, 1, 1 and 86399 gives 23, 59, 59. 86400 gives
    // hour 24 and does not move to the next day.
    const uint16_t v[8] = {uint16_t(year),          uint16_t(month),
                           0,                       uint16_t(day),
                           uint16_t(seconds / 3600), uint16_t(seconds % 3600 / 60),
                           uint16_t(seconds % 60),  0};
    std::memcpy(p, v, sizeof(v));
}

}  // namespace

CIDirSrchFile::CIDirSrchFile(const char* devIdno, int searchKind, uint32_t fileType)
    : CISearchFile(devIdno, fileType), m_kind(searchKind) {}

CIDirSrchFile::~CIDirSrchFile() { Stop(); }

// The file type is checked first, then kind 4, which ignores m_more. For another kind with file
// type 2, the sub type is 9, or 38 once StartMoreEx has been used.
uint16_t CIDirSrchFile::RequestSub() const {
    if (m_fileType != 1 && m_fileType != 2) return 0xFFFF;
    if (m_kind == 4) return m_fileType == 2 ? 5 : 16;
    if (m_fileType == 2) return m_more ? 38 : 9;
    return 7;
}

int CIDirSrchFile::Launch() {
    SetUseLookup(HasRealServer());
    Stop();  // releases a search that ended by itself
    return Start() ? 0 : 1;
}

// A one-day search is a range whose first and last dates are the same.
int CIDirSrchFile::StartPlain(int year, int month, int day, int value1, int value2, int beginSec, int endSec,
                              int value3) {
    return StartEx(year, month, day, beginSec, year, month, day, endSec, value1, value2, value3);
}

int CIDirSrchFile::StartEx(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2,
                           int endSec, int value1, int value2, int value3) {
    if (IsRunning()) return 1;
    FillRequest(year1, month1, day1, beginSec, year2, month2, day2, endSec, value1, value2, value3);
    return Launch();
}

void CIDirSrchFile::FillRequest(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2,
                                int endSec, int value1, int value2, int value3) {
    std::memset(m_req, 0, sizeof(m_req));
    // Copies 31 bytes into cleared memory, so byte 31 stays zero and ends the id.
    std::memcpy(m_req, m_devIdno, 31);
    Put32(m_req + 32, uint32_t(value2));
    Put32(m_req + 36, uint32_t(value1));
    PutStamp(m_req + 40, year1, month1, day1, beginSec);
    PutStamp(m_req + 56, year2, month2, day2, endSec);
    Put32(m_req + 72, uint32_t(value3));
    Put32(m_req + 80, m_companyId);
    m_req[84] = uint8_t(m_fileType);
}

// Reads the parameter block up to byte 58, so the caller must provide at least 59 bytes. The
// fields are picked out by offset because FillRequest places them differently.
int CIDirSrchFile::StartMoreEx(const uint8_t* p) {
    if (IsRunning()) return 1;
    int16_t value1;
    std::memcpy(&value1, p + 36, 2);
    m_more = true;  // stays set for later starts
    FillRequest(Get32(p + 4), Get32(p + 8), Get32(p + 12), Get32(p + 16), Get32(p + 20), Get32(p + 24),
                Get32(p + 28), Get32(p + 32), int(value1), Get32(p), Get32(p + 44));
    // These extras must follow FillRequest, which clears the full 160 bytes.
    std::memcpy(m_req + 88, p + 48, 8);
    m_req[96] = p[56];
    m_req[97] = p[57];
    m_req[98] = p[58];
    return Launch();
}

int CIDirSrchFile::SendRequest(int* sock, int* code, int* retry) {
    // With the 48-byte head, the message is 136 or 208 bytes long, and that total goes into the
    // head.
    const int payload = m_more ? 160 : 88;
    std::vector<uint8_t> msg(size_t(48 + payload));
    uint16_t sub = RequestSub();
    netcommon::FillNetPackHead(reinterpret_cast<netcommon::_tagNetPackHead*>(msg.data()), 4, sub,
                               uint32_t(msg.size()), GetSession().c_str(), 0);
    std::memcpy(msg.data() + 48, m_req, size_t(payload));
    // The expected reply is the request's sub type plus one, so 9 is answered by 10.
    int ok = ExchangeRequest(sock, msg, 4, uint16_t(sub + 1), code, retry, HasRealServer());
    // Code 107 forces a retry; for other failures the value left by ExchangeRequest stands.
    if (!ok && *code == 107) *retry = 1;
    return ok;
}

int CIDirSrchFile::OnFrame(const uint32_t* values, const uint8_t* e, int total) {
    // The total includes 16 bytes beyond the entry, so they are taken off before checking that a
    // full entry arrived. Skipped frames return 1, just like delivered ones.
    if ((values[1] != 8 && values[1] != 2) || total - 16 < kFileEntrySize) return 1;
    _tagGPSFile f;
    MapCommon(e, &f);
    std::memcpy(&f.BaseOffset, e + 240, 4);
    // The entry holds the year as an offset from 2000: 24 becomes 2024.
    f.nYear = e[244] + 2000;
    f.nMonth = e[245];
    f.nDay = e[246];
    std::memcpy(&f.nRecordKind, e + 308, 4);
    Deliver(&f);
    return 1;
}

}  // namespace streamio
