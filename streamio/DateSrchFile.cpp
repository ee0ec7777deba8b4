/*
 * Writes a date search into the worker's request block and turns the file entries that come back
 * into records for the host. The three starts differ in request kind and block layout, and all end
 * in Launch, which forgets the names already reported and starts the worker. OnData then reads the
 * same block again to complete dates, so it must stay unchanged while a search runs; the IsRunning
 * checks guard this.
 */
#include "streamio/DateSrchFile.h"

#include <cstdio>
#include <cstring>

#include "platform/core/Ini.h"
#include "streamio/HandleTable.h"

namespace streamio {

namespace {

void Put32(uint8_t* block, int offset, uint32_t v) { std::memcpy(block + offset, &v, 4); }
void Put16(uint8_t* block, int offset, uint16_t v) { std::memcpy(block + offset, &v, 2); }
int32_t Get32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

CIDateSrchFile::CIDateSrchFile(const char* devIdno, uint32_t fileType) : CISearchFile(devIdno, fileType) {
    m_sizeInKB = platform::GetProfileInt("CONFIG", "RecSearchMBSize", 0, CHandleTable::IniFile().c_str()) != 0;
}

// Stops the worker here, while m_keys and the OnData override it uses still exist.
CIDateSrchFile::~CIDateSrchFile() { Stop(); }

// Returns 0 when the worker started and 1 when it did not, the same 1 the starts give for a search
// in progress.
int CIDateSrchFile::Launch() {
    m_keys.clear();
    Stop();  // releases a search that ended by itself
    return Start() ? 0 : 1;
}

int CIDateSrchFile::StartPlain(int year, int month, int day, int value1, int value2, int beginSec, int endSec,
                               int) {
    if (IsRunning()) return 1;
    SetRequest(2, m_devIdno);
    uint8_t* b = Request();
    // Clears what an earlier start left, since the layouts differ in length: StartEx fills up to
    // byte 75, this one up to 63. The first 36 bytes are not touched.
    std::memset(b + 36, 0, hubworkers::kRecvRequestSize - 36);
    Put32(b, 36, uint32_t(value2));
    Put32(b, 40, uint32_t(year));
    Put32(b, 44, uint32_t(month));
    Put32(b, 48, uint32_t(day));
    Put16(b, 52, uint16_t(value1));
    Put16(b, 54, uint16_t(m_fileType));
    Put32(b, 56, uint32_t(beginSec));
    Put32(b, 60, uint32_t(endSec));
    return Launch();
}

int CIDateSrchFile::StartEx(int year1, int month1, int day1, int beginSec, int year2, int month2, int day2,
                            int endSec, int value1, int value2, int) {
    if (IsRunning()) return 1;
    SetRequest(7, m_devIdno);
    uint8_t* b = Request();
    std::memset(b + 36, 0, hubworkers::kRecvRequestSize - 36);
    Put32(b, 36, uint32_t(value2));
    Put32(b, 40, uint32_t(year1));
    Put32(b, 44, uint32_t(month1));
    Put32(b, 48, uint32_t(day1));
    Put32(b, 52, uint32_t(beginSec));
    Put32(b, 56, uint32_t(year2));
    Put32(b, 60, uint32_t(month2));
    Put32(b, 64, uint32_t(day2));
    Put32(b, 68, uint32_t(endSec));
    Put16(b, 72, uint16_t(value1));
    Put16(b, 74, uint16_t(m_fileType));
    return Launch();
}

int CIDateSrchFile::StartMoreEx(const uint8_t* param92) {
    if (IsRunning()) return 1;
    SetRequest(8, m_devIdno);
    uint8_t* b = Request();
    std::memset(b + 36, 0, hubworkers::kRecvRequestSize - 36);
    // The caller must supply 92 readable bytes; they land at 36 to 127 of the block unchanged.
    std::memcpy(b + 36, param92, 92);
    return Launch();
}

void CIDateSrchFile::OnData(const uint32_t* values, const uint8_t* e, int length) {
    if (values[1] != 1 || length < kFileEntrySize) return;  // only whole file entries
    char key[260];
    // The precision caps the name at 227 bytes even if it has no terminator, and the key fits in
    // 260. The number is part of the key, so one name with numbers 1 and 2 gives two records.
    std::snprintf(key, sizeof(key), "%.227s;%d", reinterpret_cast<const char*>(e), int(e[247]));
    if (!m_keys.insert(key).second) return;
    _tagGPSFile f;
    MapCommon(e, &f);
    std::memcpy(&f.Server232, e + 228, 4);
    std::memcpy(&f.Server236, e + 232, 4);
    f.AttrA = e[236];
    f.AttrB = e[237];
    f.FileNumber = e[247];
    const uint8_t* b = Request();
    // An entry without a year takes its whole date from bytes 40 to 51 of the request.
    if (e[244] == 0) {
        f.nYear = Get32(b + 40);
        f.nMonth = Get32(b + 44);
        f.nDay = Get32(b + 48);
    } else {
        f.nMonth = e[245];
        f.nDay = e[246];
        // 24 becomes 2024, while 50 or more falls back to the year in the request.
        f.nYear = e[244] < 50 ? e[244] + 2000 : Get32(b + 40);
    }
    // Rounds down: 5000 bytes are reported as 4.
    if (m_sizeInKB) f.nFileLen >>= 10;
    f.nRecordKind = 1;
    // No trace line per file: a search of thousands of entries would format one each.
    Deliver(&f);
}

}  // namespace streamio
