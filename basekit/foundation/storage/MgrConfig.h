// CMgrConfig: the client's folders and their start-up sequence.
//   application folder       GetModuleFolderPath(), trailing "/"
//   application-data folder  GetUserAppDataFolder() + "/quelvo" (no trailing "/")
//   configuration folder     the application-data folder before login
//   temp folder              the system's temp folder
// Init(0), before login: creates the configuration folder, points the configuration
// store at its files (CConfigLumaraINI::CheckQlvClientIni) and the language manager
// at Lang.ini (CLangMgr::CheckLanguageIni).
// Init(1), after each login: the configuration folder becomes the per-login folder
// "<application-data>/<user>_<server>" (CMgrAppInfo::GetLoginFolderName: each part
// one safe folder name, so it always lies directly under the application-data
// folder); CMgrLogo::Init, CConfigSystemName::CheckQlvClientIni, the sub-folders
// (created by their getters on first use; TreeInfo at once, handed to the store),
// the local track folder "<application-data>/GPSData/<server>-<user>/". A second
// login recomputes all of them.
// Both forms end with the local databases' initialisation (InitLocalDatabase).
#pragma once

#include <mutex>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CMgrConfig : public CStaticObject<CMgrConfig> {
    friend class CStaticObject<CMgrConfig>;

public:
    void Init(int afterLogin);
    std::wstring GetAppPath();
    std::wstring GetAppDataPath();
    std::wstring GetUserAppDataPath();  // the configuration folder
    std::wstring GetTempPathW();
    // A new, empty, unique file in the temp folder; empty when none can be made.
    std::wstring GetTempFileNameW(const std::wstring& prefix);

    // The before-login form over given folders (Init(0) uses the real ones).
    void InitBeforeLogin(const std::wstring& appFolder, const std::wstring& appDataFolder);

    // After login (trailing "/"): created with their parents when missing.
    std::wstring GetPreviewPath();
    std::wstring GetArmActionPath();
    std::wstring GetAlarmWavPath();  // under the application folder
    std::wstring GetDevUserInfoPath();
    std::wstring GetVideoPollGroupPath();
    std::wstring GetMarkerPicturFolder();
    std::wstring GetTreeInfoPath();
    std::wstring GetAlarmPicturePath();
    std::wstring GetLocalTrackPath();
    std::wstring GetPttAccPath();
    std::wstring GetPttLogPath();

private:
    CMgrConfig();
    virtual ~CMgrConfig();
    void Defaults();
    void InitAfterLogin();
    std::wstring CheckQlvConfigPath(const std::wstring CMgrConfig::*folder);

    std::wstring m_strAppPath;
    std::wstring m_strAppDataPath;
    std::wstring m_strUserAppDataPath;
    std::wstring m_strTempPath;
    // After login.
    std::wstring m_strPreviewPath;
    std::wstring m_strArmActionPath;
    std::wstring m_strAlarmWavPath;
    std::wstring m_strDevUserInfoPath;
    std::wstring m_strVideoPollPath;
    std::wstring m_strMarkerPicturePath;
    std::wstring m_strTreeInfoPath;
    std::wstring m_strAlarmPicturePath;
    std::wstring m_strLocalTrackPath;
    std::wstring m_strPttAccPath;
    std::wstring m_strPttLogPath;
    bool m_bDefaults = false;
    std::mutex m_lock;
};
template <> CMgrConfig CStaticObject<CMgrConfig>::m_Instance;
