// The circle, rectangle and polygon area dialogs through the exports, with the
// real hubwire logged in to the simulator and the user's map marks in
// basekit's store: the pickers driven with real clicks and keys (checks,
// select-all, the fence filter, GpsFix writing map.ini, edited cells, the
// rectangle and vertex-editor refusals), the exact bodies each target gets per
// picked item, the rows naming the answered mark, the refusals of the form and
// the regional attribute variants.
#include "../termdesk/SkinFolder.h"
#include "../termdesk_settings/SettingsFixture.h"
#include "MapMarks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"
#include "platform/core/Time.h"
#include "platform/ui/Interaction.h"
#include "termdesk/controls/CxButton.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/controls/XEdit.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgSetupCircle.h"
#include "termdesk/dialogs/DlgSetupPoligon.h"
#include "termdesk/dialogs/area/DlgAreaCenter.h"
#include "termdesk/dialogs/area/DlgAreaPoligon.h"
#include "termdesk/dialogs/area/DlgAreaRect.h"
#include "termdesk/dialogs/area/DlgPoligonInfo.h"

using namespace wintest;
using settingstest::T;
using areatest::AddMark;

namespace {
constexpr int kCircleKind = 0, kRectKind = 1, kPolygonKind = 2;

// "yymmdd" of today, as the time pickers start.
std::string Today() {
    // For 7 March 2025 this gives "250307"; the tests add "000000" and "235959" to it for the
    // start and end times.
    const SYSTEMTIME now = platform::GetLocalTime();
    return platform::Format("%02d%02d%02d", now.wYear % 100, now.wMonth, now.wDay);
}

// The click lands 6 pixels in from the left edge at half height. A null widget is reported here,
// but the ASSERT leaves only this helper and the caller carries on.
void ClickWidget(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

// The rectangle is used in the viewport's coordinates, so the point has to be clicked on
// list->viewport() and not on the list itself.
QPoint CellCentre(CMultiListCtrl* list, int row, int column) {
    QRect r;
    list->GetCellRect(row, column, CMultiListCtrl::LVIR_BOUNDS, &r);
    return r.center();
}
void ClickCell(CMultiListCtrl* list, int row, int column) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(list, row, column));
}
// Opens the cell's editor with a click, types the text and presses Enter.
void EditCell(CMultiListCtrl* list, int row, int column, const QString& text) {
    QWidget* window = list->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));  // Enter ends the edit by moving the focus
    ClickCell(list, row, column);
    CXEdit* edit = list->Editor();
    ASSERT_TRUE(edit && edit->isVisible());
    // Selecting everything first makes the typed text replace the old value instead of being added
    // to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}
QWidget* Child(QWidget* dlg, int id) { return platform::ui::GetDlgItem(dlg, id); }
}  // namespace

// Fixture for the area tests. A test adds its marks, opens a command window with OpenFor, chooses
// marks through Pick, sends with SendAndWait and then reads what the simulator logged through
// Requests. The order matters, since a picker lists the marks present when it opens and the form
// is checked when the send button is pressed.
class AreaDialogs : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The long buttons get 200 pixel wide pictures and the others 75, all in one flat colour.
        for (const char* name : {"btn_bk.jpg", "btn_bk_over.jpg", "btn_bk_unenable.jpg", "btn_long_bk.jpg",
                                 "btn_long_bk_over.jpg", "btn_long_bk_unenable.jpg"})
            skin.Picture(name, std::strstr(name, "long") ? 200 : 75, 24, QColor(230, 230, 230));
        skin.Apply();
        ASSERT_TRUE(platform::CreateFolderTree(dir.filePath("app/Map/").toStdString()));  // map.ini's folder
        SetItem(CFGID_MapIni_GpsFix_Setup808, 0);  // marks listed as drawn
    }
    void TearDown() override {
        // The hook, the marks and the switches live in process-wide objects, so whatever a test
        // leaves there would reach the next one. Setup808 is not in this list because SetUp writes
        // it afresh.
        platform::ui::SetModalHook({});
        CVMgrMyMapInfomation::GetInstance()->DeleteAllMarker();
        for (int id : {CFGID_XinJiang, CFGID_ChuanStandard, CFGID_Scrapyard_Enable}) SetItem(id, 0);
        SettingsTest::TearDown();
    }
    static void SetItem(int id, int value) { CConfigLumaraINI::GetInstance()->WriteIniInt(id, value); }

    // A window of the kind with the named vehicles ticked.
    CDlgMain* OpenFor(int kind, std::initializer_list<const wchar_t*> vehicles = {L"S-A", L"S-B"}) {
        // A null return means the window did not open; the tests assert on it before using the
        // pointer.
        CDlgMain* w = Open(kind);
        if (!w) return nullptr;
        TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
        for (const wchar_t* v : vehicles) Click(tree, ItemByText(tree, v), true);
        return w;
    }
    static bool Ticked(CDlgMain* w, int id) { return IsDlgButtonChecked(w->GetCommandDialog(), id); }
    // Presses the pick button; the picker runs `drive` from inside its modal loop.
    template <typename Picker>
    void Pick(CDlgMain* w, std::function<void(Picker*)> drive) {
        // Stays false when the button opens no dialog or one of another type, so a drive function
        // that was never called fails the test instead of passing unnoticed.
        bool ran = false;
        platform::ui::SetModalHook([&](QDialog* d) {
            // The hook sees each modal dialog, including one opened while drive is still running.
            // The type tells them apart: the picker goes to drive, and anything else goes to
            // nested if a test has set it.
            if (auto* p = dynamic_cast<Picker*>(d)) {
                ran = true;
                drive(p);
            } else if (nested) {
                nested(d);
            }
            // A failed step leaves the popup open: end it rather than hang.
            if (d->isVisible()) {
                ADD_FAILURE() << "popup still open";
                static_cast<CDialogBase*>(d)->EndDialog(IDCANCEL);
            }
        });
        // The click returns only when the picker's modal loop has ended, so after Pick the command
        // dialog already holds the outcome.
        ClickWidget(Item(w, 4000));
        platform::ui::SetModalHook({});
        EXPECT_TRUE(ran);
    }
    // ID 4000 is the confirm button inside a picker or the vertex editor, but the pick button
    // inside the command dialog. The parent passed in decides which one is pressed.
    static void Confirm(QDialog* picker) { ClickWidget(Child(picker, 4000)); }
    static void Cancel(QDialog* picker) { ClickWidget(Child(picker, 3032)); }

    // One logged command: the device it was addressed to, the command number as decimal text, and
    // the HTTP body.
    struct Sent {
        std::string dev, command, body;
    };
    std::vector<Sent> Requests() {
        std::vector<Sent> out;
        for (const auto& r : sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http))) {
            const std::string text = r.text();
            // Requests of any other form are skipped. The command is the text between this head
            // and the next comma, so {"Command":34304,... gives "34304".
            const std::string head = "POST /2/74?{\"Command\":";
            if (text.rfind(head, 0) != 0) continue;
            Sent s;
            s.command = text.substr(head.size(), text.find(',', head.size()) - head.size());
            // The device is recognised by its name anywhere in the request; "?" marks a request
            // that names neither, which then fails the per-device checks.
            s.dev = text.find("DS-A") != std::string::npos ? "DS-A" : text.find("DS-B") != std::string::npos ? "DS-B" : "?";
            // The body starts after the blank line that ends the HTTP headers, 4 characters
            // further on. Without a blank line it stays empty.
            const size_t at = text.find("\r\n\r\n");
            s.body = at == std::string::npos ? std::string() : text.substr(at + 4);
            out.push_back(s);
        }
        return out;
    }
    void SendAndWait(CDlgMain* w, int rows) {
        // rows is the total in the result list, normally the picked marks times the ticked
        // vehicles. Waiting for IsRunning to turn false as well means the dialog has finished its
        // own work before the test looks at it.
        ClickWidget(Item(w, 3031));
        ASSERT_TRUE(PumpUntil([&] {
            return w->GetResultList()->GetItemCount() == rows && !w->GetCommandDialog()->IsRunning();
        })) << "rows " << w->GetResultList()->GetItemCount() << " tips " << TipLog().texts.size();
    }
    // The body sent to dev whose "ID" is id.
    static std::string BodyOf(const std::vector<Sent>& sent, const std::string& dev, long long id) {
        // The bodies are searched by ID because the order in the log is not fixed. No match gives
        // an empty string, for which Number returns -1.
        for (const Sent& s : sent)
            if (s.dev == dev && Number(s.body, "ID") == id) return s.body;
        return {};
    }
    // The "ID"s each device got (sorted: the commands run side by side).
    static std::map<std::string, std::vector<long long>> IdsByDevice(const std::vector<Sent>& sent) {
        std::map<std::string, std::vector<long long>> ids;
        for (const Sent& s : sent) ids[s.dev].push_back(Number(s.body, "ID"));
        for (auto& [dev, list] : ids) std::sort(list.begin(), list.end());
        return ids;
    }
    // The number of the body's key, or -1.
    static long long Number(const std::string& body, const std::string& key) {
        // The quotes and colon add 3 characters to the key, so "ID" skips 5 and std::stoll reads
        // on to the first non-digit. It takes the first occurrence, which is enough because each
        // circle or rectangle body carries a single item.
        const size_t at = body.find("\"" + key + "\":");
        return at == std::string::npos ? -1 : std::stoll(body.substr(at + key.size() + 3));
    }
    std::string MapIni() {
        // Reads the file from disk on each call, so it shows what has really been written and not
        // what the configuration object holds in memory. A file that can't be opened gives an
        // empty string.
        std::ifstream in(platform::PathFromWide(CConfigLumaraINI::GetInstance()->GetFilePath(CFGFILE_MAP)));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Drives a dialog opened from within a picker. A test sets it before Pick and clears it
    // afterwards, as it may refer to the test's local variables.
    std::function<void(QDialog*)> nested;
    tdtest::SkinFolder skin;
};

// Three centres and two vehicles make six commands. The same window is then used again to show how
// an earlier choice comes back, changes and empties.
TEST_F(AreaDialogs, CircleSendsOneCommandPerCentreToEachTargetAndNamesTheAnsweredMark) {
    // The arguments are the mark's ID, its type, its name, then the latitudes and the longitudes
    // as comma-separated texts.
    AddMark(1, 10, "Depot", "-22.5", "113.25");
    AddMark(2, 10, "Quay", "23.1,23.2", "114.2,114.3");  // the first point is the centre
    AddMark(3, 10, "Yard", "30.5", "120.75");
    AddMark(4, 2, "NotACircle", "1,2", "3,4");
    // The terminals' answers are longer than the 1,024 bytes a reply record holds.
    fleetsim::HttpScript long_;
    long_.body = "{\"result\":0,\"pad\":\"" + std::string(3000, 'x') + "\"}";
    sim.SetHttp(long_);
    CDlgMain* w = OpenFor(kCircleKind);
    ASSERT_NE(w, nullptr);
    auto* dlg = dynamic_cast<CDlgSetupCircle*>(w->GetCommandDialog());
    ASSERT_NE(dlg, nullptr);
    Pick<CDlgAreaCenter>(w, [](CDlgAreaCenter* p) {
        CMultiListCtrl* list = p->List();
        ASSERT_EQ(list->GetItemCount(), 3);  // type 10 only
        EXPECT_EQ(list->GetItemText(1, 1), L"23.1");
        EXPECT_EQ(list->GetItemText(1, 2), L"114.2");
        EXPECT_FALSE(Child(p, CAreaPicker::kFenceComboId)->isVisible()) << "only with item 644";
        ClickWidget(Child(p, CAreaPicker::kSelectAllId));
        QTest::keyClick(p, Qt::Key_Return);  // Enter does not confirm
        EXPECT_TRUE(p->isVisible());
        Confirm(p);
    });
    ASSERT_EQ(dlg->Centers().size(), 3u);
    EXPECT_TRUE(Ticked(w, 3006)) << "the first centre lies south";
    EXPECT_FALSE(Ticked(w, 3012));
    EXPECT_EQ(static_cast<QLabel*>(Item(w, 4381))->text(), "0 / 3");
    EXPECT_EQ(static_cast<CCxButton*>(Item(w, 4000))->text(), "(3)Depot");
    // The typed ID belongs to the first centre and each further one adds 1, so 5 becomes 5, 6 and
    // 7. Both devices get the same three.
    Type(w, 3014, "5");
    SendAndWait(w, 6);

    const auto sent = Requests();
    ASSERT_EQ(sent.size(), 6u);
    const std::string bcd = Today();
    for (const Sent& s : sent) EXPECT_EQ(s.command, "34304");
    auto ids = IdsByDevice(sent);
    EXPECT_EQ(ids["DS-A"], (std::vector<long long>{5, 6, 7}));
    EXPECT_EQ(ids["DS-B"], (std::vector<long long>{5, 6, 7}));
    // Coordinates travel as millionths of a degree without a sign: -22.5 becomes WD 22500000, and
    // the south goes into ATTR as 64, which is bit 6. A sign left in WD or a missing bit would put
    // the circle in the wrong hemisphere.
    EXPECT_EQ(BodyOf(sent, "DS-B", 5), "{\"Count\":1,\"Item\":[{\"ATTR\":64,\"BTM\":\"" + bcd + "000000\",\"ETM\":\"" + bcd +
                                "235959\",\"ID\":5,\"JD\":113250000,\"MSPD\":0,\"OSTM\":0,\"Radius\":0,"
                                "\"WD\":22500000}],\"Setup\":0}\n");
    // The northern centres keep their own hemisphere (bit 6 clear).
    EXPECT_EQ(BodyOf(sent, "DS-A", 6), "{\"Count\":1,\"Item\":[{\"ATTR\":0,\"BTM\":\"" + bcd + "000000\",\"ETM\":\"" + bcd +
                                "235959\",\"ID\":6,\"JD\":114200000,\"MSPD\":0,\"OSTM\":0,\"Radius\":0,"
                                "\"WD\":23100000}],\"Setup\":0}\n");
    // Every row names the mark its answer belongs to, and the word it went out with.
    std::multiset<std::wstring> named;
    for (int row = 0; row < 6; ++row) {
        const std::wstring text = w->GetResultList()->GetItemText(row, 4);
        EXPECT_EQ(w->GetResultList()->GetItemText(row, 3), T(11008));
        for (const wchar_t* mark : {L"Depot", L"Quay", L"Yard"}) {
            if (text.find(T(12509) + L":" + mark + L";\r\n") == std::wstring::npos) continue;
            named.insert(mark);
            // The text 12515 has to be there for Depot and absent for the other two, so each row
            // describes its own centre and not the first one or the state of the tick box.
            EXPECT_EQ(text.find(T(12515)) != std::wstring::npos, std::wstring(mark) == L"Depot") << mark;
        }
        EXPECT_NE(text.find(T(12500) + L":" + T(12501) + L";\r\n"), std::wstring::npos);
        EXPECT_NE(text.find(T(12510) + L":0;\r\n"), std::wstring::npos);
    }
    EXPECT_EQ(named, (std::multiset<std::wstring>{L"Depot", L"Depot", L"Quay", L"Quay", L"Yard", L"Yard"}));
    EXPECT_EQ(static_cast<QLabel*>(Item(w, 4381))->text(), "0 / 3");

    // Opened again: the choice comes back checked; unchecking one and confirming
    // leaves two, with an edited latitude that turns the first one south.
    Pick<CDlgAreaCenter>(w, [](CDlgAreaCenter* p) {
        CMultiListCtrl* list = p->List();
        for (int row = 0; row < 3; ++row) EXPECT_EQ(list->GetCellCheck(row, 0), 1) << row;
        // The rows come back ticked, so this click takes Depot out. Quay moves up to first place
        // and gives the button its name.
        ClickCell(list, 0, 0);
        EditCell(list, 1, 1, "-23.5");
        Confirm(p);
    });
    ASSERT_EQ(dlg->Centers().size(), 2u);
    EXPECT_EQ(dlg->Centers()[0].latitude, L"-23.5");
    EXPECT_EQ(static_cast<CCxButton*>(Item(w, 4000))->text(), "(2)Quay");
    // Confirmed with nothing: the list empties, the boxes and progress stay.
    Pick<CDlgAreaCenter>(w, [](CDlgAreaCenter* p) {
        ClickWidget(Child(p, CAreaPicker::kSelectAllId));  // all on
        ClickWidget(Child(p, CAreaPicker::kSelectAllId));  // all off
        Confirm(p);
    });
    EXPECT_TRUE(dlg->Centers().empty());
    EXPECT_EQ(static_cast<CCxButton*>(Item(w, 4000))->text(), QString::fromStdWString(T(12704)));
    EXPECT_TRUE(Ticked(w, 3006));
    // Both logs still hold entries from the earlier send; without clearing them the checks below
    // would count those too.
    sim.Log().Clear();
    TipLog().texts.clear();
    ClickWidget(Item(w, 3031));
    // Events are pumped for a while so that a request sent by mistake would have time to reach the
    // log.
    Pump(50);
    // Sending with no centre shows the same text that the pick button bears while nothing is
    // chosen.
    EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{T(12704)}));
    EXPECT_TRUE(Requests().empty());
}

// With one centre the button shows the bare name without a count, and the "0 / 1" seen before
// sending is gone once the answer is in.
TEST_F(AreaDialogs, TheSettingKindTravelsAndOneCentreShowsNoProgress) {
    AddMark(1, 10, "Only", "22.5", "113.25");
    CDlgMain* w = OpenFor(kCircleKind, {L"S-A"});
    ASSERT_NE(w, nullptr);
    Pick<CDlgAreaCenter>(w, [](CDlgAreaCenter* p) {
        ClickCell(p->List(), 0, 0);
        Confirm(p);
    });
    EXPECT_EQ(static_cast<QLabel*>(Item(w, 4381))->text(), "0 / 1");
    EXPECT_EQ(static_cast<CCxButton*>(Item(w, 4000))->text(), "Only");
    ClickWidget(Item(w, 3003));  // append
    Type(w, 3018, "500");
    SendAndWait(w, 1);
    const auto sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    // The append choice has to show up in two places: as Setup 1 in the body, against 0 by
    // default, and as text 12502 in the result row.
    EXPECT_EQ(Number(sent[0].body, "Setup"), 1);
    EXPECT_EQ(Number(sent[0].body, "Radius"), 500);
    EXPECT_EQ(static_cast<QLabel*>(Item(w, 4381))->text(), "");
    const std::wstring row = w->GetResultList()->GetItemText(0, 4);
    // rfind with position 0 matches only at the very start, so the setting kind must be the first
    // line of the description.
    EXPECT_EQ(row.rfind(T(12500) + L":" + T(12502) + L";\r\n", 0), 0u) << QString::fromStdWString(row).toStdString();
    EXPECT_TRUE(Item(w, 3031)->isEnabled()) << "enabled again after the reply";
}

// Each case spoils one thing and expects exactly one tip, no request and a dialog that is not left
// running.
TEST_F(AreaDialogs, TheFormRefusesBadInputAndSendsNothing) {
    AddMark(1, 10, "Ok", "22.5", "113.25");
    AddMark(2, 10, "Far", "95", "113.25");  // no latitude
    AddMark(3, 10, "Word", "north", "113.25");
    struct Case {
        const char* what;
        // Also the row in the picker: 0 is the good mark, while 1 and 2 have a latitude that can't
        // be used.
        int mark;  // the centre picked (row of the picker)
        std::function<void(CDlgMain*)> fill;
        std::wstring tip;
    } cases[] = {
        {"no area ID", 0, [](CDlgMain* w) { Type(w, 3014, ""); }, T(12001) + T(12703)},
        {"no radius", 0, [](CDlgMain* w) { Type(w, 3018, ""); }, T(12510) + T(12703)},
        {"no highest speed", 0, [](CDlgMain* w) { Type(w, 3023, ""); }, T(12512) + T(12703)},
        {"no overspeed duration", 0, [](CDlgMain* w) { Type(w, 3017, ""); }, T(12307) + T(12703)},
        {"start equals end", 0,
         [](CDlgMain* w) {
             // The start time stands at 00:00:00 when the form opens, so this makes the two times
             // equal.
             auto* end = static_cast<QTimeEdit*>(Item(w, 4013));
             end->setTime(QTime(0, 0, 0));
         },
         T(12411)},
        {"IDs beyond the integer range", 0, [](CDlgMain* w) { Type(w, 3014, "2147483647"); }, T(12001) + T(12703)},
        {"a latitude out of range", 1, [](CDlgMain*) {}, L"Far" + T(12703)},
        {"a latitude that is no number", 2, [](CDlgMain*) {}, L"Word" + T(12703)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own window, so a field emptied by one case can't cause the refusal
        // seen in the next.
        CDlgMain* w = OpenFor(kCircleKind);
        ASSERT_NE(w, nullptr);
        const int row = c.mark;
        Pick<CDlgAreaCenter>(w, [row](CDlgAreaCenter* p) {
            ClickCell(p->List(), row, 0);
            // The second row is "Far", whose latitude is out of range. The form cases still expect
            // the tip for their own field, so the fields and the ID range are judged before the
            // coordinates. For the last form case, 2147483647 fits an int but the second centre's
            // ID, one higher, does not.
            if (row == 0) ClickCell(p->List(), 1, 0);  // two centres: IDs n and n + 1
            Confirm(p);
        });
        c.fill(w);
        sim.Log().Clear();
        TipLog().texts.clear();
        ClickWidget(Item(w, 3031));
        Pump(50);
        // Comparing the whole list also proves that the first refusal stops the check and no
        // second tip follows.
        EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{c.tip}));
        EXPECT_TRUE(Requests().empty());
        EXPECT_FALSE(w->GetCommandDialog()->IsRunning());
        Close(w);
    }
}

// Runs one centre and one vehicle through combinations of the three switches. Each case checks
// which controls are visible, the resulting ATTR and whether the extra speed keys are sent.
TEST_F(AreaDialogs, RegionalSwitchesShapeTheFormAndTheAttributeWord) {
    AddMark(1, 10, "Plain", "22.5", "113.25", 0);
    AddMark(2, 10, "Second", "22.6", "113.35", 3);  // fence class 3: level 2
    // The switches are written before the window opens. The four flags at the end say whether the
    // ban controls, the area type box and the overspeed control are visible, and whether SPEEDEX
    // and TIMEEX are in the body.
    struct Case {
        const char* what;
        int xinJiang, chuan, scrapyard;
        int fenceLevel;  // chosen in the picker (-1: left on "all")
        std::function<void(CDlgMain*)> fill;
        int attr;
        bool banShown, typeShown, controlShown, speedKeys;
    } cases[] = {
        {"644, level 2, overspeed control", 1, 1, 1, 2,
         [](CDlgMain* w) {
             ClickWidget(Item(w, 3015));
             ClickWidget(Item(w, 3005));
         },
         0x1401, false, false, true, false},
        {"644, level all", 1, 0, 0, -1, [](CDlgMain*) {}, 0x0000, false, false, true, false},
        {"640, area type 3, unload 1", 0, 0, 1, -1,
         [](CDlgMain* w) {
             static_cast<QComboBox*>(Item(w, 4373))->setCurrentIndex(3);
             static_cast<QComboBox*>(Item(w, 4374))->setCurrentIndex(1);
         },
         0x1600, false, true, false, false},
        {"168 with the ban ticked", 0, 1, 0, -1,
         [](CDlgMain* w) {
             ClickWidget(Item(w, 3013));
             Type(w, 3024, "60");
             Type(w, 4355, "300");
         },
         0x1000, true, false, false, true},
        {"168 and 640 with the ban ticked", 0, 1, 1, -1,
         [](CDlgMain* w) {
             // The type is chosen before the ban is ticked, so the ban has to cancel a choice
             // already made and not merely lock the boxes. ATTR is then 0x1000, the same as in the
             // case before without the type box.
             static_cast<QComboBox*>(Item(w, 4373))->setCurrentIndex(3);
             ClickWidget(Item(w, 3013));
             EXPECT_FALSE(Item(w, 4373)->isEnabled());
             EXPECT_FALSE(Item(w, 4374)->isEnabled());
         },
         0x1000, true, true, false, true},
        {"168 without the ban", 0, 1, 0, -1, [](CDlgMain* w) { Type(w, 3024, "60"); }, 0x0000, true, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The switches have to be in place before OpenFor, because the visibility of the controls
        // is checked as soon as the window is open.
        SetItem(CFGID_XinJiang, c.xinJiang);
        SetItem(CFGID_ChuanStandard, c.chuan);
        SetItem(CFGID_Scrapyard_Enable, c.scrapyard);
        CDlgMain* w = OpenFor(kCircleKind, {L"S-A"});
        ASSERT_NE(w, nullptr);
        auto* dlg = dynamic_cast<CDlgSetupCircle*>(w->GetCommandDialog());
        EXPECT_EQ(Item(w, 3013)->isVisible(), c.banShown);
        EXPECT_EQ(Item(w, 3024)->isVisible(), c.banShown);
        EXPECT_EQ(Item(w, 4373)->isVisible(), c.typeShown);
        EXPECT_EQ(Item(w, 3015)->isVisible(), c.controlShown);
        if (c.controlShown) {
            // The overspeed control takes the very place of the ban box, which is hidden whenever
            // this one is shown.
            EXPECT_EQ(Item(w, 3015)->pos(), Item(w, 3013)->pos());
        }
        const int level = c.fenceLevel;
        Pick<CDlgAreaCenter>(w, [level](CDlgAreaCenter* p) {
            auto* combo = static_cast<QComboBox*>(Child(p, CAreaPicker::kFenceComboId));
            if (level != -1) {
                EXPECT_EQ(combo->count(), 6);
                // The handler is called directly after the index is set, so the relisting doesn't
                // depend on a signal; Qt's activated(), for one, is not sent for changes made from
                // code.
                combo->setCurrentIndex(combo->findData(level));
                p->OnFenceLevelChanged();
                ASSERT_EQ(p->List()->GetItemCount(), 1);
                EXPECT_EQ(p->List()->GetItemText(0, 0), L"Second");
            }
            // Row 0 is "Second" when the level filter is on and "Plain" when it is off.
            ClickCell(p->List(), 0, 0);
            Confirm(p);
        });
        // The level chosen in the picker has to reach the command dialog, with -1 standing for a
        // filter left on "all".
        EXPECT_EQ(dlg->FenceLevel(), c.fenceLevel);
        c.fill(w);
        // All cases share one simulator, so the log is emptied to leave just this case's request.
        sim.Log().Clear();
        SendAndWait(w, 1);
        const auto sent = Requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Number(sent[0].body, "ATTR"), c.attr);
        // Both keys have to be absent, not zero, when the ban is not ticked, even though a speed
        // was typed in the last case.
        EXPECT_EQ(sent[0].body.find("SPEEDEX") != std::string::npos, c.speedKeys);
        EXPECT_EQ(sent[0].body.find("TIMEEX") != std::string::npos, c.speedKeys);
        if (c.speedKeys && c.chuan && !c.scrapyard) {
            EXPECT_EQ(Number(sent[0].body, "SPEEDEX"), 60);
            EXPECT_EQ(Number(sent[0].body, "TIMEEX"), 300);
        }
        // Under item 168 alone the description shows the ban's values either way; without
        // item 168 it names no driving speed at all.
        const std::wstring described = w->GetResultList()->GetItemText(0, 4);
        // Both cases that get here typed 60, one with the ban and one without it.
        if (c.chuan && !c.xinJiang && !c.scrapyard) {
            EXPECT_NE(described.find(L"行车速度=60"), std::wstring::npos);
        }
        if (!c.chuan) {
            EXPECT_EQ(described.find(L"行车速度"), std::wstring::npos);
        }
        Close(w);
    }
}

// Works the check box for converted coordinates in two pickers, and follows the setting in the
// file, the list and the configuration object.
TEST_F(AreaDialogs, GpsFixIsWrittenAtOnceAndRelistsConvertedCoordinates) {
    AddMark(1, 10, "Drawn", "39.9", "116.4", 0, 3);  // drawn on a map of its own system
    CDlgMain* w = OpenFor(kCircleKind);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(MapIni().find("Setup808=0"), std::string::npos) << MapIni();
    // The setting is stored at the click and not on Confirm, so the file is read while the picker
    // is still open.
    Pick<CDlgAreaCenter>(w, [this](CDlgAreaCenter* p) {
        CMultiListCtrl* list = p->List();
        EXPECT_EQ(list->GetItemText(0, 1), L"39.9");
        EXPECT_FALSE(static_cast<CGuiCheckBox*>(Child(p, CAreaPicker::kGpsFixId))->GetCheck());
        ClickWidget(Child(p, CAreaPicker::kGpsFixId));
        // On is the item's default, which the file keeps as no key at all.
        EXPECT_EQ(MapIni().find("Setup808=0"), std::string::npos) << MapIni();
        // The list has to be filled again at once: a converted latitude has two digits, a point
        // and six decimals, 9 characters in all. It must differ from 39.900000, which would be the
        // drawn value merely formatted anew, while the longitude may move by no more than 0.02
        // degrees.
        const std::wstring lat = list->GetItemText(0, 1), lng = list->GetItemText(0, 2);
        EXPECT_EQ(lat.size(), 9u) << "\"%.6lf\"";
        EXPECT_EQ(lat.find(L'.'), 2u);
        EXPECT_NE(lat, L"39.900000");
        EXPECT_NEAR(std::wcstod(lng.c_str(), nullptr), 116.4, 0.02);
        Cancel(p);
    });
    EXPECT_EQ(CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808), 1) << "kept on Cancel";
    // Cancel drops the choice of centres but not the setting.
    auto* dlg = dynamic_cast<CDlgSetupCircle*>(w->GetCommandDialog());
    EXPECT_TRUE(dlg->Centers().empty());
    // The next picker starts converted; switching off writes 0 and relists the drawn texts.
    Pick<CDlgAreaCenter>(w, [this](CDlgAreaCenter* p) {
        EXPECT_TRUE(static_cast<CGuiCheckBox*>(Child(p, CAreaPicker::kGpsFixId))->GetCheck());
        ClickWidget(Child(p, CAreaPicker::kGpsFixId));
        EXPECT_NE(MapIni().find("Setup808=0"), std::string::npos) << MapIni();
        EXPECT_EQ(p->List()->GetItemText(0, 1), L"39.9");
        Cancel(p);
    });
    EXPECT_EQ(CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808), 0);
}

// A rectangle has one hemisphere bit per axis for both corners, so corners on either side of the
// equator can't be expressed. The picker refuses such a mark and stays open until it is edited.
TEST_F(AreaDialogs, RectanglePickerRefusesCornersInTwoHemispheres) {
    AddMark(1, 2, "Split", "10.0,-5.0", "100,101");
    AddMark(2, 2, "Dot", "1", "2");                              // one point: no rectangle
    AddMark(3, 2, "Many", "-1.5,-2.5,-3.5", "-10.25,-11,-12");  // the first two points
    CDlgMain* w = OpenFor(kRectKind, {L"S-A"});
    ASSERT_NE(w, nullptr);
    Pick<CDlgAreaRect>(w, [](CDlgAreaRect* p) {
        CMultiListCtrl* list = p->List();
        // "Dot" is left out, so row 0 is "Split" and row 1 is "Many".
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(1, 3), L"-2.5");
        ClickCell(list, 0, 0);
        ClickCell(list, 1, 0);
        TipLog().texts.clear();
        // Only "Split" causes the refusal, with latitudes 10.0 and -5.0. "Many" lies wholly south
        // and west, yet nothing is taken over from it either: the choice is confirmed as a whole
        // or not at all.
        Confirm(p);
        EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{T(12810)}));
        EXPECT_TRUE(p->isVisible()) << "stays open";
        EXPECT_TRUE(p->Result().empty());
        EditCell(list, 0, 3, "5.0");  // now one hemisphere
        Confirm(p);
    });
    // The box follows the first rectangle, which is northern after the edit, although the second
    // one is southern.
    EXPECT_FALSE(Ticked(w, 3006));
    EXPECT_EQ(static_cast<CCxButton*>(Item(w, 4000))->text(), "(2)Split");
    Type(w, 3014, "10");
    SendAndWait(w, 2);
    const auto sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    const std::string bcd = Today();
    EXPECT_EQ(sent[0].command, "34306");
    // The first point goes into LWD and LJD and the second into RWD and RJD. The edited 5.0
    // arrives as 5000000, so the body is built from the cell's text and not from the stored mark.
    EXPECT_EQ(BodyOf(sent, "DS-A", 10), "{\"Count\":1,\"Item\":[{\"ATTR\":0,\"BTM\":\"" + bcd + "000000\",\"ETM\":\"" + bcd +
                                "235959\",\"ID\":10,\"LJD\":100000000,\"LWD\":10000000,\"MSPD\":0,\"OSTM\":0,"
                                "\"RJD\":101000000,\"RWD\":5000000}],\"Setup\":0}\n");
    // 0xC0 is 0x40 for south plus 0x80 for west. The bits are worked out for each rectangle, so
    // the unticked south box does not apply here, and -11 is sent as 11000000.
    const std::string second = BodyOf(sent, "DS-A", 11);
    EXPECT_EQ(Number(second, "ATTR"), 0xC0) << "south and west from its own corners";
    EXPECT_EQ(Number(second, "RJD"), 11000000);
    const std::wstring row = w->GetResultList()->GetItemText(0, 4);
    EXPECT_EQ(row.find(T(12510)), std::wstring::npos) << "no radius line";
}

// Three polygons to two vehicles give six commands. One polygon is changed in the vertex editor on
// the way, and the edit has to travel through the picker and the command dialog into the body.
TEST_F(AreaDialogs, PolygonsGoToEachTargetWithTheirVertices) {
    AddMark(1, 3, "P1", "22.5,22.6,22.7", "113.1,113.2,113.3");
    AddMark(2, 3, "P2", "-12.5,-12.6,-12.7,-12.8", "-40.1,-40.2,-40.3,-40.4");
    AddMark(3, 3, "P3", "1,2,3", "4,5,6");
    CDlgMain* w = OpenFor(kPolygonKind);
    ASSERT_NE(w, nullptr);
    auto* dlg = dynamic_cast<CDlgSetupPoligon*>(w->GetCommandDialog());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Item(w, 3002), nullptr) << "no setting kind";
    // The vertex editor, from a double click on the second row's point count:
    // a mixed list is refused, then a one-hemisphere edit is taken.
    int edited = 0;
    // Runs while the picker's drive function is still inside its double click. A failed ASSERT
    // leaves only this lambda; Pick then closes the editor, so the test can't hang.
    nested = [&edited](QDialog* d) {
        ++edited;
        auto* editor = dynamic_cast<CDlgPoligonInfo*>(d);
        ASSERT_NE(editor, nullptr);
        CMultiListCtrl* list = editor->List();
        ASSERT_EQ(list->GetItemCount(), 4);
        EXPECT_EQ(list->GetItemText(3, 0), T(12200) + L"4");
        // The other three latitudes are negative, so 3.0 puts one vertex north of the equator and
        // the editor must refuse the list.
        EditCell(list, 1, 1, "3.0");
        TipLog().texts.clear();
        Confirm(editor);
        EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{T(12810)}));
        EXPECT_TRUE(editor->isVisible());
        EditCell(list, 1, 1, "-13.25");
        Confirm(editor);
    };
    Pick<CDlgAreaPoligon>(w, [](CDlgAreaPoligon* p) {
        CMultiListCtrl* list = p->List();
        ASSERT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(1, 1), L"(4) " + T(11027));
        // The double click returns after the editor has closed, so the boxes are ticked and
        // confirmed with the edited vertices already in the row.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(list, 1, 1));
        ClickWidget(Child(p, CAreaPicker::kSelectAllId));
        Confirm(p);
    });
    nested = nullptr;
    // Without this count the checks inside nested could be skipped unseen if the double click
    // opened nothing.
    EXPECT_EQ(edited, 1);
    ASSERT_EQ(dlg->Polygons().size(), 3u);
    EXPECT_EQ(dlg->Polygons()[1].vertices[1].first, L"-13.25");
    EXPECT_EQ(static_cast<CCxButton*>(Item(w, 4000))->text(), "(3)P1");
    EXPECT_FALSE(Ticked(w, 3006)) << "the first polygon's first vertex lies north";
    EXPECT_EQ(static_cast<QLabel*>(Item(w, 4381))->text(), "0 / 3");
    Type(w, 3014, "10");
    ClickWidget(Item(w, 3011));  // speed limit
    Type(w, 3023, "80");
    SendAndWait(w, 6);
    const auto sent = Requests();
    ASSERT_EQ(sent.size(), 6u);
    for (const Sent& s : sent) {
        // Unlike the circle and rectangle bodies, a polygon's is a single object with no Count or
        // Item around it, and it carries no Setup key.
        EXPECT_EQ(s.command, "34308");
        EXPECT_EQ(s.body.find("Setup"), std::string::npos);
    }
    auto ids = IdsByDevice(sent);
    EXPECT_EQ(ids["DS-A"], (std::vector<long long>{10, 11, 12}));
    EXPECT_EQ(ids["DS-B"], (std::vector<long long>{10, 11, 12}));
    const std::string bcd = Today();
    // ATTR 194 is 128 for west, 64 for south and 2 for the speed limit. The second vertex shows
    // the edited 13.25 as 13250000, and PCT matches the 4 entries in PAR.
    EXPECT_EQ(BodyOf(sent, "DS-B", 11), "{\"ATTR\":194,\"BTM\":\"" + bcd + "000000\",\"ETM\":\"" + bcd +
                                "235959\",\"ID\":11,\"MSPD\":80,\"OSTM\":0,\"PAR\":[{\"JD\":40100000,\"WD\":12500000},"
                                "{\"JD\":40200000,\"WD\":13250000},{\"JD\":40300000,\"WD\":12700000},"
                                "{\"JD\":40400000,\"WD\":12800000}],\"PCT\":4}\n");
    EXPECT_EQ(Number(BodyOf(sent, "DS-A", 10), "PCT"), 3);
    // P1 lies north and east, so only the 2 of the speed limit is left.
    EXPECT_EQ(Number(BodyOf(sent, "DS-A", 10), "ATTR"), 2);
    const std::wstring row = w->GetResultList()->GetItemText(0, 4);
    EXPECT_EQ(row.find(T(12500)), std::wstring::npos) << "seven lines, no setting kind";
    EXPECT_NE(row.find(T(12512) + L":80;\r\n"), std::wstring::npos);
}

// The hemisphere rule is applied by the picker itself, so a mixed mark is stopped even if the
// vertex editor is never opened.
TEST_F(AreaDialogs, PolygonPickerAndVertexEditorRefuseWhatNoAreaCanBe) {
    AddMark(1, 3, "Mixed", "10,-10,5", "100,100,100");
    CDlgMain* w = OpenFor(kPolygonKind, {L"S-A"});
    ASSERT_NE(w, nullptr);
    Pick<CDlgAreaPoligon>(w, [](CDlgAreaPoligon* p) {
        ClickCell(p->List(), 0, 0);
        TipLog().texts.clear();
        Confirm(p);
        EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{T(12810)}));
        EXPECT_TRUE(p->isVisible());
        Cancel(p);
    });
    EXPECT_TRUE(dynamic_cast<CDlgSetupPoligon*>(w->GetCommandDialog())->Polygons().empty());
    // An editor with no vertex cannot be confirmed; Cancel leaves the record.
    MarkPoints empty;
    empty.markId = 7;
    // The editor is used here without a picker or command window. SetPoints has to come before
    // DoModal, which fills the dialog and does not return until it is closed.
    CDlgPoligonInfo editor;
    editor.SetPoints(empty);
    platform::ui::SetModalHook([](QDialog* d) {
        TipLog().texts.clear();
        Confirm(d);
        EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{T(12810)}));
        EXPECT_TRUE(d->isVisible());
        // Confirm was refused, so Escape is what ends the modal loop; without it DoModal would
        // never return.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(editor.DoModal(), IDCANCEL);
    platform::ui::SetModalHook({});
}
