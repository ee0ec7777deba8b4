/*
 * Works out the client's folders, first for the time before login and then again for each login,
 * and hands them to the configuration, language, logo and database singletons. One mutex guards
 * the path members; it is held only while they are read or written and released before another
 * singleton is called or a folder is created. Getters return copies, so a caller keeps the old
 * path after a new login until it asks again. Folders below the login folder are created when
 * their getter is called, not when the path is computed.
 */
#include "basekit/foundation/storage/MgrConfig.h"

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/ConfigSystemName.h"
#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/theme/MgrLogo.h"
#include "platform/core/Path.h"

// The folders are computed on first use rather than at library load, so loading
// basekit reads nothing.
CMgrConfig::CMgrConfig() = default;
CMgrConfig::~CMgrConfig() = default;

// The caller must hold m_lock. Only empty members are filled, and only on the first call. The
// application-data path has to be set before the user path, which starts as a copy of it.
void CMgrConfig::Defaults() {
    if (m_bDefaults) return;
    m_bDefaults = true;
    if (m_strAppPath.empty()) m_strAppPath = GetModuleFolderPath();
    if (m_strAppDataPath.empty()) m_strAppDataPath = GetUserAppDataFolder() + L"/quelvo";
    if (m_strUserAppDataPath.empty()) m_strUserAppDataPath = m_strAppDataPath;
    if (m_strTempPath.empty()) m_strTempPath = platform::PathToWide(platform::TempFolder());
}

void CMgrConfig::Init(int afterLogin) {
    if (afterLogin) {
        InitAfterLogin();
        // Must follow InitAfterLogin: user.db is opened in the per-login folder that call has just
        // set.
        CLocalDatabaseMgr::GetInstance()->InitLocalDatabase(1);
        return;
    }
    std::wstring app, data;
    {
        // The paths are copied out and the lock dropped because InitBeforeLogin takes m_lock
        // itself, and std::mutex is not recursive.
        std::lock_guard<std::mutex> guard(m_lock);
        Defaults();
        app = m_strAppPath;
        data = m_strAppDataPath;
    }
    InitBeforeLogin(app, data);
    CLocalDatabaseMgr::GetInstance()->InitLocalDatabase(0);
}

void CMgrConfig::InitBeforeLogin(const std::wstring& appFolder, const std::wstring& appDataFolder) {
    std::wstring data = appDataFolder;
    while (!data.empty() && (data.back() == L'/' || data.back() == L'\\')) data.pop_back();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Runs before the assignments so that the temp path is filled too; the given folders then
        // replace the computed ones.
        Defaults();
        m_strAppPath = appFolder;
        m_strAppDataPath = data;
        // Until a login the configuration folder equals the application-data folder; running this
        // again also drops an earlier login's folder.
        m_strUserAppDataPath = data;
    }
    // The folder has to exist before the two calls below are pointed at it.
    CreateDirTree(data);
    CConfigLumaraINI::GetInstance()->CheckQlvClientIni(data, appFolder);
    CLangMgr::GetInstance()->CheckLanguageIni(data, appFolder);
}

std::wstring CMgrConfig::GetAppPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strAppPath;
}
std::wstring CMgrConfig::GetAppDataPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strAppDataPath;
}
std::wstring CMgrConfig::GetUserAppDataPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strUserAppDataPath;
}
std::wstring CMgrConfig::GetTempPathW() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strTempPath;
}

// Takes no lock here, since GetTempPathW locks for itself.
std::wstring CMgrConfig::GetTempFileNameW(const std::wstring& prefix) {
    std::string file = platform::CreateTempFile(platform::PathFromWide(GetTempPathW()), platform::PathFromWide(prefix));
    return platform::PathToWide(file);
}

// ---- after login ---------------------------------------------------------------

void CMgrConfig::InitAfterLogin() {
    CMgrAppInfo* login = CMgrAppInfo::GetInstance();
    // Outside texts (user name, server address) become single encoded folder names.
    const std::wstring loginName = login->GetLoginFolderName();
    // Server and user are encoded one by one because they are joined only for the track folder;
    // the login folder uses loginName.
    const std::wstring server = EncodePathComponent(login->GetDirSvrIP(0));
    const std::wstring user = EncodePathComponent(login->GetLoginUsr());
    std::wstring folder, app;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Defaults();
        // With application data in "D:/data/quelvo" and login name "ann_srv" this gives
        // "D:/data/quelvo/ann_srv", and previews go to "D:/data/quelvo/ann_srv/Preview/".
        folder = m_strAppDataPath + L"/" + loginName;
        app = m_strAppPath;
        m_strUserAppDataPath = folder;
        m_strPreviewPath = folder + L"/Preview/";
        m_strArmActionPath = folder + L"/AlarmAction/";
        // No separator is added here, unlike the lines around it: the application folder must
        // already end in "/".
        m_strAlarmWavPath = app + L"AlarmWav/";
        m_strDevUserInfoPath = folder + L"/DevUserInfo/";
        m_strVideoPollPath = folder + L"/VideoPollGroup/";
        m_strMarkerPicturePath = folder + L"/MarkerPicture/";
        m_strTreeInfoPath = folder + L"/TreeInfo/";
        m_strAlarmPicturePath = folder + L"/AlarmPicture/";
        // Tracks lie beside the login folders, not inside one, with the server named before the
        // user.
        m_strLocalTrackPath = m_strAppDataPath + L"/GPSData/" + server + L"-" + user + L"/";
        m_strPttAccPath = folder + L"/AudioFile/";
        m_strPttLogPath = folder + L"/Ptt_Log/";
    }
    // Created before the logo and system-name singletons receive it.
    CreateDirTree(folder);
    CMgrLogo::GetInstance()->Init(folder);
    CConfigSystemName::GetInstance()->CheckQlvClientIni(folder, app);
    // Has to stay outside the block above, as CheckQlvConfigPath locks m_lock again.
    std::wstring tree = CheckQlvConfigPath(&CMgrConfig::m_strTreeInfoPath);
    CConfigLumaraINI::GetInstance()->SetTreeAttentionCfg(tree);
}

// The member pointer lets one function serve every sub-folder getter. The path is copied under the
// lock and the folder made after it, so slow disk work does not block other getters. Before the
// first login the member is empty: nothing is created and the result is empty.
std::wstring CMgrConfig::CheckQlvConfigPath(const std::wstring CMgrConfig::*folder) {
    std::wstring path;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        path = this->*folder;
    }
    if (!path.empty()) CreateDirTree(path);
    return path;
}

// Each of these getters checks its folder on every call, so one deleted during the session is made
// again at the next call.
std::wstring CMgrConfig::GetPreviewPath() { return CheckQlvConfigPath(&CMgrConfig::m_strPreviewPath); }
std::wstring CMgrConfig::GetArmActionPath() { return CheckQlvConfigPath(&CMgrConfig::m_strArmActionPath); }
std::wstring CMgrConfig::GetAlarmWavPath() { return CheckQlvConfigPath(&CMgrConfig::m_strAlarmWavPath); }
std::wstring CMgrConfig::GetDevUserInfoPath() { return CheckQlvConfigPath(&CMgrConfig::m_strDevUserInfoPath); }
std::wstring CMgrConfig::GetVideoPollGroupPath() { return CheckQlvConfigPath(&CMgrConfig::m_strVideoPollPath); }
std::wstring CMgrConfig::GetMarkerPicturFolder() { return CheckQlvConfigPath(&CMgrConfig::m_strMarkerPicturePath); }
std::wstring CMgrConfig::GetTreeInfoPath() { return CheckQlvConfigPath(&CMgrConfig::m_strTreeInfoPath); }
std::wstring CMgrConfig::GetAlarmPicturePath() { return CheckQlvConfigPath(&CMgrConfig::m_strAlarmPicturePath); }
std::wstring CMgrConfig::GetLocalTrackPath() { return CheckQlvConfigPath(&CMgrConfig::m_strLocalTrackPath); }
std::wstring CMgrConfig::GetPttAccPath() { return CheckQlvConfigPath(&CMgrConfig::m_strPttAccPath); }
std::wstring CMgrConfig::GetPttLogPath() { return CheckQlvConfigPath(&CMgrConfig::m_strPttLogPath); }
