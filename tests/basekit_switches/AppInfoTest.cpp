// Login and server information, server predicates, web address and aliases.
#include "SwitchesFixture.h"

namespace swtest {
namespace {

using AppInfoTest = SwitchesTest;

// Every byte starts at zero, so fields that are not passed in read as 0, and copying at most one
// character less than the field holds leaves the host terminated however long it is.
_tagGPSAppInfo Record(int8_t version, int8_t level, int8_t https, int port, const char* host) {
    _tagGPSAppInfo r;
    std::memset(&r, 0, sizeof(r));
    r.cSvrVersion = version;
    r.cVersionEx = level;
    r.cWebHttps = https;
    r.nWebPort = port;
    std::strncpy(r.szWebHost, host, sizeof(r.szWebHost) - 1);
    return r;
}

// The record is read back as raw bytes, so a changed field order or padding fails here even where
// access by name would still work. The host field starts at offset 8 and holds 288 bytes, which
// puts the server version at 8 + 288 = 296 and the level right behind it at 297.
TEST_F(AppInfoTest, RecordLayoutAndLevels) {
    _tagGPSAppInfo r = Record(1, 4, 1, 8080, "web.example");
    r.reserve1[3] = 0x77;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[296], 1);
    EXPECT_EQ(bytes[297], 4);
    EXPECT_EQ(bytes[316], 1);
    // The port is stored low byte first: 8080 is 0x1F90, so byte 4 holds 0x90 and byte 5 holds
    // 0x1F.
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 8080);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 8)), "web.example");

    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    app->SetAppInfo(r);
    EXPECT_EQ(app->GetAppInfo().reserve1[3], 0x77);  // carried unchanged

    // Each row gives a level and the expected answer of every predicate. The predicates switch on
    // at thresholds: the 1024 text at level 1, map loading and label encoding by level 3, the
    // UTF-8 speech text at 5 and the last three by 8. Level 4 against 5 pins one edge exactly. Old
    // means level 0 itself, so -1 answers 0 everywhere, and 100 behaves like 8.
    struct Case {
        int8_t level;
        int old, tts1024, loadMap, labelUtf8, ttsUtf8, trans2048, multi, other;
    } cases[] = {
        {0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0, 0, 0}, {3, 0, 1, 1, 1, 0, 0, 0, 0},
        {4, 0, 1, 1, 1, 0, 0, 0, 0}, {5, 0, 1, 1, 1, 1, 0, 0, 0}, {8, 0, 1, 1, 1, 1, 1, 1, 1},
        {-1, 0, 0, 0, 0, 0, 0, 0, 0}, {100, 0, 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        app->SetAppInfo(Record(0, c.level, 0, 0, ""));
        EXPECT_EQ(app->IsVersionExOld(), c.old) << int(c.level);
        EXPECT_EQ(app->IsVersionExTTS1024(), c.tts1024) << int(c.level);
        EXPECT_EQ(app->IsVersionExServerLoadMap(), c.loadMap) << int(c.level);
        EXPECT_EQ(app->IsVersionExMapLableUtf8(), c.labelUtf8) << int(c.level);
        EXPECT_EQ(app->IsVersionExTTSUtf8(), c.ttsUtf8) << int(c.level);
        EXPECT_EQ(app->IsVersionExTrans2048(), c.trans2048) << int(c.level);
        EXPECT_EQ(app->IsVersionExMutliPlayback(), c.multi) << int(c.level);
        EXPECT_EQ(app->IsVersionExOtherParam(), c.other) << int(c.level);
    }
    // The two predicates are not opposites: a version of -1 is neither old nor UTF, because one
    // tests for 0 and the other for at least 1.
    for (int8_t v : {int8_t(0), int8_t(1), int8_t(2), int8_t(-1)}) {
        app->SetAppInfo(Record(v, 0, 0, 0, ""));
        EXPECT_EQ(app->IsVersionOld(), v == 0 ? 1 : 0);
        EXPECT_EQ(app->IsVersionOldUtf(), v >= 1 ? 1 : 0);
    }
}

TEST_F(AppInfoTest, LoginValuesAndWebAddress) {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    // nothing set: old server, http with port 0 and no host
    EXPECT_EQ(app->IsVersionOld(), 1);
    EXPECT_EQ(app->GetWebUrl(), L"");
    EXPECT_EQ(app->GetLoginUsr(), L"");

    // The server address goes in twice. The first argument comes back from GetDirSvrIP(1) and the
    // last one from GetDirSvrIP(0), so the two differ here to show which is which.
    app->SetLoginInfo(L"10.1.2.3", 6605, L"Fleet Co", L"aDmIn", L"secret", L"gps.example");
    EXPECT_EQ(app->GetLoginUsr(), L"aDmIn");
    EXPECT_EQ(app->GetLoginCmp(), L"Fleet Co");
    EXPECT_EQ(app->GetLoginPwd(), L"secret");
    EXPECT_EQ(app->GetDirSvrPort(), 6605);
    EXPECT_EQ(app->GetDirSvrIP(1), L"10.1.2.3");
    EXPECT_EQ(app->GetDirSvrIP(0), L"gps.example");
    EXPECT_EQ(app->IsAdmin(), 0);  // the name alone makes no administrator

    app->SetAppInfo(Record(1, 0, 1, 8080, ""));
    EXPECT_EQ(app->GetWebUrl(), L"https://10.1.2.3:8080/");
    EXPECT_EQ(app->GetWebHttps(), 1);
    EXPECT_EQ(app->GetWebPort(), 8080);
    wchar_t buffer[260];
    app->GetWebUrl(buffer);
    EXPECT_EQ(std::wstring(buffer), L"https://10.1.2.3:8080/");

    // A host in the record replaces both login addresses, whichever index is asked for. The port
    // is written into the URL even when it is 80, the default for http.
    app->SetAppInfo(Record(1, 0, 0, 80, "web.example"));
    EXPECT_EQ(app->GetDirSvrIP(0), L"web.example");
    EXPECT_EQ(app->GetDirSvrIP(1), L"web.example");
    EXPECT_EQ(app->GetWebUrl(), L"http://web.example:80/");

    app->ClearLoginPwd();
    EXPECT_EQ(app->GetLoginPwd(), L"");
}

TEST_F(AppInfoTest, HostileHostsAndFolderNames) {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    app->SetLoginInfo(L"10.1.2.3", 6605, L"c", L"../../etc", L"", L"10.1.2.3");
    // Each of these hosts fails the host check and is treated like an empty one: address and URL
    // fall back to the login address. Separators, a user part, a query, a leading dash, a blank
    // and bytes outside ASCII are covered one by one.
    for (const char* host : {"../../tmp", "evil.example/x", "a@b", "x?y", "..", "-x", "a b", "\xff\xfe"}) {
        app->SetAppInfo(Record(1, 0, 0, 80, host));
        EXPECT_EQ(app->GetDirSvrIP(1), L"10.1.2.3") << host;
        EXPECT_EQ(app->GetWebUrl(), L"http://10.1.2.3:80/") << host;
    }
    _tagGPSAppInfo unterminated = Record(1, 0, 0, 80, "");
    // The whole field is filled, terminator included, so the reader has to stop at the field size
    // by itself. Such a host is dropped, not cut to fit.
    std::memset(unterminated.szWebHost, 'a', sizeof(unterminated.szWebHost));
    app->SetAppInfo(unterminated);
    EXPECT_EQ(app->GetDirSvrIP(1), L"10.1.2.3");  // 288 characters: no host

    // a typed address that is no host gives no URL
    app->SetLoginInfo(L"x/../y", 6605, L"c", L"u", L"", L"x/../y");
    app->SetAppInfo(Record(1, 0, 0, 80, ""));
    EXPECT_EQ(app->GetWebUrl(), L"");

    // folder name of the login: each part one safe component
    app->SetLoginInfo(L"10.1.2.3", 6605, L"c", L"../../etc", L"", L"a/b\\c");
    // User name and entered address are encoded separately and joined with an underscore. Dots
    // stay, a slash becomes %2F and a backslash %5C, so "a/b\c" turns into "a%2Fb%5Cc" and the
    // result holds no separator.
    EXPECT_EQ(app->GetLoginFolderName(), L"..%2F..%2Fetc_a%2Fb%5Cc");
    // A component of two dots would mean the parent folder and an empty one no folder at all, so
    // both become an underscore.
    EXPECT_EQ(EncodePathComponent(L".."), L"_");
    EXPECT_EQ(EncodePathComponent(L""), L"_");
    // Characters outside ASCII are written as their UTF-8 bytes, three for each of these two.
    EXPECT_EQ(EncodePathComponent(L"用户"), L"%E7%94%A8%E6%88%B7");
    // The result is cut to 64 characters, so two long names with the same beginning can end up
    // equal.
    EXPECT_EQ(EncodePathComponent(std::wstring(100, L'x')).size(), 64u);
    EXPECT_TRUE(IsValidHostText(L"[::1]"));
    EXPECT_TRUE(IsValidHostText(L"gps-1.example.com"));
    // 253 characters are a host name, 254 are not.
    const std::wstring label(63, L'a');
    // Three labels of 63 with a dot each make 192, and 61 more make 253. One more character gives
    // a last label of 62, still within the 63 a label may have, so the refusal below comes from
    // the total length alone.
    const std::wstring longest = label + L"." + label + L"." + label + L"." + std::wstring(61, L'b');
    ASSERT_EQ(longest.size(), 253u);
    EXPECT_TRUE(IsValidHostText(longest));
    EXPECT_FALSE(IsValidHostText(longest + L"b"));
}

TEST_F(AppInfoTest, AliasesOnlyFromAnEnabledSetting) {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    // Both variant values are set before there is an alias file, so the unchanged names below are
    // due to the absent file and not to a variant that switches aliases off.
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 3);
    CVersionsMgr::GetInstance()->SetSubVersionValue(1);

    // no alias file: nothing is replaced, no test server
    app->SetLoginInfo(L"", 0, L"", L"u", L"", L"12");
    EXPECT_EQ(app->FalseIP2TrueIP(L"12"), L"12");
    EXPECT_EQ(app->FalseIP2TrueIP(L"devbox"), L"devbox");
    EXPECT_EQ(app->IsTestIP(), 0);

    WriteFile("ServerAlias.ini",
              "[DisplayAlias]\nEnable=1\nCount=2\nAlias1=Server B\nAddress1=203.0.113.2\n"
              "Alias2=Server A\nAddress2=203.0.113.1\n"
              "[TestServer]\nEnable=1\nCount=1\nWord1=devbox\nAddress1=192.0.2.50\nNetworkPrefix=192.0.2.\n");
    app->SetAliasFile(WPath("ServerAlias.ini"));
    // Lookups work in both directions between alias and address, and a text found in neither table
    // comes back as it went in.
    EXPECT_EQ(app->FalseIP2TrueIP(L"Server A"), L"203.0.113.1");
    EXPECT_EQ(app->TrueIP2False(L"203.0.113.2"), L"Server B");
    EXPECT_EQ(app->TrueIP2False(L"203.0.113.9"), L"203.0.113.9");
    EXPECT_EQ(app->FalseIP2TrueIP(L"gps.example"), L"gps.example");
    EXPECT_EQ(app->FalseIP2TrueIP(L"devbox"), L"192.0.2.50");
    EXPECT_EQ(app->FalseIP2TrueIP(L"DEVBOX"), L"DEVBOX");  // exact comparison
    // A plain number is taken as the last part of an address and appended to NetworkPrefix: "12"
    // gives 192.0.2.12. The numbers 0, 1 and 255 and the mixed text "1a" are returned unchanged.
    EXPECT_EQ(app->FalseIP2TrueIP(L"12"), L"192.0.2.12");
    EXPECT_EQ(app->FalseIP2TrueIP(L"1"), L"1");
    EXPECT_EQ(app->FalseIP2TrueIP(L"255"), L"255");
    EXPECT_EQ(app->FalseIP2TrueIP(L"0"), L"0");
    EXPECT_EQ(app->FalseIP2TrueIP(L"1a"), L"1a");

    // Stands in for a real combo box and records what it is given. AddString returns the index of
    // the new item, as a list control does.
    struct Combo : CAliasComboBox {
        std::vector<std::wstring> items;
        void ResetContent() override { items.clear(); }
        int AddString(const std::wstring& t) override {
            items.push_back(t);
            return static_cast<int>(items.size()) - 1;
        }
    } combo;
    // The leftover entry shows that the box is emptied before it is filled. The file names Server
    // B first, yet Server A has to come out first.
    combo.items = {L"old"};
    app->FillCombobox(&combo);
    EXPECT_EQ(combo.items, (std::vector<std::wstring>{L"Server A", L"Server B"}));
    app->FillCombobox(nullptr);

    // The test for a test server is wider than the translation above: "1" counts although it is
    // not translated, and "DevBox" matches whatever its case. The four-digit "1234" and the limits
    // 0 and 255 do not count.
    struct Probe {
        const wchar_t* entered;
        int test;
    } probes[] = {{L"", 0}, {L"12", 1}, {L"1", 1}, {L"254", 1}, {L"255", 0}, {L"0", 0},
                  {L"DevBox", 1}, {L"gps.example", 0}, {L"1234", 0}};
    for (const Probe& p : probes) {
        app->SetLoginInfo(L"x", 0, L"", L"u", L"", p.entered);
        EXPECT_EQ(app->IsTestIP(), p.test) << p.entered;  // follows every login
    }
    app->SetLoginInfo(L"x", 0, L"", L"u", L"", L"devbox");
    // The same object answers 0 further down, once the setting is off, so this switch follows the
    // login and the alias file and is not fixed at construction.
    CLayoutMgr layout;
    EXPECT_EQ(layout.IsEnableGSensor(), 1);

    // switched off in the setting: nothing applies
    WriteFile("ServerAlias.ini", "[DisplayAlias]\nEnable=0\nCount=1\nAlias1=S\nAddress1=203.0.113.1\n[TestServer]\n"
                                 "Enable=0\nCount=1\nWord1=devbox\nAddress1=192.0.2.50\nNetworkPrefix=192.0.2.\n");
    app->SetAliasFile(WPath("ServerAlias.ini"));
    EXPECT_EQ(app->FalseIP2TrueIP(L"S"), L"S");
    EXPECT_EQ(app->FalseIP2TrueIP(L"devbox"), L"devbox");
    // There was no login since "devbox", so replacing the alias file is enough to change the
    // answer.
    EXPECT_EQ(app->IsTestIP(), 0);
    EXPECT_EQ(layout.IsEnableGSensor(), 0);

    // display aliases need variant bit 3 with sub-variant bit 0
    WriteFile("ServerAlias.ini", "[DisplayAlias]\nEnable=1\nCount=1\nAlias1=S\nAddress1=203.0.113.1\n");
    app->SetAliasFile(WPath("ServerAlias.ini"));
    // The bit is taken away after the file was set, so the variant still counts at the time of the
    // lookup.
    CVersionsMgr::GetInstance()->SetSubVersionValue(0);
    EXPECT_EQ(app->FalseIP2TrueIP(L"S"), L"S");
}

}  // namespace
}  // namespace swtest
