/*
 * The map owns one heap entry per device, and the two deques only borrow pointers to those
 * entries. An entry sits in exactly one deque, and m_nTimeOut tells which. InsertRequest adds an
 * entry or refreshes it, ExecRequestTimeOut moves unanswered ones across, and a repeated request
 * brings a timed-out one back. List rows are not stored: AtRow derives them from the deque
 * positions, so a row number holds only until the next change.
 */
#include "basekit/model/RequestTalkbackMgr.h"

#include <algorithm>
#include <cwchar>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/core/Text.h"

// The one instance is defined in the load-order table (foundation/LoadOrder.cpp).
template <>
CRequestTalkbackMgr* CStaticObject<CRequestTalkbackMgr>::GetInstance() {
    return &m_Instance;
}

namespace {
int64_t NowSeconds() { return model::LocalToUtc(model::NowLocal()); }

// Linear search by pointer; a request that is not in the list leaves it unchanged. The entry
// itself is not freed.
void Remove(std::deque<CRequestInfo*>& list, CRequestInfo* r) {
    auto it = std::find(list.begin(), list.end(), r);
    if (it != list.end()) list.erase(it);
}
}  // namespace

CRequestTalkbackMgr::CRequestTalkbackMgr() = default;
CRequestTalkbackMgr::~CRequestTalkbackMgr() { Clear(); }

void CRequestTalkbackMgr::InsertRequest(int devId, short valueA, short valueB) {
    CAutoLock lock(&m_lock);
    auto it = m_requests.find(devId);
    if (it != m_requests.end()) {
        CRequestInfo* r = it->second;
        r->m_tmLastRequest = NowSeconds();
        ++r->m_nRequestCount;
        // A repeat overwrites the values of the earlier request; only the count accumulates.
        r->m_nValueA = valueA;
        r->m_nValueB = valueB;
        if (r->m_nTimeOut) {
            // Flag and deque have to change together, because DeleteRequest picks the deque to
            // search by the flag. A repeat of a request that is still waiting skips this block and
            // keeps its row.
            r->m_nTimeOut = 0;
            {
                CAutoLock timedOut(&m_timeOutLock);
                Remove(m_timedOut, r);
            }
            m_waiting.push_front(r);
        }
    } else {
        auto* r = new CRequestInfo;
        r->m_nDevID = devId;
        r->m_tmLastRequest = NowSeconds();
        r->m_nRequestCount = 1;
        r->m_nValueA = valueA;
        r->m_nValueB = valueB;
        m_requests.emplace(devId, r);
        m_waiting.push_front(r);
    }
    // New and repeated requests alike restart this count, which callers reach by reference through
    // GetWavPlayCount.
    m_nWavPlayCount = 0;
}

void CRequestTalkbackMgr::ExecRequestTimeOut(int budgetMs) {
    const int answerSeconds = model::ReadIniInt(158);
    if (answerSeconds == 0) return;
    const uint32_t start = model::Tick();
    CAutoLock lock(&m_lock);
    const int64_t now = NowSeconds();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // A negative budget counts as 0. Entries not reached stay in the waiting list for the next
        // call.
        if (model::IsTickElapsed(start, static_cast<uint32_t>(std::max(budgetMs, 0)))) break;
        CRequestInfo* r = *it;
        // With item 158 at 30, an entry 29 seconds old stays and one 30 seconds old moves. The
        // scan goes on past a young entry because a repeat renews the time without moving the
        // entry, so the list is not sorted by time.
        if (now - r->m_tmLastRequest < answerSeconds) {
            ++it;
            continue;
        }
        it = m_waiting.erase(it);
        r->m_nTimeOut = 1;
        CAutoLock timedOut(&m_timeOutLock);
        m_timedOut.push_front(r);
    }
}

CRequestInfo* CRequestTalkbackMgr::FindRequestFromDevID(int devId) {
    CAutoLock lock(&m_lock);
    auto it = m_requests.find(devId);
    return it == m_requests.end() ? nullptr : it->second;
}

// The caller must hold m_lock. With 3 waiting and 2 timed out, row 4 gives t = 1, the second
// timed-out entry, and row 5 gives null.
CRequestInfo* CRequestTalkbackMgr::AtRow(int row) {
    if (row < 0) return nullptr;
    const size_t w = m_waiting.size();
    if (static_cast<size_t>(row) < w) return m_waiting[static_cast<size_t>(row)];
    CAutoLock timedOut(&m_timeOutLock);
    const size_t t = static_cast<size_t>(row) - w;
    return t < m_timedOut.size() ? m_timedOut[t] : nullptr;
}

CRequestInfo* CRequestTalkbackMgr::FindRequestFromIndex(int row) {
    CAutoLock lock(&m_lock);
    return AtRow(row);
}

bool CRequestTalkbackMgr::CopyRequest(int row, CRequestInfo& out) {
    CAutoLock lock(&m_lock);
    CRequestInfo* r = AtRow(row);
    if (r == nullptr) return false;
    out = *r;
    return true;
}

void CRequestTalkbackMgr::DeleteRequest(int row) {
    CAutoLock lock(&m_lock);
    CRequestInfo* r = AtRow(row);
    if (r == nullptr) return;
    if (r->m_nTimeOut) {
        CAutoLock timedOut(&m_timeOutLock);
        Remove(m_timedOut, r);
    } else {
        Remove(m_waiting, r);
    }
    // The key is read from the entry, so the map is cleared of it before the delete.
    m_requests.erase(r->m_nDevID);
    delete r;
}

void CRequestTalkbackMgr::Clear() {
    CAutoLock lock(&m_lock);
    {
        CAutoLock timedOut(&m_timeOutLock);
        m_timedOut.clear();
    }
    m_waiting.clear();
    // Only the map's pointers are deleted; the deques held the same ones and are already empty.
    for (auto& [id, r] : m_requests) delete r;
    m_requests.clear();
}

int CRequestTalkbackMgr::GetRequestCount() {
    CAutoLock lock(&m_lock);
    // Waiting requests only; GetAllCount also includes the timed-out ones.
    return static_cast<int>(m_waiting.size());
}
int CRequestTalkbackMgr::GetTimeOutCount() {
    CAutoLock timedOut(&m_timeOutLock);
    return static_cast<int>(m_timedOut.size());
}
int CRequestTalkbackMgr::GetAllCount() {
    CAutoLock lock(&m_lock);
    return static_cast<int>(m_requests.size());
}

void CRequestTalkbackMgr::Getdispinfo(LVITEMW& item) {
    if (!(item.mask & LVIF_TEXT)) return;
    CRequestInfo r;
    {
        CAutoLock lock(&m_lock);
        CRequestInfo* p = AtRow(item.iItem);
        if (p == nullptr) return;
        // Work goes on with a copy, so the vehicle and text lookups below run without m_lock.
        r = *p;
    }
    std::wstring text;
    switch (item.iSubItem) {
    case 0: text = platform::Format(L"%d", item.iItem + 1); break;
    case 1: {
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(r.m_nDevID);
        if (v.IsValid()) {
            // A known vehicle without this device shows the bare device id; an unknown vehicle
            // leaves the cell empty.
            CDevFunc d = v.GetData()->GetDeviceByID(r.m_nDevID);
            text = d.IsValid() ? v.GetData()->GetNameWithDevice(d.GetData())
                               : platform::Format(L"DevID:%d", r.m_nDevID);
        }
        break;
    }
    case 2: {
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(r.m_nDevID);
        if (v.IsValid()) text = v.GetData()->GetColorText();
        break;
    }
    case 3: text = platform::Format(L"%d", r.m_nRequestCount); break;
    case 4: {
        const model::LocalTime t = model::UtcToLocal(r.m_tmLastRequest);
        text = platform::Format(L"%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                                t.second);
        break;
    }
    case 5:
        // Nonzero values take precedence over the timeout, here and in column 7.
        if (r.m_nValueA != 0 || r.m_nValueB != 0) {
            text = model::LangText(84711);
        } else if (r.m_nTimeOut) {
            text = model::LangText(84710);
        } else {
            // Seconds left to answer: with item 158 at 30 and a request 12 seconds old, 18.
            const int64_t left = model::ReadIniInt(158) - (NowSeconds() - r.m_tmLastRequest);
            text = FormatStringInt(model::LangText(39653).c_str(), static_cast<int>(left));
        }
        break;
    case 7:
        text = (r.m_nValueA == 0 && r.m_nValueB == 0 && r.m_nTimeOut) ? L"Offline" : L"Warning";
        break;
    // Other columns, such as 6, get an empty string.
    default: break;
    }
    if (item.pszText == nullptr || item.cchTextMax <= 0) return;
    // One character is kept for the terminator: with cchTextMax 8, a text of 10 characters is cut
    // to 7 and the NUL goes to index 7.
    const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
    std::wmemcpy(item.pszText, text.data(), n);
    item.pszText[n] = L'\0';
}
