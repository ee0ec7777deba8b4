// A temporary application folder and application-data folder with the store
// pointed at them, tables built, and helpers to read and write the real files.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLocalSettings.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/config/ConfigProtect.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "TempDir.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

// An in-memory local settings table that can be opened and closed.
struct FakeLocalTable {
    // The mutex and the rows are function-local statics, so they are built on first use and are
    // shared by every source file that includes this header.
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    // Hands out the map without locking it, so a caller must hold Lock() while using the
    // reference.
    static std::map<std::wstring, std::wstring>& Rows() {
        static std::map<std::wstring, std::wstring> rows;
        return rows;
    }
    static bool IsOpen() { return true; }
    // Returns a copy made under the lock. The default applies only to a missing row; a stored
    // empty string comes back empty.
    static std::wstring Get(const std::wstring& name, const std::wstring& def) {
        std::lock_guard<std::mutex> g(Lock());
        auto it = Rows().find(name);
        return it == Rows().end() ? def : it->second;
    }
    // Null removes the row, while an empty string is stored as a value. The result is 1 in both
    // cases.
    static int Set(const std::wstring& name, const wchar_t* value) {
        std::lock_guard<std::mutex> g(Lock());
        if (value) Rows()[name] = value;
        else Rows().erase(name);
        return 1;
    }
    // The table is static, so the pointer given to SetConfigLocalSettings stays valid between
    // tests.
    static const ConfigLocalSettings* Table() {
        static const ConfigLocalSettings table{&IsOpen, &Get, &Set};
        return &table;
    }
};

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // app keeps its trailing slash and data has none, which is why AppIni() appends the bare
        // name and ConfigIni() adds a slash.
        app = dir.file("app/");
        data = dir.file("data");
        ASSERT_TRUE(platform::CreateFolderTree(app));
        // The settings table and the callbacks are detached before Start(), so the store does not
        // initialise against those of an earlier test.
        SetConfigLocalSettings(nullptr);
        SetRegistryCB(nullptr, nullptr);
        {
            // The rows are static and outlive the fixture, so they are emptied for each test.
            std::lock_guard<std::mutex> g(FakeLocalTable::Lock());
            FakeLocalTable::Rows().clear();
        }
        Start();
    }
    void TearDown() override {
        SetConfigLocalSettings(nullptr);
        SetRegistryCB(nullptr, nullptr);
    }
    // The before-login start: folders, then the tables.
    void Start() {
        // Both objects are process-wide, so every test has to point them at its own folders again.
        // The folders come first because the store's files lie in them.
        CMgrConfig::GetInstance()->InitBeforeLogin(W(app), W(data));
        store()->Init();
    }
    static CConfigLumaraINI* store() { return CConfigLumaraINI::GetInstance(); }
    static std::wstring W(const std::string& s) { return platform::Utf8ToWide(s); }
    static void Write(const std::string& path, const std::string& text) {
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(platform::CreateFolderTree(platform::FolderOf(path)));
        ASSERT_TRUE(platform::WriteWholeFile(path, text));
        platform::FlushProfileCache();
    }
    static std::string Read(const std::string& path) {
        std::string bytes;
        platform::ReadWholeFile(path, &bytes);
        return bytes;
    }
    static bool HasKey(const std::string& file, const wchar_t* section, const wchar_t* key) {
        // Flushed before the read as well, so that the answer comes from the file on disk.
        platform::FlushProfileCache();
        return platform::HasProfileKey(section, key, W(file));
    }
    static std::wstring Value(const std::string& file, const wchar_t* section, const wchar_t* key) {
        platform::FlushProfileCache();
        return platform::ReadProfileString(section, key, L"<none>", W(file));
    }
    std::string ConfigIni() const { return data + "/config.ini"; }
    std::string AppIni() const { return app + "app.ini"; }

    TempDir dir;
    std::string app, data;
};
