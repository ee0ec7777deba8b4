// The search box above the tree (drop-down of online JT/T 808 vehicles, search
// as the user types, choosing checks or picks in the tree), the modal
// multi-device picker (confirm, close by the title bar, the window destroyed
// while it is open), and the titles and layouts of every popup.
#include "WindowsFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <memory>

#include "platform/ui/Interaction.h"
#include "termdesk/controls/CxButton.h"
#include "termdesk/frame/DlgDevCombobox.h"
#include "termdesk/dialogs/area/DlgAreaCenter.h"
#include "termdesk/dialogs/area/DlgAreaPoligon.h"
#include "termdesk/dialogs/area/DlgAreaRect.h"
#include "termdesk/dialogs/area/DlgPoligonInfo.h"
#include "termdesk/dialogs/area/DlgThreadInfo.h"
#include "termdesk/dialogs/area/DlgThreadSelect.h"
#include "termdesk/frame/DlgMulti.h"
#include "tests/common/LayoutCheck.h"

using namespace wintest;

namespace {
// The search box belongs to the tree of its window, so a test with two windows asks again for the
// second one.
QComboBox* ComboOf(CDlgMain* w) { return w->GetTree()->GetSearchBox()->GetCombo(); }
}  // namespace

// Of the five vehicles only 17, 18 and 21 may appear in the list: 19 is offline and 20 has no JT/T
// 808 terminal. Both excluded ones are named like the listed trucks, so a search for "truck" would
// show them if the filter failed.
class SearchBoxTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        lists.Group(1, 0, "Fleet");
        AddVehicle(lists, 17, "Truck-17", 1, {{17, "D17"}});
        AddVehicle(lists, 18, "Truck-18", 1, {{18, "D18"}});
        AddVehicle(lists, 19, "Truck-19", 1, {{19, "D19", 6, 0xFFFF, false}});  // offline
        AddVehicle(lists, 20, "Truck-20", 1, {{20, "D20", 1}});                 // no JT/T 808
        AddVehicle(lists, 21, "Van-21", 1, {{21, "D21"}});
        // The lists are merged once the group and all its vehicles are in, and before a test opens
        // a window on them.
        regtest::MergeNormal(lists);
    }
    // Returns the rows in display order, so comparing the result checks the order and the absence
    // of extra rows as well.
    static std::vector<std::wstring> Items(QComboBox* combo) {
        std::vector<std::wstring> out;
        for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdWString());
        return out;
    }
};

TEST_F(SearchBoxTest, TypingListsMatchingOnlineVehicles) {
    CDlgMain* w = Open(12);
    QComboBox* combo = ComboOf(w);
    QTest::keyClicks(combo->lineEdit(), "truck");
    // The match ignores case: "truck" finds "Truck-17" and "Truck-18". "Van-21" does not contain
    // it.
    EXPECT_EQ(Items(combo), (std::vector<std::wstring>{L"Truck-17", L"Truck-18"}));
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(combo->lineEdit()->text(), QString("truck"));
    // Refilling the list on each key must not touch the edit text. The cursor stays at 5, behind
    // the last letter, so the next key continues the word.
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 5);
    combo->hidePopup();
    // Losing the focus empties the list and keeps the text.
    w->GetTree()->GetSearchBox()->OnKillFocus();
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->lineEdit()->text(), QString("truck"));
}

TEST_F(SearchBoxTest, NoMatchOpensNothingAndTheNextDropDownsRefill) {
    CDlgMain* w = Open(12);
    QComboBox* combo = ComboOf(w);
    QTest::keyClicks(combo->lineEdit(), "zzz");
    EXPECT_EQ(combo->count(), 0);
    EXPECT_FALSE(combo->view()->isVisible());
    combo->showPopup();  // the arrow: the list the search left, empty
    EXPECT_EQ(combo->count(), 0);
    combo->hidePopup();
    // Closing the popup drops the search result, and the next opening fills the list anew without
    // regard to the "zzz" still in the edit field.
    combo->showPopup();  // again: every online vehicle with a JT/T 808 terminal
    EXPECT_EQ(Items(combo), (std::vector<std::wstring>{L"Truck-17", L"Truck-18", L"Van-21"}));
    EXPECT_EQ(combo->lineEdit()->text(), QString("zzz"));
    combo->hidePopup();
}

TEST_F(SearchBoxTest, ChoosingChecksInMultiAndPicksInSingleChoice) {
    CDlgMain* multi = Open(12);
    QComboBox* combo = ComboOf(multi);
    // The text may match anywhere in the name; "18" leaves only "Truck-18".
    QTest::keyClicks(combo->lineEdit(), "18");
    ASSERT_EQ(combo->count(), 1);
    QAbstractItemView* view = combo->view();
    // The click goes to the viewport, the widget of an item view that receives mouse events, at
    // the centre of the first row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    // The tree reports device ids, the search box the vehicle id and the name shown.
    EXPECT_EQ(multi->GetTree()->GetCheckedDevices(), std::vector<std::string>{"D18"});
    EXPECT_EQ(multi->GetTree()->GetSearchBox()->ChosenVehicleId(), 18);
    EXPECT_EQ(multi->GetTree()->GetSearchBox()->ChosenText(), L"Truck-18");

    CDlgMain* single = Open(30);
    // Installed before the choice, so it sees every pick message from the start.
    MessageSpy picks(single->GetCommandDialog());
    combo = ComboOf(single);
    QTest::keyClicks(combo->lineEdit(), "van");
    ASSERT_EQ(combo->count(), 1);
    view = combo->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(picks.Count(WM_TREE_ITEM_PICKED), 1);  // both notifications, one pick
    EXPECT_EQ(single->GetTree()->GetCheckedDevices(), std::vector<std::string>{"D21"});
}

TEST_F(WindowTest, DropDownListsAtMost301Vehicles) {
    lists.Group(1, 0, "Big");
    // The names run from V1001 to V1500, so all 500 also match the search "v1" below. The cap of
    // 301 is thus checked for the plain drop-down and for a search.
    for (int i = 1; i <= 500; ++i) AddVehicle(lists, i, "V" + std::to_string(1000 + i), 1, {{i, "D" + std::to_string(i)}});
    regtest::MergeNormal(lists);
    CDlgMain* w = Open(12);
    QComboBox* combo = ComboOf(w);
    combo->showPopup();
    EXPECT_EQ(combo->count(), 301);
    combo->hidePopup();
    QTest::keyClicks(combo->lineEdit(), "v1");
    EXPECT_EQ(combo->count(), 301);
    combo->hidePopup();
}

// The picker runs its own modal loop inside SelectMultiDevices, so the test acts from a hook that
// gets the open dialog. The call returns once the dialog is closed.
class PickerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SmallFleet();
        window = Open(38);
    }
    void TearDown() override {
        // The hooks capture locals of the test by reference, and these are gone by now. Removing
        // the hook first keeps the base teardown from running it.
        platform::ui::SetModalHook({});
        WindowTest::TearDown();
    }
    CDlgMain* window = nullptr;
};

TEST_F(PickerTest, ConfirmReturnsTheCheckedDevices) {
    std::wstring title;
    platform::ui::SetModalHook([&](QDialog* d) {
        auto* picker = dynamic_cast<CDlgMulti*>(d);
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->GetTree(), nullptr);
        EXPECT_FALSE(picker->GetTree()->m_bSingleChoice);
        TreeCtrl* tree = picker->GetTree()->GetTreeCtrl();
        Click(tree, ItemByText(tree, L"N-B"), true);
        Click(tree, ItemByText(tree, L"S-C"), true);
        QTest::mouseClick(picker->GetConfirmButton(), Qt::LeftButton);
    });
    // The old entry must be replaced by the checked devices, not kept in front of them.
    std::vector<std::string> out{"old"};
    EXPECT_TRUE(window->GetCommandDialog()->SelectMultiDevices(&out));
    EXPECT_EQ(out, (std::vector<std::string>{"DN-B", "DS-C"}));
    // Nothing checked: confirmed with an empty list.
    platform::ui::SetModalHook([&](QDialog* d) {
        QTest::mouseClick(dynamic_cast<CDlgMulti*>(d)->GetConfirmButton(), Qt::LeftButton);
    });
    // True with an empty list means confirmed without a choice. The two devices of the first call
    // are still in the list before this one and have to go.
    EXPECT_TRUE(window->GetCommandDialog()->SelectMultiDevices(&out));
    EXPECT_TRUE(out.empty());
}

TEST_F(PickerTest, ClosingByTheTitleBarTakesNothing) {
    platform::ui::SetModalHook([&](QDialog* d) {
        auto* picker = dynamic_cast<CDlgMulti*>(d);
        TreeCtrl* tree = picker->GetTree()->GetTreeCtrl();
        // Checks the whole tree through its root, so there is a selection that closing must
        // discard.
        Click(tree, tree->GetRootItem(), true);
        auto* close = qobject_cast<QAbstractButton*>(platform::ui::GetDlgItem(picker, 2000));
        EXPECT_NE(close, nullptr);
        if (close) close->click();
        if (picker->isVisible()) picker->reject();  // never leave the loop running
    });
    std::vector<std::string> out{"kept"};
    EXPECT_FALSE(window->GetCommandDialog()->SelectMultiDevices(&out));
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
}

TEST_F(PickerTest, DestroyingTheWindowWhileThePickerIsOpen) {
    // Becomes null when the window is deleted, which shows when the deletion really happens.
    QPointer<CDlgMain> guard(window);
    CBaseDlg* dialog = window->GetCommandDialog();
    platform::ui::SetModalHook([&](QDialog*) {
        EXPECT_TRUE(dialog->IsPickerOpen());
        // The first call is accepted with 0, but the window has to survive until the picker has
        // returned. The second call reports 1.
        EXPECT_EQ(Dll_DestroyWindow(window), 0);
        EXPECT_EQ(Dll_DestroyWindow(window), 1);  // already on its way
        EXPECT_FALSE(guard.isNull());             // not under the running picker
    });
    std::vector<std::string> out;
    EXPECT_FALSE(dialog->SelectMultiDevices(&out));
    windows.clear();
    for (int i = 0; i < 100 && !guard.isNull(); ++i) {
        // Deferred deletions are not run by a plain wait at this loop level, so they are sent
        // explicitly. The loop gives up after 100 rounds of 5 ms.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(5);
    }
    EXPECT_TRUE(guard.isNull());
}

// The popups of the command windows (area, route and vehicle pickers and the
// point editors) at 96 and 144 dpi: each has a title in its bar, and no visible
// control overlaps another, leaves its parent or cuts its text.
TEST_F(WindowTest, PopupsAreTitledAndTheirControlsStandApart) {
    const std::wstring areas = TdText(12514);
    // Each entry holds a function instead of a dialog, because every popup is built anew for each
    // resolution.
    const struct {
        const char* name;
        std::function<CDlgPopupBase*()> make;
        std::wstring title;  // empty: the point editors, titled by the mark they edit
    } popups[] = {
        {"circle picker", [] { return new CDlgAreaCenter; }, areas},
        {"rectangle picker", [] { return new CDlgAreaRect; }, areas},
        {"polygon picker", [] { return new CDlgAreaPoligon; }, areas},
        {"route picker", [] { return new CDlgThreadSelect; }, TdText(12407)},
        {"vehicle picker", [] { return new CDlgMulti; }, TdText(11014)},
        {"polygon points", [] { return new CDlgPoligonInfo; }, L""},
        {"route segments", [] { return new CDlgThreadInfo; }, L""},
    };
    // An empty title means "do not check" in the table, so a missing text would silently turn off
    // the title check of the area pickers.
    ASSERT_FALSE(areas.empty());
    for (int dpi : {96, 144}) {
        // Set before the popup is built, so its controls are created for this resolution.
        platform::ui::SetScreenDpiOverride(dpi);
        for (const auto& p : popups) {
            std::unique_ptr<CDlgPopupBase> popup(p.make());
            ASSERT_TRUE(popup->CreateDialog()) << p.name;
            popup->show();
            // The pending show and layout events have to run first, otherwise the check would
            // measure controls not yet in place.
            Pump();
            if (!p.title.empty()) {
                EXPECT_EQ(popup->windowTitle().toStdWString(), p.title) << p.name;
            }
            // Every fault is reported on its own and the loop goes on, so one run lists the faults
            // of all popups at both resolutions.
            for (const std::string& fault : fleettest::LayoutFaults(popup.get()))
                ADD_FAILURE() << p.name << " at " << dpi << ": " << fault;
        }
    }
}
