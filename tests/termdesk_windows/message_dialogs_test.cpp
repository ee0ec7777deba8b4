// The message and menu command dialogs through the exports, with the real
// hubwire logged in to the simulator: the exact body each kind sends, the
// refusals (their tip, and no request at all), the answer of a question shown
// from the reply, the configuration texts the event, menu and question sends
// leave in config.ini, the remembered texts of the question and the range
// balloon of a number field. Inputs are typed and clicked with real events.
#include "DialogFixture.h"
#include "../termdesk/SkinFolder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Path.h"
#include "plugin/alarm/AlarmPluginApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/controls/EditBalloon.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/XListCtrl.h"

using namespace wintest;

// The tests share one path: open a window for a command kind, fill its controls by id, press send,
// then compare what the simulator logged, which tips came up, how the result row describes the
// command and what config.ini holds. The simulator log and the tip log keep growing within a test,
// so a loop that checks for exact contents clears them before each case. Remembered texts also
// carry over from one window to the next. Control ids belong to one kind: 4171 is a check box in
// the text dialog and the question field in the question dialog.
class MessageDialogs : public DialogWindowTest {
protected:
    void SetUp() override {
        DialogWindowTest::SetUp();
        // The buttons take the size of their skin pictures.
        for (const char* name : {"btn_bk.jpg", "btn_bk_over.jpg", "btn_bk_unenable.jpg"})
            skin.Picture(name, 75, 24, QColor(230, 230, 230));
        // Applied after the pictures are added and before a test opens its first window, so the
        // buttons have their 75 by 24 size when they are clicked.
        skin.Apply();
    }

public:
    // Reads the raw file from disk instead of going through the config object, so a test can check
    // section headers and "index=text" lines as written. A file that cannot be opened gives an
    // empty string.
    static std::string ConfigIni() {
        std::ifstream in(platform::PathFromWide(CConfigLumaraINI::GetInstance()->GetFilePath(CFGFILE_CONFIG)));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The item selects the group of texts and the index the slot in it. For events and menu
    // entries the index is the ID or type typed in the row, for answers it is the id sent with the
    // question. A slot without text reads as an empty string.
    static std::wstring Remembered(int item, int index) {
        return CConfigLumaraINI::GetInstance()->ReadIniStrEx(item, index);
    }

protected:
    tdtest::SkinFolder skin;
};

TEST_F(MessageDialogs, EachKindSendsItsBodyByteForByte) {
    using Fill = std::function<void(MessageDialogs*, CDlgMain*)>;
    // The command is compared as decimal text, so "33536" is 0x8300. The body is compared as bytes
    // because texts travel in GBK. Its keys are in alphabetical order whatever order the fields
    // were filled in, and it ends with a line feed.
    struct Case {
        const char* what;
        int kind;
        const char* command;
        Fill fill;
        std::string body;
    } cases[] = {
        {"text, urgent and read aloud, with a percent sign", 12, "33536",
         [](MessageDialogs* t, CDlgMain* w) {
             // The two boxes add up to 9 = 1 + 8, and the two of the next case to 20 = 4 + 16, so
             // the four boxes set four different bits. The percent sign makes the text go out
             // percent-encoded: the GBK bytes C4 E3 BA C3, then 25 for the sign itself. Without
             // such a sign the same characters are sent as raw GBK bytes, as the third case shows.
             t->ClickItem(w, 4168);
             t->ClickItem(w, 4170);
             t->Type(w, 4167, QString::fromStdWString(L"你好%"));
         },
         "{\"Flag\":9,\"TextInfo\":\"%C4%E3%BA%C3%25\"}\n"},
        {"text for the display and the navigation screen", 12, "33536",
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4169);
             t->ClickItem(w, 4171);
             t->Type(w, 4167, "hi");
         },
         "{\"Flag\":20,\"TextInfo\":\"hi\"}\n"},
        {"text without flags in plain GBK", 12, "33536",
         [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4167, QString::fromStdWString(L"你好")); },
         "{\"Flag\":0,\"TextInfo\":\"\xC4\xE3\xBA\xC3\"}\n"},
        {"listen in", 17, "33792",
         [](MessageDialogs* t, CDlgMain* w) {
             // The list index is sent as the flag: 1 for listening in, 0 for a normal call.
             t->Choose(w, 4194, 1);
             t->Type(w, 4195, "5550100");
         },
         "{\"Flag\":1,\"PHONE\":\"5550100\"}\n"},
        {"tracking at its limits", 22, "33282",
         [](MessageDialogs* t, CDlgMain* w) {
             // Both values are the highest accepted ones. 1801 and 65536 are among the refused
             // inputs of the next test.
             t->Type(w, 4213, "1800");
             t->Type(w, 4216, "65535");
         },
         "{\"POTR\":65535,\"TIBT\":1800}\n"},
        {"tracking stopped", 22, "33282",
         [](MessageDialogs* t, CDlgMain* w) {
             // Zero is a valid interval and stops the tracking, unlike an empty field, which is
             // refused. The validity is still sent with it.
             t->Type(w, 4213, "0");
             t->Type(w, 4216, "60");
         },
         "{\"POTR\":60,\"TIBT\":0}\n"},
        {"transparent data", 31, "35072",
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4301, "12");
             t->Type(w, 4302, "abc");
         },
         "{\"CMC\":\"abc\",\"CMT\":12}\n"},
        {"transparent data at its limits: type 255, 1,024 characters", 31, "35072",
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4301, "255");
             // The limit of this field is 1,024 characters. One more is refused below.
             t->Type(w, 4302, QString(1024, 'c'));
         },
         "{\"CMC\":\"" + std::string(1024, 'c') + "\",\"CMT\":255}\n"},
        {"information service with a plus sign", 16, "33540",
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4193, "3");
             // Only the plus sign is encoded, the letters around it stay as they are. A text of
             // "a+b" therefore becomes "a%2Bb".
             t->Type(w, 4161, "a+b");
         },
         "{\"INTY\":3,\"TextInfo\":\"a%2Bb\"}\n"},
        {"question with answers in slots 1 and 3", 14, "33538",
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4191);
             t->ClickItem(w, 4189);
             t->Type(w, 4171, "q");
             t->Type(w, 4172, "a");
             // The four answer fields are 4172 to 4175. Empty ones are skipped and the filled ones
             // are numbered from 0, so slot 1 gets id 0 and slot 3 gets id 1.
             t->Type(w, 4174, "c");
         },
         "{\"ANSL\":[{\"ASR\":0,\"TEXT\":\"a\"},{\"ASR\":1,\"TEXT\":\"c\"}],\"Flag\":9,\"QS\":\"q\"}\n"},
        {"event update, rows 2 and 4", 13, "33537",
         [](MessageDialogs* t, CDlgMain* w) {
             // The update choice has to come first: the window opens on delete-all, which keeps
             // the row fields disabled.
             t->ClickItem(w, 4061);
             // The ID fields of the four rows are 4100, 4104, 4107 and 4110, so the step after the
             // first row is 4 and then 3. The content field follows its ID by one. Rows 1 and 3
             // are empty here and neither sent nor counted, which gives Count 2.
             t->Type(w, 4104, "5");
             t->Type(w, 4105, "x");
             t->Type(w, 4110, "9");
             t->Type(w, 4111, "y");
         },
         "{\"Count\":2,\"EVIT\":[{\"EVID\":5,\"TEXT\":\"x\"},{\"EVID\":9,\"TEXT\":\"y\"}],\"SETP\":1}\n"},
        {"phone book append", 18, "33793",
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4035, "Bob");
             // Index 2 of the list is sent as Flag 3, one more than the index. Append is already
             // chosen when this window opens, hence SETP 2 without a click.
             t->Choose(w, 4036, 2);
             t->Type(w, 4037, "5550100");
         },
         "{\"PHIT\":[{\"Flag\":3,\"LIMN\":\"Bob\",\"PHONE\":\"5550100\"}],\"SETP\":2}\n"},
        {"menu append", 15, "33539",
         [](MessageDialogs* t, CDlgMain* w) {
             // The menu window also opens on append, so its rows can be filled at once. Its body
             // has no Count, unlike that of the events.
             t->Type(w, 4100, "3");
             t->Type(w, 4101, "news");
         },
         "{\"EVIT\":[{\"INTY\":3,\"TEXT\":\"news\"}],\"SETP\":2}\n"},
        {"event delete-listed keeps a stale content", 13, "33537",
         [](MessageDialogs* t, CDlgMain* w) {
             // The content field accepts input under update but is disabled under delete-listed.
             // So the row is filled first and the choice changed afterwards, and the text left in
             // the disabled field is still sent.
             t->ClickItem(w, 4061);
             t->Type(w, 4100, "12");
             t->Type(w, 4101, "old");
             t->ClickItem(w, 4062);
         },
         "{\"Count\":1,\"EVIT\":[{\"EVID\":12,\"TEXT\":\"old\"}],\"SETP\":4}\n"},
        {"phone book numbers without names", 18, "33793",
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4031);
             // The row has a number but no name, and no PHIT entry is made from it. Only the
             // setting type goes out, and no tip stops the send.
             t->Type(w, 4037, "5550100");
         },
         "{\"SETP\":1}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case expects exactly one request, so those of the case before must be gone.
        sim.Log().Clear();
        CDlgMain* w = OpenFor(c.kind);
        ASSERT_NE(w, nullptr);
        c.fill(this, w);
        SendAndWait(w);
        const auto requests = Requests();
        // Asserted before the request is indexed: with an empty list requests[0] would be out of
        // range.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Command(requests[0]), c.command);
        EXPECT_EQ(Body(requests[0]), c.body);
        // The column is asked for because its position depends on the list of the window. "Online"
        // is the state row 0 shows after a successful send.
        EXPECT_EQ(w->GetResultList()->GetItemText(0, w->GetResultList()->GetStateColumn()), L"Online");
        Close(w);
    }
}

TEST_F(MessageDialogs, RefusedInputShowsItsTipAndSendsNothing) {
    using Fill = std::function<void(MessageDialogs*, CDlgMain*)>;
    // Most tips join the name of the field and the text 12703. The length tip instead starts with
    // the encoded size and the limit: 1,024 times U+4F60 is 2 bytes each in GBK, hence 2048>1024.
    struct Case {
        const char* what;
        int kind;
        Fill fill;
        std::wstring tip;
    } cases[] = {
        {"1,024 double-byte characters", 12,
         [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4167, QString(1024, QChar(0x4F60))); },
         L"(2048>1024)" + T(12956)},
        {"a character GBK lacks", 12,
         [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4167, QString::fromStdWString(L"snow \u2603")); },
         T(12955) + T(12703)},
        {"empty interval", 22, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4216, "60"); }, T(13400) + T(12703)},
        {"empty validity", 22, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4213, "10"); }, T(13401) + T(12703)},
        {"interval above 1800", 22,
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4213, "1801");
             t->Type(w, 4216, "60");
         },
         T(13400) + T(12703)},
        {"validity above 65535", 22,
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4213, "10");
             t->Type(w, 4216, "65536");
         },
         T(13401) + T(12703)},
        {"empty information type", 16, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4193, ""); },
         T(13022) + T(12703)},
        {"empty number", 17, [](MessageDialogs*, CDlgMain*) {}, T(13024) + T(12703)},
        {"transparent type above 255", 31, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4301, "300"); },
         T(13480) + T(12703)},
        {"transparent type 256", 31, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4301, "256"); },
         T(13480) + T(12703)},
        {"transparent type of four digits", 31, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4301, "0255"); },
         T(13480) + T(12703)},
        {"transparent content of 1,025 characters", 31,
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4301, "1");
             // One character above the longest content the test before sends successfully.
             t->Type(w, 4302, QString(1025, 'c'));
         },
         T(13481) + T(12703)},
        {"event update without IDs", 13, [](MessageDialogs* t, CDlgMain* w) { t->ClickItem(w, 4061); },
         L"请至少输入一个有效ID"},
        {"event IDs 7 and 007", 13,
         [](MessageDialogs* t, CDlgMain* w) {
             // IDs are compared as numbers, so "7" and "007" in rows 1 and 3 collide although
             // their texts differ.
             t->ClickItem(w, 4061);
             t->Type(w, 4100, "7");
             t->Type(w, 4107, "007");
         },
         T(12705)},
        {"event ID above 255", 13,
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4061);
             // The tip names the row by its place on the screen. The ID is in the second row, so
             // the tip says 2 although this is the only filled row.
             t->Type(w, 4104, "256");
         },
         T(13007) + L"2" + T(12703)},
        {"menu types 3 and 03", 15,
         [](MessageDialogs* t, CDlgMain* w) {
             // Menu types are compared as numbers too: 3 and 03 are the same type in two rows.
             t->Type(w, 4100, "3");
             t->Type(w, 4104, "03");
         },
         T(12705)},
        {"phone row 3 without number", 18, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4041, "Ann"); },
         T(13104) + L"3" + T(13109)},
        {"phone name twice", 18,
         [](MessageDialogs* t, CDlgMain* w) {
             t->Type(w, 4035, "Bob");
             t->Type(w, 4037, "1");
             // The repeated name alone is refused; the numbers 1 and 2 differ.
             t->Type(w, 4038, "Bob");
             t->Type(w, 4040, "2");
         },
         T(12707)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.Log().Clear();
        // The check below compares the whole tip log with a single tip, so a leftover tip or a
        // second one fails the case.
        TipLog().texts.clear();
        CDlgMain* w = OpenFor(c.kind);
        ASSERT_NE(w, nullptr);
        c.fill(this, w);
        // The send button is clicked directly here. SendAndWait is for sends that produce a
        // result, and a refused input starts no run.
        ClickItem(w, 3031);
        Pump(150);  // well past the first dispatch pass of a run
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{c.tip});
        EXPECT_FALSE(w->GetCommandDialog()->IsRunning());
        EXPECT_TRUE(Requests().empty());
        // After a refusal the button has to be usable again, so the user can correct the input and
        // send from the same window.
        EXPECT_TRUE(Item(w, 3031)->isEnabled());
        Close(w);
    }
}

TEST_F(MessageDialogs, NamesDifferingInCaseAreTwoContacts) {
    CDlgMain* w = OpenFor(18);
    // Counterpart of the refused "Bob" and "Bob" above: the name check is exact, and a difference
    // in case is enough to pass it.
    Type(w, 4035, "bob");
    Type(w, 4037, "1");
    Type(w, 4038, "Bob");
    Type(w, 4040, "2");
    SendAndWait(w);
    EXPECT_TRUE(TipLog().texts.empty());
    EXPECT_NE(Body(Requests().at(0)).find("\"LIMN\":\"Bob\""), std::string::npos);
    // The description lists the rows by screen number. The fields of row 2 are 4038 to 4040, three
    // above those of row 1.
    EXPECT_EQ(Param(w), T(13000) + L":" + T(13101) + L";\r\n" + T(13104) + L":" + T(13104) + L"1=bob," + T(12954) +
                            L"=" + T(13108) + L"," + T(13024) + L"=1;" + T(13104) + L"2=Bob," + T(12954) + L"=" +
                            T(13108) + L"," + T(13024) + L"=2;\r\n");
}

TEST_F(MessageDialogs, ListenInNeedsTheMonitoringRight) {
    // Set before the window opens. With these rights the listen-in choice is refused when sending,
    // while the choice itself can still be made in the list.
    CUserPrivilegeManger::GetInstance()->SetUserPrivilege(1, "621");
    CDlgMain* w = OpenFor(17);
    Choose(w, 4194, 1);
    Type(w, 4195, "5550100");
    ClickItem(w, 3031);
    Pump(150);
    EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{T(13026) + T(12703)});
    EXPECT_TRUE(Requests().empty());
    Choose(w, 4194, 0);  // a normal call needs no right
    // Sent from the same window after the refusal. The refused try logged no request, so this one
    // is at index 0.
    SendAndWait(w);
    EXPECT_EQ(Body(Requests().at(0)), "{\"Flag\":0,\"PHONE\":\"5550100\"}\n");
}

TEST_F(MessageDialogs, QuestionReplyShowsTheChosenAnswer) {
    fleetsim::HttpScript reply;
    reply.body = "{\"result\":0,\"ASR\":1}";
    // The reply is scripted before the send, as the simulator answers with whatever is set at that
    // moment.
    sim.SetHttp(reply);
    CDlgMain* w = OpenFor(14);
    Type(w, 4171, "q");
    Type(w, 4172, "a");
    Type(w, 4174, "c");
    SendAndWait(w);
    // The reply names the answer by id. The filled slots 1 and 3 were sent as ids 0 and 1, so ASR
    // 1 is "c" from the third slot and not the empty second one.
    EXPECT_EQ(static_cast<QLineEdit*>(Item(w, 4176))->text(), "c");
    // The row labels count slots (1 and 3), not the ids sent (0 and 1). The last part is the text
    // of the chosen answer.
    EXPECT_EQ(Param(w), T(12954) + L":;\r\n" + T(13020) + L":q;\r\n" + T(13021) + L":" + T(13021) + L"1=a;" +
                            T(13021) + L"3=c;\r\n" + T(13027) + L":c;\r\n");
    // An id the question did not hand out leaves the display alone.
    reply.body = "{\"result\":0,\"ASR\":5}";
    sim.SetHttp(reply);
    // The number is the run to wait for in this window: the second send passes 2. Further down a
    // third one passes 3.
    SendAndWait(w, 2);
    EXPECT_EQ(static_cast<QLineEdit*>(Item(w, 4176))->text(), "c");
    // The display keeps the "c" of the first reply, but the description belongs to this run and
    // has an empty chosen answer.
    EXPECT_EQ(Param(w), T(12954) + L":;\r\n" + T(13020) + L":q;\r\n" + T(13021) + L":" + T(13021) + L"1=a;" +
                            T(13021) + L"3=c;\r\n" + T(13027) + L":;\r\n");
}

TEST_F(MessageDialogs, DescriptionsOfTheRows) {
    // Each description is compared in full, including the separators and the line breaks between
    // its parts. A text without flags shows a single blank where the flag names would be.
    struct Case {
        const char* what;
        int kind;
        std::function<void(MessageDialogs*, CDlgMain*)> fill;
        std::wstring param;
    } cases[] = {
        {"text without flags", 12, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4167, "hi"); },
         T(12954) + L": ;\r\n" + T(12955) + L":hi;\r\n"},
        {"text, urgent and read aloud", 12,
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4170);
             t->ClickItem(w, 4168);
             t->Type(w, 4167, "");  // the text of the case before comes back
         },
         T(12954) + L":" + T(12950) + L"," + T(12952) + L";\r\n" + T(12955) + L":;\r\n"},
        {"event delete-listed", 13,
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4062);
             // Only the ID is described for delete-listed, with no content part after it.
             t->Type(w, 4100, "12");
         },
         T(13000) + L":" + T(13004) + L";\r\n" + T(13006) + L":" + T(13007) + L"1=12;\r\n"},
        {"event update numbers rows by screen", 13,
         [](MessageDialogs* t, CDlgMain* w) {
             t->ClickItem(w, 4061);
             // The description keeps the ID as typed, with its leading zero. Rows 1 and 3 keep
             // their screen numbers, and the empty content of row 3 appears as "3=".
             t->Type(w, 4100, "05");
             t->Type(w, 4101, "x");
             t->Type(w, 4107, "9");
         },
         T(13000) + L":" + T(13002) + L";\r\n" + T(13006) + L":" + T(13007) + L"1=05," + T(13008) + L"1=x;" +
             T(13007) + L"3=9," + T(13008) + L"3=;\r\n"},
        {"menu delete all", 15, [](MessageDialogs* t, CDlgMain* w) { t->ClickItem(w, 4058); },
         T(13000) + L":" + T(13001) + L";\r\n" + T(12955) + L":;\r\n"},
        {"call back", 17, [](MessageDialogs* t, CDlgMain* w) { t->Type(w, 4195, "12"); },
         T(12954) + L":" + T(13025) + L";\r\n" + T(13024) + L":12;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgMain* w = OpenFor(c.kind);
        c.fill(this, w);
        SendAndWait(w);
        EXPECT_EQ(Param(w), c.param);
        Close(w);
    }
}

TEST_F(MessageDialogs, SendsLeaveTheirTextsInConfigIni) {
    // Question: the filled answers at their ids, the rest removed.
    CConfigLumaraINI::GetInstance()->WriteIniStrEx(148, 3, L"stale");
    CDlgMain* w = OpenFor(14);
    Type(w, 4173, "two");
    Type(w, 4175, "four");
    SendAndWait(w);
    // Texts are stored at the id sent, not at the slot: slot 2 becomes index 0 and slot 4 index 1.
    EXPECT_EQ(Remembered(148, 0), L"two");
    EXPECT_EQ(Remembered(148, 1), L"four");
    std::string ini = ConfigIni();
    EXPECT_NE(ini.find("[Answer]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("0=two"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("3=stale"), std::string::npos) << ini;
    Close(w);

    // Events: written at each ID once a reply row exists; texts cannot add keys.
    w = OpenFor(13);
    ClickItem(w, 4061);
    Type(w, 4100, "7");
    // Set directly because typed keys would not bring line breaks into the field. Written
    // unchanged, the text would open a section and add a key for index 8.
    static_cast<QLineEdit*>(Item(w, 4101))->setText("Fire]\r\n[INFO]\n8=forged");  // pasted
    Type(w, 4104, "200");
    // An equals sign inside the text must survive: the line becomes "200=a=b" and has to read back
    // as "a=b".
    Type(w, 4105, "a=b");
    SendAndWait(w);
    // Each line break character becomes one blank, so "\r\n" leaves two and the single "\n" one.
    EXPECT_EQ(Remembered(125, 7), L"Fire]  [INFO] 8=forged");  // line breaks become blanks
    EXPECT_EQ(Remembered(125, 200), L"a=b");
    EXPECT_EQ(Remembered(125, 8), L"");
    // A failed reply changes nothing; delete-all clears every index.
    fleetsim::HttpScript failed;
    // Any result other than 0 counts as failed here. The delete-all that follows must then leave
    // the stored texts in place.
    failed.body = "{\"result\":2}";
    sim.SetHttp(failed);
    ClickItem(w, 4058);
    SendAndWait(w, 2);
    EXPECT_EQ(Remembered(125, 7), L"Fire]  [INFO] 8=forged");
    // A default script brings back the successful reply. Delete-all is still chosen, so the third
    // run repeats the same command.
    sim.SetHttp(fleetsim::HttpScript{});
    SendAndWait(w, 3);
    EXPECT_EQ(Remembered(125, 7), L"");
    EXPECT_EQ(Remembered(125, 200), L"");
    // Read again, since the string from before is a copy of the file at that time.
    ini = ConfigIni();
    EXPECT_EQ(ini.find("7=Fire"), std::string::npos) << ini;
    Close(w);

    // The information menu: item 126.
    w = OpenFor(15);
    Type(w, 4100, "3");
    Type(w, 4101, QString::fromStdWString(L"天气"));
    SendAndWait(w);
    EXPECT_EQ(Remembered(126, 3), L"天气");
    ini = ConfigIni();
    EXPECT_NE(ini.find("[INFO]"), std::string::npos) << ini;
}

TEST_F(MessageDialogs, QuestionTextsComeBackInTheNextWindow) {
    CDlgMain* w = OpenFor(14);
    // The question field comes first, then the four answer fields. Each gets its own text, 文本0 to
    // 文本4, so a mix-up between fields would show.
    const int ids[] = {4171, 4172, 4173, 4174, 4175};
    for (int i = 0; i < 5; ++i) Type(w, ids[i], QString::fromStdWString(L"文本") + QString::number(i));
    SendAndWait(w);
    Close(w);
    w = Open(14);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<QLineEdit*>(Item(w, ids[i]))->text(), QString::fromStdWString(L"文本") + QString::number(i));
    EXPECT_FALSE(static_cast<CGuiCheckBox*>(Item(w, 4191))->GetCheck());
    // Each text takes at most 127 characters.
    Type(w, 4171, QString(130, 'x'));
    // Of the 130 characters typed the last three are dropped by the field itself, before a send.
    EXPECT_EQ(static_cast<QLineEdit*>(Item(w, 4171))->text().size(), 127);
}

TEST_F(MessageDialogs, NumberFieldOutOfRangeShowsItsBalloonAndKeepsTheText) {
    CDlgMain* w = OpenFor(31);
    auto* type = static_cast<CEditBounds*>(Item(w, 4301));
    type->setFocus();
    QTest::keyClicks(type, "300");
    // The range is checked when the field loses the focus, so moving to the content field is what
    // brings up the balloon.
    Item(w, 4302)->setFocus();
    Pump();
    ASSERT_NE(type->Balloon(), nullptr);
    EXPECT_TRUE(type->Balloon()->isVisible());
    EXPECT_TRUE(type->Balloon()->Text().endsWith("0~255")) << type->Balloon()->Text().toStdString();
    // The balloon only informs, it does not correct the value. The send therefore makes its own
    // check, as the refused 300 above shows.
    EXPECT_EQ(type->text(), "300");
}

TEST_F(MessageDialogs, RowsFollowTheSettingType) {
    CDlgMain* w = OpenFor(13);
    auto enabled = [&](int id) { return Item(w, id)->isEnabled(); };
    EXPECT_FALSE(enabled(4100));  // delete all, the first choice
    // Delete-listed needs IDs but no contents, so only the first field of the row opens up.
    ClickItem(w, 4062);
    EXPECT_TRUE(enabled(4100));
    EXPECT_FALSE(enabled(4101));
    ClickItem(w, 4059);
    EXPECT_TRUE(enabled(4101));
    Close(w);
    w = OpenFor(15);
    // The menu window starts on append instead of delete-all, so its fields are enabled from the
    // beginning.
    EXPECT_TRUE(static_cast<QRadioButton*>(Item(w, 4098))->isChecked());
    EXPECT_TRUE(enabled(4101));
    ClickItem(w, 4058);
    EXPECT_FALSE(enabled(4100));
    EXPECT_FALSE(enabled(4101));
}

// The alarm plug-in that shows reported events, menu items and answers reads
// the texts these dialogs leave behind.
TEST_F(MessageDialogs, AlarmPluginShowsTheRememberedTexts) {
    // The plug-in is looked up next to the running test binary, so the working directory does not
    // matter.
    const std::string plugin =
        std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/plugins/alertplus/libalertplus.so";
    // RTLD_NOW resolves all functions at load time, so a missing one fails here and not in a later
    // call. RTLD_LOCAL keeps the symbols of the plug-in out of the lookup of other libraries.
    void* handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto setModule = reinterpret_cast<PA_SetModuleFn>(dlsym(handle, "PA_SetModule"));
    auto setLang = reinterpret_cast<PA_SetLangPathFn>(dlsym(handle, "PA_SetLangPath"));
    auto init = reinterpret_cast<PA_InitializeFn>(dlsym(handle, "PA_Initialize"));
    auto uninit = reinterpret_cast<PA_UnInitializeFn>(dlsym(handle, "PA_UnInitialize"));
    auto format = reinterpret_cast<PA_FormatAlarmStringFn>(dlsym(handle, "PA_FormatAlarmString"));
    // All five pointers are checked before the first call, because dlsym returns null for a name
    // it does not find.
    ASSERT_TRUE(setModule && setLang && init && uninit && format);
    ASSERT_EQ(setModule(handle), 0);
    ASSERT_EQ(setLang(L"english"), 0);
    ASSERT_EQ(init(), 0);
    // Builds an alarm with two parameters and returns the text the plug-in makes of it. The
    // structures and the buffer are zeroed first, so fields not set here are 0 and an untouched
    // buffer gives an empty string.
    auto detail = [&](int info, int p1, int p2) {
        _GPSVehicleAlarm a;
        std::memset(&a, 0, sizeof(a));
        a.AlarmType = 113;
        a.AlarmInfo = static_cast<int16_t>(info);
        a.Param[0] = p1;
        a.Param[1] = p2;
        _tagAlarmFormatOut out;
        std::memset(&out, 0, sizeof(out));
        wchar_t buffer[512] = {};
        format(AlarmBodyOf(&a), 0, &out, buffer, 512);
        return std::wstring(buffer);
    };

    CDlgMain* w = OpenFor(13);
    ClickItem(w, 4061);
    Type(w, 4100, "7");
    Type(w, 4101, QString::fromStdWString(L"火警"));
    SendAndWait(w);
    Close(w);
    w = OpenFor(15);
    Type(w, 4100, "3");
    Type(w, 4101, "news");
    SendAndWait(w);
    Close(w);
    w = OpenFor(14);
    Type(w, 4172, "yes");
    // The third slot again, sent as id 1 because slot 2 is empty.
    Type(w, 4174, "no");
    SendAndWait(w);

    // The event ID and the menu type go in the first parameter, the answer id in the second. Each
    // must match the index the dialogs stored: 7, 3 and 1.
    EXPECT_NE(detail(15, 7, 0).find(L"(火警)"), std::wstring::npos) << detail(15, 7, 0);
    EXPECT_NE(detail(16, 3, 0).find(L"(news)"), std::wstring::npos) << detail(16, 3, 0);
    EXPECT_NE(detail(41, 0, 1).find(L"(no)"), std::wstring::npos) << detail(41, 0, 1);
    EXPECT_EQ(detail(41, 0, 2).find(L"(no)"), std::wstring::npos) << "answer 2 was not handed out";
    // Must run before dlclose, which may unmap the code these pointers lead to.
    uninit();
    dlclose(handle);
}

TEST_F(MessageDialogs, TextLimitCountsTheBytesSent) {
    // The limit applies to the encoded text: 512 double-byte characters make 1,024 bytes, and a
    // percent sign takes three, so 341 of them and a letter make 3 * 341 + 1 = 1,024.
    struct Case {
        const char* what;
        QString text;
        std::wstring tip;  // empty: sent
    } cases[] = {
        {"512 double-byte characters are 1,024 bytes", QString(512, QChar(0x4F60)), L""},
        {"513 double-byte characters", QString(513, QChar(0x4F60)), L"(1026>1024)" + T(12956)},
        {"512 double-byte characters and a letter are 1,025 bytes", QString(512, QChar(0x4F60)) + "a",
         L"(1025>1024)" + T(12956)},
        {"341 percent signs and a letter encode to 1,024 bytes", QString(341, '%') + "a", L""},
        {"342 percent signs encode to 1,026 bytes", QString(342, '%'), L"(1026>1024)" + T(12956)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.Log().Clear();
        TipLog().texts.clear();
        CDlgMain* w = OpenFor(12);
        Type(w, 4167, c.text);
        if (c.tip.empty()) {
            SendAndWait(w);
            ASSERT_EQ(Requests().size(), 1u);
            // Both accepted texts fill the limit exactly, so the body is the empty frame plus
            // 1,024 bytes.
            EXPECT_EQ(Body(Requests()[0]).size(), std::string("{\"Flag\":0,\"TextInfo\":\"\"}\n").size() + 1024);
        } else {
            ClickItem(w, 3031);
            Pump(150);
            EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{c.tip});
            EXPECT_TRUE(Requests().empty());
        }
        Close(w);
    }
}
