// Hostile records: unterminated texts, invalid UTF-8 and GBK, impossible dates and
// out-of-range enumerations give defined texts and values.
#include "ModelFixture.h"

using namespace modeltest;

class BadInputTest : public ModelTest {};

TEST_F(BadInputTest, UnterminatedAndInvalidTextsStayInsideTheirFields) {
    _tagGPSVehiDevRelation r;
    std::memset(&r, 0xFF, sizeof(r));  // no NUL anywhere, invalid UTF-8 throughout
    r.Online = 0;
    CVehicleBase* v = MakeVehicle("V", {r});
    _tagGPSDevInfo info;
    std::memset(&info, 0xC3, sizeof(info));  // truncated two-byte sequences everywhere
    info.LayoutKind = 99;
    info.ChnCount = 255;
    v->SetDevInfo(&info);
    const CVehicleFunc h(v);
    for (int id = 1; id <= 46; ++id) (void)h.GetDevStr(id, 3);
    for (int id = 1; id <= 66; ++id) (void)h.GetDevInt(id);
    EXPECT_EQ(h.GetDevStr(VS_CHN_NAME, 200), L"CH201");  // beyond the 12 record names
    EXPECT_EQ(h.GetDevStr(VS_TEXT_68, 0).size(), 16u);  // one replacement per byte, at most the field
    CDevFunc d = v->GetDevByIndex(1);
    ASSERT_TRUE(d.IsValid());
    for (int id = 1; id <= 18; ++id) (void)d.GetDevStr(id, 5);
    EXPECT_EQ(d.GetDevStr(DS_IDNO).size(), 32u);
    EXPECT_EQ(d.GetDevStr(DS_TEXT_900).size(), 53u);
    EXPECT_EQ(v->GetVehicleIDNOForChar()[125], '\0');  // merged text always ends in its buffer

    // Old server: the same bytes as GBK (0xFF is no GBK lead byte).
    SetServer(true, false);
    EXPECT_FALSE(h.GetDevStr(VS_NAME).empty());
    EXPECT_FALSE(d.GetDevStr(DS_SIM).empty());
}

TEST_F(BadInputTest, ImpossibleDatesAndEnumerations) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("D", 1)});
    auto s = State("D", T(2026, 2, 31, 25, 61, 62));  // day 31 in February, hour 25, minute 61
    s.Gps.Time.Month = 15;
    v->UpdateVehiRunning(&s, 1);
    modelsettings::SetConfigItem(67, 1);
    _tagGPSTime t{};
    int seconds = 0;
    (void)v->GetLostInfo(t, seconds);  // defined, whatever the answer
    EXPECT_EQ(v->GetVehiTimeText(), L"2026-15-31 25:61:62");  // printed as received
    EXPECT_EQ(v->HasVehiRunning(), 1);

    _tagGPSDevInfo info = *v->GetDeviceInfo();
    info.ServiceFlag = 1;
    info.ServiceStart = 0xFFFFFFFFu;
    info.ServiceDays = -128;
    info.ServiceMonths = 127;
    info.PeriodMonths = 127;
    info.ServiceEnded = -7;
    SetServer(false, false);
    v->SetDevInfo(&info);
    const int status = v->GetServiceStatus();
    EXPECT_TRUE(status == 1 || status == 16 || status == 256);
    (void)v->IsServiceExpired();
    SetServer(false, true);
    EXPECT_EQ(v->GetServiceStateText(), L"Service state:-7");
    EXPECT_EQ(v->IsMatchFilter(-1, -1, -1), 0);

    CDevFunc d = v->GetDevByIndex(1);
    d.GetDevRelationInfo()->DevKind = 12345;
    EXPECT_EQ(d.GetData()->IsMatchDevKind(-1), 0);
    d.SetPTZStatus(99, 3);
    EXPECT_EQ(d.GetPTZStatus(0, 3), 0);
    int reason = 0;
    auto net = State("D", T(2026, 6, 15, 12));
    net.Gps.NetWord = 0xFFFFFFFFu;
    d.UpdateVehiRunning(&net, 0);
    (void)d.IsEnableOpenVedio(reason);
    EXPECT_EQ(d.GetDevInt(DI_FLOW_OVER_LIMIT), 0);
}
