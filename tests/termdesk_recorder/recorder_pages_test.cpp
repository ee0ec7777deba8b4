// The driving-recorder setting pages in their hosts, through the real widgets
// (typed edits, clicked buttons) and the real hubwire against the simulator:
// the stacking of the pages, the exact commands of Get and Set, the answers
// written back into the controls and the result rows, refusals, and hostile
// answers (missing members, wrong types, bad dates, overlong texts, bodies
// longer than the 1,024 bytes of a command context).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>

#include <memory>

#include "RecorderFixture.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgSetupTachograph.h"
#include "termdesk/dialogs/DlgSetupTachograph2012.h"
#include "termdesk/dialogs/recorder/DlgFeature.h"
#include "termdesk/dialogs/recorder/DlgSetupDerID.h"
#include "termdesk/dialogs/recorder/DlgSetupInitialMileage.h"
#include "termdesk/dialogs/recorder/DlgSetupInstallTime.h"
#include "termdesk/dialogs/recorder/DlgSetupPulseCoefficient.h"
#include "termdesk/dialogs/recorder/DlgSetupTime.h"
#include "termdesk/dialogs/recorder/DlgSetupVIN.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/WindowKinds.h"
#include "tests/termdesk_frame/RoadFixture.h"

using namespace roadtest;

namespace {

// The tip callback is a plain function without a context pointer, so the texts it collects live in
// a static. They outlast a single test, and each SetUp has to clear them.
std::vector<std::wstring>& Tips() {
    static std::vector<std::wstring> tips;
    return tips;
}
// A null text is stored as an empty one, so the tip still counts in Tips().size().
int RecordTip(const wchar_t* text, const wchar_t*, unsigned) {
    Tips().push_back(text ? text : L"");
    return 1;
}
// Tips shown by id are swallowed and not recorded; the counts in the tests cover text tips only.
int RecordTipId(int, const wchar_t*, unsigned) { return 1; }

// Stands in for the vehicle tree. A test changes devices directly to choose the targets of the
// next command.
class CheckedVehicles : public CTargetSource {
public:
    std::vector<std::string> GetCheckedDevices() override { return devices; }
    // The same name that the scripted answers are registered for; another name here would not get
    // them.
    std::vector<std::string> devices{"V1"};
};

// The weekday and the milliseconds stay 0 from the initialiser, so a moment is set by its six
// visible parts alone.
SYSTEMTIME Moment(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t{};
    t.wYear = uint16_t(y), t.wMonth = uint16_t(mo), t.wDay = uint16_t(d);
    t.wHour = uint16_t(h), t.wMinute = uint16_t(mi), t.wSecond = uint16_t(s);
    return t;
}

std::wstring Picked(QWidget* page) {
    SYSTEMTIME t{};
    if (!GetDlgPickerDateTime(page, 4245, 4246, &t)) return L"<none>";
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Opens one host at a time, drives its pages by key and mouse events and looks at three results:
// the request body the simulator received, the row in the shared list and the tips.
class Pages : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        SetShowMsgTipCB(&RecordTip, &RecordTipId);
        Tips().clear();
    }
    void TearDown() override {
        // The host goes first, while the tip callbacks and the simulator of the base fixture are
        // still there, and before the tree and the sink, to which it was given pointers.
        host.reset();
        SetShowMsgTipCB(nullptr, nullptr);
        Road::TearDown();
    }
    // A shown host of the given kind with the tree and the list attached.
    template <typename Host>
    Host* Open() {
        // The new host is built before reset deletes the previous one, so a test may open hosts
        // one after the other. Page pointers taken from the earlier host are dead after that. The
        // tree and the sink are kept, with the rows already in it.
        auto* h = new Host();
        host.reset(h);
        // 620 is the width the stacking test expects of each page.
        h->resize(620, 900);
        EXPECT_TRUE(h->CreateDialog());
        h->show();
        h->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(h, 2000)) << "typing and focus need the active window";
        h->AttachTreeAndList(&tree, &sink);
        return h;
    }
    template <typename Page>
    Page* Find() {
        // Pages are told apart by their dynamic type and the first match wins. A missing page is
        // recorded as a failure, but the test goes on and gets a null pointer.
        for (CRecorderPage* p : host->Pages())
            if (auto* page = dynamic_cast<Page*>(p)) return page;
        ADD_FAILURE() << "no such page";
        return nullptr;
    }
    // Gives null both for an unknown id and for a control that is not a line edit.
    static QLineEdit* EditOf(QWidget* page, int id) { return qobject_cast<QLineEdit*>(DlgItem(page, id)); }
    // Replaces the text by key events, so length limits and filters act as they do for a user. An
    // empty text leaves the edit empty. Focus stays in the edit, so checks made on leaving it have
    // not run yet.
    static void Type(QWidget* page, int id, const QString& text) {
        QLineEdit* edit = EditOf(page, id);
        // A failed ASSERT leaves only this helper and not the calling test.
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    static void Click(QWidget* page, int id) {
        QWidget* button = DlgItem(page, id);
        ASSERT_NE(button, nullptr) << id;
        // A click on a disabled button is silently ignored, so it has to fail here and not as a
        // timeout later.
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks the button and waits for the reply's row; the request's body.
    std::string Run(CRecorderPage* page, int button, const std::string& answer = R"({"Error":0,"result":0})") {
        // The answer has to be in place before the click, since the request may go out at once.
        sim.SetHttpFor("V1", Reply(answer));
        const size_t rows = sink.rows.size();
        Click(page, button);
        // Both conditions are needed: the row shows that the reply was handled, and IsRunning that
        // the page can take the next command. The count is relative, because rows of earlier
        // commands stay in the sink.
        EXPECT_TRUE(PumpUntil([&] { return sink.rows.size() == rows + 1 && !page->IsRunning(); }, 20000));
        // The simulator's counters are shared, so they are read under their mutex, and only after
        // the pump has ended.
        std::lock_guard<std::mutex> l(Counts().mutex);
        return Counts().opened.empty() ? std::string() : Counts().opened.back().second;
    }
    std::string LastRequest() {
        auto requests = Requests();
        return requests.empty() ? std::string() : requests.back().text();
    }
    // The HTTP status is 200 for each scripted reply; refusals are expressed by "Error" or
    // "result" in the body.
    static fleetsim::HttpScript Reply(const std::string& body) {
        fleetsim::HttpScript s;
        s.statusLine = "HTTP/1.1 200 OK";
        s.body = body;
        return s;
    }
    size_t Sent() {
        std::lock_guard<std::mutex> l(Counts().mutex);
        return Counts().opened.size();
    }

    // Members are destroyed in reverse order, so the labels, the tree and the sink declared here
    // outlive the host declared last.
    rectest::LabelLanguage lang;
    CheckedVehicles tree;
    RowSink sink;
    // Held by the 2003 class, from which the 2012 host derives, so one pointer serves both.
    std::unique_ptr<CDlgSetupTachograph> host;
};

}  // namespace

TEST_F(Pages, HostsStackTheirPagesInTableOrderAtTheirWidth) {
    struct Case {
        bool is2012;
        // The order is the order from top to bottom. Templates 4029 and 4030 are in both hosts,
        // the others in one only.
        std::vector<int> templates;
        int vinReadWord;
        std::wstring vinTitle;
    } cases[] = {
        {false, {4028, 4029, 4030, 4031}, 6, L"L20140"},
        {true, {4029, 4059, 4030, 4060, 4061}, 5, L"L20141"},
    };
    for (const Case& c : cases) {
        if (c.is2012) Open<CDlgSetupTachograph2012>();
        else Open<CDlgSetupTachograph>();
        // The sink outlives both hosts, so seven in the second round also shows that a new host
        // does not add its columns to the old ones.
        EXPECT_EQ(sink.columns.size(), 7u) << "the host gives the shared list its columns";
        std::vector<CRecorderPage*> pages = host->Pages();
        // Must stop the test, as the loop below indexes the expected templates by page.
        ASSERT_EQ(pages.size(), c.templates.size());
        // Kept for the check after shrinking, where each page must still have the height it has
        // now.
        std::vector<int> heights;
        int y = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i]->TemplateId(), c.templates[i]);
            EXPECT_EQ(pages[i]->x(), 0);
            // Each page starts exactly where the one above ends, so y is the sum of the heights so
            // far.
            EXPECT_EQ(pages[i]->y(), y);
            EXPECT_EQ(pages[i]->width(), 620) << "the host's full width";
            EXPECT_TRUE(pages[i]->isVisible());
            EXPECT_FALSE(DlgItem(pages[i], 3032)->isVisible()) << "cancel stays hidden";
            heights.push_back(pages[i]->height());
            y += pages[i]->height();
        }
        CDlgSetupTime* clock = nullptr;
        for (CRecorderPage* p : pages)
            if (p->TemplateId() == 4030) clock = static_cast<CDlgSetupTime*>(p);
        EXPECT_FALSE(DlgItem(clock, 3033)->isVisible()) << "the clock is never read";
        // The date and time labels only carry their texts: hidden, outside the page.
        for (int id : {4234, 4235}) {
            QWidget* label = DlgItem(clock, id);
            ASSERT_NE(label, nullptr) << id;
            EXPECT_FALSE(label->isVisible()) << id;
            EXPECT_FALSE(clock->rect().intersects(label->geometry())) << id;
        }
        EXPECT_EQ(cmdform::GetItemText(clock, 4234), L"L13430");
        EXPECT_EQ(cmdform::GetItemText(clock, 4235), L"L13431");
        auto* vin = Find<CDlgSetupVIN>();
        EXPECT_EQ(vin->ReadWord(), c.vinReadWord);
        EXPECT_EQ(cmdform::GetItemText(vin, 4385), c.vinTitle);

        // Lower than the pages: they keep their heights and scroll. The host
        // is never narrower than a page; when the vertical scroll bar takes
        // room from it, the pages keep their own width and scroll sideways too.
        host->resize(500, 150);
        EXPECT_EQ(host->width(), CRecorderPage::kMinWidth);
        auto* scroll = host->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The scroll bar appears only once the layout events have run; the viewport width read
        // before that would be too large.
        ASSERT_TRUE(PumpUntil([&] { return scroll->verticalScrollBar()->isVisible(); }, 2000));
        QCoreApplication::processEvents();
        const int visible = scroll->viewport()->width();
        EXPECT_LT(visible, CRecorderPage::kMinWidth);
        y = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i]->geometry(), QRect(0, y, CRecorderPage::kMinWidth, heights[i])) << i;
            y += heights[i];
        }
        // The scroll range is what does not fit: all page heights together less the visible
        // height.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), y - scroll->viewport()->height());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), CRecorderPage::kMinWidth - visible);
    }
    for (int kind : {23, 24, 25, 26, 48}) {
        std::unique_ptr<CBaseDlg> dlg(MakeCommandDialog(kind));
        EXPECT_NE(dynamic_cast<CDlgSetupTachograph*>(dlg.get()), nullptr) << kind;
        // The 2012 host passes the cast to the 2003 class too, so the check above cannot tell them
        // apart. This one requires that only kind 48 gives the 2012 host.
        EXPECT_EQ(dynamic_cast<CDlgSetupTachograph2012*>(dlg.get()) != nullptr, kind == 48) << kind;
    }
}

TEST_F(Pages, ClockSetSendsThePickedMomentAndDisablesThePageMeanwhile) {
    Open<CDlgSetupTachograph2012>();
    CDlgSetupTime* clock = nullptr;
    for (CRecorderPage* p : host->Pages())
        if (p->TemplateId() == 4030) clock = static_cast<CDlgSetupTime*>(p);
    ASSERT_NE(clock, nullptr);
    // A leap day shortly before midnight, with a different value in each field, so a swapped or
    // shifted part would show.
    ASSERT_TRUE(SetDlgPickerDateTime(clock, 4245, 4246, Moment(2024, 2, 29, 23, 59, 7)));
    sim.SetHttpFor("V1", Reply(R"({"Error":0,"result":0})"));
    // Clicked by hand and not through Run, because the controls have to be looked at between the
    // click and the reply.
    Click(clock, 3031);
    EXPECT_FALSE(DlgItem(clock, 3031)->isEnabled());
    EXPECT_FALSE(DlgItem(clock, 4245)->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return sink.rows.size() == 1 && !clock->IsRunning(); }, 20000));
    // The members stand in alphabetical order because JsonCpp keeps object members sorted. 194 is
    // C2H, the word that sets the clock.
    EXPECT_EQ(Counts().opened.back().second,
              "{\"CDID\":194,\"DAY\":29,\"HOUR\":23,\"MIN\":59,\"MONTH\":2,\"SEC\":7,\"YEAR\":2024}\n");
    // Setting goes out as command 34561, while the reads in the tests below use 34560.
    EXPECT_NE(LastRequest().find("\"Command\":34561"), std::string::npos);
    EXPECT_EQ(sink.rows[0][1], L"V1");
    EXPECT_EQ(sink.rows[0][4], L"L13431:2024-02-29 23:59:07;\r\n");
    EXPECT_TRUE(DlgItem(clock, 3031)->isEnabled());
    EXPECT_TRUE(DlgItem(clock, 4246)->isEnabled());
    // The end of a command enables the page's controls again, but must leave the clock's read
    // button disabled.
    EXPECT_FALSE(DlgItem(clock, 3033)->isEnabled());

    // The installation date is set the same way with its own word.
    auto* install = Find<CDlgSetupInstallTime>();
    ASSERT_TRUE(SetDlgPickerDateTime(install, 4245, 4246, Moment(2019, 5, 1, 8, 0, 0)));
    // 131 is 83H; apart from the word the body has the same members as the clock's.
    EXPECT_EQ(Run(install, 3031), "{\"CDID\":131,\"DAY\":1,\"HOUR\":8,\"MIN\":0,\"MONTH\":5,\"SEC\":0,\"YEAR\":2019}\n");
    // The newest row is the first: the clock's row is still in the sink, yet index 0 is this one.
    EXPECT_EQ(sink.rows[0][4], L"L20105:2019-05-01 08:00:00;\r\n");

    // No vehicle checked: the tip, nothing sent.
    tree.devices.clear();
    const size_t sent = Sent();
    Click(clock, 3031);
    // Gives a request sent by mistake time to arrive before the count is compared.
    PumpTicks(1500);
    EXPECT_EQ(Sent(), sent);
    ASSERT_EQ(Tips().size(), 1u);
}

TEST_F(Pages, InstallationDateAnswersSetThePickersOnlyWhenValid) {
    Open<CDlgSetupTachograph2012>();
    auto* install = Find<CDlgSetupInstallTime>();
    // The time each round starts from; seeing it again means that the answer was ignored.
    const std::wstring before = L"2001-02-03 04:05:06";
    const std::wstring zero = L"L20105:0000-00-00 00:00:00;\r\n";
    // An answer is taken when VER is 2012, as a number or as text, IDTM is a text beginning with a
    // full, valid date and time, and Error and result are each 0 or absent. Text after the seconds
    // does no harm, but month 0, day 32 and hour 24 are refused.
    struct Case {
        std::string answer;
        std::wstring picked;  // empty: the pickers keep their time
    } cases[] = {
        {R"({"Error":0,"result":0,"VER":2012,"IDTM":"2019-05-01 08:00:00"})", L"2019-05-01 08:00:00"},
        {R"({"Error":0,"result":0,"VER":2003,"IDTM":"2019-05-01 08:00:00"})", L""},
        {R"({"VER":"2012","IDTM":"2019-05-01 08:00:00 and more text past the field"})", L"2019-05-01 08:00:00"},
        {R"({"VER":2012,"IDTM":"2019-05-01"})", L""},
        {R"({"VER":2012,"IDTM":"2019-00-01 08:00:00"})", L""},
        {R"({"VER":2012,"IDTM":"2019-05-32 08:00:00"})", L""},
        {R"({"VER":2012,"IDTM":"2019-05-01 24:00:00"})", L""},
        {R"({"VER":2012,"IDTM":20190501})", L""},
        {R"({"VER":2012,"IDTM":["2019-05-01 08:00:00"]})", L""},
        {R"({"VER":2012})", L""},
        {R"({"IDTM":"2019-05-01 08:00:00"})", L""},
        {R"({"Error":3,"VER":2012,"IDTM":"2019-05-01 08:00:00"})", L""},
        {R"({"result":1,"VER":2012,"IDTM":"2019-05-01 08:00:00"})", L""},
        {R"([1,2,3])", L""},
        {"not json", L""},
    };
    for (const Case& c : cases) {
        // Set again in each round, otherwise the time from an earlier valid answer could hide a
        // later failure.
        ASSERT_TRUE(SetDlgPickerDateTime(install, 4245, 4246, Moment(2001, 2, 3, 4, 5, 6)));
        EXPECT_EQ(Run(install, 3033, c.answer), "{\"CDID\":3}\n") << c.answer;
        EXPECT_NE(LastRequest().find("\"Command\":34560"), std::string::npos);
        const std::wstring shown = c.picked.empty() ? before : c.picked;
        EXPECT_EQ(Picked(install), shown) << c.answer;
        // An ignored answer still gives a row, with zeros and not the time left in the pickers.
        EXPECT_EQ(sink.rows[0][4], c.picked.empty() ? zero : L"L20105:" + c.picked + L";\r\n") << c.answer;
    }
}

TEST_F(Pages, VehicleIdentityReadsAndSetsItsThreeTexts) {
    Open<CDlgSetupTachograph2012>();
    auto* vin = Find<CDlgSetupVIN>();
    // A body longer than a command context holds, the members after the cut.
    const std::string pad(1500, 'p');
    // 21 characters, four more than the edit holds.
    const std::string longVin = "LVSHCAMB1CE0123456789";
    EXPECT_EQ(Run(vin, 3033,
                  "{\"Error\":0,\"result\":0,\"PAD\":\"" + pad + "\",\"VIN\":\"" + longVin +
                      "\",\"CARID\":\"\xD4\xC1" "B12345\",\"SORT\":\"small\"}"),
              "{\"CDID\":5}\n");
    EXPECT_NE(LastRequest().find("\"Command\":34560"), std::string::npos);
    EXPECT_EQ(EditOf(vin, 4232)->text(), QString::fromStdString(longVin.substr(0, 17))) << "the field's 17 characters";
    EXPECT_EQ(EditOf(vin, 4227)->text(), QString::fromStdWString(L"粤B12345"));
    EXPECT_EQ(EditOf(vin, 4229)->text(), "small");
    // The row is built from the answer and not from the edit, so it shows all 21 characters.
    EXPECT_EQ(sink.rows[0][4], L"L13420:LVSHCAMB1CE0123456789;\r\nL13421:粤B12345;\r\nL13422:small;\r\n");

    // Wrong types read as their text or nothing; a failed answer empties the edits.
    Run(vin, 3033, R"({"VIN":12345,"CARID":["x"],"SORT":{"a":1}})");
    // The number 12345 is taken as its digits, while an array or an object gives an empty text.
    EXPECT_EQ(sink.rows[0][4], L"L13420:12345;\r\nL13421:;\r\nL13422:;\r\n");
    // With Error set, the texts are not used although they are present, and the values of the
    // previous read are removed.
    Run(vin, 3033, R"({"Error":1,"VIN":"X","CARID":"Y","SORT":"Z"})");
    for (int id : {4232, 4227, 4229}) EXPECT_EQ(EditOf(vin, id)->text(), "") << id;
    EXPECT_EQ(sink.rows[0][4], L"L13420:;\r\nL13421:;\r\nL13422:;\r\n");

    // Typed texts stop at their limits; '+' is URL-encoded like every text.
    Type(vin, 4232, "LVSHCAMB1CE012345X");
    Type(vin, 4227, "B1+2 long plate number");
    Type(vin, 4229, "small");
    EXPECT_EQ(EditOf(vin, 4232)->text(), "LVSHCAMB1CE012345");
    // The limit is 12 characters, and blanks count.
    EXPECT_EQ(EditOf(vin, 4227)->text(), "B1+2 long pl");
    // '+' becomes %2B and the blank becomes '+', so the two stay distinct on the wire; the row
    // below shows the text as typed.
    EXPECT_EQ(Run(vin, 3031),
              "{\"CARID\":\"B1%2B2+long+pl\",\"CDID\":130,\"SORT\":\"small\",\"VIN\":\"LVSHCAMB1CE012345\"}\n");
    EXPECT_NE(LastRequest().find("\"Command\":34561"), std::string::npos);
    EXPECT_EQ(sink.rows[0][4], L"L13420:LVSHCAMB1CE012345;\r\nL13421:B1+2 long pl;\r\nL13422:small;\r\n");

    // The same page in the 2003 host reads word 06H.
    Open<CDlgSetupTachograph>();
    EXPECT_EQ(Run(Find<CDlgSetupVIN>(), 3033), "{\"CDID\":6}\n");
}

// Every edit of the pages at its limit: one character more is typed, the limit's
// characters stay (the last kept there, the first dropped not).
TEST_F(Pages, EveryEditKeepsItsLimit) {
    // Types limit + 1 digits in the sequence 0, 7, 4, 1, 8, 5 and so on. For a limit of 5 that is
    // "074185", and "07418" must stay. Neighbouring digits differ, so dropping the first one would
    // show. Digits are used because some of these edits accept nothing else.
    auto check = [](QWidget* page, int id, int limit) {
        QString typed;
        for (int i = 0; i <= limit; ++i) typed += QChar('0' + (i * 7) % 10);
        Type(page, id, typed);
        // Type's own ASSERT returns only from Type, so a missing edit has to be caught here again
        // before it is used.
        ASSERT_NE(EditOf(page, id), nullptr);
        EXPECT_EQ(EditOf(page, id)->text(), typed.left(limit)) << id;
    };
    Open<CDlgSetupTachograph>();
    auto* driver = Find<CDlgSetupDerID>();
    check(driver, CDlgSetupDerID::kDriverId, 8);
    check(driver, CDlgSetupDerID::kLicenceId, CDlgSetupDerID::kLicenceLength);
    // The check above takes the limit from the page's constant; this line pins the number itself.
    EXPECT_EQ(CDlgSetupDerID::kLicenceLength, 18);
    check(Find<CDlgFeature>(), CDlgFeature::kCoefficientId, 8);
    Open<CDlgSetupTachograph2012>();
    auto* vin = Find<CDlgSetupVIN>();
    check(vin, CDlgSetupVIN::kVinId, 17);
    check(vin, CDlgSetupVIN::kPlateId, 12);
    check(vin, CDlgSetupVIN::kClassId, 12);
    check(Find<CDlgSetupPulseCoefficient>(), CDlgSetupPulseCoefficient::kCoefficientId, 5);
    check(Find<CDlgSetupInitialMileage>(), CDlgSetupInitialMileage::kMileageId, 8);
}

TEST_F(Pages, DriverPageRefusesEmptyFieldsAndKeepsTheCodeInRange) {
    Open<CDlgSetupTachograph>();
    auto* driver = Find<CDlgSetupDerID>();
    EXPECT_EQ(EditOf(driver, 4224)->text(), "0");
    EXPECT_EQ(cmdform::GetItemText(driver, 4385), L"L13301") << "the name of the driver word";

    // One field is empty in each case. The tip must name that field and the focus must move to it.
    struct Refusal {
        const char* code;
        const char* licence;
        std::wstring tip;
        int focus;
    } refusals[] = {{"123", "", L"L13427", 4226}, {"", "AB", L"L13426", 4224}};
    for (const Refusal& r : refusals) {
        Tips().clear();
        Type(driver, 4224, r.code);
        Type(driver, 4226, r.licence);
        Click(driver, 3031);
        ASSERT_EQ(Tips().size(), 1u) << r.code;
        // Six characters are the label alone; the rest of the tip is not compared.
        EXPECT_EQ(Tips()[0].substr(0, 6), r.tip);
        EXPECT_TRUE(DlgItem(driver, r.focus)->hasFocus()) << r.focus;
        EXPECT_TRUE(DlgItem(driver, 3031)->isEnabled());
    }
    PumpTicks(1500);
    EXPECT_EQ(Sent(), 0u);

    // Eighteen characters and no more; a code past the range comes back to it
    // when the edit is left.
    Type(driver, 4224, "99999999");
    // Tab takes the focus away, which is when the value is brought back into range.
    QTest::keyClick(EditOf(driver, 4224), Qt::Key_Tab);
    EXPECT_EQ(EditOf(driver, 4224)->text(), "16777215");
    Type(driver, 4224, "123");
    // Nineteen characters are typed, so the X at the end is dropped.
    Type(driver, 4226, "440301199001011234X");
    EXPECT_EQ(Run(driver, 3031), "{\"CDID\":129,\"GCP\":\"440301199001011234\",\"GDI\":123}\n");
    EXPECT_EQ(sink.rows[0][4], L"L13426:123;\r\nL13427:440301199001011234;\r\n");

    // GDI is read by its leading digits, 789 from "789x", and the number 7 in GCP becomes the text
    // "7". A missing GDI empties the edit instead of putting back its initial "0", and a result
    // other than 0 discards the whole answer.
    struct Answer {
        std::string body;
        QString code;
        std::wstring row;
    } answers[] = {
        {R"({"Error":0,"result":0,"GDI":456,"GCP":"L1"})", "456", L"L13426:456;\r\nL13427:L1;\r\n"},
        {R"({"GDI":"789x","GCP":7})", "789", L"L13426:789;\r\nL13427:7;\r\n"},
        {R"({"GCP":"only"})", "", L"L13426:;\r\nL13427:only;\r\n"},
        {R"({"result":5,"GDI":1})", "", L"L13426:;\r\nL13427:;\r\n"},
    };
    for (const Answer& a : answers) {
        EXPECT_EQ(Run(driver, 3033, a.body), "{\"CDID\":1}\n");
        EXPECT_EQ(EditOf(driver, 4224)->text(), a.code) << a.body;
        EXPECT_EQ(sink.rows[0][4], a.row) << a.body;
    }
}

TEST_F(Pages, CoefficientAndMileagePages) {
    Open<CDlgSetupTachograph2012>();
    auto* pulse = Find<CDlgSetupPulseCoefficient>();
    ASSERT_TRUE(SetDlgPickerDateTime(pulse, 4245, 4246, Moment(2013, 7, 8, 9, 10, 11)));
    // Five digits fit the edit, so this value can only be refused when Set is clicked.
    Type(pulse, 4386, "70000");
    EXPECT_EQ(EditOf(pulse, 4386)->text(), "70000");
    Click(pulse, 3031);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].substr(0, 6), L"L20108");
    PumpTicks(1500);
    EXPECT_EQ(Sent(), 0u);
    // 65,536 is refused like 70,000; 65,535, the largest, goes out.
    Tips().clear();
    // One more than 65535, the largest value of 16 bits.
    Type(pulse, 4386, "65536");
    Click(pulse, 3031);
    ASSERT_EQ(Tips().size(), 1u);
    PumpTicks(1500);
    EXPECT_EQ(Sent(), 0u);
    Type(pulse, 4386, "65535");
    // RDTM has two digits for each part, year first: 2013-07-08 09:10:11 becomes 130708091011. The
    // row further down shows the date in full.
    EXPECT_EQ(Run(pulse, 3031), "{\"CDID\":195,\"FEA\":65535,\"RDTM\":\"130708091011\",\"VER\":2012}\n");
    Type(pulse, 4386, "3600");
    EXPECT_EQ(Run(pulse, 3031), "{\"CDID\":195,\"FEA\":3600,\"RDTM\":\"130708091011\",\"VER\":2012}\n");
    EXPECT_EQ(sink.rows[0][4], L"L13429:2013-07-08 09:10:11;\r\nL20108:3600;\r\n");
    // Read back, the time comes as DTM with a four-digit year, not as RDTM, and FEA may be a text.
    EXPECT_EQ(Run(pulse, 3033, R"({"VER":2012,"DTM":"2020-01-02 03:04:05","FEA":"42"})"), "{\"CDID\":4}\n");
    EXPECT_EQ(Picked(pulse), L"2020-01-02 03:04:05");
    EXPECT_EQ(EditOf(pulse, 4386)->text(), "42");
    Run(pulse, 3033, R"({"DTM":"2021-01-02 03:04:05","FEA":43})");
    EXPECT_EQ(Picked(pulse), L"2020-01-02 03:04:05") << "no VER: ignored";
    // Both fields of the row are blank or zero, although the controls had values from the read
    // before.
    EXPECT_EQ(sink.rows[0][4], L"L13429:0000-00-00 00:00:00;\r\nL20108:;\r\n");

    auto* mileage = Find<CDlgSetupInitialMileage>();
    // The letter is filtered out and takes no place, so eight digits remain out of the twelve
    // typed.
    Type(mileage, 4388, "25a0123456789");
    EXPECT_EQ(EditOf(mileage, 4388)->text(), "25012345") << "digits only, eight of them";
    Type(mileage, 4388, "250");
    sim.SetHttpFor("V1", Reply("{}"));
    Click(mileage, 3031);
    EXPECT_TRUE(DlgItem(mileage, 4388)->isEnabled()) << "the edit stays enabled while a command runs";
    EXPECT_FALSE(DlgItem(mileage, 3031)->isEnabled());
    // The coefficient page left four rows, two sets and two reads; its refusals added none. This
    // command makes the fifth.
    ASSERT_TRUE(PumpUntil([&] { return !mileage->IsRunning() && sink.rows.size() == 5; }, 20000));
    // The mileage is sent as a text in quotes, unlike the coefficient, which is a number.
    EXPECT_EQ(Counts().opened.back().second, "{\"CDID\":196,\"INITMILE\":\"250\"}\n");
    EXPECT_EQ(sink.rows[0][4], L"L20106:250;\r\n");
    EXPECT_EQ(Run(mileage, 3033, R"({"VER":2012,"INITMILE":2500})"), "{\"CDID\":3}\n");
    EXPECT_EQ(EditOf(mileage, 4388)->text(), "2500");
    Run(mileage, 3033, R"({"INITMILE":250})");
    EXPECT_EQ(EditOf(mileage, 4388)->text(), "") << "no VER: ignored";
    EXPECT_EQ(sink.rows[0][4], L"L20106:;\r\n");

    // The 2003 coefficient: bounds on leaving, "VER" 2003, answers without "VER".
    Open<CDlgSetupTachograph>();
    auto* feature = Find<CDlgFeature>();
    EXPECT_EQ(EditOf(feature, 4241)->text(), "0");
    // Nine digits are cut to eight while typing, and the 99999999 that is left is brought to the
    // upper bound by Tab.
    Type(feature, 4241, "999999999");
    QTest::keyClick(EditOf(feature, 4241), Qt::Key_Tab);
    EXPECT_EQ(EditOf(feature, 4241)->text(), "16777215");
    EXPECT_EQ(Run(feature, 3031), "{\"CDID\":195,\"FEA\":16777215,\"VER\":2003}\n");
    EXPECT_EQ(sink.rows[0][4], L"L13425:16777215;\r\n");
    // Here an answer without VER is accepted, and the mileage beside FEA does not disturb it.
    EXPECT_EQ(Run(feature, 3033, R"({"INITMILE":250,"FEA":77})"), "{\"CDID\":4}\n");
    EXPECT_EQ(EditOf(feature, 4241)->text(), "77");
}
