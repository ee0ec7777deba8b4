// Alarm linkage rows, their column texts and the one-time default rows.
#include "DbFixture.h"

using namespace dbtest;

namespace {
// Builds a record with just its key, vehicle and alarm type, filled in. Zeroing all bytes first
// also settles any padding, which the round-trip test needs because it compares whole records with
// memcmp.
_tagAlarmBaseAction Action(int vehicle, int type) {
    _tagAlarmBaseAction a;
    std::memset(&a, 0, sizeof(a));
    a.VehiID = vehicle;
    a.AlarmType = type;
    return a;
}
}  // namespace

// Logs in during set-up, so user.db and its linkage table are ready when a test body starts.
class AlarmLinkageTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Login();
    }
};

TEST_F(AlarmLinkageTest, ColumnTextsAndRoundTrip) {
    _tagAlarmBaseAction a = Action(7, 11);
    // This value does not survive: the column gets 0 and reading gives 1, whatever the caller
    // passed.
    a.AlarmInfo = 5;
    // 90000 seconds is past the end of a day and wraps: 90000 - 86400 = 3600, stored as 01:00:00.
    // 86399 is the last second that fits, 23:59:59.
    a.BegTime = 90000;
    a.EndTime = 86399;
    // Four bits are set, and four columns start with 1 below: preview, sound, snapshot and record.
    // The three other switches stay 0.
    a.ActionFlags = 0x53;
    SetText(a.SoundFile, sizeof(a.SoundFile), "a.wav");
    a.SoundValue = 3;
    a.PreviewValue1 = 4;
    a.PreviewValue2 = 5;
    a.PreviewValue3 = 6;
    a.SnapshotValue1 = 8;
    a.SnapshotValue2 = 9;
    a.SnapshotValue3 = 10;
    a.RecordValue1 = 11;
    a.RecordValue2 = 12;
    ASSERT_EQ(0, db()->LAL_InsertData(a));
    // A second insert of the same vehicle and alarm type replaces the first; the query below
    // expects a single row.
    ASSERT_EQ(0, db()->LAL_InsertData(a));
    Sql user(UserDb());
    // Each column text is the switch followed by its values. The preview text has a fixed 0
    // between its second and third value.
    EXPECT_EQ(Rows({{"7", "11", "0", "01:00:00", "23:59:59", "1|4|5|0|6", "1|a.wav|3", "1|8|9|10", "1|11|12",
                     "0|0|0"}}),
              user.Query("SELECT VehiID, AlarmType, AlarmInfo, BegTime, EndTime, Preview_Info, AlarmSound_Info, "
                         "Snapshot_Info, Record_Info, Other_Info FROM TableAlarmLinkage;"));

    // Only the key is given, so everything else in the record must come from the row.
    _tagAlarmBaseAction back = Action(7, 11);
    ASSERT_EQ(0, db()->LAL_FindData(back));
    _tagAlarmBaseAction expected = a;
    // The two fields that storing changes are adjusted; every other byte has to match what was
    // inserted.
    expected.AlarmInfo = 1;
    expected.BegTime = 3600;
    EXPECT_EQ(0, std::memcmp(&expected, &back, sizeof(back)));

    _tagAlarmBaseAction missing = Action(8, 11);
    missing.ActionFlags = 0x10;
    EXPECT_NE(0, db()->LAL_FindData(missing));
    // A failed lookup leaves the caller's flags alone.
    EXPECT_EQ(0x10, missing.ActionFlags);
    ASSERT_EQ(0, db()->LAL_DeleteData(a));
    EXPECT_EQ(0, user.Count("TableAlarmLinkage"));
}

TEST_F(AlarmLinkageTest, StoredSwitchesAndOddColumnTexts) {
    {
        Sql user(UserDb());
        // Each column is short or malformed in its own way: a one-digit minute, a time that is no
        // time, missing values, a 40-character sound file, an empty text and a missing third
        // switch.
        ASSERT_EQ(0, user.Exec("INSERT INTO TableAlarmLinkage (VehiID, AlarmType, AlarmInfo, BegTime, EndTime, "
                               "Preview_Info, AlarmSound_Info, Snapshot_Info, Record_Info, Other_Info) VALUES "
                               "(3, 49, 0, '1:2', 'x', '1|9', '1|0123456789012345678901234567890123456789', '', "
                               "'0|77', '0|1');"));
    }
    _tagAlarmBaseAction a = Action(3, 49);
    a.ActionFlags = ALARM_ACTION_RECORD | ALARM_ACTION_OTHER3;  // stale bits of the caller
    a.PreviewValue2 = 42;
    a.SnapshotValue1 = 43;
    ASSERT_EQ(0, db()->LAL_FindData(a));
    EXPECT_EQ(1, a.AlarmInfo);
    EXPECT_EQ(3600, a.BegTime);  // "1:2": hours 1, minutes from position 3 missing
    EXPECT_EQ(0, a.EndTime);
    EXPECT_EQ(9, a.PreviewValue1);
    EXPECT_EQ(42, a.PreviewValue2);   // missing value: the caller's
    EXPECT_EQ(43, a.SnapshotValue1);  // empty column: the caller's
    // The 40 characters are cut to the first 31.
    EXPECT_EQ(std::string("0123456789012345678901234567890"), std::string(a.SoundFile));
    // The value is read even though the switch in front of it is 0.
    EXPECT_EQ(77, a.RecordValue1);
    // Switches as stored: record off although the caller had it on; other 2 on;
    // other 3 (no stored value) as the caller had it.
    EXPECT_EQ(ALARM_ACTION_PREVIEW | ALARM_ACTION_SOUND | ALARM_ACTION_OTHER2 | ALARM_ACTION_OTHER3, a.ActionFlags);
}

// Does not log in during set-up, because the first login is itself what these tests look at.
class DefaultLinkageTest : public DbFixture {
protected:
    // Runs before the configuration is initialised, so the setting is in place by the time of the
    // first login.
    void PrepareFiles() override { WriteFile(app + "app.ini", "[Meltra]\nCustom=1\n"); }
};

TEST_F(DefaultLinkageTest, WrittenOnceAtTheFirstLogin) {
    Login();
    Sql user(UserDb());
    EXPECT_EQ(Rows({{"-1", "11", "1|Alarm1.wav|3", "1|0|0", "00:00:00", "23:59:59"},
                    {"-1", "49", "1|Alarm1.wav|3", "1|0|0", "00:00:00", "23:59:59"},
                    {"-1", "151", "1|Alarm1.wav|3", "1|0|0", "00:00:00", "23:59:59"},
                    {"-1", "203", "1|Alarm1.wav|3", "1|0|0", "00:00:00", "23:59:59"}}),
              user.Query("SELECT VehiID, AlarmType, AlarmSound_Info, Other_Info, BegTime, EndTime FROM "
                         "TableAlarmLinkage ORDER BY ID;"));
    // This mark, not the presence of the rows, records that the defaults were written.
    EXPECT_EQ("1", user.One("SELECT Value FROM TableSetting WHERE Key = 'MeltraAlarmLinkFinish';"));
}

TEST_F(DefaultLinkageTest, SecondLoginWritesNothing) {
    Login();
    {
        Sql user(UserDb());
        // The rows go but the mark in TableSetting stays, so later logins must not bring the
        // defaults back.
        ASSERT_EQ(0, user.Exec("DELETE FROM TableAlarmLinkage;"));
    }
    Login(L"u", L"10.0.0.5");
    // Going back to the before-login state covers a fresh start as well as a repeated login.
    CMgrConfig::GetInstance()->Init(0);
    Login(L"u", L"10.0.0.5");
    Sql user(UserDb());
    EXPECT_EQ(0, user.Count("TableAlarmLinkage"));
}
