// Shared fixture of the device-tree tests: the registry fixture (language file,
// fixed clock, caller's lists), the theme pictures the build draws, a tree control
// on the offscreen platform, and builders of running states and talk-group records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>

#include "RegistryFixture.h"
#include "basekit/model/DispatchBaseMgr.h"
#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/TreeRootMgr.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/TreeCtrl.h"

namespace treetest {

using platform::ui::TreeCtrl;
using platform::ui::TreeItem;
using regtest::Registry;

// These bits go into Gps.Status1 and can be combined: kValid | kAcc | kParked gives 0x2003.
constexpr uint32_t kValid = 1u << 0;
constexpr uint32_t kAcc = 1u << 1;
constexpr uint32_t kParked = 1u << 13;

// A running state of one device with a position (valid when the status says so).
inline _GPSVehicleState State(const std::string& devIdno, uint32_t status1, uint32_t chnWord = 0, uint16_t ext = 0) {
    _GPSVehicleState s;
    // The record is zeroed first, so a field not set below reads as 0 rather than as whatever was
    // on the stack.
    std::memset(&s, 0, sizeof(s));
    regtest::SetText(s.DevIDNO, sizeof(s.DevIDNO), devIdno);
    s.Gps.Time = regtest::T(2026, 6, 15, 11, 0, 0);
    s.Gps.Status1 = status1;
    s.Gps.ChnWord = chnWord;
    s.Gps.ExtWord = ext;
    s.Gps.Longitude = 114000000;
    s.Gps.Latitude = 22000000;
    return s;
}

// The type is narrowed to int8_t, so only values from -128 to 127 arrive unchanged.
inline _tagKVOPttGroupInfo PttGroup(int id, const std::string& name, int type, int creator = 0) {
    _tagKVOPttGroupInfo g;
    std::memset(&g, 0, sizeof(g));
    g.nGroupID = id;
    regtest::SetText(g.szName, sizeof(g.szName), name);
    g.nType = static_cast<int8_t>(type);
    g.nCreatorID = creator;
    return g;
}

// The terminal type and status are each narrowed to one unsigned byte: 255 is kept, 256 would
// arrive as 0.
inline _tagKVOPttGroupMember PttMember(int group, int member, const std::string& devIdno, const std::string& name,
                                       int terminalType = 4, int status = 0) {
    _tagKVOPttGroupMember m;
    std::memset(&m, 0, sizeof(m));
    m.nGroupID = group;
    m.nMemberID = member;
    regtest::SetText(m.szDevIDNO, sizeof(m.szDevIDNO), devIdno);
    regtest::SetText(m.szName, sizeof(m.szName), name);
    m.nTerminalType = static_cast<uint8_t>(terminalType);
    m.nStatus = static_cast<uint8_t>(status);
    return m;
}

// The bytes are read in binary mode, so line ends reach the converter as they stand in the file. A
// path that cannot be opened raises no error here; the converter then gets an empty string.
inline std::wstring ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return model::Utf8ToWide(s.str());
}

// The model, registry and tree fragments joined under [STRING].
inline std::wstring LanguageFile() {
    // The static local is built on the first call and lives until the program ends, so all tests
    // load the same temporary file.
    static const basekit_test::TempLanguageFile temp(
        "basekit_tree_lang",
        {"/lang/english/20-model.ini", "/lang/english/21-registry.ini", "/lang/english/23-trees.ini"},
        FLEET_SOURCE_DIR);
    return temp.WidePath();
}

// The model keeps its state in singletons that outlive a single test. SetUp therefore brings them
// to a known state, and TearDown clears them again, so that no test depends on what ran before it.
class TreeTest : public regtest::RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        CLanguage::GetInstance()->LoadLangFile(LanguageFile());
        modelsettings::SetConfigItem(1043, 19);
        CMgrDevImg::GetInstance()->ResetDeviceTypeCount();
        model::SetDevImageFolder(L"");
        CDispatchBaseMgr::GetInstance()->ReleaseAllGroup();
        tree = std::make_unique<TreeCtrl>();
    }
    void TearDown() override {
        // The index finds its data by the control's address, so the entry goes while the control
        // still exists. A stale entry could make the index refuse a later control created at the
        // same address. The check allows for a test that has already reset the tree.
        if (tree) CTreeRootMgr::GetInstance()->DeleteTreeRootData(tree.get());
        tree.reset();
        CDispatchBaseMgr::GetInstance()->ReleaseAllGroup();
        model::SetDevImageFolder(L"");
        CMgrDevImg::GetInstance()->ResetDeviceTypeCount();
        // The base class is torn down last, mirroring SetUp, where it came first.
        RegistryTest::TearDown();
    }

    // Gives the registry's copy of a vehicle a running state.
    static void Run(int vehicleId, const _GPSVehicleState& s) {
        CVehicleFunc v = Registry()->FindVehicleByID(vehicleId);
        // A failed ASSERT returns from Run only. The calling test is marked as failed but goes on
        // with its next statement.
        ASSERT_TRUE(v.IsValid());
        v.UpdateVehiRunning(&s, 0);
    }

    // The parameters borrow the tree pointer, so they must not be used after TearDown has
    // destroyed the control.
    _tagFillTreeParamEx_S Param(const wchar_t* rootText = L"Fleet") {
        _tagFillTreeParamEx_S p;
        std::memset(&p, 0, sizeof(p));
        p.pTreeCtrl = tree.get();
        // wcsncpy writes no terminator when the text has 63 characters or more; the zero left by
        // memset has to end the name then.
        std::wcsncpy(p.szRootName, rootText, 63);
        p.nShowVehicle = 1;
        p.nShowChannel = 1;
        // The filters need an explicit -1 because memset has left them at 0.
        p.nFilterOnline = -1;
        p.nFilterKind = -1;
        p.nFilterStatus = -1;
        return p;
    }

    // The tree as text with each item's kind in the index.
    std::wstring Dump() {
        CTreeRootMgr* index = CTreeRootMgr::GetInstance();
        TreeCtrl* t = tree.get();
        // The checks run in order and the first match gives the label. An item that matches none
        // gets an empty label; a vehicle item known only through a custom group is such a case,
        // since IsVehicleItem answers 0 for it.
        return t->Dump([&](TreeItem item) -> std::wstring {
            if (index->IsRootItem(t, item)) return L"root";
            if (index->IsGroupItem(t, item)) return L"group";
            if (index->IsVehicleItem(t, item)) return L"vehicle";
            if (index->IsPttRootItem(t, item)) return L"ptt-root";
            if (index->IsPttGroupItem(t, item)) return L"ptt-group";
            if (index->IsPttMemberItem(t, item)) return L"member";
            return L"";
        });
    }

    std::unique_ptr<TreeCtrl> tree;
};

}  // namespace treetest
