// The record search (SF) and record download (DF) exports. Handles are the
// objects' addresses, accepted only while the library's handle table holds
// them under their family, so a closed or made-up handle is refused.

#include "platform/core/Codec.h"
#include "streamio/DateSrchFile.h"
#include "streamio/DirSrchFile.h"
#include "streamio/DownFile.h"
#include "streamio/HandleTable.h"
#include "streamio/StreamioApi.h"

using namespace streamio;

namespace {

// The table stores the address as a CISearchFile pointer, and the cast back must name that same
// type. Casting straight to one of the derived searches would skip this match.
CISearchFile* Search(void* handle) {
    return CHandleTable::Instance().Has(handle, CHandleTable::kSearch) ? static_cast<CISearchFile*>(handle) : nullptr;
}

CIDownFile* Download(void* handle) {
    return CHandleTable::Instance().Has(handle, CHandleTable::kDownload) ? static_cast<CIDownFile*>(handle) : nullptr;
}

}  // namespace

extern "C" {

// An accepted call can still yield no search: for a kind other than 1, 2 or 4 it returns 0 and
// leaves *handle null. Callers need to look at the handle as well as the result.
int STREAMIO_SFOpenSrchFile(void** handle, const char* devIdno, int searchKind, int fileType) {
    if (!handle) return 1;
    *handle = nullptr;
    // Held as the base type before it becomes a void pointer, so that the address given out is the
    // one Search() casts back.
    CISearchFile* s = nullptr;
    if (searchKind == 1)
        s = new CIDateSrchFile(devIdno, uint32_t(fileType));
    else if (searchKind == 2 || searchKind == 4)
        s = new CIDirSrchFile(devIdno, searchKind, uint32_t(fileType));
    if (s) {
        // Entered in the table before the host gets the address, so the handle works from the
        // moment it is visible.
        CHandleTable::Instance().Add(s, CHandleTable::kSearch, nullptr);
        *handle = s;
    }
    return 0;
}

// The last argument is unnamed and has no effect. A 0 means the handle was accepted; nothing is
// said about the address or port.
int STREAMIO_SFSetRealServer(void* handle, const char* addr, unsigned short port, const char*) {
    CISearchFile* s = Search(handle);
    if (!s) return 1;
    s->SetRealServer(addr, port);
    return 0;
}

int STREAMIO_SFSetSearchMsgCB(void* handle, void* user, STREAMIO_FileMsgCB cb) {
    CISearchFile* s = Search(handle);
    if (!s) return 1;
    s->SetMsgCB(user, cb);
    return 0;
}

int STREAMIO_SFGetSearchMsg(void* handle, int* code, int* value) {
    CISearchFile* s = Search(handle);
    return s ? s->GetMsg(code, value) : 1;
}

int STREAMIO_SFSetSearchFileCB(void* handle, void* user, STREAMIO_SearchFileCB cb) {
    CISearchFile* s = Search(handle);
    if (!s) return 1;
    s->SetSearchFileCB(user, cb);
    return 0;
}

// One date with a begin and an end second. The values are not checked for range at this level; an
// accepted handle gives StartPlain's result.
int STREAMIO_SFStartSearchFile(void* handle, int year, int month, int day, int value1, int value2, int beginSec,
                               int endSec, int value3) {
    CISearchFile* s = Search(handle);
    return s ? s->StartPlain(year, month, day, value1, value2, beginSec, endSec, value3) : 1;
}

// Takes two dates, each with its own second, so a search can span several days, where
// STREAMIO_SFStartSearchFile names a single day.
int STREAMIO_SFStartSearchFileEx(void* handle, int year1, int month1, int day1, int beginSec, int year2,
                                 int month2, int day2, int endSec, int value1, int value2, int value3) {
    CISearchFile* s = Search(handle);
    return s ? s->StartEx(year1, month1, day1, beginSec, year2, month2, day2, endSec, value1, value2, value3) : 1;
}

// The parameter block is passed as bare bytes with no length, so the host must supply as many as
// StartMoreEx reads.
int STREAMIO_SFStartSearchFileMoreEx(void* handle, const void* param) {
    CISearchFile* s = Search(handle);
    if (!s || !param) return 1;
    return s->StartMoreEx(static_cast<const uint8_t*>(param));
}

int STREAMIO_SFSetSearchParam(void* handle, int value) {
    CISearchFile* s = Search(handle);
    if (!s) return 1;
    // The conversion to unsigned keeps the bits: -1 arrives as 4294967295.
    s->SetSearchParam(uint32_t(value));
    return 0;
}

int STREAMIO_SFSetSearchCompanyID(void* handle, int id) {
    CISearchFile* s = Search(handle);
    if (!s) return 1;
    s->SetCompanyID(uint32_t(id));
    return 0;
}

// Stopping leaves the handle registered, so it is still accepted afterwards and still has to be
// closed.
int STREAMIO_SFStopSearchFile(void* handle) {
    CISearchFile* s = Search(handle);
    if (!s) return 1;
    s->StopSearch();
    return 0;
}

int STREAMIO_SFCloseSearchFile(void* handle) {
    CISearchFile* s = Search(handle);
    // Taken out of the table first, so that the address is refused from then on. If Remove fails,
    // the object is left alone and the result is 1.
    if (!s || !CHandleTable::Instance().Remove(handle, CHandleTable::kSearch)) return 1;
    // Deletes a date or directory search through its base type, which is sound only as long as
    // CISearchFile's destructor is virtual.
    delete s;
    return 0;
}

// The second argument is ignored. The new object belongs to the host until
// STREAMIO_DFCloseDownFile.
int STREAMIO_DFOpenDownFile(void** handle, int) {
    if (!handle) return 1;
    auto* d = new CIDownFile;
    CHandleTable::Instance().Add(d, CHandleTable::kDownload, nullptr);
    *handle = d;
    return 0;
}

// As with the search export of this kind, the last argument goes unused and 0 reports only an
// accepted handle.
int STREAMIO_DFSetRealServer(void* handle, const char* addr, unsigned short port, const char*) {
    CIDownFile* d = Download(handle);
    if (!d) return 1;
    d->SetRealServer(addr, port);
    return 0;
}

int STREAMIO_DFSetDFileMsgCB(void* handle, void* user, STREAMIO_FileMsgCB cb) {
    CIDownFile* d = Download(handle);
    if (!d) return 1;
    d->SetMsgCB(user, cb);
    return 0;
}

int STREAMIO_DFGetDFileMsg(void* handle, int* code, int* value) {
    CIDownFile* d = Download(handle);
    return d ? d->GetMessage(code, value) : 1;
}

int STREAMIO_DFGetFlowRate(void* handle, int* rate) {
    CIDownFile* d = Download(handle);
    return d ? d->GetFlowRate(rate) : 1;
}

int STREAMIO_DFStartDownFile(void* handle, const _tagGPSFile* file, const char* path) {
    CIDownFile* d = Download(handle);
    // A null path is turned away here with 1, while a null file record would go through to
    // StartDown.
    if (!d || !path) return 1;
    return d->StartDown(file, path);
}

int STREAMIO_DFStartDownFileW(void* handle, const _tagGPSFile* file, const wchar_t* path) {
    CIDownFile* d = Download(handle);
    if (!d || !path) return 1;
    // The wide path is converted to UTF-8 so that both exports share one StartDown; a change there
    // affects them both.
    return d->StartDown(file, platform::WideToUtf8(path));
}

// Unlike STREAMIO_SFStopSearchFile, which returns 0 for an accepted handle, this passes on the
// object's own result.
int STREAMIO_DFStopDownFile(void* handle) {
    CIDownFile* d = Download(handle);
    if (!d) return 1;
    return d->StopDown();
}

int STREAMIO_DFCloseDownFile(void* handle) {
    CIDownFile* d = Download(handle);
    // Same order as closing a search: the table entry goes first, and only a successful Remove
    // leads to the delete, so closing twice gives 1 the second time.
    if (!d || !CHandleTable::Instance().Remove(handle, CHandleTable::kDownload)) return 1;
    delete d;
    return 0;
}
}
