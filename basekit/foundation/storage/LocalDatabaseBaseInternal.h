// The SQLite layer of the local databases (internal to basekit).
//
// CLocalDbConnection  one database file: opened in serialized mode with a busy
//                     time-out; app.db read-only and never created. New files get
//                     UTF-16le text encoding. The open result is kept: a file whose
//                     open failed is not tried again for the same path. A read-write
//                     file that is damaged (no database, or pages that fail SQLite's
//                     quick check) is kept aside as "<file>.damaged-<local time>"
//                     (with its journal) and a new one is made in its place.
//                     Once the manager has opened it and made its tables
//                     (WatchWrites), every failed write is counted and the first one
//                     kept with SQLite's reason and logged once.
// CLocalDatabaseBase  base of the table classes: table name, connection, CREATE
//                     TABLE, statements and whole-result queries with bound values.
//
// Result codes at this edge: 0 for success (SQLITE_OK, SQLITE_ROW and SQLITE_DONE
// all become 0, so a finished step never reads as 101), otherwise SQLite's primary
// result code (1 SQLITE_ERROR, 5 SQLITE_BUSY, 8 SQLITE_READONLY, 11 SQLITE_CORRUPT,
// 14 SQLITE_CANTOPEN, 26 SQLITE_NOTADB, ...). 1 also stands for "no connection".
// Statement texts hold only keywords, table and column names and integers; every
// other value is bound.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace localdb {

using SqlValue = std::variant<std::monostate, int64_t, std::wstring>;
using SqlValues = std::vector<SqlValue>;

// Maps a SQLite result to the store's code.
int MapResult(int rc);

// The busy time-out of new connections (milliseconds).
void SetBusyTimeout(int ms);
int GetBusyTimeout();

struct QueryResult {
    int rc = 1;  // mapped result
    int columns = 0;
    std::vector<std::vector<std::wstring>> rows;  // every cell as text (NULL -> "")
    bool Found() const { return rc == 0 && !rows.empty(); }
};

class CLocalDbConnection {
public:
    // readOnly: opened without the create flag (app.db).
    CLocalDbConnection(const std::string& path, bool readOnly);
    ~CLocalDbConnection();
    CLocalDbConnection(const CLocalDbConnection&) = delete;
    CLocalDbConnection& operator=(const CLocalDbConnection&) = delete;

    bool IsOpen() const { return m_openResult == 0; }
    int OpenResult() const { return m_openResult; }
    const std::string& Path() const { return m_path; }
    // Why the open failed (SQLite's text, or the system's for a file that cannot
    // be opened); empty when it is open.
    const std::string& OpenReason() const { return m_openReason; }
    // Where a damaged file was kept aside, and what was wrong with it (empty when
    // nothing was moved).
    const std::string& KeptAs() const { return m_keptAs; }
    const std::string& DamageReason() const { return m_damageReason; }
    // A table of this file that could not be made: its name and result (the
    // first one only); 0 when every table was made.
    void NoteTableFailure(const std::wstring& table, int result);
    int TableResult() const { return m_tableResult; }
    const std::wstring& FailedTable() const { return m_failedTable; }
    sqlite3* Handle() const { return IsOpen() ? m_db : nullptr; }

    int Exec(const std::string& sql, const SqlValues& values = {});
    QueryResult Query(const std::string& sql, const SqlValues& values = {});
    // Runs a prepared statement of this connection to its end (rows are skipped);
    // the mapped result. A failure of a statement that writes, or of any statement
    // for a reason of the file (busy, read-only, I/O, full, ...), is a failed write.
    int Step(sqlite3_stmt* stmt);

    // Failed writes are noted from now on; loss says what is not kept while
    // writes fail ("new addresses are not cached"), for the log line.
    void WatchWrites(std::string loss);
    // While a Quiet lives, the failed writes of its thread are not noted: those of
    // the open (its tables), which are the open's to report, and the retries of a
    // write whose failure is noted already.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };
    struct WriteFailure {
        int count = 0;      // failed writes since the open
        int result = 0;     // the first one's SQLite result (primary code)
        std::string reason;  // its text: SQLite's, with the system's reason when there is one
    };
    WriteFailure WriteFailures() const;
    // The text told of the first failed write: "FILE: a write failed: REASON".
    std::string WriteFailureText(const WriteFailure& f) const;
    // Runs fn inside "BEGIN IMMEDIATE" / "COMMIT" under the connection's write lock;
    // a failing fn (non-zero) or commit rolls everything back.
    template <class F>
    int InTransaction(F&& fn) {
        std::lock_guard<std::mutex> guard(m_writeLock);
        int rc = Exec("BEGIN IMMEDIATE TRANSACTION;");
        if (rc != 0) return rc;
        rc = fn();
        if (rc == 0) rc = Exec("COMMIT TRANSACTION;");
        if (rc != 0) Exec("ROLLBACK TRANSACTION;");
        return rc;
    }
    std::mutex& WriteLock() { return m_writeLock; }

private:
    void Open(bool readOnly);
    void Close();
    void Fail(int result, int sqliteCode, bool readOnly);
    // Under the database's mutex, right after a statement failed with rc; true
    // for the first failed write.
    bool NoteFailure(int rc);
    std::string m_path;
    sqlite3* m_db = nullptr;
    int m_openResult = 1;
    std::string m_openReason, m_keptAs, m_damageReason;
    int m_tableResult = 0;
    std::wstring m_failedTable;
    std::mutex m_writeLock;  // transactions of the store's own on this connection
    std::atomic<bool> m_watch{false};
    mutable std::mutex m_failureLock;
    WriteFailure m_failure;
    std::string m_loss;
};

// Binds the values to a prepared statement (1-based positions from first).
int BindValues(void* stmt, const SqlValues& values, int first = 1);

class CLocalDatabaseBase {
public:
    explicit CLocalDatabaseBase(std::wstring table) : m_strTable(std::move(table)) {}
    virtual ~CLocalDatabaseBase() = default;

    virtual int CreateTable() = 0;

    void Attach(CLocalDbConnection* conn) { m_pConn = conn; }
    CLocalDbConnection* Connection() const { return m_pConn; }
    const std::wstring& TableName() const { return m_strTable; }
    std::string Table() const;  // the name as 8-bit text for statements

    int ExecSql(const std::string& sql, const SqlValues& values = {});
    QueryResult Query(const std::string& sql, const SqlValues& values = {});
    bool IsTableExist();
    // condition: fixed statement text with bound values, or empty for every row.
    int DeleteData(const std::string& condition, const SqlValues& values = {});
    int GetRowCount(int& count);
    // After a successful insert: keeps the newest cap rows (by ID).
    void ApplyRowCap(int cap);

protected:
    std::wstring m_strTable;
    CLocalDbConnection* m_pConn = nullptr;
};

// Column helpers.
int CellInt(const std::wstring& cell);
std::wstring Utf16Field(const char16_t* field, size_t capacity);
void SetUtf16Field(char16_t* field, size_t capacity, const std::wstring& text);

}  // namespace localdb
