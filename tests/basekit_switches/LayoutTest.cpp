// Layout type and feature switches as one table of cases.
#include "SwitchesFixture.h"

namespace swtest {
namespace {

using LayoutTest = SwitchesTest;

// Filling with 1 turns on every one-byte switch in one step. The flag word is a bit mask and would
// get stray bits from that, so it is cleared afterwards.
_tagClientFunction AllOn() {
    _tagClientFunction f;
    std::memset(&f, 1, sizeof(f));
    f.nFlags = 0;
    return f;
}

// One row of the table: the stored layout, variant and privileges go in, and the fitted type and
// the visible panes come out. Playback map has no column because it is checked against trackMap.
struct LayoutCase {
    const char* name;
    int item76;
    int bits;          // variant mask
    const char* ids;   // the user's privilege list (server flag 1)
    int type;          // GetCurLayoutType after SetClientFunction
    int realMap, trackMap, realVideo, ptz, talkback, broadcast, callStatus, voip, devStatus, report;
};

TEST_F(LayoutTest, TableOfCases) {
    const int b3 = 1 << 3, b5 = 1 << 5, b11 = 1 << 11, b17 = 1 << 17, b27 = 1 << 27;
    const char* all = "613,621,623,624,626,631,641";
    // The stored type is a wish that is fitted to what the user may see. Item 3 with the full list
    // stays 3; without 613 it falls to 0, and with 613 but no video privilege it becomes 1. Type 2
    // survives with bit 3, which brings multi-picture, and drops to 0 under bit 27 alone. Bit 11
    // forces type 1 unless bit 27 is set too, where the stored 1 or 3 stays.
    const LayoutCase cases[] = {
        {"standard", 3, 0, all, 3, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1},
        {"no map privilege", 3, 0, "621,623,624,626", 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1},
        {"type 2 without map or multi-picture", 2, 0, "", 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
        {"type 0 without video", 0, 0, "613", 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1},
        {"type 3 without video", 3, 0, "613", 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1},
        // bit 3 also shields 626, 623, 624 and 500 locally
        {"bit 3: multi-picture keeps the map button", 2, b3, all, 2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {"bit 11 forces type 1 and clears switches", 3, b11, all, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1},
        {"bit 11 with bit 5 keeps device status", 3, b11 | b5, all, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
        {"bit 11 with bit 17: no voice pane", 3, b11 | b17, all, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1},
        // bit 27 also shields 621-628 and 500-510 on the server side
        {"bit 27 stops at type 1", 1, b27 | b11, all, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0},
        {"bit 27 stops at type 3", 3, b27 | b11, all, 3, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0},
        {"bit 27 type 2 is fitted", 2, b27, all, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {"other item values pass", 7, 0, all, 7, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("config.ini", "[CLIENT_LAYOUT]\nLayout=" + std::to_string(c.item76) + "\n");
        // The mask has to be in place before the privilege record arrives, because the server-side
        // shields of bit 27 are added when that record is processed.
        CVersionsMgr::GetInstance()->SetVersionValue(c.bits);
        // The record is a four-byte flag in host byte order followed by the id list as terminated
        // text. Flag 1 means an ordinary user whose rights come from the list.
        std::string record(4, '\0');
        const int flag = 1;
        std::memcpy(record.data(), &flag, 4);
        record += c.ids;
        record.push_back('\0');
        CUserPrivilegeManger::GetInstance()->InitLocalShield();  // drops the previous row's server shields
        CUserPrivilegeManger::GetInstance()->SetUserPrivilege(record.data());
        // Built anew for every row, after file, variant and privileges, so no type or switch is
        // carried over from the row before.
        CLayoutMgr layout;
        _tagClientFunction f = AllOn();
        // Every switch goes in as 1, so a 0 below comes from the variant, a shield or a missing
        // privilege and not from the block.
        layout.SetClientFunction(&f);
        EXPECT_EQ(layout.GetCurLayoutType(), c.type);
        EXPECT_EQ(layout.IsShowRealMap(), c.realMap);
        EXPECT_EQ(layout.IsShowTrackMap(), c.trackMap);
        EXPECT_EQ(layout.IsShowPlaybackMap(), c.trackMap);
        EXPECT_EQ(layout.IsShowRealVideo(), c.realVideo);
        EXPECT_EQ(layout.IsShowPTZ(), c.ptz);
        EXPECT_EQ(layout.IsShowTalkback(), c.talkback);
        EXPECT_EQ(layout.IsShowBroadcast(), c.broadcast);
        EXPECT_EQ(layout.IsShowCallStatus(), c.callStatus);
        EXPECT_EQ(layout.IsShowVoipDlg(), c.voip);
        EXPECT_EQ(layout.IsShowDevStatus(), c.devStatus);
        EXPECT_EQ(layout.IsShowReport(), c.report);
    }
}

TEST_F(LayoutTest, BlockBytesShieldsAndPaneNav) {
    CLayoutMgr layout;
    // at construction every switch is on but report and byte 12, type 3
    _tagClientFunction* live = nullptr;
    layout.GetClientFunction(&live);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->bReport, 0);
    EXPECT_EQ(live->bReserve12, 0);
    EXPECT_EQ(live->bMDVR, 1);
    EXPECT_EQ(layout.GetCurLayoutType(), 3);
    EXPECT_EQ(layout.GetCurLayoutSubType(), -1);
    live->bMDVR = 0;  // the live block, not a copy
    EXPECT_EQ(layout.IsMDVRDevValid(), 0);

    // every switch on, user shielded from 502 and without 626: the pane stays
    WriteFile("app.ini", "[SHIELD]\nLocalPrivilege=502\n[CLIENT_LAYOUT]\nShowPaneNav=1\n");
    // The shields are read from app.ini by this call, so it has to follow the write above.
    CUserPrivilegeManger::GetInstance()->InitLocalShield();
    CUserPrivilegeManger::GetInstance()->SetUserPrivilege(1, "623,624");
    _tagClientFunction f = AllOn();
    // AllOn leaves the flag word at zero, so the two low bits are added before the block is handed
    // over.
    f.nFlags = 0x03;
    layout.SetClientFunction(&f);
    // A switch set to 1 in the block is not enough: the shield on 502 hides the first pane and the
    // absent 626 the second.
    EXPECT_EQ(layout.IsShowColor(), 0);
    EXPECT_EQ(layout.IsShowPTZ(), 0);
    EXPECT_EQ(layout.IsShowPaneNav(), 1);
    // Privilege 662 works the other way round: a user who does not have it in the list gets the
    // answer 1. Variant bit 16 overrides that further down.
    EXPECT_EQ(layout.IsShowAlarmShield(), 1);  // 662 not listed
    EXPECT_EQ(layout.IsEnableChildUser(), 1);
    EXPECT_EQ(layout.IsEnableCheckPost(), 1);
    EXPECT_EQ(layout.IsEnableGSensor(), 0);
    EXPECT_EQ(layout.IsDVSDevValid(), 1);
    // The variant is asked for at each query, so the answers change without another
    // SetClientFunction.
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 17);
    EXPECT_EQ(layout.IsDVSDevValid(), 0);
    EXPECT_EQ(layout.IsMoblieDevValid(), 0);
    EXPECT_EQ(layout.IsWifiSvrValid(), 0);
    EXPECT_EQ(layout.IsShowPaneNav(), 0);
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 16);
    EXPECT_EQ(layout.IsShowAlarmShield(), 0);
    CVersionsMgr::GetInstance()->SetVersionValue(0);

    // the navigation pane's switch is stored
    layout.SetShowPaneNav();
    EXPECT_EQ(Ini("app.ini", L"CLIENT_LAYOUT", L"ShowPaneNav"), L"0");
    EXPECT_EQ(layout.IsShowPaneNav(), 0);
    layout.SetShowPaneNav();
    EXPECT_EQ(layout.IsShowPaneNav(), 1);

    // multi-picture: bit 3 and not shield 508
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 3);
    EXPECT_EQ(layout.IsShowMultiPicture(), 1);
    // The temporary vector is gone once this statement ends, so the manager must have taken over
    // the ids before it returns for the next query to work.
    CUserPrivilegeManger::GetInstance()->SetShieldPrivilege(std::vector<int>{508}.data(), 1);
    EXPECT_EQ(layout.IsShowMultiPicture(), 0);
}

// The setters without a value flip the current state, so the result depends on the start. Track
// info, real run and lost-and-found begin on and go off with one call; full screen and validity
// analysis begin off and go on.
TEST_F(LayoutTest, TogglesAndCopies) {
    CLayoutMgr layout;
    layout.SetShowTrackInfo();
    EXPECT_EQ(layout.IsShowTrackInfo(), 0);
    layout.SetShowTrackInfo();
    EXPECT_EQ(layout.IsShowTrackInfo(), 1);
    layout.FullScreen();
    EXPECT_EQ(layout.IsFullScreen(), 1);
    layout.SetShowTrackValidityAnalysis();
    EXPECT_EQ(layout.IsShowTrackValidityAnalysis(), 1);
    layout.SetShowRealRun();
    layout.SetShowTrackLostAndFound();
    EXPECT_EQ(layout.IsShowRealRun(), 0);
    EXPECT_EQ(layout.IsShowTrackLostAndFound(), 0);
    EXPECT_EQ(layout.IsShowRealList(), 1);
    layout.SetCurLayoutType(2, 5);
    CLayoutMgr copy(layout);
    EXPECT_EQ(copy.IsFullScreen(), 1);
    EXPECT_EQ(copy.GetCurLayoutSubType(), 5);
    _tagClientFunction* a = nullptr;
    _tagClientFunction* b = nullptr;
    layout.GetClientFunction(&a);
    copy.GetClientFunction(&b);
    // The copy has a block of its own with the same bytes, so a change through one pointer must
    // not show in the other layout.
    EXPECT_NE(a, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof(*a)), 0);
    // The type 2 set by hand above does not survive this call. Fitting starts again from the
    // stored item and the privileges of a user who has none.
    layout.SetClientFunction(nullptr);  // keeps the block, redoes the fitting
    EXPECT_EQ(layout.GetCurLayoutType(), 0);  // item 76 default 3, no map privilege
}

}  // namespace
}  // namespace swtest
