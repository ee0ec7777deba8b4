// The table classes of the local databases (internal to basekit). Each owns one
// table; CLocalDatabaseMgr holds them and calls them under its reader lock.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/foundation/storage/LocalDatabaseBaseInternal.h"
#include "basekit/foundation/storage/LocalDatabaseRecords.h"

struct _tagGPSFile;

namespace localdb {

// TableClientImage: captures stored on this PC (at most 10000 rows).
class CLocalDatabaseClientImage : public CLocalDatabaseBase {
public:
    static constexpr int kRowCap = 10000;
    CLocalDatabaseClientImage() : CLocalDatabaseBase(L"TableClientImage") {}
    int CreateTable() override;
    int InsertData(const _tagCaptureImage_S& image);
    int UpdateData(const std::wstring& path, const std::wstring& note);
    int DeleteByPath(const std::wstring& path);
    // vehicleIds null: no vehicle condition; empty: matches nothing.
    struct Search {
        const std::vector<int>* vehicleIds = nullptr;
        bool anyChannel = true;
        int channel = 0;
        std::wstring from, to;  // Time window, both ends included
        int typeMode = 2;       // 1 with typeValue: Union_Type = typeValue; 0: -1 or 0
        int typeValue = 0;
    };
    std::vector<_tagCaptureImage_S> SearchData(const Search& search);
};

// TableServerImage: recording files downloaded from record searches (1000000 rows).
class CLocalDatabaseServerImage : public CLocalDatabaseBase {
public:
    static constexpr int kRowCap = 1000000;
    CLocalDatabaseServerImage() : CLocalDatabaseBase(L"TableServerImage") {}
    int CreateTable() override;
    int InsertData(int vehicleId, const _tagGPSFile& file, const std::wstring& localPath);
};

// TableAlarmLinkage: one row per vehicle (-1 = default) and alarm type.
class CLocalDatabaseAlarmLinkage : public CLocalDatabaseBase {
public:
    CLocalDatabaseAlarmLinkage() : CLocalDatabaseBase(L"TableAlarmLinkage") {}
    int CreateTable() override;
    int InsertData(const _tagAlarmBaseAction& action);
    int DeleteData(const _tagAlarmBaseAction& action);
    int FindData(_tagAlarmBaseAction& action);
};

// TableAddressMap_<map type>_<sub-type> of qlvAddress.db.
class CLocalDatabaseMapAddress : public CLocalDatabaseBase {
public:
    static constexpr int kFlag = 20180808;
    CLocalDatabaseMapAddress(int mapType, int subType);
    ~CLocalDatabaseMapAddress() override;
    int CreateTable() override;
    int MapType() const { return m_nMapType; }
    int InsertData(int longitude, int latitude, const std::wstring& address, const std::wstring& city);
    int BetchInsert(_tagGPSAddressInfoEx_S** entries, int count);
    int FindAddressCity(int longitude, int latitude, std::wstring& address, std::wstring& city);
    static int Round(int v) { return (v / 4) * 4; }
    // Rows per multi-row statement of a batch (4 bound values each).
    static int ChunkRows(CLocalDbConnection* conn);

private:
    // What the table said for one cell (Round of both coordinates): its address
    // and city, or that it holds none. A write into the table forgets the cells it
    // wrote, so the table is asked once per cell until then.
    struct Remembered {
        bool found = false;
        std::wstring address, city;
    };
    static constexpr size_t kRememberedCells = 1u << 18;  // then forgotten all at once
    static uint64_t CellKey(int longitude, int latitude) {
        return (uint64_t{static_cast<uint32_t>(Round(longitude))} << 32) | static_cast<uint32_t>(Round(latitude));
    }
    void ForgetCells(const std::vector<uint64_t>& cells);
    // Writes count entries of list from `from` on in statements of chunk rows
    // (inside the caller's transaction); the first failure's result.
    int WriteRows(const std::vector<const _tagGPSAddressInfoEx_S*>& list, size_t from, int count, int chunk);
    int QueryAddressCity(int longitude, int latitude, std::wstring& address, std::wstring& city, bool* answered);

    int m_nMapType;
    std::mutex m_findLock;
    sqlite3_stmt* m_pFind = nullptr;
    std::mutex m_memoLock;
    std::unordered_map<uint64_t, Remembered> m_memo;
    uint64_t m_memoGeneration = 0;  // counts writes
};

// AdminRegion_Sel in user.db; the region tables of app.db.
class CLocalDatabaseAdminRegion : public CLocalDatabaseBase {
public:
    CLocalDatabaseAdminRegion(const std::wstring& languageFile, CLocalDbConnection* appDb);
    int CreateTable() override;
    int LanguageColumn() const { return m_nLang; }
    void GetProvinceData(std::map<int, std::wstring>& out);
    void GetCityData(int provinceId, std::map<int, std::wstring>& out);
    void GetProvinceIDData(std::map<int, int>& out);
    void GetCityIDData(int provinceId, std::map<int, int>& out);
    void GetDistrictIDFromProvinceID(int id, std::map<int, int>& out);
    void GetDistrictIDFromCityID(int id, std::map<int, int>& out);
    void GetName(int id, std::wstring& out);
    void GetAreaName(int id, std::wstring& out);
    void GetJingDu(int id, std::wstring& out);
    void GetWeiDu(int id, std::wstring& out);
    int SetSelCityID(const std::wstring& text);
    void GetSelCityID(std::wstring& out);

private:
    QueryResult App(const std::string& sql, const SqlValues& values = {});
    void FillNames(const QueryResult& r, std::map<int, std::wstring>& out);
    void FillIds(const QueryResult& r, std::map<int, int>& out);
    void FirstText(const QueryResult& r, std::wstring& out);

    std::wstring m_strProvince = L"AdminRegion_Province";
    std::wstring m_strCity = L"AdminRegion_City";
    std::wstring m_strDistrict = L"AdminRegion_District";
    std::wstring m_strJWD = L"AdminRegion_JWD";
    int m_nLang;
    CLocalDbConnection* m_pAppDb;
};

// TableSetting and TableCommonText: key-value tables.
class CLocalDatabaseSetting : public CLocalDatabaseBase {
public:
    explicit CLocalDatabaseSetting(const wchar_t* table = L"TableSetting") : CLocalDatabaseBase(table) {}
    int CreateTable() override;
    // 0 and the value when exactly one row has the key, else non-zero.
    int Get(const std::wstring& key, std::wstring& value);
    int Set(const std::wstring& key, const wchar_t* value);
};

class CLocalDatabaseCommonText : public CLocalDatabaseSetting {
public:
    CLocalDatabaseCommonText() : CLocalDatabaseSetting(L"TableCommonText") {}
};

// TableJTSendTextHistory (at most 200 rows).
class CLocalDatabaseJTSendTextResult : public CLocalDatabaseBase {
public:
    static constexpr int kRowCap = 200;
    static constexpr int kReadRows = 100;
    CLocalDatabaseJTSendTextResult() : CLocalDatabaseBase(L"TableJTSendTextHistory") {}
    int CreateTable() override;
    int InsertData(const _tagQueryJTSendTextTask_S& task);
    std::vector<_tagQueryJTSendTextTask_S> GetAllData();
};

// Packs "yyyy-mm-dd hh:mm:ss" (fields at 0, 5, 8, 11, 14, 17) into the GPS time.
_tagGPSTime ParseGpsTimeText(const std::wstring& text);
SYSTEMTIME ParseSystemTimeText(const std::wstring& text);
// Seconds of "hh:mm:ss" (fields at 0, 3, 6; digits up to the first other character).
int ParseDayTimeText(const std::wstring& text);

}  // namespace localdb
