// The multimedia dialogs through real clicks and typing against the simulator:
// the search's exact body, its answer rows and answer text (an answer of more
// than 1,024 bytes read whole), the right-click export of all six columns into
// a workbook read back with minizip, the camera and sound defaults, the uploads
// by span and by id with the question before a deleting upload, and the
// refused inputs with nothing sent.
#include "tests/termdesk_media/DialogFixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <regex>

#include <minizip/unzip.h>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "platform/core/Time.h"
#include "termdesk/controls/ListExport.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgMediaSearch.h"
#include "termdesk/dialogs/DlgMediaUpload.h"
#include "termdesk/dialogs/DlgSetupSnapShot.h"
#include "termdesk/dialogs/DlgSingleMediaUpload.h"
#include "termdesk/dialogs/DlgSound.h"

using namespace dlgtest;

namespace {

// One element of the answer's "Item" array. The number n serves as the media id and, modulo 60 and
// padded to two digits, as the seconds, so n = 12 gives id 12 at 08:00:12 and each row can be told
// by its time as well.
std::string MediaItem(int n, int channel, int type, int event) {
    return "{\"MDID\":" + std::to_string(n) + ",\"CHID\":" + std::to_string(channel) + ",\"METY\":" +
           std::to_string(type) + ",\"EVCO\":" + std::to_string(event) + ",\"DTM\":\"2013-03-05 08:00:" +
           (n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + "\"}";
}

// The cells of the first sheet of a workbook: (row from 1, column letter) -> text.
std::map<std::pair<int, std::string>, std::string> ReadSheet(const std::string& path) {
    std::map<std::pair<int, std::string>, std::string> cells;
    unzFile zip = unzOpen(path.c_str());
    // EXPECT only records the failure and runs on, so the null handle needs its own return; the
    // caller then compares against an empty map.
    EXPECT_NE(zip, nullptr) << path;
    if (!zip) return cells;
    std::string xml;
    if (unzLocateFile(zip, "xl/worksheets/sheet1.xml", 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        // The sheet is read in 4096-byte pieces until the read returns 0 at the end or a negative
        // error code; either way the loop stops with what has been gathered.
        char buf[4096];
        int n;
        while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) xml.append(buf, size_t(n));
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    EXPECT_FALSE(xml.empty()) << "no first sheet in " << path;
    // Group 1 is the column letters, group 2 the row digits, group 3 what the cell holds. The lazy
    // (.*?) stops at the first closing tag, so neighbouring cells don't run together into one
    // match.
    const std::regex cell("<c r=\"([A-Z]+)([0-9]+)\"[^>]*>(.*?)</c>");
    const std::regex text("<t[^>]*>(.*?)</t>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        std::smatch t;
        // A named copy is needed here: the match t only holds iterators into the string it
        // searched, so inner must live until t[1].str() has been taken. A cell without a <t>
        // element keeps its raw inner markup as its text.
        const std::string inner = (*it)[3];
        cells[{std::stoi((*it)[2]), (*it)[1]}] = std::regex_search(inner, t, text) ? t[1].str() : inner;
    }
    return cells;
}

class Media : public DialogTest {
protected:
    // The menu runner and the file chooser are set for the whole process and their lambdas hold
    // references to a test's locals. They are emptied here so that no later test calls into a
    // stack frame that is gone; the base then destroys the dialog and stops the road.
    void TearDown() override {
        CDlgMediaSearch::SetMenuRunner({});
        SetSaveFileChooser({});
        DialogTest::TearDown();
    }
    // Pumps for a while before looking, since a request sent by mistake would arrive only after
    // the click has returned. An empty result sink shows as well that no run was started for a
    // device.
    void ExpectNothingSent() {
        roadtest::PumpTicks(1500);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(rows.rows.empty());
    }
    // Takes as many cells as the control says it has columns, so a column added or dropped changes
    // the vector's length and fails the comparison, not just a changed text.
    std::vector<std::wstring> ListRow(CXListCtrl* list, int row) {
        std::vector<std::wstring> cells;
        for (int c = 0; c < list->GetColumnCount(); ++c) cells.push_back(list->GetItemText(row, c));
        return cells;
    }
    // A real right click in the list; the menu's export entry and whether it
    // could be chosen.
    bool RightClickExport(CXListCtrl* list, bool choose) {
        // Stays false when the entry is greyed and also when the menu has no export entry at all.
        bool enabled = false;
        bool shown = false;
        // Stands in for the popup, which would otherwise wait for a user. The lambda refers to
        // this call's locals, so it is good only until the call returns; each call installs a new
        // one.
        CDlgMediaSearch::SetMenuRunner([&](QMenu* menu) {
            shown = true;
            for (QAction* a : menu->actions())
                if (a->data().toInt() == CDlgMediaSearch::ID_EXPORT) {
                    enabled = a->isEnabled();
                    EXPECT_EQ(a->text().toStdWString(), T(11028));
                }
            // The return value is the chosen command, 0 for a menu closed without a choice. With
            // choose set, the export id is returned even if the entry was greyed.
            return choose ? CDlgMediaSearch::ID_EXPORT : 0;
        });
        // The press, then the context-menu event the window system follows it with.
        const QPoint at(20, 30);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        // sendEvent delivers at once, so the runner has been called by the time shown is checked.
        // The event takes the position twice, in viewport and in screen coordinates.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &e);
        EXPECT_TRUE(shown) << "the right click shows the menu";
        return enabled;
    }
};

}  // namespace

// The request asks for channel 7, type 1 and event 0 while the answer carries channel 1, type 0
// and event 2. A row or description filled from the wrong side would therefore show.
TEST_F(Media, SearchSendsTheSpanAndListsTheAnswer) {
    auto* dlg = Open<CDlgMediaSearch>();
    EXPECT_EQ(GetDlgItemText(dlg, 4290), L"1");
    Type(4290, L"7");
    Choose(4271, 1);
    Choose(4272, 0);
    ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4293, 4294, St(2013, 3, 5, 8, 0, 0)));
    ASSERT_TRUE(SetDlgPickerDateTime(dlg, 3020, 4013, St(2013, 3, 5, 18, 30, 0)));
    Answer("{\"Item\":[{\"MDID\":12,\"CHID\":1,\"METY\":0,\"EVCO\":2,\"DTM\":\"2013-03-05 08:15:00\"}],\"result\":0}");
    Send(4212, 1);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_NE(RequestTexts()[0].find("\"Command\":34818"), std::string::npos);
    // Times go out as two digits each of year, month, day, hour, minute and second: 2013-03-05
    // 18:30:00 becomes 130305183000. The channel is typed as text but sent as a number, and the
    // drop lists send their index.
    EXPECT_EQ(Bodies()[0], "{\"BTM\":\"130305080000\",\"CHID\":7,\"ETM\":\"130305183000\",\"EVCO\":0,\"METY\":1}\n");

    CXListCtrl* list = dlg->AnswerList();
    ASSERT_EQ(list->GetItemCount(), 1);
    // The first cell is the running number, the second the media id. Type and event are shown as
    // texts counted up from T(13456) and T(13459), so type 0 gives T(13456) and event 2 gives
    // T(13461).
    EXPECT_EQ(ListRow(list, 0),
              (std::vector<std::wstring>{L"1", L"12", L"1", T(13456), T(13461), L"2013-03-05 08:15:00"}));
    // Every line of the answer text, the header included, starts with its line break instead of
    // ending with one; the last row therefore has none behind it.
    const std::wstring header =
        L"\r\n" + T(11010) + L"\t" + T(14000) + L"\t" + T(13450) + L"\t" + T(13451) + L"\t" + T(13452) + L"\t" + T(13431);
    const std::wstring answer = header + L"\r\n1\t12\t1\t" + T(13456) + L"\t" + T(13461) + L"\t2013-03-05 08:15:00";
    EXPECT_EQ(dlg->AnswerText(), answer);
    EXPECT_EQ(Result(), T(11011));
    EXPECT_EQ(Description(), L"\r\n" + T(13454) + L":\r\n" + T(13450) + L":7;\r\n" + T(13451) + L":" + T(13457) +
                                 L";\r\n" + T(13452) + L":" + T(13459) + L";\r\n" + T(13453) + L":2013-03-05 08:00:00;\r\n" +
                                 T(12409) + L":2013-03-05 18:30:00;\r\n\r\n" + T(13449) + L":" + answer + L";\r\n");
    EXPECT_TRUE(DlgItem(dlg, 4212)->isEnabled()) << "the inputs come back at the end of the run";
}

TEST_F(Media, AnAnswerBeyond1024BytesIsReadWholeAndTheNextPressStartsAfresh) {
    auto* dlg = Open<CDlgMediaSearch>();
    std::string items;
    for (int n = 1; n <= 30; ++n) items += (n > 1 ? "," : "") + MediaItem(n, n % 4, n % 3, n % 4);
    const std::string body = "{\"Item\":[" + items + "],\"result\":0}";
    // Guards the test itself: if the items ever became shorter, the body might fit into 1,024
    // bytes and the test would prove nothing.
    ASSERT_GT(body.size(), 1024u);
    Answer(body);
    Send(4212, 1);
    CXListCtrl* list = dlg->AnswerList();
    ASSERT_EQ(list->GetItemCount(), 30);
    // The last of the 30 items shows that the end of the body arrived: 30 % 4 = 2 for channel and
    // event, 30 % 3 = 0 for the type, and 30 seconds.
    EXPECT_EQ(ListRow(list, 29), (std::vector<std::wstring>{L"30", L"30", L"2", T(13456), T(13461), L"2013-03-05 08:00:30"}));

    // No "Item": the list stays empty, and so does the answer text.
    Answer("{\"result\":0}");
    // The sink keeps the first run's row, so the wait is for two rows in all; waiting for one
    // would be met before the second answer came.
    Send(4212, 2);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(dlg->AnswerText().empty());
}

// Two devices are asked in one press and their answers may be handled in either order. The test
// reads from the result rows which came last and derives its expectations from that.
TEST_F(Media, TheAnswerHandledLastGoesOnTopAndOwnsTheAnswerText) {
    auto* dlg = Open<CDlgMediaSearch>();
    tree.devices = {"D000007", "D000008"};
    fleetsim::HttpScript first, second;
    first.body = "{\"Item\":[" + MediaItem(1, 1, 0, 0) + "," + MediaItem(2, 1, 0, 0) + "],\"result\":0}";
    second.body = "{\"Item\":[" + MediaItem(3, 2, 1, 1) + "],\"result\":0}";
    sim.SetHttpFor("D000007", first);
    sim.SetHttpFor("D000008", second);
    Send(4212, 2);
    CXListCtrl* list = dlg->AnswerList();
    ASSERT_EQ(list->GetItemCount(), 3);
    // The result row on top belongs to the answer handled last.
    const bool secondLast = rows.rows[0][1] == GetVehicleNameByDev("D000008");
    // With D000008 last the ids from the top are 3, 1, 2; with D000007 last they are 1, 2, 3. The
    // running number in the first cell starts at 1 on top in both cases.
    const std::vector<std::wstring> top = secondLast ? std::vector<std::wstring>{L"1", L"3"}
                                                     : std::vector<std::wstring>{L"1", L"1"};
    EXPECT_EQ((std::vector<std::wstring>{list->GetItemText(0, 0), list->GetItemText(0, 1)}), top);
    EXPECT_EQ(list->GetItemText(2, 1), secondLast ? L"2" : L"3");
    // Counting line feeds counts lines, as each line begins with its break: the header plus one
    // row gives 2 for D000008, the header plus two rows gives 3 for D000007.
    const size_t lines = std::count(dlg->AnswerText().begin(), dlg->AnswerText().end(), L'\n');
    EXPECT_EQ(lines, secondLast ? 2u : 3u) << "header and the last answer's rows only";
}

TEST_F(Media, TheRightClickExportsAllSixColumns) {
    auto* dlg = Open<CDlgMediaSearch>();
    CXListCtrl* list = dlg->AnswerList();
    EXPECT_FALSE(RightClickExport(list, true)) << "greyed on an empty list";

    Answer("{\"Item\":[" + MediaItem(12, 1, 0, 2) + "," + MediaItem(13, 2, 2, 3) + "],\"result\":0}");
    Send(4212, 1);
    ASSERT_EQ(list->GetItemCount(), 2);
    QTemporaryDir dir;
    const std::string path = dir.filePath("media.xlsx").toStdString();
    // Answers the save dialog with a path in the temporary directory, which is removed with its
    // workbook when dir goes out of scope.
    SetSaveFileChooser([&](const SaveFileRequest&) { return std::optional<std::wstring>(QString::fromStdString(path).toStdWString()); });
    EXPECT_TRUE(RightClickExport(list, true));

    auto cells = ReadSheet(path);
    const std::vector<std::string> columns = {"A", "B", "C", "D", "E", "F"};
    const std::vector<std::string> titles = {"T11010", "T14000", "T13450", "T13451", "T13452", "T13431"};
    const std::vector<std::string> second = {"2", "13", "2", "T13458", "T13462", "2013-03-05 08:00:13"};
    for (size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c]);
        // Sheet row 1 holds the column titles, so list row 0 lands in sheet row 2 and the second
        // item, id 13, in sheet row 3.
        EXPECT_EQ(cells[std::make_pair(1, columns[c])], titles[c]);
        EXPECT_EQ(cells[std::make_pair(3, columns[c])], second[c]);
    }
    EXPECT_EQ(cells[std::make_pair(2, std::string("F"))], "2013-03-05 08:00:12");
    // Asked with count because operator[] would insert an empty cell for a missing key and spoil
    // the total below: three rows of six columns make 18.
    EXPECT_EQ(cells.count(std::make_pair(1, std::string("G"))), 0u);
    EXPECT_EQ(cells.size(), 18u);
}

// An empty channel and one out of range get different tips. For the upload, the end must lie after
// the begin: an equal time is refused just like a begin one second later.
TEST_F(Media, SearchAndUploadRefuseTheirChannelAndSpan) {
    struct Case {
        bool upload;
        const wchar_t* channel;
        SYSTEMTIME begin, end;
        std::wstring tip;
    } cases[] = {
        {false, L"", St(2013, 3, 5, 8, 0, 0), St(2013, 3, 5, 9, 0, 0), T(13450) + T(12703)},
        {false, L"256", St(2013, 3, 5, 8, 0, 0), St(2013, 3, 5, 9, 0, 0), T(13450) + T(12702) + L"0~255"},
        {true, L"", St(2013, 3, 5, 8, 0, 0), St(2013, 3, 5, 9, 0, 0), T(13450) + T(12703)},
        {true, L"1", St(2013, 3, 5, 10, 0, 0), St(2013, 3, 5, 10, 0, 0), T(12411)},
        {true, L"1", St(2013, 3, 5, 10, 0, 1), St(2013, 3, 5, 10, 0, 0), T(12411)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.upload ? "upload " : "search ") << QString::fromWCharArray(c.channel).toStdString());
        TipLog().texts.clear();
        if (c.upload) {
            auto* dlg = Open<CDlgMediaUpload>();
            ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4273, 4274, c.begin));
            ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4275, 4276, c.end));
            Type(4247, c.channel);
            Click(3031);
        } else {
            auto* dlg = Open<CDlgMediaSearch>();
            ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4293, 4294, c.begin));
            ASSERT_TRUE(SetDlgPickerDateTime(dlg, 3020, 4013, c.end));
            Type(4290, c.channel);
            Click(4212);
        }
        // Comparing the whole list demands exactly one tip per click, so a second complaint about
        // the same input would fail too.
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{c.tip});
    }
    ExpectNothingSent();
}

TEST_F(Media, UploadBySpanSendsTodayAndAsksBeforeDeleting) {
    auto* dlg = Open<CDlgMediaUpload>();
    EXPECT_EQ(GetDlgItemText(dlg, 4247), L"1");
    Choose(4277, 1);
    // The recorder gives this answer only to tips with flags 1, the questions; a plain notice gets
    // 1 regardless.
    TipLog().answer = 2;  // Cancel
    Click(3031);
    ASSERT_EQ(TipLog().texts, std::vector<std::wstring>{T(13478)});
    EXPECT_EQ(TipLog().flags, std::vector<unsigned>{1});
    roadtest::PumpTicks(1500);
    EXPECT_TRUE(Requests().empty()) << "a cancelled question sends nothing";

    TipLog().answer = 1;
    // The same dialog is pressed again after the cancelled question, which shows that cancelling
    // left its inputs usable.
    Send(3031, 1);
    const SYSTEMTIME today = platform::GetLocalTime();
    char day[16];
    std::snprintf(day, sizeof day, "%02d%02d%02d", today.wYear % 2000, today.wMonth, today.wDay);
    ASSERT_EQ(Bodies().size(), 1u);
    EXPECT_NE(RequestTexts()[0].find("\"Command\":34819"), std::string::npos);
    // The pickers were not touched, so the body shows their defaults: the whole current day from
    // 000000 to 235959. The index 1 chosen above goes out as DELA 1.
    EXPECT_EQ(Bodies()[0], std::string("{\"BTM\":\"") + day + "000000\",\"CHID\":1,\"DELA\":1,\"ETM\":\"" + day +
                               "235959\",\"EVCO\":0,\"METY\":0}\n");
    EXPECT_NE(Description().find(T(13455) + L":" + T(13464) + L";\r\n"), std::wstring::npos);
    EXPECT_EQ(Result(), T(11008));
}

TEST_F(Media, SingleUploadSendsTheIdAsANumberAndDescribesItAsTyped) {
    auto* dlg = Open<CDlgSingleMediaUpload>();
    EXPECT_EQ(QApplication::focusWidget(), DlgItem(dlg, 4322)) << "the media id has the focus at the start";
    struct Refused {
        const wchar_t* id;
        // An empty id and one of zeros only count as no id and share a tip; ten digits pass the
        // limit of 999999999 and get the range instead.
        std::wstring tip;
    } refused[] = {{L"", T(12702) + L">0"}, {L"000", T(12702) + L">0"}, {L"1000000000", T(12702) + L"1~999999999"}};
    for (const Refused& r : refused) {
        TipLog().texts.clear();
        Type(4322, r.id);
        Click(3031);
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{r.tip});
    }
    roadtest::PumpTicks(1500);
    EXPECT_TRUE(Requests().empty());

    Type(4322, L"042");
    Send(3031, 1);
    EXPECT_NE(RequestTexts()[0].find("\"Command\":34821"), std::string::npos);
    // The leading zero is lost in the body, where the id is the number 42, but kept in the
    // description, which repeats the text as typed.
    EXPECT_EQ(Bodies()[0], "{\"DELA\":0,\"MDID\":42}\n");
    EXPECT_EQ(Description(), T(14000) + L":042;\r\n" + T(13455) + L":" + T(13463) + L";\r\n");
    // The loop above clears only the texts, so flags may still hold the refusals' entries. A
    // question would have added a 1 at the end, which is why the last one is looked at.
    EXPECT_TRUE(TipLog().flags.empty() || TipLog().flags.back() == 0) << "keeping the item needs no question";
}

TEST_F(Media, CameraDefaultsAndBoundsAndFaceCapture) {
    Open<CDlgSetupSnapShot>();
    Send(3031, 1);
    EXPECT_NE(RequestTexts()[0].find("\"Command\":34817"), std::string::npos);
    EXPECT_EQ(Bodies()[0],
              "{\"BRI\":0,\"CHID\":1,\"COLOR\":0,\"CT\":0,\"HUE\":0,\"PIC\":1,\"PIX\":1,\"SALA\":0,\"SNBT\":0,\"SNOR\":0}\n");
    // The description shows the resolution by its text, 320*240, where the body sends PIX 1.
    EXPECT_EQ(Description(), T(11004) + L":" + T(13450) + L"=1," + T(13465) + L"=0," + T(13467) + L"=0;\r\n" + T(13475) +
                                 L":" + T(13443) + L"=" + T(13447) + L"," + T(13469) + L"=320*240," + T(13470) + L"=1," +
                                 T(13471) + L"=0," + T(13472) + L"=0," + T(13473) + L"=0," + T(13474) + L"=0;\r\n");
    EXPECT_EQ(qobject_cast<QComboBox*>(DlgItem(dialog.get(), 4256))->count(), 2) << "no face capture without item 644";

    struct Refused {
        int edit;
        const wchar_t* value;
        std::wstring tip;
    } refused[] = {{4247, L"", T(13450) + T(12703)},
                   {4263, L"300", T(13471) + T(12702) + L"0~255"},
                   {4260, L"0", T(13470) + T(12702) + L"1~10"},
                   {4265, L"128", T(13472) + T(12702) + L"0~127"}};
    for (const Refused& r : refused) {
        // A new dialog for each case brings the defaults back; otherwise the bad value of the case
        // before would still be there and might be refused first.
        Open<CDlgSetupSnapShot>();
        TipLog().texts.clear();
        Type(r.edit, r.value);
        Click(3031);
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{r.tip});
    }
    roadtest::PumpTicks(1500);
    EXPECT_EQ(Requests().size(), 1u);

    // Item 644: face capture switches the channel and the resolution off and
    // lets the channel stay empty.
    CConfigLumaraINI* config = CConfigLumaraINI::GetInstance();
    // A zero return means that the value was not set; the configuration is then initialised and
    // the setting tried once more, this time required to succeed.
    if (!config->UpdateIniInt(CFGID_XinJiang, 1)) {
        config->Init();
        ASSERT_EQ(config->UpdateIniInt(CFGID_XinJiang, 1), 1);
    }
    auto* dlg = Open<CDlgSetupSnapShot>();
    // Switched back as soon as the dialog is open: the dialog already has its third entry, and
    // later tests must not find the setting on even if this one stops early.
    config->UpdateIniInt(CFGID_XinJiang, 0);
    // The channel has to be emptied before the choice below, which disables the edit.
    Type(4247, L"");
    Type(4271, L"64");
    Type(4274, L"200");
    Choose(4256, 2);
    EXPECT_FALSE(DlgItem(dlg, 4247)->isEnabled());
    EXPECT_FALSE(DlgItem(dlg, 4258)->isEnabled());
    Send(3031, 2);
    // The empty channel goes out as 0, and the face capture entry as its index, SALA 2. The
    // resolution keeps its default PIX 1 although its control is off.
    EXPECT_EQ(Bodies()[1],
              "{\"BRI\":0,\"CHID\":0,\"COLOR\":200,\"CT\":0,\"HUE\":64,\"PIC\":1,\"PIX\":1,\"SALA\":2,\"SNBT\":0,\"SNOR\":0}\n");
    EXPECT_FALSE(DlgItem(dlg, 4247)->isEnabled()) << "the end of the run keeps face capture's choice";
    Choose(4256, 0);
    EXPECT_TRUE(DlgItem(dlg, 4247)->isEnabled());
    EXPECT_TRUE(DlgItem(dlg, 4258)->isEnabled());
}

TEST_F(Media, SoundDefaultsAndChoices) {
    Open<CDlgSound>();
    Send(3031, 1);
    EXPECT_NE(RequestTexts()[0].find("\"Command\":34820"), std::string::npos);
    EXPECT_EQ(Bodies()[0], "{\"SALA\":0,\"SOOR\":0,\"SOTI\":0,\"VOICE\":0}\n");
    EXPECT_EQ(Description(), T(13440) + L":0;\r\n" + T(13442) + L":" + T(13445) + L";\r\n" + T(13443) + L":" + T(13447) +
                                 L";\r\n" + T(13444) + L":8k;\r\n");

    Type(4282, L"00120");
    Choose(4283, 1);
    Choose(4256, 1);
    Choose(4285, 3);
    Send(3031, 2);
    // Unlike the media id, the leading zeros of 00120 disappear both from the body and from the
    // description.
    EXPECT_EQ(Bodies()[1], "{\"SALA\":1,\"SOOR\":1,\"SOTI\":120,\"VOICE\":3}\n");
    EXPECT_EQ(Description(), T(13440) + L":120;\r\n" + T(13442) + L":" + T(13446) + L";\r\n" + T(13443) + L":" +
                                 T(13448) + L";\r\n" + T(13444) + L":32k;\r\n");

    for (const wchar_t* bad : {L"", L"99999"}) {
        TipLog().texts.clear();
        Type(4282, bad);
        Click(3031);
        // *bad is the first character, which is the terminating zero for the empty string, so the
        // empty input expects T(12703) and 99999 the range up to 65535.
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{*bad ? T(13440) + T(12702) + L"0~65535" : T(13440) + T(12703)});
    }
    roadtest::PumpTicks(1500);
    // Still the two requests of the good runs: neither refused value sent anything.
    EXPECT_EQ(Requests().size(), 2u);
}
