// The local configuration of a logged-in user in a temporary folder: the
// application folder dir/app/ (which the caller creates), the data folder
// dir/data, config.ini read, and the login of user "u" to 127.0.0.1:6605 with
// the user's own configuration loaded. UI thread only, before the test opens
// any dialog.
#pragma once

#include <QTemporaryDir>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"

namespace fleettest {

inline void InitLocalConfig(const QTemporaryDir& dir) {
    CMgrConfig::GetInstance()->InitBeforeLogin(dir.filePath("app/").toStdWString(),
                                               dir.filePath("data").toStdWString());
    CConfigLumaraINI::GetInstance()->Init();
    CMgrConfig::GetInstance()->Init(0);
    CMgrAppInfo::GetInstance()->SetLoginInfo(L"127.0.0.1", 6605, L"", L"u", L"pw", L"127.0.0.1");
    CMgrConfig::GetInstance()->Init(1);
}

}  // namespace fleettest
