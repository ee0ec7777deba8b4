// Code-to-text tables over the real language fragment.
#include <gtest/gtest.h>

#include <QComboBox>

#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "QtApp.h"
#include "ThemeLanguage.h"
#include "platform/core/Text.h"

namespace {

// Items 310 and 644 are set in the configuration store, over folders of the test's own.
void SetItem(int item, int value) { CConfigLumaraINI::GetInstance()->UpdateIniInt(item, value); }

// Compares the code-to-text functions with entries of the language file, and with literal texts
// where no entry applies. SetUp loads the language, points the configuration at the test's own
// folders and zeroes items 310 and 644, which some of the functions read. TearDown zeroes them
// again and removes the alarm formatter, because both outlive a single test. The marker names are
// the exception: they are built once per process, so one test covers them all.
class CodeTextsTest : public themetest::ThemeModelTest {
protected:
    void SetUp() override {
        ThemeModelTest::SetUp();
        CMgrConfig::GetInstance()->InitBeforeLogin(folders.WPath(), folders.WPath());
        CConfigLumaraINI::GetInstance()->Init();
        SetItem(310, 0);
        SetItem(644, 0);
        // A missing fragment stops the test here; otherwise empty texts could match empty texts.
        ASSERT_EQ(T(27001), L"Normal");  // the fragment is loaded
    }
    void TearDown() override {
        SetItem(310, 0);
        SetItem(644, 0);
        // RecordingTypeWithItsAlarms leaves its formatter installed, while its own earlier checks
        // count on none being there.
        SetFormatAlarmString(nullptr);
        ThemeModelTest::TearDown();
    }
    // Members are destroyed after TearDown, so the folder still exists while the items are being
    // reset.
    themetest::TempDir folders;
};

TEST_F(CodeTextsTest, SingleTablesAndTheirDefaults) {
    // The weekday rows follow the remainder by 7: 8 leaves 1 and gives 80103, 6 gives 80108, and
    // 0, 7 and -7 leave 0 and give 80109. A negative remainder has no text: -1 stays -1 and
    // INT32_MIN leaves -2.
    struct Case {
        std::wstring (*f)(int);
        int code;
        int id;  // 0: the text below
        const wchar_t* text;
    } const cases[] = {
        {GetFileType, 0, 27001, nullptr},       {GetFileType, 1, 27002, nullptr},
        {GetFileType, 2, 0, L""},               {GetRecTypeStr, 1, 27002, nullptr},
        {GetRecTypeStr, 2, 27001, nullptr},     {GetGpsFileTypeStr, 5, 84257, nullptr},
        {GetGpsFileTypeStr, 3, 0, L"Type:3"},   {GetGpsFileTypeStr, -7, 0, L"Type:-7"},
        {GetNetWorkStatus, 3, 84506, nullptr},  {GetNetWorkStatus, 9, 0, L"unknow net type"},
        {GetColorByIndex, 8, 84271, nullptr},   {GetColorByIndex, 91, 84271, nullptr},
        {GetColorByIndex, 6, 84270, nullptr},   {GetColorByIndex, 93, 84270, nullptr},
        {GetColorByIndex, 7, 84263, nullptr},   {GetWarnSrc, 3, 33244, nullptr},
        {GetWarnSrc, 0, 84263, nullptr},        {GetWarnType, 1, 31013, nullptr},
        {GetWarnType, 2, 33245, nullptr},       {GetWarnType, 13, 33256, nullptr},
        {GetWarnType, 14, 84263, nullptr},      {GetWarnClass, 1, 33258, nullptr},
        {GetWarnClass, 2, 0, L""},              {GetRunDir, 5, 31093, nullptr},
        {GetRunDir, 0, 31092, nullptr},         {GetAutoStation, -1, 31095, nullptr},
        {GetAutoStation, 0, 31094, nullptr},    {FormatWeekString, 7, 80109, nullptr},
        {FormatWeekString, 0, 80109, nullptr},  {FormatWeekString, 8, 80103, nullptr},
        {FormatWeekString, 6, 80108, nullptr},  {FormatWeekString, -1, 0, L""},
        {FormatWeekString, -7, 80109, nullptr}, {FormatWeekString, INT32_MIN, 0, L""},
    };
    for (const Case& c : cases) {
        const std::wstring want = c.id ? T(c.id) : std::wstring(c.text);
        // An id absent from the language file would make the expected text empty, and a function
        // returning nothing would then pass.
        if (c.id) ASSERT_FALSE(want.empty()) << c.id;
        EXPECT_EQ(c.f(c.code), want) << c.code;
    }
    EXPECT_EQ(GetColorByIndex(8), GetColorByIndex(91));
}

TEST_F(CodeTextsTest, DeviceControlKinds) {
    EXPECT_EQ(GetDevCtrlTypeStr(1, 0), T(16070));
    EXPECT_EQ(GetDevCtrlTypeStr(6, 0), T(16075));
    EXPECT_EQ(GetDevCtrlTypeStr(10, 0), T(64103));
    // Kind 13 picks its text by the second argument, whereas kind 14 appends that number to its
    // text.
    EXPECT_EQ(GetDevCtrlTypeStr(13, 1), T(64104));
    EXPECT_EQ(GetDevCtrlTypeStr(13, 0), T(64105));
    EXPECT_EQ(GetDevCtrlTypeStr(14, 3), T(64108) + L" 3");
    EXPECT_EQ(GetDevCtrlTypeStr(18, 0), T(20036));
    EXPECT_EQ(GetDevCtrlTypeStr(23, 0), T(16082));
    // Gaps between the known kinds give an empty text, as do values outside the range.
    for (int kind : {0, 11, 12, 19, 22, 24, -1}) EXPECT_EQ(GetDevCtrlTypeStr(kind, 1), L"") << kind;
}

TEST_F(CodeTextsTest, RecordingAlarmFilter) {
    EXPECT_EQ(IsRecFileAlarmStatus(0, 4, 1), 0);
    EXPECT_EQ(IsRecFileAlarmStatus(2, 4, 0), 0);
    EXPECT_EQ(IsRecFileAlarmStatus(1, 4, 0), 1);
    // Item 310 acts as a mask on the second argument: 4 & 3 is 0 and the file is refused, 4 & 6 is
    // 4 and it passes. A value of 0 filters nothing.
    SetItem(310, 3);
    EXPECT_EQ(IsRecFileAlarmStatus(1, 4, 1), 0);
    SetItem(310, 6);
    EXPECT_EQ(IsRecFileAlarmStatus(1, 4, 1), 1);
    SetItem(310, 0);
    EXPECT_EQ(IsRecFileAlarmStatus(1, 4, 1), 1);
}

TEST_F(CodeTextsTest, RecordingTypeWithItsAlarms) {
    CVehicleBase* v = MakeVehicle("Bus 7", {modeltest::DevRecord("100", 1)});
    // The record is copied, changed and handed back through SetDevInfo; the assertion below
    // confirms that the vehicle took the new name.
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    modeltest::SetText(reinterpret_cast<char*>(&info) + vehirec::kIOName1, 16, "Door");
    v->SetDevInfo(&info);
    ASSERT_EQ(v->GetIOName(0), L"Door");

    // 0x201 has bits 0 and 9 set: bit 0 is the emergency alarm, and bit 9 takes the vehicle's
    // first input name. Without a vehicle that second part is left out.
    EXPECT_EQ(GetFileTypeEx(v, 1, 0x201, 1), T(31004) + L"; Door");
    EXPECT_EQ(GetFileTypeEx(nullptr, 1, 0x201, 1), T(31004));
    EXPECT_EQ(GetFileTypeEx(v, 1, 0x3, 1), T(31004) + L"; " + T(31013));
    EXPECT_EQ(GetFileTypeEx(nullptr, 1, 1 << 23, 1), T(27002));  // no bit with a text
    EXPECT_EQ(GetFileTypeEx(v, 1, 0, 0), T(27002));
    EXPECT_EQ(GetFileTypeEx(v, 1, 5, 0), T(27002));  // no formatter installed
    // Alarms are added for type 1 alone; types 0 and 2 ignore the alarm value.
    EXPECT_EQ(GetFileTypeEx(v, 0, 5, 1), T(27001));
    EXPECT_EQ(GetFileTypeEx(v, 2, 5, 1), L"");

    SetFormatAlarmString([](int dev, int alarm, int extra) {
        return platform::Format(L"dev %d alarm %d extra %d", dev, alarm, extra);
    });
    EXPECT_EQ(GetFileTypeEx(v, 1, 5, 0), platform::Format(L"dev %d alarm 5 extra 0", v->GetMainDevID()));
    // The fourth argument is not handed on as the formatter's extra value: 2 goes in and 0 comes
    // out. A null vehicle counts as device 0.
    EXPECT_EQ(GetFileTypeEx(nullptr, 1, 5, 2), L"dev 0 alarm 5 extra 0");
}

// The marker table is built once per process: this is the only test that touches it.
TEST_F(CodeTextsTest, MarkerNamesAreFixedAtTheFirstCall) {
    // A QComboBox needs a running application object.
    uitest::EnsureApp();
    // The item has to be set before the first name is asked for, since that call fixes the whole
    // table; switching it back further down changes nothing.
    SetItem(644, 1);
    EXPECT_EQ(GetMarkerTypeName(3), L"二级区域");
    EXPECT_EQ(GetMarkerTypeName(5), L"绿色围栏");
    EXPECT_EQ(GetMarkerTypeName(1), T(69419));
    EXPECT_EQ(GetMarkerTypeName(10), T(69434));
    EXPECT_EQ(GetMarkerTypeName(12), T(69428));
    for (int kind : {0, -1, 13, INT32_MIN}) EXPECT_EQ(GetMarkerTypeName(kind), L"") << kind;
    SetItem(644, 0);
    EXPECT_EQ(GetMarkerTypeName(3), L"二级区域");

    QComboBox box;
    FullComboBoxMarkerType(box);
    // An empty entry with data -1 comes first, followed by types 2 to 12. Type 1 is left out,
    // which is why row i holds type i + 1.
    ASSERT_EQ(box.count(), 12);
    EXPECT_EQ(box.itemText(0).toStdWString(), L"");
    EXPECT_EQ(box.itemData(0).toLongLong(), -1);
    for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(box.itemData(i).toLongLong(), i + 1);
        EXPECT_EQ(box.itemText(i).toStdWString(), GetMarkerTypeName(i + 1));
    }
}

}  // namespace
