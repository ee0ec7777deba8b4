// Night driving (kind 36) and the driving ban (kind 37) through their windows:
// the set bodies with cancelled and given parts, the numbers as typed (the
// ban's minutes sent in seconds, the night percentage kept within 0 to 100),
// the row texts, the date check for set and query alike, and the query's
// answer (longer than a command context holds) going into the controls.
#include "SettingsFixture.h"

#include <QDateEdit>
#include <QTimeEdit>
#include <QToolButton>

#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/SpinButtonCtrl.h"

using namespace settingstest;

namespace {
class DrivingRules : public SettingsTest {
protected:
    static void SetTimes(CDlgMain* w, QTime start, QTime end) {
        ItemAs<QTimeEdit>(w, 4337)->setTime(start);
        ItemAs<QTimeEdit>(w, 4338)->setTime(end);
    }
    static void SetDates(CDlgMain* w, QDate first, QDate last) {
        ItemAs<QDateEdit>(w, 4341)->setDate(first);
        ItemAs<QDateEdit>(w, 4342)->setDate(last);
    }
    static bool Ticked(CDlgMain* w, int id) { return ItemAs<CGuiCheckBox>(w, id)->GetCheck(); }
    static bool Enabled(CDlgMain* w, int id) { return Item(w, id)->isEnabled(); }
    void Answer(const std::string& body) {
        fleetsim::HttpScript s;
        s.body = body;
        sim.SetHttp(s);
    }
};

std::wstring Rows(const wchar_t* labels[4], const std::wstring& dates, const std::wstring& times,
                  const std::wstring& third, const std::wstring& fourth) {
    return std::wstring(labels[0]) + L":" + dates + L";\r\n" + labels[1] + L":" + times + L";\r\n" + labels[2] +
           L":" + third + L";\r\n" + labels[3] + L":" + fourth + L";\r\n";
}
const wchar_t* kNightLabels[4] = {L"夜间限制日期", L"夜间时间范围", L"夜间连续驾驶时间门限", L"超速限速值百分比"};
const wchar_t* kBanLabels[4] = {L"禁驾限制日期", L"禁止驾驶时间范围", L"行车时间", L"行车速度"};
}  // namespace

TEST_F(DrivingRules, NightDrivingSetsTimesWithCancelledDates) {
    CDlgMain* w = OpenFor(36);
    ASSERT_NE(w, nullptr);
    ClickItem(w, 4349);  // cancel the dates
    EXPECT_TRUE(Ticked(w, 4349));
    EXPECT_FALSE(Enabled(w, 4341));
    EXPECT_FALSE(Enabled(w, 4342));
    EXPECT_TRUE(Enabled(w, 4337));
    SetTimes(w, QTime(22, 0, 0), QTime(5, 0, 0));
    Type(w, 4344, "3600");
    Type(w, 4335, "150");  // the percentage stops at 100
    EXPECT_EQ(TextOf(w, 4335), L"100");
    auto* spin = ItemAs<CSpinButtonCtrl>(w, 4334);
    ASSERT_NE(spin, nullptr);
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);  // the up-down stops there too
    EXPECT_EQ(TextOf(w, 4335), L"100");
    Type(w, 4335, "21");
    QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(TextOf(w, 4335), L"20");
    SendAndWait(w, 1, 4000);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Command(requests[0]), "41024");
    EXPECT_EQ(Body(requests[0]),
              "{\"BTM\":\"   0-00-00 22:00:00\",\"ETM\":\"   0-00-00 05:00:00\",\"LMT\":3600,\"PCT\":20}\n");
    EXPECT_EQ(Param(w), Rows(kNightLabels, L"取消夜间驾驶限制", L"22:00:00 - 05:00:00", L"3600(秒)", L"20%"));
    EXPECT_TRUE(Enabled(w, 4344));  // the run gave the inputs back
    EXPECT_FALSE(Enabled(w, 4341));
}

TEST_F(DrivingRules, DrivingBanSendsMinutesAsSecondsAndBothCancelledParts) {
    CDlgMain* w = OpenFor(37);
    ASSERT_NE(w, nullptr);
    SetDates(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
    SetTimes(w, QTime(1, 2, 3), QTime(4, 5, 6));
    Type(w, 4332, "90");
    Type(w, 4333, "60");
    SendAndWait(w, 1, 4000);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Command(Requests()[0]), "41025");
    EXPECT_EQ(Body(Requests()[0]),
              "{\"BTM\":\"2026-03-01 01:02:03\",\"ETM\":\"2026-03-31 04:05:06\",\"SEC\":5400,\"SPD\":60}\n");
    EXPECT_EQ(Param(w), Rows(kBanLabels, L"2026:03:01 - 2026:03:31", L"01:02:03 - 04:05:06", L"90(分钟)",
                             L"60(KM/H)"));

    // Both parts cancelled: zeros only; the pickers of the ticked boxes stay
    // disabled after the run.
    ClickItem(w, 4349);
    ClickItem(w, 4350);
    SendAndWait(w, 2, 4000);
    EXPECT_EQ(Body(Requests()[1]),
              "{\"BTM\":\"   0-00-00 00:00:00\",\"ETM\":\"   0-00-00 00:00:00\",\"SEC\":5400,\"SPD\":60}\n");
    EXPECT_EQ(Param(w), Rows(kBanLabels, L"取消禁止驾驶", L"取消禁驾报警设置", L"90(分钟)", L"60(KM/H)"));
    for (int id : {4341, 4342, 4337, 4338}) EXPECT_FALSE(Enabled(w, id)) << id;
    EXPECT_TRUE(Enabled(w, 4332));
}

TEST_F(DrivingRules, BadDatesAreRefusedForSetAndQuery) {
    struct Case {
        int kind;
        int button;
        QDate first, last;
        std::wstring tip;
    } cases[] = {
        {36, 4001, QDate(1999, 12, 31), QDate(2026, 1, 1), L"开始日期错误"},
        {36, 4000, QDate(2026, 1, 1), QDate(2101, 1, 1), L"结束日期错误"},
        {37, 4001, QDate(2026, 1, 1), QDate(1999, 1, 1), L"结束日期错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        CDlgMain* w = OpenFor(c.kind);
        SetDates(w, c.first, c.last);
        TipLog().texts.clear();
        EXPECT_TRUE(ClickSendsNothing(w, c.button));
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{c.tip});
        Close(w);
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(DrivingRules, QueryAnswersGoIntoTheControls) {
    // A ban answer with every part cancelled, longer than a command context.
    CDlgMain* w = OpenFor(37);
    Answer("{\"result\":0,\"NOTE\":\"" + std::string(1500, 'n') +
           "\",\"BTM\":\"2000-00-00 00:00:00\",\"ETM\":\"2000-00-00 00:00:00\",\"SEC\":5400,\"SPD\":60}");
    SendAndWait(w, 1, 4001);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Command(Requests()[0]), "41027");
    EXPECT_EQ(Body(Requests()[0]), "null\n");  // a query carries no parameters
    EXPECT_TRUE(Ticked(w, 4349));
    EXPECT_TRUE(Ticked(w, 4350));
    for (int id : {4341, 4342, 4337, 4338}) EXPECT_FALSE(Enabled(w, id)) << id;
    EXPECT_EQ(TextOf(w, 4332), L"90");
    EXPECT_EQ(TextOf(w, 4333), L"60");
    EXPECT_EQ(Param(w), Rows(kBanLabels, L"取消禁止驾驶", L"取消禁驾报警设置", L"90(分钟)", L"60(KM/H)"));
    Close(w);

    // A night answer with a period: the pickers and edits take it; a failed
    // answer afterwards leaves them as they are.
    w = OpenFor(36);
    Answer("{\"result\":0,\"BTM\":\"2026-06-01 21:30:00\",\"ETM\":\"2026-09-30 06:15:00\",\"LMT\":7200,\"PCT\":15}");
    SendAndWait(w, 1, 4001);
    EXPECT_FALSE(Ticked(w, 4349));
    EXPECT_EQ(ItemAs<QDateEdit>(w, 4341)->date(), QDate(2026, 6, 1));
    EXPECT_EQ(ItemAs<QDateEdit>(w, 4342)->date(), QDate(2026, 9, 30));
    EXPECT_EQ(ItemAs<QTimeEdit>(w, 4337)->time(), QTime(21, 30, 0));
    EXPECT_EQ(ItemAs<QTimeEdit>(w, 4338)->time(), QTime(6, 15, 0));
    EXPECT_EQ(TextOf(w, 4344), L"7200");
    EXPECT_EQ(TextOf(w, 4335), L"15");
    EXPECT_EQ(Param(w), Rows(kNightLabels, L"2026:06:01 - 2026:09:30", L"21:30:00 - 06:15:00", L"7200(秒)", L"15%"));
    Answer("{\"result\":3}");
    Type(w, 4344, "1");
    SendAndWait(w, 2, 4001);
    EXPECT_EQ(TextOf(w, 4344), L"7200");  // the previous answer stands
}
