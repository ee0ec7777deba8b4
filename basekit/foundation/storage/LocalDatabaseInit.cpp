// Opening the local databases after login (CLocalDatabaseMgr::InitLocalDatabase).
#include <cstring>
#include <mutex>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/storage/LocalDatabaseMgrInternal.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Path.h"

using namespace localdb;

namespace {

constexpr int kVariantCommonText = 27;
const int kDefaultLinkageTypes[] = {11, 49, 151, 203};

std::string FileIn(const std::wstring& folder, const char* name) {
    std::string f = platform::PathFromWide(folder);
    if (!f.empty() && f.back() != '/' && f.back() != '\\') f += '/';
    return platform::NormalizeSeparators(f + name);
}

// A busy file is tried again at the next login; another failed open is not.
bool Stale(const std::unique_ptr<CLocalDbConnection>& c, const std::string& path) {
    return c && (c->Path() != path || c->OpenResult() == 5);
}

}  // namespace

void CLocalDatabaseMgr::InitLocalDatabase(int afterLogin) {
    if (!m_pImpl) return;
    if (afterLogin == 0) {
        // Before login (the start, or a return to the login dialog) nothing is open:
        // a database of an earlier login in this process is closed.
        bool hadUser = false;
        {
            WriteGuard guard(m_pImpl->rw);
            hadUser = m_pImpl->user != nullptr;
            m_pImpl->CloseUser();
            m_pImpl->app.reset();
            m_pImpl->mapAddress.reset();
            m_pImpl->address.reset();
        }
        if (hadUser && this == GetInstance()) CConfigLumaraINI::GetInstance()->ForgetLocalItems();
        return;
    }
    OpenAfterLogin(false);
}

// replaceAddressTable: the address table object is replaced by one for the map type
// configured now, under the same exclusive lock, so no caller sees it missing.
void CLocalDatabaseMgr::OpenAfterLogin(bool replaceAddressTable) {
    // What the configuration decides is read before the lock is taken: the store may
    // call back into the settings table.
    CMgrConfig* config = CMgrConfig::GetInstance();
    const std::string userPath = FileIn(config->GetUserAppDataPath(), "user.db");
    const std::string appPath = FileIn(config->GetAppPath(), "app.db");
    const std::string addressPath = FileIn(config->GetAppDataPath(), "qlvAddress.db");
    const bool withTexts = IsVersionsBit(kVariantCommonText) != 0;
    const std::wstring languageFile = CLangMgr::GetInstance()->GetCurrentLangFile();
    CConfigLumaraINI* store = CConfigLumaraINI::GetInstance();
    int mapType = store->ReadIniInt(CFGID_Geocoder_MapType);
    if (mapType == -1) mapType = store->ReadIniInt(CFGID_MAP_MAPTYPE);
    const int subType = mapType == 0 ? store->ReadIniInt(CFGID_LANGUAGE_CUR_LANG) : 0;

    bool userChanged = false;
    bool appOpened = false, addressOpened = false;
    {
        Impl& d = *m_pImpl;
        WriteGuard guard(d.rw);
        // Another login: its own database, never the first login's.
        if (Stale(d.user, userPath)) {
            d.CloseUser();
            userChanged = true;
        }
        if (!d.user) {
            d.user = std::make_unique<CLocalDbConnection>(userPath, false);
            userChanged = true;
            if (d.user->IsOpen()) {
                CLocalDbConnection* c = d.user.get();
                d.clientImage = AttachTable(std::make_unique<CLocalDatabaseClientImage>(), c);
                d.serverImage = AttachTable(std::make_unique<CLocalDatabaseServerImage>(), c);
                d.alarmLinkage = AttachTable(std::make_unique<CLocalDatabaseAlarmLinkage>(), c);
                d.setting = AttachTable(std::make_unique<CLocalDatabaseSetting>(), c);
                if (withTexts) {
                    d.commonText = AttachTable(std::make_unique<CLocalDatabaseCommonText>(), c);
                    d.sendText = AttachTable(std::make_unique<CLocalDatabaseJTSendTextResult>(), c);
                }
                c->WatchWrites(WriteLossOf(LOCALDB_USER));
            }
        }
        if (Stale(d.app, appPath)) {
            d.adminRegion.reset();
            d.app.reset();
        }
        if (d.user && !d.app && PathIsFile(platform::PathToWide(appPath).c_str())) {
            d.app = std::make_unique<CLocalDbConnection>(appPath, true);
            appOpened = true;
        }
        if (d.user && d.app && d.app->IsOpen() && !d.adminRegion)
            d.adminRegion =
                AttachTable(std::make_unique<CLocalDatabaseAdminRegion>(languageFile, d.app.get()), d.user.get());

        if (replaceAddressTable) d.mapAddress.reset();
        if (Stale(d.address, addressPath)) {
            d.mapAddress.reset();
            d.address.reset();
        }
        if (!d.address) {
            d.address = std::make_unique<CLocalDbConnection>(addressPath, false);
            addressOpened = true;
        }
        if (d.address->IsOpen() && !d.mapAddress)
            d.mapAddress = AttachTable(std::make_unique<CLocalDatabaseMapAddress>(mapType, subType), d.address.get());
        if (addressOpened && d.address->IsOpen()) d.address->WatchWrites(WriteLossOf(LOCALDB_ADDRESS));
    }

    // A database that cannot be used, or a damaged file kept aside, is logged once
    // per open; the host asks GetOpenProblem to tell the user.
    const std::pair<enumLocalDatabase, bool> opened[] = {
        {LOCALDB_USER, userChanged}, {LOCALDB_APP, appOpened}, {LOCALDB_ADDRESS, addressOpened}};
    for (const auto& [db, fresh] : opened) {
        if (!fresh) continue;
        const std::wstring problem = GetOpenProblem(db);
        if (!problem.empty()) GetLogWriter()->Log(3, L"local database %s", problem.c_str());
    }

    if (this != GetInstance()) return;
    if (userChanged) {
        // The store's cached local items belonged to the previous database.
        InstallSettingsSeam();
        store->ForgetLocalItems();
    }
    WriteDefaultLinkage();
}

// The one-time default actions of four alarm types (row -1), written when item 646 is
// set and item 647 (kept in the settings table) is not.
void CLocalDatabaseMgr::WriteDefaultLinkage() {
    {
        ReadGuard guard(m_pImpl->rw);
        if (!m_pImpl->alarmLinkage || !m_pImpl->setting) return;
    }
    CConfigLumaraINI* store = CConfigLumaraINI::GetInstance();
    if (store->ReadIniInt(CFGID_Meltra_Custom) == 0 || store->ReadIniInt(CFGID_MeltraAlarmLinkFinish) != 0) return;
    for (int type : kDefaultLinkageTypes) {
        _tagAlarmBaseAction a;
        std::memset(&a, 0, sizeof(a));
        a.VehiID = -1;
        a.AlarmType = type;
        a.AlarmInfo = 1;
        LAL_FindData(a);
        a.ActionFlags |= ALARM_ACTION_SOUND | ALARM_ACTION_OTHER1;
        if (a.SoundFile[0] == 0) std::memcpy(a.SoundFile, "Alarm1.wav", sizeof("Alarm1.wav"));
        a.SoundValue = 3;
        a.BegTime = 0;
        a.EndTime = 86399;
        LAL_InsertData(a);
    }
    store->WriteIniInt(CFGID_MeltraAlarmLinkFinish, 1);
}

void InitLocalDatabase(int afterLogin) { CLocalDatabaseMgr::GetInstance()->InitLocalDatabase(afterLogin); }
