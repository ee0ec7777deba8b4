// The vehicle model reads the server age, variant bits, vocabulary, shields and
// units from these managers themselves.
#include "SwitchesFixture.h"

#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/StatusEnv.h"

namespace swtest {
namespace {

using ModelSeamTest = SwitchesTest;

TEST_F(ModelSeamTest, ModelSeesTheManagers) {
    // Bit 31 is the sign bit, so this mask is a negative int. The query still has to find it, and
    // bit 15 beside it.
    CVersionsMgr::GetInstance()->SetVersionValue((1 << 15) | (1 << 31));
    EXPECT_TRUE(model::IsVersions(15));
    EXPECT_TRUE(model::IsVersions(31));
    EXPECT_FALSE(model::IsVersions(3));

    // A zeroed record has server version 0, which counts as old; raising that one field to 1 is
    // enough to change the model's answer.
    _tagGPSAppInfo info{};
    CMgrAppInfo::GetInstance()->SetAppInfo(info);
    EXPECT_TRUE(model::IsVersionOld());
    info.cSvrVersion = 1;
    CMgrAppInfo::GetInstance()->SetAppInfo(info);
    EXPECT_FALSE(model::IsVersionOld());

    CSvrVer::GetInstance()->SetSvrVer(2);
    EXPECT_TRUE(model::IsSvrVerV7());
    EXPECT_EQ(model::LanguageTerm(1), Text(1001));
    // The person-only mode also switches the vocabulary: term 1 was text 1001 before and is text
    // 11013 now.
    CSvrVer::GetInstance()->SetSvrMode(1001);
    EXPECT_TRUE(model::IsOnlySupportSvrPeople());
    EXPECT_EQ(model::LanguageTerm(1), Text(11013));
    EXPECT_EQ(model::LangText(39664), L"L");
}

TEST_F(ModelSeamTest, StatusTextsSeeShieldsAndUnits) {
    const int keys[] = {42};
    CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(keys, 1);
    EXPECT_TRUE(status::IsAlarmShielded(42));
    EXPECT_FALSE(status::IsAlarmShielded(43));
    const int shields[] = {509};
    CUserPrivilegeManger::GetInstance()->SetShieldPrivilege(shields, 1);
    EXPECT_TRUE(status::IsPrivilegeShield(509));
    WriteFile("config.ini", "[CONFIG]\nSPEEDUNIT=2\n");
    _tagGPSVehicleGps gps{};
    // With unit 2 the distance is shown in nautical miles: 100000 m are 100 km, and 100 / 1.852 =
    // 53.996, which rounds to 54.00.
    gps.Mileage = 100000;  // metres
    EXPECT_EQ(CGPSStatusParse(gps).FormatLiCheng2String(), L"54.00 n mile");
    EXPECT_EQ(model::ReadIniInt(31), 2);
}

}  // namespace
}  // namespace swtest
