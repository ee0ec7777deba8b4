// CMgrConfig: the client's folders and their start-up sequence.
//   application folder       GetModuleFolderPath(), trailing "/"
//   application-data folder  GetUserAppDataFolder() + "/quelvo" (no trailing "/")
//   configuration folder     the application-data folder before login
//   temp folder              the system's temp folder
// Init(0), before login: creates the configuration folder, points the configuration
// store at its files (CConfigLumaraINI::CheckQlvClientIni) and the language manager
// at Lang.ini (CLangMgr::CheckLanguageIni). The after-login form (per-login folders,
// logo, tree file) arrives with the login's folders.
#pragma once

#include <mutex>
#include <string>

#include "BasekitExport.h"
#include "StaticObject.h"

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

private:
    CMgrConfig();
    virtual ~CMgrConfig();
    void Defaults();

    std::wstring m_strAppPath;
    std::wstring m_strAppDataPath;
    std::wstring m_strUserAppDataPath;
    std::wstring m_strTempPath;
    bool m_bDefaults = false;
    std::mutex m_lock;
};
template <> CMgrConfig CStaticObject<CMgrConfig>::m_Instance;
