// The recorder dialogs through their real controls on the offscreen platform,
// against the simulator through the real hubwire: the collection dialog's
// standard box (item 1042 in user.db), word box, range pickers, block count and
// get button, its display of whole answers, and the status-signal dialog's
// eight name edits with their byte check, Set and Get.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <string>

#include "RecorderRoad.h"
#include "termdesk/controls/SpinButtonCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgSetupStatusSignal.h"
#include "termdesk/dialogs/recorder/RecorderFormat.h"
#include "termdesk/frame/CommandForm.h"

using namespace rectest;

namespace {

// Looks the control up by id and checks its type. EXPECT is used because a function that returns a
// value cannot use ASSERT; the id in the message tells which control was missing.
template <class W>
W* Item(QWidget* dlg, int id) {
    auto* w = dynamic_cast<W*>(DlgItem(dlg, id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Focus checks and focus-driven clamping need an active window. A failed ASSERT leaves this helper
// only, not the test that called it.
void Show(QWidget* dlg) {
    dlg->resize(600, 420);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
}

// Picks the entry of a closed drop-down list with the arrow keys, as a user does.
void PickByKeys(QComboBox* box, int index) {
    // Home selects entry 0, so index is also the number of Down presses. The final check catches a
    // list that is too short.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
}

// Types a date and a time into a picker pair, section by section.
void TypeDateTime(QWidget* dlg, int dateId, int timeId, const char* date, const char* time) {
    for (auto [id, text] : {std::pair{dateId, date}, {timeId, time}}) {
        auto* picker = Item<QDateTimeEdit>(dlg, id);
        picker->setFocus();
        // Typing starts at the first section and moves on by itself when a section is full, so
        // "20240501" fills year, month and day without separators.
        picker->setSelectedSection(picker->sectionAt(0));
        QTest::keyClicks(picker, text);
    }
}

// Replaces the text through key events, so the edit's validator and length limit apply as for a
// user; setText would pass by the validator. An empty text just clears the edit.
void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // One key event per character, carrying its text (also for characters
    // that have no key of their own, as an input method delivers them).
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

// One control stands for the pickers and one for the block count. isHidden tells whether the
// control itself is hidden, whether or not the dialog is on screen.
bool RangeShown(QWidget* dlg) { return !DlgItem(dlg, 4293)->isHidden() && !DlgItem(dlg, 4397)->isHidden(); }

// Drops the '\r' of each line end, as the edit hands its text back with '\n' alone.
std::wstring EditLines(std::wstring text) {
    for (size_t p; (p = text.find(L"\r\n")) != std::wstring::npos;) text.erase(p, 1);
    return text;
}

}  // namespace

TEST_F(Collection, ControlsSendTheChosenWordAndShowTheAnswer) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2003));
    sim.SetHttpFor("R1", Reply(R"({"VER":2003,"Error":0})"));
    GatherDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.targets = {"R1"};
    Show(&dlg);
    auto* standard = Item<QComboBox>(&dlg, 4213);
    auto* words = Item<QComboBox>(&dlg, 4211);
    EXPECT_EQ(standard->currentData().toInt(), 0);
    EXPECT_EQ(words->count(), 11) << "all and the ten 2003 words";
    // Entry 0 is the all entry and the 2003 words begin at 01H, so entry 9 is 09H. The 2012 words
    // begin at 00H, which is why entry 9 is 08H further down.
    PickByKeys(words, 9);
    EXPECT_EQ(words->currentText(), QString("L13309(09H)"));
    EXPECT_FALSE(RangeShown(&dlg)) << "no 2003 word asks for a range";

    // The standard box writes item 1042 at once and starts the words again at all.
    PickByKeys(standard, 1);
    EXPECT_EQ(db.Stored("TachographProtocol"), "1");
    EXPECT_EQ(words->count(), 17);
    EXPECT_EQ(words->currentIndex(), 0);
    EXPECT_EQ(words->currentText(), QString("L13313"));
    PickByKeys(words, 4);
    EXPECT_FALSE(RangeShown(&dlg)) << "03H";
    PickByKeys(words, 9);
    EXPECT_EQ(words->currentData().toInt(), 0x08);
    EXPECT_TRUE(RangeShown(&dlg));
    EXPECT_EQ(GetDlgItemText(&dlg, 4396), L"1");

    // 4293 and 4294 hold the start date and time, 3020 and 4013 the end.
    TypeDateTime(&dlg, 4293, 4294, "20240501", "000000");
    TypeDateTime(&dlg, 3020, 4013, "20240502", "235959");
    TypeInto(Item<QLineEdit>(&dlg, 4396), "5");
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 4212), Qt::LeftButton);
    // The click handler starts the run before mouseClick returns, so the box can be checked before
    // any answer is pumped in.
    EXPECT_FALSE(DlgItem(&dlg, 4213)->isEnabled()) << "the standard cannot change while collecting";
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 1; }, 20000));
    EXPECT_TRUE(DlgItem(&dlg, 4213)->isEnabled());
    ASSERT_EQ(Bodies(), (std::vector<std::string>{
                            R"(R1 {"CDID":8,"LEN":5,"TIMB":"2024-05-01 00:00:00","TIME":"2024-05-02 23:59:59"})"
                            "\n"}));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_NE(Requests()[0].text().find("\"Command\":34560"), std::string::npos);
    const std::wstring block = L"R1\r\nL13328(08H)\r\nL20102\r\n\r\n";
    // The answer says version 2003 while 2012 is chosen, so the L20102 line takes the place of
    // records.
    EXPECT_EQ(dlg.DisplayText(), block);
    EXPECT_EQ(GetDlgItemText(&dlg, 4210), EditLines(block));
    EXPECT_EQ(sink.rows[0][4], L"L13328(08H)\r\nL20102\r\n");

    // A range that ends where it starts is refused; the display is already empty.
    TypeDateTime(&dlg, 3020, 4013, "20240501", "000000");
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 4212), Qt::LeftButton);
    EXPECT_EQ(TipIds(), (std::vector<int>{12411}));
    EXPECT_EQ(GetDlgItemText(&dlg, 4210), L"");
    PumpTicks(1500);
    EXPECT_EQ(Requests().size(), 1u);

    // A fresh dialog reads the stored standard back.
    db.Open();
    GatherDlg fresh;
    EXPECT_EQ(Item<QComboBox>(&fresh, 4213)->currentData().toInt(), 1);
    EXPECT_EQ(Item<QComboBox>(&fresh, 4211)->count(), 17);
}

TEST_F(Collection, BlockCountStaysWithinOneToNinetyNine) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2012));
    GatherDlg dlg;
    Show(&dlg);
    PickByKeys(Item<QComboBox>(&dlg, 4211), 10);  // 09H
    auto* edit = Item<QLineEdit>(&dlg, 4396);
    auto* spin = Item<CSpinButtonCtrl>(&dlg, 4397);
    EXPECT_EQ(spin->GetBuddy(), edit);
    EXPECT_EQ(spin->Lower(), 1);
    EXPECT_EQ(spin->Upper(), 99);

    TypeInto(edit, "123x");
    EXPECT_EQ(edit->text(), QString("12")) << "two digits at most, digits only";
    // 0 can be typed, since the lower limit is only applied when Tab takes the focus away.
    TypeInto(edit, "0");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->text(), QString("1")) << "clamped when the focus leaves";
    QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString("1"));
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString("2"));
    // 98 and two steps up would be 100; the second step stays at 99.
    TypeInto(edit, "98");
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QString("99"));
    TypeInto(edit, "");
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QString("1")) << "an empty edit steps from 0 and is clamped";
}

TEST_F(Collection, LongPositionAnswerIsShownWhole) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2012));
    // Three records of 60 positions each: far beyond the 1,024 bytes a reply's
    // context keeps.
    std::string body = R"({"VER":2012,"Item":[)";
    // n makes all positions differ: the last one of the last record has r = 2 and i = 59, so n =
    // 259, and its line can be told from any other at the end of the display.
    for (int r = 0; r < 3; ++r) {
        body += r ? ",{\"POS\":[" : "{\"POS\":[";
        for (int i = 0; i < 60; ++i) {
            const int n = r * 100 + i;
            body += (i ? "," : "") + std::string("{\"JD\":") + std::to_string(113000000 + n) +
                    ",\"WD\":" + std::to_string(22000000 + n) + ",\"GAODU\":" + std::to_string(n) +
                    ",\"SPD\":" + std::to_string(i % 100) + "}";
        }
        body += "]}";
    }
    body += "]}";
    ASSERT_GT(body.size(), 8000u);
    sim.SetHttpFor("LONG", Reply(body));
    GatherDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.targets = {"LONG"};
    Show(&dlg);
    PickByKeys(Item<QComboBox>(&dlg, 4211), 10);
    // Only the start is typed; the end keeps its initial value, which has to lie after this start
    // or the click would be refused.
    TypeDateTime(&dlg, 4293, 4294, "20240501", "000000");
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 4212), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 1; }, 20000));

    const std::wstring& shown = dlg.DisplayText();
    const std::wstring head = L"L12102\tL12101\tL20013\tL20004\r\n";
    ASSERT_EQ(shown.rfind(L"LONG\r\nL13329(09H)\r\n" + head, 0), 0u) << "header, name, first record";
    size_t records = 0, lines = 0;
    for (size_t p = shown.find(head); p != std::wstring::npos; p = shown.find(head, p + 1)) ++records;
    for (size_t p = shown.find(L"\r\n"); p != std::wstring::npos; p = shown.find(L"\r\n", p + 2)) ++lines;
    EXPECT_EQ(records, 3u);
    // A record takes 61 lines, its heading and 60 positions, so the total is 2 + 183 + 2 = 187.
    EXPECT_EQ(lines, 2 + 3 * 61 + 2u) << "header, name, three records, two empty lines";
    const std::wstring tail = L"113000259\t22000259\t259\t59\r\n\r\n\r\n";
    // Without this check a short text would make the unsigned subtraction below wrap around.
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << "the last position of the last record";
    // "LONG\r\n" is 6 characters and the closing line end 2, so the row is the display from
    // position 6 with 8 characters fewer.
    EXPECT_EQ(sink.rows[0][4], shown.substr(6, shown.size() - 8)) << "the row shows the name line and the record";
    EXPECT_EQ(GetDlgItemText(&dlg, 4210), EditLines(shown));
}

// One answer serves all sixteen words. It holds fields for several of them, so a block formatted
// by the wrong word would show the wrong fields.
TEST_F(Collection, AllEntryAsksEveryWordAndFormatsEachByItsOwn) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2012));
    sim.SetHttpFor("A1", Reply(R"({"VER":2012,"DTM":"x","YEAR":19,"Item":[{"DTM":"d","SPDSGN":[15361]}]})"));
    GatherDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.targets = {"A1"};
    Show(&dlg);
    EXPECT_EQ(Item<QComboBox>(&dlg, 4211)->currentText(), QString("L13313"));
    EXPECT_FALSE(RangeShown(&dlg));
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 4212), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 16; }, 30000));

    // Written out and not taken from Words(), so that a changed list is noticed. The step from 9
    // to 16 is the one from 09H to 10H.
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21};
    std::vector<std::string> want;
    for (int w : order) want.push_back("A1 {\"CDID\":" + std::to_string(w) + "}\n");
    EXPECT_EQ(Bodies(), want);
    const std::wstring& shown = dlg.DisplayText();
    EXPECT_NE(shown.find(L"A1\r\nL13320(00H)\r\nL20103: 19\r\n"), std::wstring::npos);
    EXPECT_NE(shown.find(L"A1\r\nL13322(02H)\r\nL20001: x\r\n"), std::wstring::npos);
    EXPECT_NE(shown.find(L"A1\r\nL13328(08H)\r\nL12408: d\r\n1\tL20008:1\tL20004:60\r\n"), std::wstring::npos);
}

namespace {

// The status-signal dialog with a list of targets, over a language whose label
// text numbers the signal.
class SignalDlg : public CDlgSetupStatusSignal {
public:
    SignalDlg() { CreateDialog(); }
    void CollectTargets(std::vector<std::string>* out) override { *out = targets; }
    // Each signal takes three ids in a row, so its edit lies 3 * i past the first one.
    QLineEdit* Name(int i) { return Item<QLineEdit>(this, kFirstEdit + 3 * i); }
    std::vector<std::string> targets = {"S1"};
};

class StatusSignals : public Collection {
protected:
    // The base SetUp runs first. The fixture's label language was loaded when its members were
    // built, so loading this one here puts it in force. The %1 in text 20138 takes the signal's
    // number, giving D0 to D7.
    void SetUp() override {
        Collection::SetUp();
        QFile file(dir.filePath("signals"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[STRING]\r\n11004=L11004\r\n13312=L13312\r\n20137=L20137\r\n20138=D%1\r\n20139=L20139\r\n");
        // Closed before loading, so that the buffered text is in the file.
        file.close();
        Dll_SetLangPath(dir.filePath("signals").toStdWString().c_str());
    }
    QTemporaryDir dir;
};

}  // namespace

// All eight names are sent, empty ones as empty strings, and the result row lists them the same
// way.
TEST_F(StatusSignals, SetSendsTheTypedNamesAsGbk) {
    SignalDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    Show(&dlg);
    EXPECT_EQ(cmdform::GetItemText(&dlg, 4390 + 3 * 7), L"D7");
    EXPECT_EQ(cmdform::GetItemText(&dlg, 4392 + 3 * 7), L"L20139");
    EXPECT_TRUE(DlgItem(&dlg, 3032)->isHidden());
    TypeInto(dlg.Name(0), "ABC");
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 3031), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 1; }, 20000));
    EXPECT_EQ(Bodies().back(),
              "S1 {\"CDID\":132,\"SINNM0\":\"ABC\",\"SINNM1\":\"\",\"SINNM2\":\"\",\"SINNM3\":\"\",\"SINNM4\":\"\","
              "\"SINNM5\":\"\",\"SINNM6\":\"\",\"SINNM7\":\"\"}\n");
    // 34561 is 0x8701, the set command; the Get test expects 34560, 0x8700.
    EXPECT_NE(Requests().back().text().find("\"Command\":34561"), std::string::npos);
    EXPECT_EQ(sink.rows[0][4], L"D0=ABC;D1=;D2=;D3=;D4=;D5=;D6=;D7=");

    // GBK raw in the JSON text, '+' URL-encoded; ten bytes pass.
    TypeInto(dlg.Name(1), QString::fromWCharArray(L"左转向灯号"));
    TypeInto(dlg.Name(2), "a+b");
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 3031), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 2; }, 20000));
    const std::string sent = Bodies().back();
    EXPECT_NE(sent.find("\"SINNM1\":\"\xD7\xF3\xD7\xAA\xCF\xF2\xB5\xC6\xBA\xC5\""), std::string::npos) << sent;
    EXPECT_NE(sent.find("\"SINNM2\":\"a%2Bb\""), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\\u"), std::string::npos);

    // Six Chinese characters are twelve bytes: refused, the focus on that edit.
    TypeInto(dlg.Name(5), QString::fromWCharArray(L"左转向灯信号"));
    EXPECT_EQ(dlg.Name(5)->text().size(), 6);
    // Moves the focus away first, so that finding it on edit 5 afterwards must be the work of the
    // refusal.
    dlg.Name(0)->setFocus();
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 3031), Qt::LeftButton);
    EXPECT_EQ(TipIds(), (std::vector<int>{20137}));
    EXPECT_TRUE(dlg.Name(5)->hasFocus());
    PumpTicks(1500);
    EXPECT_EQ(Bodies().size(), 2u);
    TypeInto(dlg.Name(5), "01234567890");
    EXPECT_EQ(dlg.Name(5)->text(), QString("0123456789")) << "no eleventh character";
}

// The padding takes the answer past the 1,024 bytes that a reply's context keeps, so the names can
// be read only from the whole answer: a JSON text cut short does not parse.
TEST_F(StatusSignals, GetFillsTheEditsFromTheFirstItem) {
    std::string answer = "{\"VER\":2012,\"Item\":[{\"SINNM0\":\"\xCB\xD9\xB6\xC8\",\"SINNM3\":\"door\"},"
                         "{\"SINNM0\":\"second\",\"SINNM1\":\"second\"}],\"Pad\":\"" +
                         std::string(1500, 'p') + "\"}";
    sim.SetHttpFor("S1", Reply(answer));
    sim.SetHttpFor("OLD", Reply(R"({"VER":2003,"Item":[{"SINNM0":"old"}]})"));
    SignalDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    Show(&dlg);
    TypeInto(dlg.Name(7), "typed");
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 3033), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 1; }, 20000));
    EXPECT_EQ(Bodies().back(), "S1 {\"CDID\":6}\n");
    EXPECT_NE(Requests().back().text().find("\"Command\":34560"), std::string::npos);
    EXPECT_EQ(dlg.Name(0)->text(), QString::fromWCharArray(L"速度"));
    // SINNM1 is in the second item only, so an empty edit shows that the first one alone was used.
    EXPECT_EQ(dlg.Name(1)->text(), QString());
    EXPECT_EQ(dlg.Name(3)->text(), QString("door"));
    EXPECT_EQ(dlg.Name(7)->text(), QString()) << "the answer replaces what was typed";
    EXPECT_EQ(sink.rows[0][4], L"D0=速度;D1=;D2=;D3=door;D4=;D5=;D6=;D7=");

    // An answer not of version 2012 leaves the names empty, and so the edits.
    dlg.targets = {"OLD"};
    QTest::mouseClick(Item<QAbstractButton>(&dlg, 3033), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 2; }, 20000));
    // "速度" stood here from the first Get, so an empty edit means it was cleared.
    EXPECT_EQ(dlg.Name(0)->text(), QString());
    EXPECT_EQ(sink.rows[0][4], L"D0=;D1=;D2=;D3=;D4=;D5=;D6=;D7=");
}
