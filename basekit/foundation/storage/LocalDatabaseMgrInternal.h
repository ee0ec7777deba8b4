// The private record of CLocalDatabaseMgr (internal to basekit).
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/storage/LocalDatabaseTablesInternal.h"
#include "platform/core/RwLock.h"

namespace localdb {
// Entry points run back to back on several threads, and a reader-first lock would
// keep the login switch or MA_ChangeMapType waiting for ever: the lock is writer-first.
// Readers never nest.
using WriterFirstLock = platform::WriterFirstRwLock;
using ReadGuard = std::shared_lock<WriterFirstLock>;
using WriteGuard = std::unique_lock<WriterFirstLock>;
// What is not kept while writes into the database fail (for the told texts).
const char* WriteLossOf(enumLocalDatabase db);
}  // namespace localdb

struct CLocalDatabaseMgr::Impl {
    ~Impl();
    // Drops the tables that live in user.db and closes it.
    void CloseUser();
    // The connection of a database (null when it was not tried).
    localdb::CLocalDbConnection* Connection(enumLocalDatabase db) const;

    // Entry points share it; opening, switching and replacing tables take it alone.
    localdb::WriterFirstLock rw;
    std::unique_ptr<localdb::CLocalDbConnection> address;
    std::unique_ptr<localdb::CLocalDbConnection> user;
    std::unique_ptr<localdb::CLocalDbConnection> app;
    std::unique_ptr<localdb::CLocalDatabaseClientImage> clientImage;
    std::unique_ptr<localdb::CLocalDatabaseServerImage> serverImage;
    std::unique_ptr<localdb::CLocalDatabaseAlarmLinkage> alarmLinkage;
    std::unique_ptr<localdb::CLocalDatabaseMapAddress> mapAddress;
    std::unique_ptr<localdb::CLocalDatabaseAdminRegion> adminRegion;
    std::unique_ptr<localdb::CLocalDatabaseSetting> setting;
    std::unique_ptr<localdb::CLocalDatabaseCommonText> commonText;
    std::unique_ptr<localdb::CLocalDatabaseJTSendTextResult> sendText;
};

// Gives the table its connection and creates it when missing; null when the table
// cannot be had.
template <class T>
std::unique_ptr<T> AttachTable(std::unique_ptr<T> table, localdb::CLocalDbConnection* conn) {
    // A table that cannot be made is the open's problem, not a failed write.
    localdb::CLocalDbConnection::Quiet quiet;
    table->Attach(conn);
    int rc = 0;
    if (!table->IsTableExist()) rc = table->CreateTable();
    if (!table->IsTableExist()) {
        conn->NoteTableFailure(table->TableName(), rc);
        return nullptr;
    }
    return table;
}
