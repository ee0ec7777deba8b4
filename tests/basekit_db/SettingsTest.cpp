// Settings, common texts and the sent-text history.
#include "DbFixture.h"

using namespace dbtest;

// Logs in before each test, because the settings, common texts and history live in user.db. The
// results follow two conventions: US_SetSetting gives 1 for success, while the CT_ writes and
// JTST_InsertData give 0.
class SettingsTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Login();
    }
};

TEST_F(SettingsTest, DefaultsEmptyValuesAndDeletion) {
    EXPECT_EQ(L"d", db()->US_GetSetting(L"k", L"d"));
    // A null default is allowed and reads as an empty text.
    EXPECT_EQ(L"", db()->US_GetSetting(L"k", nullptr));
    // An empty value is a stored value: the next read gives it back instead of the default.
    ASSERT_EQ(1, db()->US_SetSetting(L"k", L""));
    EXPECT_EQ(L"", db()->US_GetSetting(L"k", L"d"));
    // The quote and the percent sign must survive, as either could be misread if the text were
    // pasted into SQL or a format string.
    ASSERT_EQ(1, db()->US_SetSetting(L"k", L"it's 100%"));
    EXPECT_EQ(L"it's 100%", db()->US_GetSetting(L"k", L"d"));
    // Null deletes the key, so the default applies again.
    ASSERT_EQ(1, db()->US_SetSetting(L"k", nullptr));
    EXPECT_EQ(L"d", db()->US_GetSetting(L"k", L"d"));
    // Window data shares the settings table under a key joined from name and numbers, here
    // W_10_12.
    ASSERT_EQ(1, db()->US_SetWndCtrlData(L"W", 10, 12, L"typed"));
    EXPECT_EQ(L"typed", db()->US_GetSetting(L"W_10_12", nullptr));
    EXPECT_EQ(L"typed", db()->US_GetWndCtrlData(L"W", 10, 12));
    Sql user(UserDb());
    EXPECT_EQ(Rows({{"W_10_12", "typed"}}), user.Query("SELECT Key, Value FROM TableSetting;"));
}

TEST_F(SettingsTest, CommonTexts) {
    EXPECT_EQ(0, db()->CT_GetCount());
    ASSERT_EQ(0, db()->CT_SetText(7, L"first"));
    ASSERT_EQ(0, db()->CT_SetText(7, L"second"));
    EXPECT_EQ(1, db()->CT_GetCount());
    std::wstring text = L"unchanged";
    // A missing key gives 1, which is failure here, and leaves the caller's text as it was.
    EXPECT_EQ(1, db()->CT_GetText(8, text));
    EXPECT_EQ(L"unchanged", text);
    EXPECT_EQ(0, db()->CT_GetText(7, text));
    EXPECT_EQ(L"second", text);
    Sql user(UserDb());
    EXPECT_EQ(Rows({{"7", "second"}}), user.Query("SELECT Key, Value FROM TableCommonText;"));
    // As with settings, null removes the entry.
    ASSERT_EQ(0, db()->CT_SetText(7, nullptr));
    EXPECT_EQ(0, db()->CT_GetCount());
}

TEST_F(SettingsTest, HistoryKeepsTwoHundredAndShowsTheNewestHundred) {
    ASSERT_EQ(0, db()->LAL_Begin());
    // One entry more than the history keeps, so that exactly the oldest, label 1, has to go.
    for (int i = 1; i <= 201; ++i) {
        _tagQueryJTSendTextTask_S t;
        t.Time = {};
        t.Time.wYear = 2024;
        t.Time.wMonth = 5;
        t.Time.wDay = 6;
        t.Time.wHour = 7;
        t.Time.wMinute = 8;
        // Keeps the seconds valid; entry 201 gets 201 % 60 = 21, which the checks below look for.
        t.Time.wSecond = static_cast<uint16_t>(i % 60);
        t.Lable = i;
        t.Text = L"msg " + std::to_wstring(i) + L" it's";
        t.DevIDNO = L"d1,d2";
        t.Success = L"d1";
        t.Fail = L"d2";
        ASSERT_EQ(0, db()->JTST_InsertData(t));
    }
    // The checks use a second connection, which sees the rows only once they are committed.
    ASSERT_EQ(0, db()->LAL_Commit());
    Sql user(UserDb());
    EXPECT_EQ(200, user.Count("TableJTSendTextHistory"));
    EXPECT_EQ("2", user.One("SELECT min(Lable) FROM TableJTSendTextHistory;"));
    EXPECT_EQ("2024-05-06 07:08:21", user.One("SELECT Time FROM TableJTSendTextHistory WHERE Lable = 201;"));

    _tagQueryJTSendTextTask_S* rows = nullptr;
    int count = 0;
    EXPECT_EQ(1, db()->JTST_GetAllData(&rows, &count));
    ASSERT_EQ(100, count);
    ASSERT_NE(nullptr, rows);
    // Of the kept labels 2 to 201 the newest hundred are 102 to 201, handed out oldest first.
    EXPECT_EQ(102, rows[0].Lable);
    EXPECT_EQ(201, rows[99].Lable);
    EXPECT_EQ(L"msg 201 it's", rows[99].Text);
    EXPECT_EQ(L"d2", rows[99].Fail);
    EXPECT_EQ(2024, rows[99].Time.wYear);
    EXPECT_EQ(21, rows[99].Time.wSecond);
    // The stored time text has no weekday, and none is worked out: 6 May 2024 was a Monday, which
    // would be 1.
    EXPECT_EQ(0, rows[99].Time.wDayOfWeek);
}
