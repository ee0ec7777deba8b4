// The queue of talk requests from devices: one entry per device, the waiting
// requests newest first, the unanswered ones moved to a timed-out list, and the
// rows of the host's list view of all requests.
//
// Locks: the main lock guards the map, the waiting list and the sound values; the
// timed-out lock guards the timed-out list. Order: main before timed-out.
// A CRequestInfo* handed out points into the queue: it is valid until DeleteRequest
// of its row or Clear; CopyRequest gives a copy taken under the lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"

#ifndef FLEET_LISTVIEW_ITEM_DEFINED
#define FLEET_LISTVIEW_ITEM_DEFINED
// A list-view item's text request (the fields the queue reads and writes).
constexpr unsigned LVIF_TEXT = 0x1;
struct LVITEMW {
    unsigned mask = 0;
    int iItem = 0;      // row
    int iSubItem = 0;   // column
    unsigned state = 0;
    unsigned stateMask = 0;
    wchar_t* pszText = nullptr;  // the caller's buffer
    int cchTextMax = 0;          // its size in characters, terminator included
};
#endif

class BASEKIT_API CRequestInfo {
public:
    int32_t m_nDevID = 0;
    int32_t m_nTimeOut = 0;
    int64_t m_tmLastRequest = 0;  // seconds since 1970 (UTC)
    int32_t m_nRequestCount = 0;
    int16_t m_nValueA = 0;
    int16_t m_nValueB = 0;
};

class BASEKIT_API CRequestTalkbackMgr : public CStaticObject<CRequestTalkbackMgr> {
    friend class CStaticObject<CRequestTalkbackMgr>;

public:
    virtual ~CRequestTalkbackMgr();
    using CStaticObject<CRequestTalkbackMgr>::GetInstance;

    void InsertRequest(int devId, short valueA, short valueB);
    // Moves requests older than configuration item 158 (seconds) to the timed-out
    // list; stops once `budgetMs` have elapsed. Item 158 at 0 switches it off.
    void ExecRequestTimeOut(int budgetMs);
    CRequestInfo* FindRequestFromDevID(int devId);
    // Rows 0..w-1: the waiting list; w..w+t-1: the timed-out list; else null.
    CRequestInfo* FindRequestFromIndex(int row);
    // A copy of the request of a row, taken under the lock; false for no such row.
    bool CopyRequest(int row, CRequestInfo& out);
    void DeleteRequest(int row);
    void Clear();
    void Getdispinfo(LVITEMW& item);
    int GetRequestCount();
    int GetTimeOutCount();
    int GetAllCount();
    unsigned long& GetWavPlayTime() { return m_dwWavPlayTime; }
    int& GetWavPlayCount() { return m_nWavPlayCount; }

private:
    CRequestTalkbackMgr();
    CRequestInfo* AtRow(int row);

    CMutexLock m_lock;
    std::map<int, CRequestInfo*> m_requests;
    std::deque<CRequestInfo*> m_waiting;
    CMutexLock m_timeOutLock;
    std::deque<CRequestInfo*> m_timedOut;
    unsigned long m_dwWavPlayTime = 0;
    int m_nWavPlayCount = 0;
};

template <>
BASEKIT_API CRequestTalkbackMgr CStaticObject<CRequestTalkbackMgr>::m_Instance;
template <>
BASEKIT_API CRequestTalkbackMgr* CStaticObject<CRequestTalkbackMgr>::GetInstance();
