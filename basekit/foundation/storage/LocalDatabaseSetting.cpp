// TableSetting, TableCommonText and TableJTSendTextHistory.
#include "basekit/foundation/storage/LocalDatabaseTablesInternal.h"
#include "basekit/foundation/switches/ValueTexts.h"

namespace localdb {

// CLocalDatabaseCommonText inherits this, so both key-value tables share one layout and differ
// only in the name Table() returns. Returns 1 when no connection is attached.
int CLocalDatabaseSetting::CreateTable() {
    if (!m_pConn) return 1;
    return ExecSql("CREATE TABLE " + Table() +
                   " ([Key] CHAR(64) NOT NULL ON CONFLICT REPLACE, [Value] TEXT, CONSTRAINT [] PRIMARY KEY ([Key]) "
                   "ON CONFLICT REPLACE);");
}

// Leaves value untouched unless it returns 0, so a caller may preset its default. [Key] is the
// primary key, so a row count other than 1 means the key is absent.
int CLocalDatabaseSetting::Get(const std::wstring& key, std::wstring& value) {
    QueryResult r = Query("SELECT [Value] FROM [" + Table() + "] WHERE [Key] = ?;", {key});
    if (r.rc != 0) return r.rc;
    if (r.rows.size() != 1 || r.rows[0].empty()) return 1;
    value = r.rows[0][0];
    return 0;
}

// Null removes the key, after which Get returns 1; an empty text is still stored as a row.
int CLocalDatabaseSetting::Set(const std::wstring& key, const wchar_t* value) {
    if (!value) return CLocalDatabaseBase::DeleteData("[Key] = ?", {key});
    return ExecSql("INSERT OR REPLACE INTO [" + Table() + "] ([Key], [Value]) VALUES (?, ?);",
                   {key, std::wstring(value)});
}

// AUTOINCREMENT never hands out an ID again, even after old rows are deleted, so ID order stays
// insertion order. GetAllData sorts by it.
int CLocalDatabaseJTSendTextResult::CreateTable() {
    if (!m_pConn) return 1;
    return ExecSql("CREATE TABLE " + Table() +
                   " ([ID] INTEGER PRIMARY KEY ON CONFLICT REPLACE AUTOINCREMENT, [Lable] INT, [Text] TEXT, "
                   "[DevIDNO] TEXT, [Success] TEXT, [Fail] TEXT, [Time] DATETIME);");
}

int CLocalDatabaseJTSendTextResult::InsertData(const _tagQueryJTSendTextTask_S& t) {
    int rc = ExecSql("INSERT INTO [" + Table() +
                         "] (Lable, Text, DevIDNO, Success, Fail, Time) VALUES (?, ?, ?, ?, ?, ?);",
                     {int64_t{t.Lable}, t.Text, t.DevIDNO, t.Success, t.Fail, FormatSystemTime(t.Time)});
    // Trims only after a successful insert; the caller gets the insert's result, not the trim's.
    if (rc == 0) ApplyRowCap(kRowCap);
    return rc;
}

// With IDs 1 to 150 the inner SELECT takes 150 down to 51 and the outer one returns 51 up to 150.
// A failed query gives an empty list, just like an empty history.
std::vector<_tagQueryJTSendTextTask_S> CLocalDatabaseJTSendTextResult::GetAllData() {
    std::vector<_tagQueryJTSendTextTask_S> out;
    // The newest rows, oldest first.
    QueryResult r = Query("SELECT Lable, Text, DevIDNO, Success, Fail, Time FROM (SELECT * FROM [" + Table() +
                          "] ORDER BY ID DESC LIMIT " + std::to_string(kReadRows) + ") ORDER BY ID;");
    if (r.rc != 0) return out;
    for (const auto& row : r.rows) {
        if (row.size() < 6) continue;
        _tagQueryJTSendTextTask_S t;
        // Cells are read by position, so these indexes must follow the column order of the SELECT.
        t.Lable = CellInt(row[0]);
        t.Text = row[1];
        t.DevIDNO = row[2];
        t.Success = row[3];
        t.Fail = row[4];
        t.Time = ParseSystemTimeText(row[5]);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace localdb
