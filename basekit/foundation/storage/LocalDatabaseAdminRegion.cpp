// Administrative regions: the region tables of app.db (read only) and the selected
// cities (AdminRegion_Sel) of user.db.
#include "basekit/foundation/storage/LocalDatabaseTablesInternal.h"
#include "platform/core/Text.h"

namespace localdb {

CLocalDatabaseAdminRegion::CLocalDatabaseAdminRegion(const std::wstring& languageFile, CLocalDbConnection* appDb)
    : CLocalDatabaseBase(L"AdminRegion_Sel"), m_pAppDb(appDb) {
    // The number becomes the column suffix in the name lookups: "chinese" reads Name1, "chinese
    // traditional" Name3 and any other language file Name2.
    if (platform::CompareNoCase(languageFile, L"chinese") == 0) m_nLang = 1;
    else if (platform::CompareNoCase(languageFile, L"chinese traditional") == 0) m_nLang = 3;
    else m_nLang = 2;
}

int CLocalDatabaseAdminRegion::CreateTable() {
    if (!m_pConn) return 1;
    return ExecSql("CREATE TABLE " + Table() +
                   " ([ID] INT NOT NULL ON CONFLICT REPLACE UNIQUE ON CONFLICT REPLACE, [SelID] TEXT );");
}

// Region lookups go through here to app.db, not to the connection that holds the selection table.
// With app.db absent or closed they get a default result, which the helpers below test with
// Found().
QueryResult CLocalDatabaseAdminRegion::App(const std::string& sql, const SqlValues& values) {
    if (!m_pAppDb || !m_pAppDb->IsOpen()) return {};
    return m_pAppDb->Query(sql, values);
}

// Adds to the map without clearing it. emplace keeps an entry that already exists, so a repeated
// ID retains its first name.
void CLocalDatabaseAdminRegion::FillNames(const QueryResult& r, std::map<int, std::wstring>& out) {
    if (!r.Found()) return;
    for (const auto& row : r.rows)
        if (row.size() >= 2) out.emplace(CellInt(row[0]), row[1]);
}

// Key and value are both the ID, so the map works as a sorted set. It is not cleared either, so
// results of several calls can be gathered in one map.
void CLocalDatabaseAdminRegion::FillIds(const QueryResult& r, std::map<int, int>& out) {
    if (!r.Found()) return;
    for (const auto& row : r.rows)
        if (!row.empty()) out.emplace(CellInt(row[0]), CellInt(row[0]));
}

// Leaves the text as it was when no row is found, so the caller must set it beforehand to notice a
// miss.
void CLocalDatabaseAdminRegion::FirstText(const QueryResult& r, std::wstring& out) {
    if (r.Found() && !r.rows[0].empty()) out = r.rows[0][0];
}

// A column name cannot be bound as an SQL parameter, so it is built into the statement: "MapName"
// with language 3 gives MapName3.
static std::string Name(const char* column, int lang) { return std::string(column) + std::to_string(lang); }

void CLocalDatabaseAdminRegion::GetProvinceData(std::map<int, std::wstring>& out) {
    FillNames(App("SELECT ID, " + Name("Name", m_nLang) + " FROM AdminRegion_Province;"), out);
}

void CLocalDatabaseAdminRegion::GetCityData(int provinceId, std::map<int, std::wstring>& out) {
    FillNames(App("SELECT ID, " + Name("Name", m_nLang) + " FROM AdminRegion_City WHERE ProvinceID = ?;",
                  {int64_t{provinceId}}),
              out);
}

void CLocalDatabaseAdminRegion::GetProvinceIDData(std::map<int, int>& out) {
    FillIds(App("SELECT ID FROM AdminRegion_Province;"), out);
}

void CLocalDatabaseAdminRegion::GetCityIDData(int provinceId, std::map<int, int>& out) {
    // Province 0 means the cities of every province.
    if (provinceId == 0) FillIds(App("SELECT ID FROM AdminRegion_City;"), out);
    else FillIds(App("SELECT ID FROM AdminRegion_City WHERE ProvinceID = ?;", {int64_t{provinceId}}), out);
}

void CLocalDatabaseAdminRegion::GetDistrictIDFromProvinceID(int id, std::map<int, int>& out) {
    if (id == 0) {
        FillIds(App("SELECT ID FROM AdminRegion_District;"), out);
        return;
    }
    // ?1 is bound once and used twice. For id 7 this finds districts whose CityID is 7 as well as
    // those in cities whose ProvinceID is 7.
    FillIds(App("SELECT ID FROM AdminRegion_District WHERE CityID = ?1 OR CityID IN "
                "(SELECT ID FROM AdminRegion_City WHERE ProvinceID = ?1);",
                {int64_t{id}}),
            out);
}

void CLocalDatabaseAdminRegion::GetDistrictIDFromCityID(int id, std::map<int, int>& out) {
    // A district's own ID gives back that ID, a city's ID gives its districts. Here 0 has no
    // special meaning, unlike in GetDistrictIDFromProvinceID.
    FillIds(App("SELECT ID FROM AdminRegion_District WHERE ID = ?1 OR CityID = ?1;", {int64_t{id}}), out);
}

void CLocalDatabaseAdminRegion::GetName(int id, std::wstring& out) {
    FirstText(App("SELECT " + Name("Name", m_nLang) + " FROM AdminRegion_District WHERE ID = ?;", {int64_t{id}}), out);
}

void CLocalDatabaseAdminRegion::GetAreaName(int id, std::wstring& out) {
    FirstText(App("SELECT " + Name("MapName", m_nLang) + " FROM AdminRegion_District WHERE ID = ?;", {int64_t{id}}),
              out);
}

void CLocalDatabaseAdminRegion::GetJingDu(int id, std::wstring& out) {
    FirstText(App("SELECT JingDu FROM AdminRegion_JWD WHERE ID = ?;", {int64_t{id}}), out);
}

void CLocalDatabaseAdminRegion::GetWeiDu(int id, std::wstring& out) {
    FirstText(App("SELECT WeiDu FROM AdminRegion_JWD WHERE ID = ?;", {int64_t{id}}), out);
}

int CLocalDatabaseAdminRegion::SetSelCityID(const std::wstring& text) {
    // The ID is fixed at 1 and unique in the table, so each save replaces the previous selection
    // instead of adding a row.
    return ExecSql("INSERT OR REPLACE INTO [" + Table() + "] (ID, SelID) VALUES (1, ?);", {text});
}

void CLocalDatabaseAdminRegion::GetSelCityID(std::wstring& out) {
    QueryResult r = Query("SELECT SelID FROM [" + Table() + "] LIMIT 1;");
    // Unlike the region lookups, this empties the text when nothing is stored.
    out = r.Found() && !r.rows[0].empty() ? r.rows[0][0] : std::wstring();
}

}  // namespace localdb
