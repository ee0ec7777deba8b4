// The address cache: TableAddressMap_<map type>_<sub-type> of qlvAddress.db.
#include <sqlite3.h>

#include <algorithm>

#include "basekit/foundation/storage/LocalDatabaseTablesInternal.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace localdb {

namespace {
constexpr int kMaxChunkRows = 250;  // long enough to amortise, short enough to compile fast

// The text stops after VALUES so that RowsText can be appended. OR REPLACE in the statement
// overrides the ON CONFLICT IGNORE of the table's UNIQUE constraint, so a newer address for a
// known point replaces the old row.
std::string InsertHead(const std::string& table) {
    return "INSERT OR REPLACE INTO [" + table + "] (JingDu, WeiDu, Address, City, Flag) VALUES ";
}
// RowsText(2) gives two groups of four placeholders, joined by a comma and closed by a semicolon.
// The flag is written as a literal, so a row costs four bound variables, the 4 that ChunkRows
// divides by.
std::string RowsText(int rows) {
    std::string text;
    text.reserve(static_cast<size_t>(rows) * 24);
    for (int i = 0; i < rows; ++i) {
        if (i) text += ",";
        text += "(?, ?, ?, ?, " + std::to_string(CLocalDatabaseMapAddress::kFlag) + ")";
    }
    return text + ";";
}

// Binds one text from UTF-8 bytes kept alive by the caller.
int BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the string must stay
    // alive and unmoved until the statement has been stepped.
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}
}  // namespace

// Map type 2 with sub-type 0 uses TableAddressMap_2_0. Only the map type is kept as a number: a
// negative one makes the insert and find methods return 1 without touching the file.
CLocalDatabaseMapAddress::CLocalDatabaseMapAddress(int mapType, int subType)
    : CLocalDatabaseBase(platform::Format(L"TableAddressMap_%d_%d", mapType, subType)), m_nMapType(mapType) {}

int CLocalDatabaseMapAddress::CreateTable() {
    if (!m_pConn) return 1;
    int rc = ExecSql("CREATE TABLE " + Table() +
                     " ([JingDu] INT, [WeiDu] INT, [Address] TEXT, [City] TEXT, [Flag] INT, UNIQUE([JingDu], "
                     "[WeiDu]) ON CONFLICT IGNORE);");
    // The outcome of the index is not reported; the caller gets the result of CREATE TABLE alone.
    ExecSql("CREATE UNIQUE INDEX [JWD_" + Table() + "] ON [" + Table() + "] ([JingDu], [WeiDu]);");
    return rc;
}

// Rows per INSERT, at least 1. A variable limit of 999 gives 999 / 4 = 249 rows, a limit of 32766
// is capped at 250.
int CLocalDatabaseMapAddress::ChunkRows(CLocalDbConnection* conn) {
    // A new value of -1 asks sqlite3_limit for the current limit without changing it.
    int limit = conn && conn->Handle() ? sqlite3_limit(conn->Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) : 999;
    return std::max(1, std::min(kMaxChunkRows, limit / 4));
}

int CLocalDatabaseMapAddress::InsertData(int longitude, int latitude, const std::wstring& address,
                                         const std::wstring& city) {
    if (m_nMapType < 0 || !m_pConn || !m_pConn->IsOpen()) return 1;
    // Never inside a batch another thread is running on this connection.
    int result;
    {
        std::lock_guard<std::mutex> guard(m_pConn->WriteLock());
        result = ExecSql(InsertHead(Table()) + RowsText(1),
                         {int64_t{Round(longitude)}, int64_t{Round(latitude)}, address, city});
    }
    // Done after the write and outside the write lock, whatever the result, so the next lookup of
    // this point asks the table again.
    ForgetCells({CellKey(longitude, latitude)});
    return result;
}

// Erasing covers answers already remembered. Raising the generation under the same lock covers
// lookups still on their way: FindAddressCity drops an answer that it began to fetch before this
// call.
void CLocalDatabaseMapAddress::ForgetCells(const std::vector<uint64_t>& cells) {
    std::lock_guard<std::mutex> guard(m_memoLock);
    for (uint64_t cell : cells) m_memo.erase(cell);
    ++m_memoGeneration;
}

// Writes count entries starting at from and returns 0 or the first failure. Callers wrap it in a
// transaction, since statements that ran before a failure are not undone here. With 600 entries
// and a chunk of 250 it runs 250, 250 and 100 rows: the second run reuses the first statement, the
// last prepares its own.
int CLocalDatabaseMapAddress::WriteRows(const std::vector<const _tagGPSAddressInfoEx_S*>& list, size_t from,
                                        int count, int chunk) {
    sqlite3* db = m_pConn->Handle();
    sqlite3_stmt* full = nullptr;
    int done = 0;
    int result = 0;
    std::vector<std::string> texts;
    while (done < count && result == 0) {
        const int rows = std::min(chunk, count - done);
        sqlite3_stmt* stmt = nullptr;
        int rc;
        if (rows == chunk && full) {
            stmt = full;
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            rc = SQLITE_OK;
        } else {
            std::string sql = InsertHead(Table()) + RowsText(rows);
            rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
            if (rc == SQLITE_OK && rows == chunk) full = stmt;
        }
        if (rc != SQLITE_OK || !stmt) {
            result = rc == SQLITE_OK ? 1 : MapResult(rc);
            if (stmt && stmt != full) sqlite3_finalize(stmt);
            break;
        }
        // Two slots per row, address then city. The vector gets its full size before any binding
        // because SQLite holds pointers into these strings until the step.
        texts.assign(static_cast<size_t>(rows) * 2, std::string());
        int index = 1;
        for (int i = 0; i < rows && rc == SQLITE_OK; ++i) {
            const _tagGPSAddressInfoEx_S* e = list[from + done + i];
            texts[i * 2] = platform::WideToUtf8(e->strAddress);
            texts[i * 2 + 1] = platform::WideToUtf8(e->strCity);
            rc = sqlite3_bind_int(stmt, index++, Round(e->nJingDu));
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, index++, Round(e->nWeiDu));
            if (rc == SQLITE_OK) rc = BindText(stmt, index++, texts[i * 2]);
            if (rc == SQLITE_OK) rc = BindText(stmt, index++, texts[i * 2 + 1]);
        }
        result = rc == SQLITE_OK ? m_pConn->Step(stmt) : MapResult(rc);
        if (stmt != full) sqlite3_finalize(stmt);
        else sqlite3_reset(stmt);
        done += rows;
    }
    // The error exit above also arrives here, so the reusable statement is released on each path.
    if (full) sqlite3_finalize(full);
    return result;
}

// Null entries are skipped; a list with nothing left returns 1. A result other than 0 does not
// mean that nothing was stored, because the chunk-wise retry may have committed earlier entries.
int CLocalDatabaseMapAddress::BetchInsert(_tagGPSAddressInfoEx_S** entries, int count) {
    if (m_nMapType < 0 || !m_pConn || !m_pConn->IsOpen()) return 1;
    if (!entries || count <= 0) return 1;
    std::vector<const _tagGPSAddressInfoEx_S*> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (entries[i]) list.push_back(entries[i]);
    if (list.empty()) return 1;
    count = static_cast<int>(list.size());
    const int chunk = ChunkRows(m_pConn);
    std::vector<uint64_t> cells;
    cells.reserve(list.size());
    for (const _tagGPSAddressInfoEx_S* e : list) cells.push_back(CellKey(e->nJingDu, e->nWeiDu));
    // The batch is split into multi-row statements that stay under the bound-variable
    // limit, all in one transaction: it is stored whole or not at all.
    int written = m_pConn->InTransaction([&]() -> int { return WriteRows(list, 0, count, chunk); });
    // A file that cannot take the whole batch (a full disk, a size limit) keeps
    // what fits: a transaction per chunk, and a chunk that does not fit is halved
    // until one entry is refused.
    if (written == SQLITE_FULL || written == SQLITE_IOERR) {
        CLocalDbConnection::Quiet quiet;  // the batch's failure is noted once
        // The failed transaction left nothing behind, so the retry starts at the first entry. The
        // size only shrinks: 250, 125, 63, 32, 16, 8, 4, 2, 1.
        int done = 0, size = chunk;
        while (done < count) {
            const int rows = std::min(size, count - done);
            written = m_pConn->InTransaction([&]() -> int { return WriteRows(list, done, rows, rows); });
            if (written == 0) {
                done += rows;
            } else if ((written == SQLITE_FULL || written == SQLITE_IOERR) && rows > 1) {
                size = (rows + 1) / 2;
            } else {
                // A single refused entry, or an error other than a full or failing disk, ends the
                // retry; chunks already committed stay.
                break;
            }
        }
    }
    ForgetCells(cells);
    return written;
}

// The kept statement belongs to the connection, so this object has to be destroyed before the
// connection closes.
CLocalDatabaseMapAddress::~CLocalDatabaseMapAddress() {
    if (m_pFind) sqlite3_finalize(m_pFind);
}

// Asks the memo first, then the table. Returns 0 when found; otherwise address and city keep what
// the caller had in them.
int CLocalDatabaseMapAddress::FindAddressCity(int longitude, int latitude, std::wstring& address, std::wstring& city) {
    if (m_nMapType < 0 || !m_pConn || !m_pConn->IsOpen()) return 1;
    const uint64_t cell = CellKey(longitude, latitude);
    uint64_t generation;
    {
        std::lock_guard<std::mutex> guard(m_memoLock);
        const auto it = m_memo.find(cell);
        if (it != m_memo.end()) {
            // Misses are remembered too, so a point without an address does not query the table
            // each time.
            if (!it->second.found) return 1;
            address = it->second.address;
            city = it->second.city;
            return 0;
        }
        // Read under the same lock as the failed memo lookup, so that a write from here on is
        // noticed. The query itself runs without the memo lock.
        generation = m_memoGeneration;
    }
    bool answered = false;
    Remembered seen;
    const int result = QueryAddressCity(longitude, latitude, seen.address, seen.city, &answered);
    if (result == 0) {
        address = seen.address;
        city = seen.city;
    }
    if (!answered) return result;  // the table could not be asked: nothing learnt
    seen.found = result == 0;
    std::lock_guard<std::mutex> guard(m_memoLock);
    if (generation != m_memoGeneration) return result;  // written meanwhile
    // A full memo is emptied as a whole; no single entry is chosen for removal.
    if (m_memo.size() >= kRememberedCells) m_memo.clear();
    m_memo.emplace(cell, std::move(seen));
    return result;
}

int CLocalDatabaseMapAddress::QueryAddressCity(int longitude, int latitude, std::wstring& address, std::wstring& city,
                                               bool* answered) {
    const std::string sql = "SELECT Address, City, Flag FROM [" + Table() + "] WHERE JingDu = ? AND WeiDu = ?;";
    // One prepared lookup is kept; a caller that finds it in use prepares its own.
    std::unique_lock<std::mutex> guard(m_findLock, std::try_to_lock);
    sqlite3_stmt* stmt = nullptr;
    // When the lock was won, guard holds it until the return, which keeps other threads off
    // m_pFind while it is stepped and read.
    bool own = !guard.owns_lock();
    if (!own) {
        if (!m_pFind && sqlite3_prepare_v2(m_pConn->Handle(), sql.c_str(), -1, &m_pFind, nullptr) != SQLITE_OK) {
            if (m_pFind) sqlite3_finalize(m_pFind);
            m_pFind = nullptr;
            return 1;
        }
        stmt = m_pFind;
    } else if (sqlite3_prepare_v2(m_pConn->Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        if (stmt) sqlite3_finalize(stmt);
        return 1;
    }
    sqlite3_bind_int(stmt, 1, Round(longitude));
    sqlite3_bind_int(stmt, 2, Round(latitude));
    int result = 1;
    const int first = sqlite3_step(stmt);
    *answered = first == SQLITE_DONE;
    if (first == SQLITE_ROW) {
        auto text = [&](int col) {
            // The text is fetched before its length, so that the byte count refers to the UTF-16
            // form. 12 bytes are 6 units, hence the division by 2.
            const void* p = sqlite3_column_text16(stmt, col);
            int bytes = sqlite3_column_bytes16(stmt, col);
            if (!p || bytes <= 0) return std::wstring();
            return platform::Utf16ToWide(std::u16string_view(static_cast<const char16_t*>(p), bytes / 2));
        };
        // Both texts are copied out before the next step, which invalidates the column pointers.
        std::wstring a = text(0), c = text(1);
        int flag = sqlite3_column_int(stmt, 2);
        // Exactly one row, stamped by this version of the cache.
        const int next = sqlite3_step(stmt);
        *answered = next == SQLITE_DONE || next == SQLITE_ROW;
        // A flag below kFlag counts as a definite miss, as does a second row, and the caller may
        // remember it.
        if (next == SQLITE_DONE && flag > kFlag - 1) {
            address = std::move(a);
            city = std::move(c);
            result = 0;
        }
    }
    if (own) sqlite3_finalize(stmt);
    else sqlite3_reset(stmt);
    return result;
}

}  // namespace localdb
