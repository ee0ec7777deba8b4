// The server connection (kind 9), the wireless upgrade (kind 8) and the RSA key
// (kind 21) through their windows: the exact 0x8105 and 0x8A00 requests, the
// refusals (tip, focus, nothing sent), the ASCII fields' balloon, the result
// rows without the dial-up password and authentication code, the fields
// remembered in user.db (never those two) and the plug-in's log line.
#include "SettingsFixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include "termdesk/controls/EditBalloon.h"
#include "termdesk/controls/EditCheck.h"

using namespace settingstest;

namespace {
// Secrets of tests/log-secrets.txt.
constexpr const char* kDialPassword = "Dial-pw-8Wq";
constexpr const char* kAuthCode = "Au-Code-4Rz";

class ConnectionDialogs : public SettingsTest {
protected:
    // Every field of the server connection filled.
    void FillConnection(CDlgMain* w, const QString& udp = "6609") {
        Type(w, 4149, kAuthCode);
        Type(w, 4126, "cmnet");
        Type(w, 4127, "dialer");
        Type(w, 4128, kDialPassword);
        Type(w, 4129, "a+b.com");
        Type(w, 4130, "6608");
        Type(w, 4131, udp);
        Type(w, 4135, "30");
    }
};

std::wstring Line(int label, const std::wstring& value) { return T(label) + L":" + value + L";\r\n"; }
}  // namespace

TEST_F(ConnectionDialogs, ServerConnectionSendsItsBodyLogsNoSecretAndRemembersTheRest) {
    CDlgMain* w = OpenFor(9);
    ASSERT_NE(w, nullptr);
    FillConnection(w);
    SendAndWait(w);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Command(requests[0]), "33029");
    EXPECT_EQ(Body(requests[0]),
              "{\"ADD\":\"a%2Bb.com\",\"AUT\":\"Au-Code-4Rz\",\"COCT\":0,\"Command\":2,\"DICT\":\"dialer\","
              "\"DINA\":\"cmnet\",\"DIPWD\":\"Dial-pw-8Wq\",\"LITI\":\"30\",\"TCP\":\"6608\",\"UDP\":\"6609\"}\n");
    EXPECT_EQ(Param(w), Line(13150, T(13151)) + Line(13154, L"") + Line(12901, L"cmnet") + Line(12902, L"dialer") +
                            Line(12903, L"") + Line(12904, L"a+b.com") + Line(12905, L"6608") +
                            Line(12906, L"6609") + Line(12910, L"30"));

    // The plug-in's log: the command's line (when level-1 lines are written)
    // without either secret's value.
    const std::string log = AllLogText();
    EXPECT_EQ(log.find(kDialPassword), std::string::npos);
    EXPECT_EQ(log.find(kAuthCode), std::string::npos);
    if (LibrariesLogLevelOne()) {
        // Other test programs running beside this one write 0x8105 lines into
        // the same log folder: this command's line is the one with its address.
        std::string line;
        for (size_t at = log.find("CBaseDlg::SendInfoToDev Type:0x8105"); at != std::string::npos;
             at = log.find("CBaseDlg::SendInfoToDev Type:0x8105", at + 1)) {
            const std::string candidate = log.substr(at, log.find('\n', at) - at);
            if (candidate.find("a%2Bb.com") != std::string::npos) line = candidate;
        }
        ASSERT_FALSE(line.empty()) << "no 0x8105 line with this command's address";
        EXPECT_NE(line.find("\"AUT\":\"\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"DIPWD\":\"\""), std::string::npos) << line;
    }

    // A new window brings back the six remembered fields, never the secrets.
    Close(w);
    w = OpenFor(9);
    const std::pair<int, std::wstring> kept[] = {{4126, L"cmnet"}, {4127, L"dialer"}, {4129, L"a+b.com"},
                                                 {4130, L"6608"},  {4131, L"6609"},   {4135, L"30"},
                                                 {4149, L""},      {4128, L""}};
    for (const auto& [id, text] : kept) EXPECT_EQ(TextOf(w, id), text) << id;
    const std::string stored = UserDbBytes();
    EXPECT_TRUE(StoreHolds(stored, "dialer"));  // the store was found
    EXPECT_FALSE(StoreHolds(stored, kDialPassword));
    EXPECT_FALSE(StoreHolds(stored, kAuthCode));
}

TEST_F(ConnectionDialogs, ServerConnectionRefusesBadFieldsAndSendsNothing) {
    struct Case {
        const char* what;
        int field;  // typed over the full set
        QString text;
        std::wstring tip;
        int focus;  // 0: focus not moved by the refusal
    } cases[] = {
        {"empty UDP port", 4131, "", T(12906) + T(12703), 0},
        {"empty authentication code", 4149, "", T(13154) + T(12703), 0},
        {"address with ';'", 4129, "a;b", T(12904) + L":" + T(12710), 4129},
        {"user name with ';'", 4127, "x;", T(12902) + L":" + T(12710), 4127},
        {"TCP port over 65535", 4130, "70000", T(12905) + T(12702) + L"0~65535", 4130},
        {"time limit over 65535", 4135, "99999", T(12910) + T(12702) + L"0~65535", 4135},
    };
    CDlgMain* w = OpenFor(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillConnection(w);
        Type(w, c.field, c.text);
        Item(w, 4128)->setFocus();  // away from the field, so a focus move shows
        TipLog().texts.clear();
        EXPECT_TRUE(ClickSendsNothing(w));
        ASSERT_EQ(TipLog().texts.size(), 1u);
        EXPECT_EQ(TipLog().texts[0], c.tip);
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget(), Item(w, c.focus));
        }
    }
    EXPECT_TRUE(Requests().empty());

    // Switching back needs no field: every text goes empty, "COCT" 1.
    for (int id : {4149, 4126, 4127, 4128, 4129, 4130, 4131, 4135}) Type(w, id, "");
    ClickItem(w, 4154);
    SendAndWait(w);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Body(Requests()[0]), "{\"ADD\":\"\",\"AUT\":\"\",\"COCT\":1,\"Command\":2,\"DICT\":\"\",\"DINA\":\"\","
                                   "\"DIPWD\":\"\",\"LITI\":\"\",\"TCP\":\"\",\"UDP\":\"\"}\n");
    EXPECT_EQ(Param(w).rfind(Line(13150, T(13152)), 0), 0u);
}

TEST_F(ConnectionDialogs, AsciiFieldsRefuseOtherCharactersWithTheirBalloon) {
    CDlgMain* w = OpenFor(9);
    auto* apn = ItemAs<CEditCheck>(w, 4126);
    ASSERT_NE(apn, nullptr);
    Type(w, 4126, QString::fromStdWString(L"ab中c"));
    Pump();
    EXPECT_EQ(apn->text(), "abc");
    auto* balloon = apn->findChild<CEditBalloon*>();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->Title().toStdWString(), T(12701));
    EXPECT_EQ(balloon->Text().toStdWString(), T(12709));

    // A paste keeps the text up to its first such character, with the balloon.
    auto* address = ItemAs<CEditCheck>(w, 4129);
    QGuiApplication::clipboard()->setText(QString::fromStdWString(L"host.example中.com"));
    address->setFocus();
    QTest::keySequence(address, QKeySequence::Paste);
    Pump();
    EXPECT_EQ(address->text(), "host.example");
    ASSERT_NE(address->findChild<CEditBalloon*>(), nullptr);
    EXPECT_TRUE(address->findChild<CEditBalloon*>()->isVisible());
    // A plain ASCII paste brings no balloon.
    auto* user = ItemAs<CEditCheck>(w, 4127);
    QGuiApplication::clipboard()->setText("plain");
    user->setFocus();
    QTest::keySequence(user, QKeySequence::Paste);
    Pump();
    EXPECT_EQ(user->text(), "plain");
    EXPECT_EQ(user->findChild<CEditBalloon*>(), nullptr);
    Close(w);

    // The upgrade's access point is a plain field: the character stands.
    w = OpenFor(8);
    Type(w, 4126, QString::fromStdWString(L"ab中c"));
    EXPECT_EQ(TextOf(w, 4126), L"ab中c");
}

TEST_F(ConnectionDialogs, WirelessUpgradeSendsEveryFieldAndRemembersAllButThePassword) {
    CDlgMain* w = OpenFor(8);
    ASSERT_NE(w, nullptr);
    const std::pair<int, QString> typed[] = {
        {4125, "http://fw.example/a%20b"}, {4126, "cmnet"},       {4127, "dialer"},   {4128, kDialPassword},
        {4129, "10.0.0.7"},                {4130, "21"},          {4131, "0"},        {4132, "MAKER-12345678"},
        {4133, "HW1"},                     {4134, "SW 2.0"},      {4135, "65535"},
    };
    for (const auto& [id, text] : typed) Type(w, id, text);
    EXPECT_EQ(TextOf(w, 4132), L"MAKER-1234");  // at most 10 characters
    SendAndWait(w);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Command(requests[0]), "33029");
    EXPECT_EQ(Body(requests[0]),
              "{\"ADD\":\"10.0.0.7\",\"Command\":1,\"DICT\":\"dialer\",\"DINA\":\"cmnet\",\"DIPWD\":\"Dial-pw-8Wq\","
              "\"HAV\":\"HW1\",\"LITI\":\"65535\",\"PRID\":\"MAKER-1234\",\"SOV\":\"SW 2.0\",\"TCP\":\"21\","
              "\"UDP\":\"0\",\"URL\":\"http%3A%2F%2Ffw.example%2Fa%2520b\"}\n");
    const std::wstring param = Param(w);
    EXPECT_NE(param.find(Line(12903, L"")), std::wstring::npos);
    EXPECT_EQ(param.find(L"Dial-pw"), std::wstring::npos);
    EXPECT_NE(param.find(Line(12907, L"MAKER-1234")), std::wstring::npos);

    // Refused: a ';' (focus on its field) and a port out of range.
    Type(w, 4133, "H;W");
    TipLog().texts.clear();
    EXPECT_TRUE(ClickSendsNothing(w));
    EXPECT_EQ(LastTip(), T(12908) + L":" + T(12710));
    EXPECT_EQ(QApplication::focusWidget(), Item(w, 4133));
    Type(w, 4133, "HW1");
    Type(w, 4131, "65536");
    EXPECT_TRUE(ClickSendsNothing(w));
    EXPECT_EQ(LastTip(), T(12906) + T(12702) + L"0~65535");

    Close(w);
    w = OpenFor(8);
    EXPECT_EQ(TextOf(w, 4125), L"http://fw.example/a%20b");
    EXPECT_EQ(TextOf(w, 4134), L"SW 2.0");
    EXPECT_EQ(TextOf(w, 4128), L"");
    EXPECT_FALSE(StoreHolds(UserDbBytes(), kDialPassword));
}

TEST_F(ConnectionDialogs, RsaKeySendsExponentAndModulus) {
    CDlgMain* w = OpenFor(21);
    ASSERT_NE(w, nullptr);
    // Both empty: only the modulus is named.
    TipLog().texts.clear();
    EXPECT_TRUE(ClickSendsNothing(w));
    EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{L"N " + T(12703)}));
    Type(w, 4220, "C0FFEE+42");
    TipLog().texts.clear();
    EXPECT_TRUE(ClickSendsNothing(w));
    EXPECT_EQ(TipLog().texts, (std::vector<std::wstring>{L"E " + T(12703)}));

    Type(w, 4219, "65537x1234567890");  // digits only, at most 9
    EXPECT_EQ(TextOf(w, 4219), L"655371234");
    Type(w, 4219, "65537");
    SendAndWait(w);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Command(requests[0]), "35328");
    EXPECT_EQ(Body(requests[0]), "{\"E\":65537,\"N_S\":\"C0FFEE%2B42\"}\n");
    EXPECT_EQ(Param(w), L"E:65537;\r\nN:C0FFEE+42;\r\n");

    Type(w, 4220, QString(200, 'f'));
    EXPECT_EQ(TextOf(w, 4220).size(), 128u);
}
