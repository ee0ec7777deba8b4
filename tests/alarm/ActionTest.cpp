// Linkage actions through the plug-ins, stored in basekit's user.db of the login.
#include "AlarmFixture.h"

using namespace alarmtest;
using dbtest::Sql;

namespace {

_tagAlarmBaseAction Action(int vehicle, int type, int begin = 3600, int sound = 5) {
    _tagAlarmBaseAction a;
    std::memset(&a, 0, sizeof(a));
    a.VehiID = vehicle;
    a.AlarmType = type;
    a.BegTime = begin;
    a.EndTime = 7200;
    a.SoundValue = sound;
    a.ActionFlags = 0x3;
    return a;
}

// A record as a careless host hands it over: every byte set.
_tagAlarmBaseAction Dirty(int vehicle, int type) {
    _tagAlarmBaseAction a;
    std::memset(&a, 0x5A, sizeof(a));
    a.VehiID = vehicle;
    a.AlarmType = type;
    return a;
}

}  // namespace

class ActionTest : public AlarmFixture {
protected:
    int Rows(const std::string& where = "1") {
        Sql user(UserDb());
        return std::stoi(user.One("SELECT count(*) FROM TableAlarmLinkage WHERE " + where + ";"));
    }
};

TEST_F(ActionTest, VehicleRowThenDefaultRowThenBuiltInDefault) {
    Plugin& p = Base();
    p.Start();
    // Nothing stored: the built-in default, whatever the caller left in the record.
    _tagAlarmBaseAction a = Dirty(7, 85);
    ASSERT_EQ(0, p.PA_GetDevAction(&a));
    EXPECT_EQ(-1, a.VehiID);
    EXPECT_EQ(45, a.AlarmType);
    EXPECT_EQ(1, a.AlarmInfo);
    EXPECT_EQ(0, a.BegTime);
    EXPECT_EQ(86399, a.EndTime);
    EXPECT_EQ(3, a.SoundValue);
    EXPECT_EQ(30, a.RecordValue2);
    EXPECT_EQ(30, a.PreviewValue3);
    EXPECT_EQ(0, a.ActionFlags);
    EXPECT_EQ(0, a.SoundFile[0]);
    EXPECT_EQ(0, a.SnapshotValue1);
    EXPECT_EQ(0, a.RecordValue1);

    // A stored default of 45 answers vehicle 7's end code 85.
    const _tagAlarmBaseAction def = Action(3, 45, 600, 9);
    ASSERT_EQ(0, p.PA_SetDefultAction(&def));
    EXPECT_EQ(3, def.VehiID);  // the caller's record is not changed
    EXPECT_EQ(1, Rows("VehiID = -1 AND AlarmType = 45"));
    a = Dirty(7, 85);
    ASSERT_EQ(0, p.PA_GetDevAction(&a));
    EXPECT_EQ(-1, a.VehiID);
    EXPECT_EQ(45, a.AlarmType);
    EXPECT_EQ(600, a.BegTime);
    EXPECT_EQ(9, a.SoundValue);
    EXPECT_EQ(0x3, a.ActionFlags);

    // The vehicle's own row wins; PA_UpdateAction stores it.
    const _tagAlarmBaseAction own = Action(7, 45, 1200, 4);
    ASSERT_EQ(0, p.PA_UpdateAction(&own));
    a = Dirty(7, 45);
    ASSERT_EQ(0, p.PA_GetDevAction(&a));
    EXPECT_EQ(7, a.VehiID);
    EXPECT_EQ(1200, a.BegTime);
    EXPECT_EQ(4, a.SoundValue);
    a = Dirty(0, 45);
    ASSERT_EQ(0, p.PA_GetDefultAction(&a));
    EXPECT_EQ(-1, a.VehiID);
    EXPECT_EQ(600, a.BegTime);
}

TEST_F(ActionTest, RefusedTypesAndVehicles) {
    Plugin& p = Base();
    _tagAlarmBaseAction a = Action(7, 45);
    EXPECT_EQ(1, p.PA_GetDevAction(&a));  // before PA_Initialize
    EXPECT_EQ(1, p.PA_SetDefultAction(&a));
    p.Start();
    for (int type : {95, 113, 9999}) {
        a = Action(7, type);
        EXPECT_EQ(1, p.PA_GetDevAction(&a)) << type;
        EXPECT_EQ(1, p.PA_GetDefultAction(&a)) << type;
        EXPECT_EQ(1, p.PA_SetDefultAction(&a)) << type;
        EXPECT_EQ(1, p.PA_UpdateAction(&a)) << type;
    }
    // -100 is registered: a vehicle's action works, a default does not.
    a = Action(7, -100);
    EXPECT_EQ(0, p.PA_GetDevAction(&a));
    a = Action(7, -100);
    EXPECT_EQ(1, p.PA_GetDefultAction(&a));
    // Defaults go through PA_SetDefultAction only.
    a = Action(-1, 45);
    EXPECT_EQ(1, p.PA_UpdateAction(&a));
    EXPECT_EQ(0, Rows());
}

TEST_F(ActionTest, BatchStoreInOneTransaction) {
    Plugin& p = Base();
    p.Start();
    // A first record of an unregistered type stores none, the registered ones after it neither.
    const _tagAlarmBaseAction refused[] = {Action(7, 95), Action(7, 11), Action(8, 11)};
    EXPECT_EQ(1, p.PA_SetDevAction(3, refused));
    EXPECT_EQ(0, Rows());
    // Only the first type is checked; the others are stored as they are (no start code).
    const _tagAlarmBaseAction batch[] = {Action(7, 11, 100), Action(8, 61, 200), Action(9, 12, 300)};
    EXPECT_EQ(0, p.PA_SetDevAction(3, batch));
    EXPECT_EQ(3, Rows());
    EXPECT_EQ(1, Rows("VehiID = 8 AND AlarmType = 61"));
    EXPECT_EQ(0, p.PA_SetDevAction(0, batch));
    EXPECT_EQ(0, p.PA_SetDevAction(3, nullptr));
    // Storing again replaces the row of the same vehicle and type.
    const _tagAlarmBaseAction again = Action(7, 11, 900);
    EXPECT_EQ(0, p.PA_SetDevAction(1, &again));
    EXPECT_EQ(3, Rows());
    EXPECT_EQ("00:15:00", Sql(UserDb()).One("SELECT BegTime FROM TableAlarmLinkage WHERE VehiID = 7;"));
}

TEST_F(ActionTest, CustomAlarmActionsUseTheCustomKey) {
    Plugin& p = Plus();  // no PA_Initialize needed for actions
    ASSERT_EQ(0, p.PA_SetModule(p.handle()));
    const int key2 = (2 << 16) | 113;
    const _tagAlarmBaseAction def = Action(0, 2, 60, 6);
    ASSERT_EQ(0, p.PA_SetDefultAction(&def));
    EXPECT_EQ(1, Rows("VehiID = -1 AND AlarmType = " + std::to_string(key2)));
    _tagAlarmBaseAction a = Dirty(7, 2);
    ASSERT_EQ(0, p.PA_GetDevAction(&a));
    EXPECT_EQ(-1, a.VehiID);
    EXPECT_EQ(key2, a.AlarmType);
    EXPECT_EQ(60, a.BegTime);
    // A record read back holds the key; storing it again keeps that key.
    a.VehiID = 7;
    ASSERT_EQ(0, p.PA_SetDevAction(1, &a));
    ASSERT_EQ(0, p.PA_UpdateAction(&a));
    EXPECT_EQ(1, Rows("VehiID = 7 AND AlarmType = " + std::to_string(key2)));
    EXPECT_EQ(0, Rows("AlarmType = " + std::to_string((113 << 16) | 113)));
    // Sub-types in a batch, each under its own key; the caller's records stay.
    const _tagAlarmBaseAction batch[] = {Action(8, 44), Action(8, 45)};
    ASSERT_EQ(0, p.PA_SetDevAction(2, batch));
    EXPECT_EQ(44, batch[0].AlarmType);
    EXPECT_EQ(1, Rows("VehiID = 8 AND AlarmType = " + std::to_string((44 << 16) | 113)));
    EXPECT_EQ(1, Rows("VehiID = 8 AND AlarmType = " + std::to_string((45 << 16) | 113)));
    // A field whose low 16 bits are 113 with bit 15 set is no custom key: it is the
    // sub-type 0x8071 and stored under that sub-type's key.
    const _tagAlarmBaseAction high = Action(9, int((2u << 16) | 0x8071u));
    ASSERT_EQ(0, p.PA_SetDevAction(1, &high));
    EXPECT_EQ(1, Rows("VehiID = 9 AND AlarmType = " + std::to_string(int32_t((0x8071u << 16) | 113u))));
    EXPECT_EQ(0, Rows("VehiID = 9 AND AlarmType = " + std::to_string(int32_t((2u << 16) | 0x8071u))));
    a = Action(0, -2);
    EXPECT_EQ(1, p.PA_GetDefultAction(&a));
}

TEST_F(ActionTest, AStoreThatFailsIsReported) {
    Plugin& p = Base();
    p.Start();
    // A second login whose user.db cannot be created (a file stands where its folder goes).
    WriteFile(LoginFolder("v_10.0.0.6"), "not a folder");
    Login(L"v", L"10.0.0.6");
    const _tagAlarmBaseAction a = Action(7, 11);
    EXPECT_EQ(1, p.PA_SetDefultAction(&a));
    EXPECT_EQ(1, p.PA_SetDevAction(1, &a));
    _tagAlarmBaseAction back = Dirty(7, 11);
    EXPECT_EQ(0, p.PA_GetDevAction(&back));  // the built-in default
    EXPECT_EQ(86399, back.EndTime);
}
