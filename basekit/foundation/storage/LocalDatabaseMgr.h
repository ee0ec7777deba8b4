// CLocalDatabaseMgr: the client's local SQLite databases (load-order object 8).
//
//   user.db        per-login folder (CMgrConfig::GetUserAppDataPath()): captures
//                  (CI_), downloaded files (SI_), alarm linkage (LAL_), settings (US_),
//                  with variant bit 27 common texts (CT_) and sent-text history (JTST_),
//                  the selected regions (AR_SetSelCityID / AR_GetSelCityID).
//   app.db         application folder, read only, never created: administrative
//                  regions (AR_).
//   qlvAddress.db  application-data folder: the address cache (MA_), one table per
//                  map type (and language for map type 0).
//
// InitLocalDatabase(1) (run by CMgrConfig::Init(1) after each login and by
// MA_ChangeMapType) opens what is not open yet. A login whose folder differs from the
// open user.db (another user or server) closes the first login's user database and
// opens its own; nothing of the first login is written into the second's files.
// A file whose open failed is not tried again for the same path (a busy file is).
//
// Every entry point answers its family's "not open" result while its table is absent
// (before login, failed open or table creation):
//   CI_, SI_, LAL_, MA_ (codes), CT_, JTST_   1
//   AR_                                       0
//   US_GetSetting                             the caller's default
//   US_GetWndCtrlData, MA_FindAddress/City    empty text
//   US_SetSetting, US_SetWndCtrlData          0
// Codes otherwise: 0 success, else SQLite's primary result code (never 101 for a
// finished statement: see LocalDatabaseBaseInternal.h). Every value is bound.
//
// Threads: entry points may run on any thread; they share a reader lock that the
// opening, the login switch and MA_ChangeMapType take exclusively, so a table object
// is never replaced under a running call. Connections run in SQLite's serialized mode.
// The address cache's writes are serialised (a batch is one transaction).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/storage/LocalDatabaseRecords.h"
#include "basekit/foundation/core/StaticObject.h"

struct _tagGPSFile;
class CMgrConfig;
class CAdministrativeRegion;
class CVMgrMyMapInfomation;

// Which database GetOpenResult reports.
enum enumLocalDatabase : int {
    LOCALDB_USER = 0,
    LOCALDB_APP = 1,
    LOCALDB_ADDRESS = 2,
};

class BASEKIT_API CLocalDatabaseMgr : public CStaticObject<CLocalDatabaseMgr> {
    friend class CStaticObject<CLocalDatabaseMgr>;
    friend class CMgrConfig;
    friend class CAdministrativeRegion;
    friend class CVMgrMyMapInfomation;  // region names of map texts

public:
    CLocalDatabaseMgr();
    ~CLocalDatabaseMgr();
    CLocalDatabaseMgr(const CLocalDatabaseMgr&) = delete;
    CLocalDatabaseMgr& operator=(const CLocalDatabaseMgr&) = delete;

    // Captures and downloaded files.
    int CI_InsertData(const _tagCaptureImage_S& image);
    int CI_UpdateData(const std::wstring& path, const std::wstring& note);
    int CI_DeleteData(const std::wstring& path);
    // condition "group|device|channel|mode|yyyy-mm-dd|from|to|type"; the array is
    // freed with BASEKIT_Release; always 1.
    int CI_SearchData(const std::wstring& condition, _tagCaptureImage_S** out, int* count);
    int SI_InsertData(const _tagGPSFile& file, const std::wstring& localPath);

    // Alarm linkage.
    int LAL_InsertData(const _tagAlarmBaseAction& action);
    int LAL_DeleteData(const _tagAlarmBaseAction& action);
    int LAL_FindData(_tagAlarmBaseAction& action);
    int LAL_Begin();
    int LAL_Commit();

    // Address cache.
    int MA_InsertData(int longitude, int latitude, const std::wstring& address, const std::wstring& city);
    int MA_BetchInsert(_tagGPSAddressInfoEx_S** entries, int count);
    int MA_FindAddressCity(int longitude, int latitude, std::wstring& address, std::wstring& city);
    std::wstring MA_FindAddress(int longitude, int latitude);
    std::wstring MA_FindCity(int longitude, int latitude);
    int MA_ChangeMapType();

    // Settings.
    std::wstring US_GetSetting(const std::wstring& key, const wchar_t* def);
    int US_SetSetting(const std::wstring& key, const wchar_t* value);
    std::wstring US_GetWndCtrlData(const wchar_t* window, int dialogId, int controlId);
    int US_SetWndCtrlData(const wchar_t* window, int dialogId, int controlId, const wchar_t* text);

    // Common texts.
    int CT_GetCount();
    int CT_GetText(int number, std::wstring& text);
    int CT_SetText(int number, const wchar_t* text);

    // Sent-text history. The array belongs to the library (one per calling thread)
    // and stays valid until that thread's next call.
    int JTST_InsertData(const _tagQueryJTSendTextTask_S& task);
    int JTST_GetAllData(_tagQueryJTSendTextTask_S** out, int* count);

    // 0 open, -1 not tried, else the open's result code (14 cannot open, 26 not a
    // database, 5 busy, ...).
    int GetOpenResult(enumLocalDatabase db);
    // The file a database was opened from (empty when none).
    std::wstring GetDatabasePath(enumLocalDatabase db);
    // What the user is to be told about a database after the last open: empty when
    // it is open with all its tables (or was not tried); otherwise the file, what
    // is wrong and what was done about it ("...: file is not a database; kept as
    // ....damaged-<time>, a new one was made"). *working (when given) is false
    // while the database cannot be used.
    std::wstring GetOpenProblem(enumLocalDatabase db, bool* working = nullptr);
    // The first write into the database that failed since it was opened (a full
    // disk, a read-only file system, a size limit, a lock held too long): "FILE: a
    // write failed: SQLite's reason[; N writes failed in all]; what is not kept";
    // empty when none failed. *failedWrites (when given): how many failed. The
    // first one is logged when it happens ("local database ...").
    std::wstring GetWriteProblem(enumLocalDatabase db, int* failedWrites = nullptr);
    // Busy time-out of connections opened from now on (default 3000 ms).
    static void SetBusyTimeout(int ms);

protected:
    void InitLocalDatabase(int afterLogin);

    // Administrative regions (the model's region filter).
    int AR_GetProvinceData(std::map<int, std::wstring>& out);
    int AR_GetCityData(int provinceId, std::map<int, std::wstring>& out);
    int AR_GetProvinceIDData(std::map<int, int>& out);
    int AR_GetCityIDData(int provinceId, std::map<int, int>& out);
    int AR_GetDistrictIDFromProvinceID(int id, std::map<int, int>& out);
    int AR_GetDistrictIDFromCityID(int id, std::map<int, int>& out);
    int AR_GetName(int id, std::wstring& out);
    int AR_GetAreaName(int id, std::wstring& out);
    int AR_GetJingDu(int id, std::wstring& out);
    int AR_GetWeiDu(int id, std::wstring& out);
    int AR_SetSelCityID(const std::wstring& text);
    int AR_GetSelCityID(std::wstring& out);

private:
    friend void InitLocalDatabase(int afterLogin);
    void OpenAfterLogin(bool replaceAddressTable);
    void WriteDefaultLinkage();
    static void InstallSettingsSeam();

    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
template <> CLocalDatabaseMgr CStaticObject<CLocalDatabaseMgr>::m_Instance;

// Opens the databases of the current login (CMgrConfig's folders); what
// CMgrConfig::Init runs at its end.
BASEKIT_API void InitLocalDatabase(int afterLogin);
