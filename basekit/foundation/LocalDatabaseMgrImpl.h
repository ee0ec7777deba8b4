// The private record of CLocalDatabaseMgr (internal to basekit).
#pragma once

#include <memory>
#include <shared_mutex>

#include "LocalDatabaseMgr.h"
#include "LocalDatabaseTables.h"

struct CLocalDatabaseMgr::Impl {
    ~Impl();
    // Drops the tables that live in user.db and closes it.
    void CloseUser();

    // Entry points share it; opening, switching and replacing tables take it alone.
    std::shared_mutex rw;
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
    table->Attach(conn);
    if (!table->IsTableExist()) table->CreateTable();
    if (!table->IsTableExist()) return nullptr;
    return table;
}
