// Shared fixture of the local database tests: a temporary application folder and
// application-data folder, the before-login start, a login helper, direct sqlite3
// access to the files the store wrote, and vehicles in the registry.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/config/ConfigLocalSettings.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/model/Factory.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "TempDir.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"

namespace dbtest {

using Rows = std::vector<std::vector<std::string>>;

// A connection of the test's own to a database file.
class Sql {
public:
    // Without create, a missing file is an error instead of a new empty database, so a test
    // notices when the store did not write its file.
    explicit Sql(const std::string& path, bool create = false) {
        int flags = create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READWRITE;
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            // SQLite can hand out a handle even when opening fails, and that handle has to be
            // closed too.
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        // Waits up to two seconds for a lock, far longer than the 50 ms the fixture gives the
        // store, so short writes on other threads do not disturb a check.
        if (m_db) sqlite3_busy_timeout(m_db, 2000);
    }
    ~Sql() {
        if (m_db) sqlite3_close_v2(m_db);
    }
    bool ok() const { return m_db != nullptr; }
    // Runs every statement in the text and returns SQLite's own code, 0 for success.
    int Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
    // Runs the first statement of the text and returns all values as text. A statement that does
    // not compile gives no rows, the same as an empty result.
    Rows Query(const std::string& sql) {
        Rows rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* t = sqlite3_column_text(stmt, c);
                // The text is copied at once because SQLite's pointer is good only until the next
                // step. NULL becomes an empty string, so the two look alike in the result.
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    std::string One(const std::string& sql) {
        Rows r = Query(sql);
        return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
    }
    int Count(const std::string& table) { return std::stoi(One("SELECT count(*) FROM [" + table + "];")); }
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The region tables of app.db (names in language columns 1 to 3).
inline constexpr const char* kRegionTables =
    "CREATE TABLE AdminRegion_Province (ID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT);"
    "CREATE TABLE AdminRegion_City (ID INT, ProvinceID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT);"
    "CREATE TABLE AdminRegion_District (ID INT, CityID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT, MapName1 TEXT, "
    "MapName2 TEXT, MapName3 TEXT);"
    "CREATE TABLE AdminRegion_JWD (ID INT, JingDu INT, WeiDu INT);";

// Fills a fixed-width field and keeps its last byte zero: with a width of 32, a text of 40
// characters is cut to 31. The width must be at least 1.
inline void SetText(char* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width - 1, text.size()));
}

// Vehicles and groups handed to the registry (which keeps copies).
class Fleet {
public:
    // The registry lets go of its copies first; the originals made through the factory are then
    // deleted here.
    ~Fleet() {
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();  // the registry's copies go with the test
        for (CVehicleBase* v : m_vehicles) CFactory::GetInstance()->DeleteVehicleObject(v);
        for (CDevGroup* g : m_groups) CFactory::GetInstance()->DeleteGroupObject(g);
    }
    // Only prepares the group; the registry learns of it in Merge.
    void Group(int id) {
        CDevGroup* g = CFactory::GetInstance()->CreateGroupObject();
        _tagGPSDEVGroup rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.GroupID = id;
        SetText(rec.GroupName, sizeof(rec.GroupName), "g" + std::to_string(id));
        rec.Level = 1;
        g->SetGroupInfo(&rec);
        m_groups.push_back(g);
    }
    // edit, when given, changes the vehicle record before it is set.
    void Vehicle(int id, int group, const std::string& devIdno,
                 const std::function<void(_tagGPSDevInfo&)>& edit = nullptr) {
        // Makes a vehicle with four channels and one main device that carries devIdno. Like a
        // group, it reaches the registry only with Merge.
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfo info;
        std::memset(&info, 0, sizeof(info));
        info.VehiID = id;
        SetText(info.VehiIDNO, sizeof(info.VehiIDNO), "car" + std::to_string(id));
        SetText(info.VehiName, sizeof(info.VehiName), "car" + std::to_string(id));
        info.LayoutKind = 1;
        info.GroupID = group;
        info.ChnCount = 4;
        // Runs after the defaults are in place, so whatever the caller sets here wins.
        if (edit) edit(info);
        v->SetDevInfo(&info);
        _tagGPSVehiDevRelation rel;
        std::memset(&rel, 0, sizeof(rel));
        // Derives a distinct device number from the vehicle: 101 gets 1010.
        rel.DevID = id * 10;
        SetText(rel.DevIDNO, sizeof(rel.DevIDNO), devIdno);
        SetText(rel.ChnList, sizeof(rel.ChnList), "1,2,3,4");
        rel.DevKind = 1;
        rel.MainFlag = 1;
        CDevBase* dev = CFactory::GetInstance()->CreateDeviceObject(1);
        dev->SetDevRelationInfo(&rel);
        // The link is made in both directions: the device knows its vehicle, and the vehicle lists
        // the device.
        dev->SetDevVehicleHandle(v);
        v->AddDevice(dev);
        m_vehicles.push_back(v);
    }
    // Hands everything collected so far to the registry in one call. Without groups a null pointer
    // and a count of 0 are passed.
    void Merge() {
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(m_vehicles.data(), static_cast<int>(m_vehicles.size()),
                                                               m_groups.empty() ? nullptr : m_groups.data(),
                                                               static_cast<int>(m_groups.size()));
    }

private:
    std::vector<CVehicleBase*> m_vehicles;
    std::vector<CDevGroup*> m_groups;
};

// Brings the singletons into their before-login state on fresh folders for each test. A derived
// class adds its files in PrepareFiles and calls Login when it needs user.db. The singletons
// outlive a test, so whatever is set on them has to be set again or reset.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // The application folder keeps its trailing slash because tests append file names to it
        // directly; the data folder has none, and the path helpers below add it.
        app = dir.file("app/");
        data = dir.file("data");
        ASSERT_TRUE(platform::CreateFolderTree(app));
        // A short wait keeps the tests that hold a lock on purpose fast.
        CLocalDatabaseMgr::SetBusyTimeout(50);
        // Bit 27 follows WithTexts, which a derived class can override; it is set before any
        // initialisation runs.
        CVersionsMgr::GetInstance()->SetVersionValue(WithTexts() ? (1 << 27) : 0);
        // Must come before the calls below, so that the files are there when the configuration
        // starts.
        PrepareFiles();
        CMgrConfig::GetInstance()->InitBeforeLogin(W(app), W(data));
        CConfigLumaraINI::GetInstance()->Init();
        CMgrConfig::GetInstance()->Init(0);
    }
    // Clears the version bits so that they do not leak into the next test.
    void TearDown() override { CVersionsMgr::GetInstance()->SetVersionValue(0); }
    virtual bool WithTexts() const { return true; }
    // Files a test needs before the start (app.ini, Lang.ini, map.ini...).
    virtual void PrepareFiles() {}

    void Login(const std::wstring& user = L"u", const std::wstring& server = L"10.0.0.5") {
        CMgrAppInfo::GetInstance()->SetLoginInfo(server, 6605, L"", user, L"pw", server);
        CMgrConfig::GetInstance()->Init(1);
    }
    static CLocalDatabaseMgr* db() { return CLocalDatabaseMgr::GetInstance(); }
    static CConfigLumaraINI* store() { return CConfigLumaraINI::GetInstance(); }
    static std::wstring W(const std::string& s) { return platform::Utf8ToWide(s); }
    static std::string N(const std::wstring& s) { return platform::WideToUtf8(s); }
    std::string LoginFolder(const std::string& name = "u_10.0.0.5") const { return data + "/" + name; }
    std::string UserDb(const std::string& name = "u_10.0.0.5") const { return LoginFolder(name) + "/user.db"; }
    std::string AddressDb() const { return data + "/qlvAddress.db"; }
    // Creates missing parent folders first. The profile cache is flushed so that a rewritten ini
    // file is read anew. A failed assertion here leaves only this helper, not the calling test.
    static void WriteFile(const std::string& path, const std::string& text) {
        ASSERT_TRUE(platform::CreateFolderTree(platform::FolderOf(path)));
        ASSERT_TRUE(platform::WriteWholeFile(path, text));
        platform::FlushProfileCache();
    }
    // Every file below the temporary folder.
    std::set<std::string> Files() const {
        // Uses the error-code forms, so a folder that cannot be read ends the walk with the files
        // found so far instead of throwing.
        std::set<std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir.path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) out.insert(it->path().string());
        return out;
    }

    TempDir dir;
    std::string app, data;
};

}  // namespace dbtest
