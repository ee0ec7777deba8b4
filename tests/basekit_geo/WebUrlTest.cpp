// Web links: the placeholder scanner, the page templates, URL-encoded values and
// the session only for the configured web server.
#include <cstring>

#include "GeoFixture.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/Factory.h"
#include "basekit/model/WebUrl.h"

namespace {

CWebUrl* web() { return CWebUrl::GetInstance(); }

// Stands in for the real session source. It writes no NUL and returns 0; the links below still
// hold exactly 64 'S', so the end of the session comes from the buffer's size.
int Session(char* buffer, int length) {
    // A session that fills the whole buffer: the link still ends where it should.
    std::memset(buffer, 'S', static_cast<size_t>(length));
    return 0;
}

}  // namespace

class WebUrlTest : public GeoFixture {
protected:
    void SetUp() override {
        GeoFixture::SetUp();
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"10.1.2.3", 6605, L"", L"op a", L"pw", L"10.1.2.3");
        // The whole record is read, changed and written back, so the login values set one line
        // above survive and only the web fields differ. With cWebHttps 0 the expected links start
        // with http.
        _tagGPSAppInfo info = CMgrAppInfo::GetInstance()->GetAppInfo();
        info.nWebPort = 8080;
        info.cWebHttps = 0;
        std::strcpy(info.szWebHost, "web.example");
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
        CWebUrl::SetSessionSource(&Session);
        // Item 9 is the number that [MAPTYPE] and toMap show, 12 in the expected texts.
        modelsettings::SetConfigItem(9, 12);
    }
    void TearDown() override {
        // The source is static and outlives the test object, so it must be cleared or later tests
        // would still get the 'S' session.
        CWebUrl::SetSessionSource(nullptr);
        CSvrVer::GetInstance()->SetSvrVer(0);
        GeoFixture::TearDown();
    }
    static std::wstring S() { return std::wstring(64, L'S'); }
};

TEST_F(WebUrlTest, PlaceholderScanner) {
    struct Case {
        const wchar_t *templ, *want;
    };
    // Names match in either case. An unclosed '[' drops the rest of the text, a second '['
    // replaces the first, and a stray ']' or an unknown name stays as written.
    const Case cases[] = {
        {L"[http]://[ip]:[port]/x", L"http://web.example:8080/x"},
        {L"a]b", L"a]b"},
        {L"a[]b", L"a[]b"},
        {L"a[HTTP b", L"a"},
        {L"[[IP]]", L"web.example]"},
        {L"[VEHINAME]/[X]", L"[VEHINAME]/[X]"},
        {L"m=[MAPTYPE]", L"m=12"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, web()->FormatWebUrl(c.templ, nullptr)) << c.templ;
}

TEST_F(WebUrlTest, PagesOfTheWebServer) {
    CSvrVer::GetInstance()->SetSvrVer(2);
    // Taken from the scanner itself, so the expected links hold for whichever language is loaded.
    const std::wstring lang = web()->FormatWebUrl(L"[LANG]", nullptr);
    EXPECT_EQ(L"http://web.example:8080/vorlan/index.html?userSession=" + S() + L"&lang=" + lang + L"&toMap=12&ctype=1",
              web()->GetWebInfoManager(1));
    CSvrVer::GetInstance()->SetSvrVer(1);
    EXPECT_EQ(L"http://web.example:8080/login.html?userSession=" + S(), web()->GetWebInfoManager(0));
    EXPECT_EQ(L"http://web.example:8080/vorlan/ryqManagement/VehicleStaffInfo.html?vehiId=42", web()->GetRYQOtherInfo(42));
    EXPECT_EQ(L"http://web.example:8080/product/quelvo/install/logo.png", web()->GetSvrLogoURL());

    _tagGPSVehiDevRelation rel{};
    std::strcpy(rel.DevIDNO, "a&b #1");
    // Negative on purpose: the number goes into the page's path with its sign, as /-2/.
    rel.FactoryType = -2;
    rel.ExtProtocol = 2;
    CDevBase* dev = CFactory::GetInstance()->CreateDeviceObject(0);
    dev->SetDevRelationInfo(&rel);
    // The '&' becomes %26, the blank '+' and the '#' %23; left raw, they would split the device
    // number into another parameter or a fragment.
    EXPECT_EQ(L"http://web.example:8080/vorlan/deviceSetting/-2/setting.html?lang=" + lang +
                  L"&DevIDNO=a%26b+%231&jsession=" + S(),
              web()->GetSetting(dev));
    EXPECT_NE(std::wstring::npos, web()->GetSBQueryDevInfo(dev).find(L"&DevIDNO=a%26b+%231&extra=1"));
    // Extended protocol 2 added extra=1 to the query link above; with 1 the configuration link has
    // no such parameter.
    rel.ExtProtocol = 1;
    dev->SetDevRelationInfo(&rel);
    EXPECT_EQ(std::wstring::npos, web()->GetSBParamerConf(dev).find(L"extra"));
    // Without a device the placeholder stays as written; with a device that has no vehicle it is
    // replaced by nothing.
    EXPECT_EQ(L"[VEHIIDNO]", web()->FormatWebUrl(L"[VEHIIDNO]", nullptr));
    EXPECT_EQ(L"", web()->FormatWebUrl(L"[VEHIIDNO]", dev)) << "no vehicle holds the device";
    CFactory::DeleteDeviceObject(dev);
}

TEST_F(WebUrlTest, SessionOnlyForTheConfiguredWebServer) {
    EXPECT_EQ(L"http://web.example:8080/a?s=" + S(), web()->FormatWebUrl(L"[HTTP]://[IP]:[PORT]/a?s=[SESSION]", nullptr));
    EXPECT_EQ(L"http://evil.example/a?s=", web()->FormatWebUrl(L"http://evil.example/a?s=[SESSION]", nullptr));
    // The configured address is a plain prefix of this link, yet the session stays empty: what
    // follows the port counts too.
    EXPECT_EQ(L"http://web.example:8080.evil/a?s=",
              web()->FormatWebUrl(L"http://web.example:8080.evil/a?s=[SESSION]", nullptr));
}

TEST_F(WebUrlTest, AlarmPagesCarryEncodedValues) {
    EXPECT_EQ(L"", web()->GetEvidenceCenter(nullptr));
    EXPECT_EQ(L"", web()->GetDriverIdentification(nullptr));
    _GPSVehicleAlarm a{};
    std::strcpy(a.Guid, "g&1");
    std::strcpy(a.DevIDNO, "dev1");
    a.AlarmType = -5;
    a.AlarmInfo = 7;
    // The year is stored as 24 and printed as 2024; the blank and colons of the time are encoded
    // as '+' and %3A.
    a.AlarmTime = {24, 1, 2, 3, 4, 5};
    a.Param[0] = 11;
    a.Param[1] = 12;
    // Param[3] comes out as driverId, while Param[0] and Param[1] become param1 and param2.
    a.Param[3] = 99;
    a.AlarmStatus = -1;
    std::strcpy(a.Text1, "a b \xC3\xA9");  // ANSI (GBK) bytes: widened, then UTF-8 encoded
    std::strcpy(a.Text2, "f1.jpg;f2.jpg");
    const std::wstring e = web()->GetEvidenceCenter(&a);
    EXPECT_NE(std::wstring::npos, e.find(L"index.html?guid=g%261&alarmType=-5&armStartTime=2024-01-02+03%3A04%3A05&lang="));
    const std::wstring d = web()->GetDriverIdentification(&a);
    EXPECT_NE(std::wstring::npos, d.find(L"?files=f1.jpg%3Bf2.jpg&alarmInfo=7&"));
    EXPECT_NE(std::wstring::npos, d.find(L"&driverId=99&param1=11&param2=12&devIdno=dev1&jsession=" + S()));
    EXPECT_NE(std::wstring::npos, d.find(L"&status=-1&"));
    // The user is the login name from SetUp. The match stops at the first '%' because the bytes
    // after it depend on the ANSI conversion.
    EXPECT_NE(std::wstring::npos, d.find(L"&user=op+a&content=a+b+%"));
}
