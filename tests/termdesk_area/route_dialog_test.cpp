// The route setting (0x8606) through its controls, the route picker and the
// segment editor, against the simulator: the point limit with item 644 off and
// on, the operator told of the points left out, hemisphere bits of unedited
// southern routes, the editor's segment attribute (choice + south + west) and
// point ids, the mixed-hemisphere refusal, one tick at a time, and the rows
// rebuilt after the GpsFix reload. The pickers run modally; the modal hook
// drives them with real clicks and keys.
#include "AreaDialogFixture.h"
#include "ListInput.h"

#include <QDialog>

#include <functional>

#include "basekit/foundation/switches/ValueTexts.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/DlgSetupThread.h"
#include "termdesk/dialogs/area/DlgThreadInfo.h"
#include "termdesk/dialogs/area/DlgThreadSelect.h"
#include "termdesk/dialogs/area/RoutePoints.h"

using namespace areatest;

namespace {

// The picker pair's time as the result rows show it.
std::wstring FormatSystemTimeText(QWidget* dlg, int dateId, int timeId) {
    SYSTEMTIME t{};
    GetDlgPickerDateTime(dlg, dateId, timeId, &t);
    return FormatSystemTime(t);
}

std::vector<std::pair<double, double>> Points(int n, double lat, double lng) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < n; ++i) p.emplace_back(lat + i * 0.001, lng + i * 0.001);
    return p;
}

// Each modal popup goes to the handler of its kind.
struct Popups {
    std::function<void(CDlgThreadSelect*)> picker;
    std::function<void(CDlgThreadInfo*)> editor;
    void Install() {
        platform::ui::SetModalHook([this](QDialog* d) {
            // Edits end on focus loss, which needs the popup to be the active window.
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            if (auto* p = dynamic_cast<CDlgThreadSelect*>(d); p && picker) picker(p);
            else if (auto* e = dynamic_cast<CDlgThreadInfo*>(d); e && editor) editor(e);
            else if (auto* base = dynamic_cast<CDialogBase*>(d)) base->EndDialog(IDCANCEL);
        });
    }
};

class RouteDialog : public AreaDialogs {
protected:
    // Opens the picker from the dialog's button and ticks row `row` (-1: none) before OK.
    void PickRow(CDlgSetupThread* dlg, int row) {
        Popups popups;
        popups.picker = [row](CDlgThreadSelect* p) {
            if (row >= 0) ClickBox(p->List(), row);
            ClickButton(p, 4000);
        };
        popups.Install();
        Click(dlg, 4000);
        platform::ui::SetModalHook(nullptr);
    }
};

}  // namespace

TEST(RoutePointsTest, HemisphereBitsChoicesAndNeighbours) {
    const RoutePointList south = DefaultRoutePoints({{L"-22.5", L"113.25"}, {L"-22.6", L"-0.5"}, {L"x", L"1"}});
    ASSERT_EQ(south.count, 3);
    EXPECT_EQ(south.points[0].attribute, kSegmentTime | kSegmentSouth);
    EXPECT_EQ(south.points[1].attribute, kSegmentTime | kSegmentSouth | kSegmentWest);
    EXPECT_EQ(south.points[2].attribute, kSegmentTime);  // not a number: read as 0
    EXPECT_EQ(south.points[0].latitude, 22500000u);
    EXPECT_EQ(south.points[0].pointId, 1u);

    const struct {
        uint8_t attr;
        int choice;
    } choices[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 2}, {6, 1}, {13, 0}};
    for (const auto& c : choices) EXPECT_EQ(SegmentChoiceOfAttr(c.attr), c.choice) << int(c.attr);
    EXPECT_EQ(SegmentAttrOfChoice(2, -1.0, 2.0), 7);
    EXPECT_EQ(SegmentAttrOfChoice(0, 1.0, -2.0), 9);
    EXPECT_EQ(SegmentAttrOfChoice(5, 1.0, 2.0), 0);

    EXPECT_TRUE(RouteHemispheresAgree({}));
    EXPECT_TRUE(RouteHemispheresAgree({{-1, 2}, {0, 2}, {1, 2}}));  // a zero passes
    EXPECT_FALSE(RouteHemispheresAgree({{-1, 2}, {1, 2}}));
    EXPECT_FALSE(RouteHemispheresAgree({{1, -2}, {1, 2}}));
}

TEST_F(RouteDialog, FortyPointsAreCutToFifteenUnlessXinJiangAndTheOperatorIsTold) {
    AddLine(7, "Ring road", Points(40, 22.5, 113.25));
    auto dlg = Open<CDlgSetupThread>();
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4003), L"0");

    // Set before a route is chosen: text 12704, nothing sent.
    Click(dlg.get(), 3031);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].text, T(12704));

    PickRow(dlg.get(), 0);
    ASSERT_EQ(dlg->Points().count, 40);
    EXPECT_EQ(dlg->ChosenMarkId(), 7);
    EXPECT_EQ(cmdform::GetItemText(dlg.get(), 4000), L"Ring road");

    Type(dlg.get(), 4003, "12");
    Click(dlg.get(), 3005);
    Click(dlg.get(), 3009);
    Tips().clear();
    RunAndWait(dlg.get(), 3031, 1);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].flags, 1u);  // a question: OK sends
    EXPECT_NE(Tips()[0].text.find(T(12871) + L": 25 (40 > 15)"), std::wstring::npos);
    auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 0x8606);
    Json::Value body;
    ASSERT_TRUE(JsonParse(sent[0].body.c_str(), &body));
    EXPECT_EQ(body["PCT"].asInt(), 15);
    EXPECT_EQ(body["PAR"].size(), 15u);
    EXPECT_EQ(body["ID"].asInt(), 12);
    EXPECT_EQ(body["ATTR"].asInt(), 33);
    EXPECT_EQ(body["PAR"][14]["PID"].asInt(), 15);
    EXPECT_EQ(Param(), T(12400) + L":" + T(12401) + L"," + T(12404) + L";\r\n" + T(12001) + L":12;\r\n" + T(12509) +
                           L":Ring road;\r\n" + T(12408) + L":" + FormatSystemTimeText(dlg.get(), 3019, 4012) +
                           L";\r\n" + T(12409) + L":" + FormatSystemTimeText(dlg.get(), 3020, 4013) + L";\r\n" +
                           T(12871) + L":25;\r\n");

    // Declining the question sends nothing.
    TipAnswer() = 2;
    Click(dlg.get(), 3031);
    roadtest::PumpTicks(2000);
    EXPECT_EQ(SentCommands().size(), 1u);

    // XinJiang: 1,000 points a command; all 40 go, and the row names no cut.
    TipAnswer() = 1;
    Tips().clear();
    CConfigLumaraINI::GetInstance()->UpdateIniInt(CFGID_XinJiang, 1);
    RunAndWait(dlg.get(), 3031, 2);
    EXPECT_TRUE(Tips().empty());
    sent = SentCommands();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(JsonParse(sent[1].body.c_str(), &body));
    EXPECT_EQ(body["PCT"].asInt(), 40);
    EXPECT_EQ(body["PAR"].size(), 40u);
    EXPECT_EQ(Param().find(T(12871)), std::wstring::npos);
}

TEST_F(RouteDialog, UneditedSouthernRouteCarriesItsHemisphereAndTheExactBody) {
    AddLine(3, "South", {{-22.5, 113.25}, {-22.75, 113.5}});
    auto dlg = Open<CDlgSetupThread>();
    PickRow(dlg.get(), 0);
    RunAndWait(dlg.get(), 3031, 1);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    SYSTEMTIME begin{}, end{};
    GetDlgPickerDateTime(dlg.get(), 3019, 4012, &begin);
    GetDlgPickerDateTime(dlg.get(), 3020, 4013, &end);
    EXPECT_EQ(begin.wHour, 0);
    EXPECT_EQ(end.wHour, 23);
    EXPECT_EQ(sent[0].body, "{\"ATTR\":0,\"BTM\":\"" + SystemTimeToBcdText(begin) + "\",\"ETM\":\"" +
                                SystemTimeToBcdText(end) +
                                "\",\"ID\":0,\"PAR\":[{\"DLS\":600,\"DOR\":1200,\"JD\":113250000,\"LDA\":5,\"LID\":1,"
                                "\"LST\":20,\"LW\":100,\"MSPD\":100,\"PID\":1,\"WD\":22500000},{\"DLS\":600,"
                                "\"DOR\":1200,\"JD\":113500000,\"LDA\":5,\"LID\":2,\"LST\":20,\"LW\":100,\"MSPD\":100,"
                                "\"PID\":2,\"WD\":22750000}],\"PCT\":2}\n");

    // An emptied id and equal times are refused, nothing sent.
    Tips().clear();
    Type(dlg.get(), 4003, "");
    Click(dlg.get(), 3031);
    Type(dlg.get(), 4003, "1");
    SetDlgPickerDateTime(dlg.get(), 3020, 4013, begin);
    Click(dlg.get(), 3031);
    ASSERT_EQ(Tips().size(), 2u);
    EXPECT_EQ(Tips()[0].text, T(12001) + T(12703));
    EXPECT_EQ(Tips()[1].text, T(12411));
    roadtest::PumpTicks(1500);
    EXPECT_EQ(SentCommands().size(), 1u);
}

TEST_F(RouteDialog, SegmentEditorSetsChoiceAndHemisphereAndRenumbersPoints) {
    AddLine(5, "Coast", Points(3, 22.5, 113.25));
    auto dlg = Open<CDlgSetupThread>();
    std::vector<std::wstring> shown;
    int refusals = 0;
    Popups popups;
    popups.editor = [&](CDlgThreadInfo* e) {
        CMultiListCtrl* list = e->List();
        ASSERT_EQ(list->GetItemCount(), 3);
        for (int c = 0; c < CDlgThreadInfo::kColumns; ++c) shown.push_back(list->GetItemText(0, c));
        // One row in the south while the others are north: refused, the editor stays.
        EditCell(list, 0, 2, "-20.5");
        ChooseCell(list, 0, 5, 2);
        const size_t before = Tips().size();
        ClickButton(e, 4000);
        refusals = int(Tips().size() - before);
        ASSERT_TRUE(e->isVisible());
        EditCell(list, 1, 2, "-20.6");
        EditCell(list, 2, 2, "-20.7");
        ClickButton(e, 4000);
    };
    popups.picker = [&](CDlgThreadSelect* p) {
        DoubleClickCell(p->List(), 0, 0);  // column 0 opens nothing (its box toggles)
        EXPECT_TRUE(shown.empty());
        DoubleClickCell(p->List(), 0, 1);
        if (p->List()->GetCellCheck(0, 0) != 1) ClickBox(p->List(), 0);
        ClickButton(p, 4000);
    };
    popups.Install();
    Click(dlg.get(), 4000);
    platform::ui::SetModalHook(nullptr);

    ASSERT_EQ(shown.size(), size_t(CDlgThreadInfo::kColumns));
    EXPECT_EQ(shown[0], T(12200) + L"1");
    EXPECT_EQ(shown[1], L"1");
    EXPECT_EQ(shown[2], L"22.500000");
    EXPECT_EQ(shown[4], L"100");
    EXPECT_EQ(shown[5], T(12308));
    EXPECT_EQ(shown[6], L"1200");
    EXPECT_EQ(shown[7], L"600");
    EXPECT_EQ(shown[8], L"100");
    EXPECT_EQ(shown[9], L"20");
    EXPECT_EQ(refusals, 1);
    ASSERT_FALSE(Tips().empty());
    EXPECT_EQ(Tips().back().text, T(12810));

    RunAndWait(dlg.get(), 3031, 1);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    Json::Value body;
    ASSERT_TRUE(JsonParse(sent[0].body.c_str(), &body));
    ASSERT_EQ(body["PCT"].asInt(), 3);
    const int lda[] = {7, 5, 5};  // "both" + south; the others keep "driving time" + south
    const int wd[] = {20500000, 20600000, 20700000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(body["PAR"][i]["PID"].asInt(), i);
        EXPECT_EQ(body["PAR"][i]["LDA"].asInt(), lda[i]) << i;
        EXPECT_EQ(body["PAR"][i]["WD"].asInt(), wd[i]) << i;
    }

    // The edited list comes back into the picker for the same route: the
    // editor shows the south as a sign, and cancelling the picker keeps it all.
    std::wstring latitude;
    popups.editor = [&](CDlgThreadInfo* e) {
        latitude = e->List()->GetItemText(0, 2);
        ClickButton(e, 3032);
    };
    popups.picker = [&](CDlgThreadSelect* p) {
        EXPECT_EQ(p->List()->GetCellCheck(0, 0), 1);
        DoubleClickCell(p->List(), 0, 1);
        ClickButton(p, 3032);
    };
    popups.Install();
    Click(dlg.get(), 4000);
    platform::ui::SetModalHook(nullptr);
    EXPECT_EQ(latitude, L"-20.500000");
    EXPECT_EQ(dlg->Points().count, 3);
    EXPECT_EQ(dlg->Points().points[0].attribute, 7);
}

TEST_F(RouteDialog, OneTickAtATimeAndRowsRebuiltAfterGpsFix) {
    AddLine(1, "First", Points(4, 22.5, 113.25));
    AddLine(2, "Second", Points(6, 23.5, 114.25));
    AddLine(3, "Third", Points(2, 24.5, 115.25));
    auto dlg = Open<CDlgSetupThread>();
    PickRow(dlg.get(), 0);
    ASSERT_EQ(dlg->ChosenMarkId(), 1);

    std::vector<int> ticks;
    Popups popups;
    popups.picker = [&](CDlgThreadSelect* p) {
        CMultiListCtrl* list = p->List();
        ASSERT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(1, 1), L"(6) " + T(11027));
        EXPECT_EQ(list->GetCellCheck(0, 0), 1);  // the route chosen before
        ClickBox(list, 1);
        for (int r = 0; r < 3; ++r) ticks.push_back(list->GetCellCheck(r, 0));
        ClickBox(list, 2);
        for (int r = 0; r < 3; ++r) ticks.push_back(list->GetCellCheck(r, 0));
        ClickButton(p, 4000);
    };
    popups.Install();
    Click(dlg.get(), 4000);
    EXPECT_EQ(ticks, (std::vector<int>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(dlg->ChosenMarkId(), 3);
    EXPECT_EQ(dlg->Points().count, 2);

    // A line gone from the store while the picker runs: GpsFix writes item 353
    // at once and rebuilds the rows, which then name only lines that exist;
    // the tick stays on its route and OK hands that route back.
    int rowsAfter = -1;
    int gpsFix = -1;
    popups.picker = [&](CDlgThreadSelect* p) {
        CVMgrMyMapInfomation::GetInstance()->DelMapMarkerEx(1);
        ClickButton(p, CDlgThreadSelect::kGpsFixId);
        gpsFix = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808);
        rowsAfter = p->List()->GetItemCount();
        EXPECT_EQ(p->List()->GetItemText(0, 0), L"Second");
        EXPECT_EQ(p->List()->GetCellCheck(1, 0), 1);
        DoubleClickCell(p->List(), 1, 1);
        ClickButton(p, 4000);
    };
    int editorRows = -1;
    popups.editor = [&](CDlgThreadInfo* e) {
        editorRows = e->List()->GetItemCount();
        ClickButton(e, 3032);
    };
    popups.Install();
    const int before = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808);
    Click(dlg.get(), 4000);
    platform::ui::SetModalHook(nullptr);
    EXPECT_EQ(gpsFix, before ? 0 : 1);
    EXPECT_EQ(rowsAfter, 2);
    EXPECT_EQ(editorRows, 2);
    EXPECT_EQ(dlg->ChosenMarkId(), 3);
    EXPECT_EQ(dlg->Points().count, 2);

    // Clearing the only tick and confirming: no points, Set refuses with 12704.
    PickRow(dlg.get(), 1);
    EXPECT_EQ(dlg->Points().count, 0);
    Tips().clear();
    Click(dlg.get(), 3031);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].text, T(12704));
}
