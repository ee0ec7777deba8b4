#include "basekit/foundation/storage/LocalDatabaseBaseInternal.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "basekit/foundation/core/LogWriter.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace localdb {

namespace {
std::atomic<int> g_busyTimeout{3000};
thread_local int t_quiet = 0;  // Quiet scopes alive on this thread
}

int MapResult(int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return 0;
    return rc & 0xFF;
}

void SetBusyTimeout(int ms) { g_busyTimeout.store(ms < 0 ? 0 : ms); }
int GetBusyTimeout() { return g_busyTimeout.load(); }

namespace {

// The folder of a path ("." for a bare name, "/" for a file in the root).
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

// SQLite's answers for a file that is no database or whose pages are damaged.
bool IsDamage(int result) { return result == SQLITE_NOTADB || result == SQLITE_CORRUPT; }

// A free name beside `path` for a damaged file: "<path>.damaged-YYYYMMDD-HHMMSS",
// with "-2", "-3", ... when that is taken.
std::string AsideName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    struct stat st;
    for (int n = 2; ::lstat(name.c_str(), &st) == 0 && n < 1000; ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Why the system refuses the file, asked of the file and its folder (SQLite's
// own errno is that of its last attempt, e.g. a read-only retry in a folder that
// refused the create).
std::string CannotOpenReason(const std::string& path, bool readOnly, int sqliteErrno) {
    struct stat st;
    int err = 0;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) err = EISDIR;
        else if (::access(path.c_str(), readOnly ? R_OK : (R_OK | W_OK)) != 0) err = errno;
    } else if (errno == ENOENT && !readOnly) {
        const std::string folder = FolderPart(path);
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            err = errno;
            // A folder that is missing could not be made: the reason is that of
            // the nearest folder that is there (a read-only file system, no
            // permission), not the missing name.
            if (err == ENOENT) {
                std::string above = folder;
                while (::access(above.c_str(), F_OK) != 0 && above != "/" && above != ".") above = FolderPart(above);
                if (::access(above.c_str(), W_OK | X_OK) != 0 && errno != ENOENT)
                    return "the folder " + folder + " cannot be made: " + std::strerror(errno);
            }
        }
    } else {
        err = errno;
    }
    if (err == 0) err = sqliteErrno;
    return err ? std::string("cannot open the file: ") + std::strerror(err) : std::string("cannot open the file");
}

// Line breaks of a text told on one line (SQLite's quick-check text holds one).
std::string OnOneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The errno of the last failed system call on the main database file, else on
// its journal; 0 when neither has one.
int LastFileErrno(sqlite3* db) {
    int err = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &err) == SQLITE_OK && err != 0) return err;
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
        !journal->pMethods)
        return 0;
    err = 0;
    return journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &err) == SQLITE_OK ? err : 0;
}

// SQLite's answers that come from the file rather than the statement: a failure
// with one of them loses a write even where the statement itself writes nothing
// (BEGIN, COMMIT).
bool IsFileResult(int primary) {
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_PERM:
            return true;
        default:
            return false;
    }
}

}  // namespace

CLocalDbConnection::CLocalDbConnection(const std::string& path, bool readOnly) : m_path(path) {
    Open(readOnly);
    if (readOnly || !IsDamage(m_openResult)) return;
    // A damaged file is never written: it is moved aside with its journal (which
    // belongs to it and would be played into a new file), and a new one is made.
    const std::string reason = m_openReason;
    Close();
    const std::string aside = AsideName(path);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        Fail(SQLITE_CANTOPEN, 0, false);
        m_openReason = reason + "; it cannot be moved aside: " + std::strerror(errno);
        return;
    }
    for (const char* extra : {"-journal", "-wal"}) ::rename((path + extra).c_str(), (aside + extra).c_str());
    ::unlink((path + "-shm").c_str());
    m_keptAs = aside;
    m_damageReason = reason;
    Open(false);
}

void CLocalDbConnection::Fail(int result, int sqliteCode, bool readOnly) {
    m_openResult = result == 0 ? 1 : result;
    if ((sqliteCode & 0xFF) == SQLITE_CANTOPEN) {
        m_openReason = CannotOpenReason(m_path, readOnly, m_db ? sqlite3_system_errno(m_db) : 0);
    } else {
        m_openReason = sqlite3_errstr(sqliteCode ? sqliteCode : m_openResult);
    }
}

void CLocalDbConnection::Open(bool readOnly) {
    m_openReason.clear();
    int flags = SQLITE_OPEN_FULLMUTEX | (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr);
    if (m_db) sqlite3_busy_timeout(m_db, g_busyTimeout.load());
    if (rc != SQLITE_OK) {
        Fail(MapResult(rc), rc, readOnly);
        return;
    }
    m_openResult = 0;
    // A new file gets UTF-16le text; the pragma changes nothing in a file that has
    // content. Reading the schema checks that the file is a database at all (the
    // open itself reads nothing).
    if (!readOnly) {
        int e = Exec("PRAGMA encoding = 'UTF-16le';");
        if (e != 0) {
            Fail(e, sqlite3_extended_errcode(m_db), readOnly);
            return;
        }
    }
    QueryResult check = Query("SELECT count(*) FROM sqlite_master;");
    if (check.rc != 0) {
        Fail(check.rc, sqlite3_extended_errcode(m_db), readOnly);
        return;
    }
    if (readOnly) return;
    // A valid first page may hide damaged ones behind it: the quick check reads
    // every page once (the files are small; the address cache a few megabytes).
    QueryResult quick = Query("PRAGMA quick_check(1);");
    if (quick.rc != 0) {
        Fail(quick.rc, sqlite3_extended_errcode(m_db), false);
    } else if (!quick.Found() || quick.rows[0].empty() || quick.rows[0][0] != L"ok") {
        Fail(SQLITE_CORRUPT, SQLITE_CORRUPT, false);
        if (quick.Found() && !quick.rows[0].empty())
            m_openReason += " (" + OnOneLine(platform::WideToUtf8(quick.rows[0][0])) + ")";
    }
}

void CLocalDbConnection::Close() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

CLocalDbConnection::~CLocalDbConnection() { Close(); }

void CLocalDbConnection::NoteTableFailure(const std::wstring& table, int result) {
    if (m_tableResult != 0) return;
    m_tableResult = result == 0 ? 1 : result;
    m_failedTable = table;
}

int BindValues(void* stmt, const SqlValues& values, int first) {
    sqlite3_stmt* s = static_cast<sqlite3_stmt*>(stmt);
    int index = first;
    for (const SqlValue& v : values) {
        int rc = SQLITE_OK;
        if (const int64_t* i = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(s, index, *i);
        } else if (const std::wstring* t = std::get_if<std::wstring>(&v)) {
            std::string utf8 = platform::WideToUtf8(*t);
            rc = sqlite3_bind_text(s, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(s, index);
        }
        if (rc != SQLITE_OK) return MapResult(rc);
        ++index;
    }
    return 0;
}

int CLocalDbConnection::Exec(const std::string& sql, const SqlValues& values) {
    if (!m_db || sql.empty()) return 1;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        if (stmt) sqlite3_finalize(stmt);
        return rc == SQLITE_OK ? 1 : MapResult(rc);
    }
    int result = BindValues(stmt, values);
    if (result == 0) result = Step(stmt);
    sqlite3_finalize(stmt);
    return result;
}

int CLocalDbConnection::Step(sqlite3_stmt* stmt) {
    if (!m_db || !stmt) return 1;
    // The connection's mutex is held from the step to the reading of its error,
    // so the reason is this statement's, not another thread's.
    sqlite3_mutex* mutex = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(mutex);
    int rc;
    do {
        rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    const bool noted = rc != SQLITE_DONE && m_watch.load() && t_quiet == 0 &&
                       (!sqlite3_stmt_readonly(stmt) || IsFileResult(rc & 0xFF));
    const bool first = noted && NoteFailure(rc);
    sqlite3_mutex_leave(mutex);
    if (first) {
        // The first failed write of the file is logged once, outside the mutex.
        std::string text = WriteFailureText(WriteFailures());
        if (!m_loss.empty()) text += "; " + m_loss;
        GetLogWriter()->Log(3, L"local database %s", platform::Utf8ToWide(text).c_str());
    }
    return MapResult(rc);
}

bool CLocalDbConnection::NoteFailure(int rc) {
    std::lock_guard<std::mutex> guard(m_failureLock);
    if (++m_failure.count > 1) return false;
    const int extended = sqlite3_extended_errcode(m_db);
    m_failure.result = rc & 0xFF;
    std::string reason = sqlite3_errmsg(m_db);
    // For a failure of the file, the system's reason as well ("File too large",
    // "No space left on device"): the last error of the database file or of its
    // journal (the connection's own errno is gone by the time the statement ends).
    const int primary = extended & 0xFF;
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) {
        const int sys = LastFileErrno(m_db);
        if (sys != 0) reason += std::string(" (") + std::strerror(sys) + ")";
    }
    m_failure.reason = OnOneLine(reason);
    return true;
}

CLocalDbConnection::Quiet::Quiet() { ++t_quiet; }
CLocalDbConnection::Quiet::~Quiet() { --t_quiet; }

void CLocalDbConnection::WatchWrites(std::string loss) {
    m_loss = std::move(loss);
    m_watch.store(true);
}

CLocalDbConnection::WriteFailure CLocalDbConnection::WriteFailures() const {
    std::lock_guard<std::mutex> guard(m_failureLock);
    return m_failure;
}

std::string CLocalDbConnection::WriteFailureText(const WriteFailure& f) const {
    if (f.count == 0) return std::string();
    std::string text = m_path + ": a write failed: " + f.reason;
    if (f.count > 1) text += "; " + std::to_string(f.count) + " writes failed in all";
    return text;
}

QueryResult CLocalDbConnection::Query(const std::string& sql, const SqlValues& values) {
    QueryResult out;
    if (!m_db || sql.empty()) return out;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        if (stmt) sqlite3_finalize(stmt);
        out.rc = rc == SQLITE_OK ? 1 : MapResult(rc);
        return out;
    }
    out.rc = BindValues(stmt, values);
    if (out.rc == 0) {
        out.columns = sqlite3_column_count(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::wstring> row;
            row.reserve(out.columns);
            for (int c = 0; c < out.columns; ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                int bytes = sqlite3_column_bytes(stmt, c);
                if (!text || bytes <= 0) row.emplace_back();
                else row.push_back(platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(text), bytes)));
            }
            out.rows.push_back(std::move(row));
        }
        out.rc = MapResult(rc);
        if (out.rc != 0) out.rows.clear();
    }
    sqlite3_finalize(stmt);
    return out;
}

std::string CLocalDatabaseBase::Table() const { return platform::WideToUtf8(m_strTable); }

int CLocalDatabaseBase::ExecSql(const std::string& sql, const SqlValues& values) {
    if (!m_pConn || !m_pConn->IsOpen()) return 1;
    return m_pConn->Exec(sql, values);
}

QueryResult CLocalDatabaseBase::Query(const std::string& sql, const SqlValues& values) {
    if (!m_pConn || !m_pConn->IsOpen()) return {};
    return m_pConn->Query(sql, values);
}

bool CLocalDatabaseBase::IsTableExist() {
    if (!m_pConn || !m_pConn->IsOpen()) return false;
    if (m_strTable.empty()) return true;
    QueryResult r = Query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?;", {m_strTable});
    return r.Found() && !r.rows[0].empty() && CellInt(r.rows[0][0]) > 0;
}

int CLocalDatabaseBase::DeleteData(const std::string& condition, const SqlValues& values) {
    std::string sql = "DELETE FROM [" + Table() + "]";
    if (!condition.empty()) sql += " WHERE " + condition;
    return ExecSql(sql + ";", values);
}

int CLocalDatabaseBase::GetRowCount(int& count) {
    QueryResult r = Query("SELECT count(*) FROM [" + Table() + "];");
    if (!r.Found() || r.rows.size() != 1 || r.rows[0].empty()) return r.rc != 0 ? r.rc : 1;
    count = CellInt(r.rows[0][0]);
    return 0;
}

void CLocalDatabaseBase::ApplyRowCap(int cap) {
    int count = 0;
    if (GetRowCount(count) != 0 || count <= cap) return;
    ExecSql("DELETE FROM [" + Table() + "] WHERE ID IN (SELECT ID FROM [" + Table() + "] ORDER BY ID LIMIT ?);",
            {static_cast<int64_t>(count - cap)});
}

int CellInt(const std::wstring& cell) { return platform::ParseInt(cell); }

std::wstring Utf16Field(const char16_t* field, size_t capacity) {
    size_t n = 0;
    while (n < capacity && field[n] != 0) ++n;
    return platform::Utf16ToWide(std::u16string_view(field, n));
}

void SetUtf16Field(char16_t* field, size_t capacity, const std::wstring& text) {
    if (capacity == 0) return;
    std::u16string u = platform::WideToUtf16(text);
    size_t n = u.size() < capacity - 1 ? u.size() : capacity - 1;
    // Never cut a surrogate pair in half.
    if (n > 0 && n < u.size() && u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;
    for (size_t i = 0; i < n; ++i) field[i] = u[i];
    for (size_t i = n; i < capacity; ++i) field[i] = 0;
}

}  // namespace localdb
