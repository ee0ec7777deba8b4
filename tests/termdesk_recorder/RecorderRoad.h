// The road of the driving-recorder dialog tests: the simulator and the real
// hubwire (roadtest::Road), the host's message tips recorded by text id, the
// configuration store logged in over a user database of its own (item 1042
// and the remembered texts live there), the collection dialog with a list of
// targets, and the label language of RecorderFixture.h.
#pragma once

#include <sqlite3.h>

#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

#include "RecorderFixture.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "platform/core/Codec.h"
#include "platform/core/Path.h"
#include "termdesk/dialogs/DlgGatherRecord.h"
#include "tests/termdesk_frame/RoadFixture.h"

namespace rectest {

using namespace roadtest;

inline std::vector<int>& TipIds() {
    static std::vector<int> ids;
    return ids;
}
inline int RecordTip(const wchar_t*, const wchar_t*, unsigned) { return 1; }
inline int RecordTipId(int id, const wchar_t*, unsigned) {
    TipIds().push_back(id);
    return 1;
}

// The configuration store logged in over a user database in a folder of its own.
class UserDatabase {
public:
    UserDatabase() {
        app = dir.filePath("app/").toStdWString();
        data = dir.filePath("data").toStdWString();
        platform::CreateFolderTree(dir.filePath("app/").toStdString());
        Open();
    }
    ~UserDatabase() { CMgrConfig::GetInstance()->Init(0); }
    void Open() {
        CMgrConfig::GetInstance()->InitBeforeLogin(app, data);
        CConfigLumaraINI::GetInstance()->Init();
        CMgrConfig::GetInstance()->Init(0);
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"10.0.0.5", 6605, L"", L"u", L"pw", L"10.0.0.5");
        CMgrConfig::GetInstance()->Init(1);
    }
    // The stored value of the settings row whose key ends in name, or "<none>".
    std::string Stored(const std::string& name) {
        std::string folder = platform::WideToUtf8(CMgrConfig::GetInstance()->GetUserAppDataPath());
        std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "user.db";
        sqlite3* db = nullptr;
        std::string value = "<none>";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            std::string sql = "SELECT [Value] FROM TableSetting WHERE [Key] LIKE '%" + name + "';";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    }
    QTemporaryDir dir;
    std::wstring app, data;
};

// The collection dialog with a list of targets instead of a tree.
class GatherDlg : public CDlgGatherRecord {
public:
    GatherDlg() { CreateDialog(); }
    void CollectTargets(std::vector<std::string>* out) override { *out = targets; }
    std::vector<std::string> targets;
};

inline SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t;
    t.wYear = uint16_t(y), t.wMonth = uint16_t(mo), t.wDay = uint16_t(d);
    t.wHour = uint16_t(h), t.wMinute = uint16_t(mi), t.wSecond = uint16_t(s);
    return t;
}

inline fleetsim::HttpScript Reply(const std::string& body, const std::string& status = "HTTP/1.1 200 OK") {
    fleetsim::HttpScript s;
    s.statusLine = status;
    s.body = body;
    return s;
}

class Collection : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        SetShowMsgTipCB(&RecordTip, &RecordTipId);
        TipIds().clear();
    }
    void TearDown() override {
        SetShowMsgTipCB(nullptr, nullptr);
        Road::TearDown();
    }
    std::vector<std::string> Bodies() {
        std::lock_guard<std::mutex> l(Counts().mutex);
        std::vector<std::string> out;
        for (auto& [dev, body] : Counts().opened) out.push_back(dev + " " + body);
        return out;
    }
    LabelLanguage lang;
    UserDatabase db;
};

}  // namespace rectest
