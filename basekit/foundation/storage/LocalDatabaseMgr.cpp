/*
 * Passes the application's calls on to the table objects of three local databases: user, app and
 * address. A call takes the read lock, uses its table if that exists and otherwise returns a fixed
 * fallback, while opening and closing take the same lock exclusively, so a table cannot vanish
 * during a call. Tables work on connections owned by the same Impl and must be destroyed before
 * them. The fallback and the meaning of 0 and 1 differ between the groups of calls. The settings
 * calls also serve the configuration store, through a table of functions installed after login.
 */
#include "basekit/foundation/storage/LocalDatabaseMgr.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

#include "basekit/foundation/config/ConfigLocalSettings.h"
#include "basekit/foundation/records/GPSFile.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/storage/LocalDatabaseMgrInternal.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "platform/core/Codec.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

using namespace localdb;

// Tables go first, connections last: the address table, for one, still finalizes a statement on
// its connection. The explicit order keeps this independent of how the members are declared.
CLocalDatabaseMgr::Impl::~Impl() {
    clientImage.reset();
    serverImage.reset();
    alarmLinkage.reset();
    mapAddress.reset();
    adminRegion.reset();
    setting.reset();
    commonText.reset();
    sendText.reset();
    user.reset();
    address.reset();
    app.reset();
}

// Any value other than LOCALDB_USER and LOCALDB_APP selects the address database. The pointer is
// null before opening and may be used only while the caller holds the lock.
localdb::CLocalDbConnection* CLocalDatabaseMgr::Impl::Connection(enumLocalDatabase db) const {
    return db == LOCALDB_USER ? user.get() : db == LOCALDB_APP ? app.get() : address.get();
}

// The caller holds the write lock. The region table goes too, although it reads the app database,
// because it is attached to the user connection; the app and address connections stay open.
void CLocalDatabaseMgr::Impl::CloseUser() {
    clientImage.reset();
    serverImage.reset();
    alarmLinkage.reset();
    adminRegion.reset();
    setting.reset();
    commonText.reset();
    sendText.reset();
    user.reset();
}

CLocalDatabaseMgr::CLocalDatabaseMgr() : m_pImpl(std::make_unique<Impl>()) {}

CLocalDatabaseMgr::~CLocalDatabaseMgr() {
    // The installed functions reach the manager through GetInstance, so only that instance
    // withdraws them, and it does so before the Impl they use is destroyed.
    if (this == GetInstance()) SetConfigLocalSettings(nullptr);
    m_pImpl.reset();
}

void CLocalDatabaseMgr::SetBusyTimeout(int ms) { localdb::SetBusyTimeout(ms); }

// -1 means that no connection object exists; otherwise this is the result of the last attempt to
// open it.
int CLocalDatabaseMgr::GetOpenResult(enumLocalDatabase db) {
    ReadGuard guard(m_pImpl->rw);
    const CLocalDbConnection* c = m_pImpl->Connection(db);
    return c ? c->OpenResult() : -1;
}

// A database that failed to open still reports its path, since its connection object is kept.
std::wstring CLocalDatabaseMgr::GetDatabasePath(enumLocalDatabase db) {
    ReadGuard guard(m_pImpl->rw);
    const CLocalDbConnection* c = m_pImpl->Connection(db);
    return c ? platform::PathToWide(c->Path()) : std::wstring();
}

namespace {

// The consequence for the user, which GetOpenProblem appends when the database or one of its
// tables is unusable.
const char* PurposeOf(enumLocalDatabase db) {
    switch (db) {
        case LOCALDB_USER: return "remembered texts, settings, captures and alarm linkage are not kept";
        case LOCALDB_APP: return "administrative regions are not available";
        default: return "the address cache is not used";
    }
}

}  // namespace

// Used in two places: handed to WatchWrites when a database is opened, and appended by
// GetWriteProblem.
const char* localdb::WriteLossOf(enumLocalDatabase db) {
    return db == LOCALDB_ADDRESS ? "new addresses are not cached"
                                 : "new settings, remembered texts, captures and alarm linkage may not be kept";
}

// Returns an empty text while no write has failed; failedWrites, if given, is set in either case.
std::wstring CLocalDatabaseMgr::GetWriteProblem(enumLocalDatabase db, int* failedWrites) {
    ReadGuard guard(m_pImpl->rw);
    const CLocalDbConnection* c = m_pImpl->Connection(db);
    // A missing connection yields an empty record, so the return on a zero count also keeps the
    // null pointer from being used further down. The record is a copy, so the count and the text
    // describe the same state.
    const CLocalDbConnection::WriteFailure f = c ? c->WriteFailures() : CLocalDbConnection::WriteFailure{};
    if (failedWrites) *failedWrites = f.count;
    if (f.count == 0) return std::wstring();
    return platform::Utf8ToWide(c->WriteFailureText(f) + "; " + WriteLossOf(db));
}

// Takes the read lock itself, which is why OpenAfterLogin calls it only after its write guard is
// gone. Up to three facts are joined: a damaged file kept aside, a failed open and a table that
// could not be made.
std::wstring CLocalDatabaseMgr::GetOpenProblem(enumLocalDatabase db, bool* working) {
    ReadGuard guard(m_pImpl->rw);
    const CLocalDbConnection* c = m_pImpl->Connection(db);
    // A database that was not opened counts as working, since there is no problem to report.
    if (working) *working = !c || (c->IsOpen() && c->TableResult() == 0);
    if (!c) return std::wstring();
    std::string text;
    if (!c->KeptAs().empty()) {
        // A damaged file that was replaced reads "path: reason; kept as name, a new one was made".
        // It is reported although the database works, and then without the consequence.
        text = c->Path() + ": " + c->DamageReason() + "; kept as " + c->KeptAs();
        text += c->IsOpen() ? ", a new one was made" : ", and a new one cannot be made: " + c->OpenReason();
    } else if (!c->IsOpen()) {
        text = c->Path() + ": " + c->OpenReason();
    }
    if (c->IsOpen() && c->TableResult() != 0) {
        // The path is put in front only if the part above has not already named it.
        if (!text.empty()) text += "; ";
        else text = c->Path() + ": ";
        text += "the table " + platform::WideToUtf8(c->FailedTable()) +
                " cannot be made: " + sqlite3_errstr(c->TableResult());
    }
    if (text.empty()) return std::wstring();
    if (!c->IsOpen() || c->TableResult() != 0) text += std::string("; ") + PurposeOf(db);
    return platform::Utf8ToWide(text);
}

// ---- captures and downloaded files ---------------------------------------------

int CLocalDatabaseMgr::CI_InsertData(const _tagCaptureImage_S& image) {
    // The lock is held for the whole call, so the table outlives it. 1 stands for a closed
    // database here and in the other capture calls.
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->clientImage ? m_pImpl->clientImage->InsertData(image) : 1;
}

int CLocalDatabaseMgr::CI_UpdateData(const std::wstring& path, const std::wstring& note) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->clientImage ? m_pImpl->clientImage->UpdateData(path, note) : 1;
}

int CLocalDatabaseMgr::CI_DeleteData(const std::wstring& path) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->clientImage ? m_pImpl->clientImage->DeleteByPath(path) : 1;
}

// ---- alarm linkage -------------------------------------------------------------

int CLocalDatabaseMgr::LAL_InsertData(const _tagAlarmBaseAction& action) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->alarmLinkage ? m_pImpl->alarmLinkage->InsertData(action) : 1;
}

int CLocalDatabaseMgr::LAL_DeleteData(const _tagAlarmBaseAction& action) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->alarmLinkage ? m_pImpl->alarmLinkage->DeleteData(action) : 1;
}

// The action goes in and out: WriteDefaultLinkage sets vehicle, type and info, calls this, and
// then adds its own flags to what the action holds.
int CLocalDatabaseMgr::LAL_FindData(_tagAlarmBaseAction& action) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->alarmLinkage ? m_pImpl->alarmLinkage->FindData(action) : 1;
}

// The read lock covers this one statement and is not held until LAL_Commit. The transaction
// belongs to the user connection, which the other user tables share.
int CLocalDatabaseMgr::LAL_Begin() {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->alarmLinkage ? m_pImpl->alarmLinkage->ExecSql("begin transaction;") : 1;
}

int CLocalDatabaseMgr::LAL_Commit() {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->alarmLinkage ? m_pImpl->alarmLinkage->ExecSql("commit transaction;") : 1;
}

// ---- address cache -------------------------------------------------------------

int CLocalDatabaseMgr::MA_InsertData(int longitude, int latitude, const std::wstring& address,
                                     const std::wstring& city) {
    // Several threads may hold the read lock at once, so the address table guards its memo, its
    // kept statement and its writes with locks of its own.
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->mapAddress ? m_pImpl->mapAddress->InsertData(longitude, latitude, address, city) : 1;
}

int CLocalDatabaseMgr::MA_BetchInsert(_tagGPSAddressInfoEx_S** entries, int count) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->mapAddress ? m_pImpl->mapAddress->BetchInsert(entries, count) : 1;
}

int CLocalDatabaseMgr::MA_FindAddressCity(int longitude, int latitude, std::wstring& address, std::wstring& city) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->mapAddress ? m_pImpl->mapAddress->FindAddressCity(longitude, latitude, address, city) : 1;
}

// The result code is dropped, so an empty text may mean a miss, a closed database or a row with an
// empty address.
std::wstring CLocalDatabaseMgr::MA_FindAddress(int longitude, int latitude) {
    std::wstring address, city;
    MA_FindAddressCity(longitude, latitude, address, city);
    return address;
}

// Runs the full lookup as well; asked right after MA_FindAddress for the same point, it can be
// answered from the memo.
std::wstring CLocalDatabaseMgr::MA_FindCity(int longitude, int latitude) {
    std::wstring address, city;
    MA_FindAddressCity(longitude, latitude, address, city);
    return city;
}

// Goes through the whole opening routine, so databases not open yet are opened too. The result is
// 1 in any case and, unlike in the other address calls, does not signal a failure.
int CLocalDatabaseMgr::MA_ChangeMapType() {
    if (m_pImpl) OpenAfterLogin(true);
    return 1;
}

// ---- administrative regions ----------------------------------------------------

namespace {
// One call on the administrative-region table under the read lock: 0 while the
// database is closed, else 1.
template <class Impl, class Call>
int OnAdminRegion(Impl& d, Call call) {
    ReadGuard guard(d.rw);
    if (!d.adminRegion) return 0;
    // What the table call returns is ignored: a result of 1 says that the table was asked, not
    // that it found anything.
    call(*d.adminRegion);
    return 1;
}
// The same for a call that fills out, emptied first.
template <class Impl, class Out, class Call>
int OnAdminRegionList(Impl& d, Out& out, Call call) {
    // Emptying happens inside the guarded call, so with the database closed the caller's container
    // keeps its old content.
    return OnAdminRegion(d, [&](auto& r) {
        out.clear();
        call(r);
    });
}
}  // namespace

int CLocalDatabaseMgr::AR_GetProvinceData(std::map<int, std::wstring>& out) {
    return OnAdminRegionList(*m_pImpl, out, [&](auto& r) { r.GetProvinceData(out); });
}
int CLocalDatabaseMgr::AR_GetCityData(int provinceId, std::map<int, std::wstring>& out) {
    return OnAdminRegionList(*m_pImpl, out, [&](auto& r) { r.GetCityData(provinceId, out); });
}
int CLocalDatabaseMgr::AR_GetProvinceIDData(std::map<int, int>& out) {
    return OnAdminRegionList(*m_pImpl, out, [&](auto& r) { r.GetProvinceIDData(out); });
}
int CLocalDatabaseMgr::AR_GetCityIDData(int provinceId, std::map<int, int>& out) {
    return OnAdminRegionList(*m_pImpl, out, [&](auto& r) { r.GetCityIDData(provinceId, out); });
}
int CLocalDatabaseMgr::AR_GetDistrictIDFromProvinceID(int id, std::map<int, int>& out) {
    return OnAdminRegionList(*m_pImpl, out, [&](auto& r) { r.GetDistrictIDFromProvinceID(id, out); });
}
int CLocalDatabaseMgr::AR_GetDistrictIDFromCityID(int id, std::map<int, int>& out) {
    return OnAdminRegionList(*m_pImpl, out, [&](auto& r) { r.GetDistrictIDFromCityID(id, out); });
}
// The calls for a single text use OnAdminRegion directly, so out is not emptied here before the
// table gets it.
int CLocalDatabaseMgr::AR_GetName(int id, std::wstring& out) {
    return OnAdminRegion(*m_pImpl, [&](auto& r) { r.GetName(id, out); });
}
int CLocalDatabaseMgr::AR_GetAreaName(int id, std::wstring& out) {
    return OnAdminRegion(*m_pImpl, [&](auto& r) { r.GetAreaName(id, out); });
}
int CLocalDatabaseMgr::AR_GetJingDu(int id, std::wstring& out) {
    return OnAdminRegion(*m_pImpl, [&](auto& r) { r.GetJingDu(id, out); });
}
int CLocalDatabaseMgr::AR_GetWeiDu(int id, std::wstring& out) {
    return OnAdminRegion(*m_pImpl, [&](auto& r) { r.GetWeiDu(id, out); });
}
int CLocalDatabaseMgr::AR_SetSelCityID(const std::wstring& text) {
    return OnAdminRegion(*m_pImpl, [&](auto& r) { r.SetSelCityID(text); });
}
int CLocalDatabaseMgr::AR_GetSelCityID(std::wstring& out) {
    return OnAdminRegion(*m_pImpl, [&](auto& r) { r.GetSelCityID(out); });
}

// ---- settings, common texts, history -------------------------------------------

std::wstring CLocalDatabaseMgr::US_GetSetting(const std::wstring& key, const wchar_t* def) {
    std::wstring value;
    ReadGuard guard(m_pImpl->rw);
    if (m_pImpl->setting && m_pImpl->setting->Get(key, value) == 0) return value;
    // Reached when the database is closed or when the table gives no value for the key; a null
    // default becomes an empty text.
    return def ? std::wstring(def) : std::wstring();
}

// Turns the table's convention round: its 0 for success becomes 1 here, and 0 means closed or
// failed.
int CLocalDatabaseMgr::US_SetSetting(const std::wstring& key, const wchar_t* value) {
    ReadGuard guard(m_pImpl->rw);
    if (!m_pImpl->setting) return 0;
    return m_pImpl->setting->Set(key, value) == 0 ? 1 : 0;
}

// Window "Main" with dialog 10 and control 5 gives "Main_10_5"; a null window gives "_10_5".
// Reading and writing share this function so that their keys match.
static std::wstring WndCtrlKey(const wchar_t* window, int dialogId, int controlId) {
    return platform::Format(L"%s_%d_%d", window ? window : L"", dialogId, controlId);
}

std::wstring CLocalDatabaseMgr::US_GetWndCtrlData(const wchar_t* window, int dialogId, int controlId) {
    return US_GetSetting(WndCtrlKey(window, dialogId, controlId), nullptr);
}

int CLocalDatabaseMgr::US_SetWndCtrlData(const wchar_t* window, int dialogId, int controlId, const wchar_t* text) {
    return US_SetSetting(WndCtrlKey(window, dialogId, controlId), text);
}

// Returns 1 when the table does not exist, which is also the case when the variant switch for
// common texts is off, and 0 when counting fails.
int CLocalDatabaseMgr::CT_GetCount() {
    ReadGuard guard(m_pImpl->rw);
    if (!m_pImpl->commonText) return 1;
    int count = 0;
    return m_pImpl->commonText->GetRowCount(count) == 0 ? count : 0;
}

int CLocalDatabaseMgr::CT_GetText(int number, std::wstring& text) {
    ReadGuard guard(m_pImpl->rw);
    if (!m_pImpl->commonText) return 1;
    // Read into a local first, so the caller's text changes only on success.
    std::wstring value;
    if (m_pImpl->commonText->Get(std::to_wstring(number), value) != 0) return 1;
    text = value;
    return 0;
}

// The number is stored as its decimal text, 7 as "7". The table's result is passed on unchanged,
// unlike in US_SetSetting.
int CLocalDatabaseMgr::CT_SetText(int number, const wchar_t* text) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->commonText ? m_pImpl->commonText->Set(std::to_wstring(number), text) : 1;
}

int CLocalDatabaseMgr::JTST_InsertData(const _tagQueryJTSendTextTask_S& task) {
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->sendText ? m_pImpl->sendText->InsertData(task) : 1;
}

// The result is 1 in each case, so callers go by count and should preset both outputs: a closed
// database writes neither, and an empty table sets count to 0 but leaves out alone. The rows stay
// valid until the same thread calls again.
int CLocalDatabaseMgr::JTST_GetAllData(_tagQueryJTSendTextTask_S** out, int* count) {
    // One array per calling thread: two callers at once never see each other's rows.
    thread_local std::vector<_tagQueryJTSendTextTask_S> rows;
    ReadGuard guard(m_pImpl->rw);
    if (!m_pImpl->sendText) return 1;
    rows = m_pImpl->sendText->GetAllData();
    if (count) *count = static_cast<int>(rows.size());
    if (!rows.empty() && out) *out = rows.data();
    return 1;
}

// ---- the configuration store's local settings ----------------------------------

void CLocalDatabaseMgr::InstallSettingsSeam() {
    // Static because the store is given its address, which must hold after this function returns.
    // The functions capture nothing and find the manager through GetInstance, so installing again
    // after another login passes the same table.
    static const ConfigLocalSettings table{
        []() -> bool {
            // Tells the store whether a settings table exists at this moment; the lock is released
            // on return, so the two calls below check again for themselves.
            Impl& d = *GetInstance()->m_pImpl;
            ReadGuard guard(d.rw);
            return d.setting != nullptr;
        },
        [](const std::wstring& name, const std::wstring& def) -> std::wstring {
            return GetInstance()->US_GetSetting(name, def.c_str());
        },
        [](const std::wstring& name, const wchar_t* value) -> int { return GetInstance()->US_SetSetting(name, value); },
    };
    SetConfigLocalSettings(&table);
}
