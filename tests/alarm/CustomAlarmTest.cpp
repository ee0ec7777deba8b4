// alertplus: the sub-types it claims, their names and details, its shield and
// link lists.
#include "AlarmFixture.h"

#include <fstream>
#include <iterator>
#include "basekit/model/VehicleBaseMgr.h"

using namespace alarmtest;

// Checks what alertplus makes of alarms of type 113, where AlarmInfo carries the sub-type and
// Param and the texts carry the content. The fixture starts the plug-in for each test, which then
// builds records with Item and passes them through the exports for claiming, formatting and
// listing. Expected names and details are mostly written as "P<N>", so a text from another table
// would show. The name-length test uses a second fixture that leaves the start to the test,
// because the language file must be altered before the plug-in loads it.
class CustomAlarmTest : public AlarmFixture {
protected:
    // The base set-up runs first so that the login, basekit's own texts and server mode 0 are in
    // place when the plug-in initialises; under mode 1001 its shield list would be empty.
    void SetUp() override {
        AlarmFixture::SetUp();
        Plus().Start();
    }
};

TEST_F(CustomAlarmTest, ClaimsTheKnownSubTypesOfType113) {
    Plugin& p = Plus();
    for (int s : {1, 9, 11, 33, 40, 42, 44, 45, 54, 59, 99}) EXPECT_EQ(1, p.PA_IsShowAlarm(Item(113, s).body())) << s;
    // 10, 34, 39, 43 and 100 each sit directly beside a claimed sub-type, so a range that is off
    // by one fails here.
    for (int s : {0, 10, 34, 39, 43, 100, -1}) EXPECT_EQ(0, p.PA_IsShowAlarm(Item(113, s).body())) << s;
    EXPECT_EQ(0, p.PA_IsShowAlarm(Item(114, 2).body()));
    EXPECT_EQ(0, p.PA_IsShowAlarm(nullptr));
}

// The first four rows pass in a flag that differs from the expected one, which proves that the
// plug-in writes it rather than leaving the caller's value. Sub-type 19 takes its name from the
// first parameter: 2 gives P1100, 3 gives the "Unknow" fallback.
TEST_F(CustomAlarmTest, NamesSetTheirOwnEndFlag) {
    struct Case {
        Item item;
        int flagIn;
        const char* name;
        int flagOut;
    } cases[] = {
        {Item(113, 12), -1, "P1021 P1104", 1},
        {Item(113, 11), -1, "P1021 P1103", 0},
        {Item(113, 14), 0, "P1022 P1104", 1},
        {Item(113, 1), 1, "P1000", 0},
        {Item(113, 3), 0, "Unknow(3)", 0},
        {Item(113, 19).P(3), 0, "Unknow(19)", 0},
        {Item(113, 19).P(2), 0, "P1100", 0},
        {Item(113, 59), 0, "P1033", 0},
        {Item(113, -5), 0, "Unknow(-5)", 0},
    };
    for (const Case& c : cases) {
        const Formatted f = Format(Plus(), c.item, c.flagIn);
        EXPECT_EQ(c.name, f.name) << c.item.a.AlarmInfo;
        EXPECT_EQ(c.flagOut, f.endFlag) << c.item.a.AlarmInfo;
    }
}

TEST_F(CustomAlarmTest, Details) {
    Vehicles fleet;
    fleet.Add(7);
    // The channel text comes from basekit's vehicle data, so the expectation is taken from the
    // same source instead of being written out.
    const std::string c1 =
        platform::WideToUtf8(CVehicleBaseMgr::GetInstance()->FindVehicleByID(7).GetDevInfo(1, 0).GetDevStr(3, 1));
    // These rows must exist before the cases are formatted. Event 7 and answer 4 find their text
    // here; event 8 and answer 5 have no row and show the fallback text.
    ASSERT_EQ(1, store()->WriteIniStrEx(125, 7, L"Fire"));
    ASSERT_EQ(1, store()->WriteIniStrEx(148, 4, L"Yes"));
    // The second parameter of a media event is read as four unsigned bytes, lowest first: P84251,
    // P84252, P84255, P84254. 0x01040000 gives 0, 0 (JPGE), 4 (门开拍照) and 1, shown as 2 because the
    // last is printed plus one; 0x80 there gives 129. A module fault is looked up by its whole
    // value but printed from the low 16 bits: 65548 is 0x1000C, so it misses the entry of 12 and
    // reads Unknown[C].
    struct Case {
        const char* what;
        Item item;
        std::string detail;
    } cases[] = {
        {"event with text", Item(113, 15).P(7), "P10011ID(7), P84216(Fire)"},
        {"event without text", Item(113, 15).P(8), "P10011ID(8), P84216(P84218)"},
        {"information, cancelled", Item(113, 16).P(3, 1), "P84215(3), P84217(P84206), P84216(P84218)"},
        {"information, other kind", Item(113, 16).P(3, 9), "P84215(3), , P84216(P84218)"},
        {"two texts", Item(113, 17).Text1("ab").Text2("cd"), "abcd"},
        {"driver", Item(113, 18).Text2("Li"), "P84207(Li)"},
        {"card", Item(113, 19).P(3, 1), "P1017"},
        {"card, other combination", Item(113, 19).P(3, 4), ""},
        {"media event", Item(113, 20).P(5, 0x01040000), "P84250(5), P84251(P84256), P84252(JPGE), P84255(门开拍照), P84254(2)"},
        {"media event of the last format", Item(113, 20).P(5, 0x00000400),
         "P84250(5), P84251(P84256), P84252(WMV), P84255(P84259), P84254(1)"},
        {"media event with each byte at its top bit", Item(113, 20).P(5, int(0x80818283u)),
         "P84250(5), P84251(P84263), P84252(P84263), P84255(129P84263), P84254(129)"},
        {"media event out of table", Item(113, 20).P(5, 0x00090907),
         "P84250(5), P84251(P84263), P84252(P84263), P84255(9P84263), P84254(1)"},
        {"answer", Item(113, 41).P(0, 4), "P1024(4),P1026(Yes)"},
        {"answer without text", Item(113, 41).P(0, 5), "P1024(5),P1026(P1025)"},
        {"message", Item(113, 42).Text1("hi"), "(hi)"},
        {"channel state", Item(113, 44).P(1, 7), "P1206:" + c1 + " P1203:Unknown[7]"},
        {"channel state normal", Item(113, 45).P(1, 0), "P1206:" + c1 + " P1203:P1204"},
        {"upgrade", Item(113, 54).P(1).Text1("v2"), "P1201 P1202:v2"},
        {"upgrade, other result", Item(113, 54).P(8).Text1("v2"), "P1202:v2"},
        {"module fault, whole value out of table", Item(113, 59).P(65548, 17), "P1300:Unknown[C],P1350:P1355"},
        {"module fault", Item(113, 59).P(12, 65535), "P1300:P1302,P1350:Unknown[FFFF]"},
        {"text in GBK", Item(113, 99).P(0).Text1("\xb2\xd6\xbf\xe2"), "P84216(仓库)"},
        {"text in UTF-8", Item(113, 99).P(1).Text1("仓库"), "P84216(仓库)"},
        {"text of unknown coding", Item(113, 99).P(2).Text1("x"), "P84216()"},
        {"no detail", Item(113, 3), ""},
    };
    // Device 70 is the main device of vehicle 7, which the channel-state rows need to find their
    // channel name.
    for (const Case& c : cases) EXPECT_EQ(c.detail, Format(Plus(), c.item, 0, 70).detail) << c.what;
}

TEST_F(CustomAlarmTest, MissingRecordOrOutput) {
    _tagAlarmFormatOut out{};
    out.nEndFlag = 7;
    // The closing 0 lets the untouched buffer be compared as a string below.
    wchar_t buffer[4] = {L'#', L'#', L'#', 0};
    EXPECT_EQ(0, Plus().PA_FormatAlarmString(nullptr, 0, &out, buffer, 4));
    EXPECT_EQ(7, out.nEndFlag);
    EXPECT_EQ(std::wstring(L"###"), buffer);
    EXPECT_EQ(1, Plus().PA_FormatAlarmString(Item(113, 1).body(), 0, nullptr, buffer, 4));
}

// A name longer than its field keeps its first 259 units and the NUL; a
// surrogate pair that would be cut is left out whole.
// Started by the test, after its language file was written.
class CustomAlarmNames : public AlarmFixture {};

TEST_F(CustomAlarmNames, NamesAreCutToTheirFields) {
    Plugin& p = Plus();
    const std::string lang = std::filesystem::path(p.path()).parent_path().string() + "/language/english";
    WriteLanguageFile(lang, "P");
    std::ifstream in(lang, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string pair = "\xF4\x8F\xBF\xBD";  // U+10FFFD: DBFF DFFD
    // 11 is the length of the whole line "1000=P1000" with its newline.
    text.replace(text.find("1000=P1000\n"), 11, "1000=" + std::string(300, 'n') + "\n");
    // 258 units plus the pair make 260, one more than fits before the NUL, so only the high half
    // would fit and 258 units remain.
    text.replace(text.find("1001=P1001\n"), 11, "1001=" + std::string(258, 's') + pair + "tail\n");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Start reads it.
    std::ofstream(lang, std::ios::binary) << text;
    p.Start();
    std::vector<_tagAlarmShieldInfo> shields;
    p.PA_GetAlarmShield(&shields, [](void* c, const _tagAlarmShieldInfo* s) {
        static_cast<std::vector<_tagAlarmShieldInfo>*>(c)->push_back(*s);
    });
    ASSERT_GE(shields.size(), 2u);
    EXPECT_EQ(std::string(259, 'n'), Utf16Name(shields[0].szName));
    EXPECT_EQ(std::string(258, 's'), Utf16Name(shields[1].szName));
    std::vector<_tagAlarmLinkInfo> links;
    EXPECT_EQ(0, p.PA_GetAlarmLinkInfo(12345, &links, [](void* c, const _tagAlarmLinkInfo* l) {
        static_cast<std::vector<_tagAlarmLinkInfo>*>(c)->push_back(*l);
    }));
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(std::string(259, 'n'), Utf16Name(links[0].szName));
    EXPECT_EQ(std::string(258, 's'), Utf16Name(links[1].szName));
    const Formatted f = Format(p, Item(113, 1));
    EXPECT_EQ(std::string(259, 'n'), f.name);
}

TEST_F(CustomAlarmTest, ShieldAndLinkListsHoldTheNamedSubTypes) {
    Plugin& p = Plus();
    std::vector<_tagAlarmShieldInfo> shields;
    p.PA_GetAlarmShield(&shields, [](void* c, const _tagAlarmShieldInfo* s) {
        static_cast<std::vector<_tagAlarmShieldInfo>*>(c)->push_back(*s);
    });
    std::vector<std::pair<int, std::string>> got;
    for (const auto& s : shields) {
        EXPECT_EQ(-1, s.nEndType);
        got.emplace_back(s.nAlarmType, Utf16Name(s.szName));
    }
    // A shield key holds the sub-type above the low 16 bits and the type in them: sub-type 1 gives
    // 65536 + 113 = 65649.
    const auto key = [](int s) { return (s << 16) | 113; };
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {key(1), "P1000"}, {key(2), "P1001"}, {key(44), "P1031"}, {key(45), "P1032"}, {key(99), "P1030"}}),
              got);
    _tagAlarmShieldInfo info;
    EXPECT_EQ(1, p.PA_FindAlarmShield(key(44), &info));
    EXPECT_EQ("P1031", Utf16Name(info.szName));
    EXPECT_EQ(0, p.PA_FindAlarmShield(key(3), &info));  // known, but without a name
    // A bare sub-type is no key, since its low half is not 113.
    EXPECT_EQ(0, p.PA_FindAlarmShield(44, &info));

    std::vector<_tagAlarmLinkInfo> links;
    // Without a callback the call reports 1 instead of an empty list.
    EXPECT_EQ(1, p.PA_GetAlarmLinkInfo(7, nullptr, nullptr));
    EXPECT_EQ(0, p.PA_GetAlarmLinkInfo(12345, &links, [](void* c, const _tagAlarmLinkInfo* l) {
        static_cast<std::vector<_tagAlarmLinkInfo>*>(c)->push_back(*l);
    }));
    ASSERT_EQ(5u, links.size());
    const int subTypes[] = {1, 2, 44, 45, 99};
    for (size_t i = 0; i < links.size(); ++i) {
        // Unlike the shield list, a link entry holds the bare sub-type in nAlarmType, not the
        // combined key.
        EXPECT_EQ(subTypes[i], links[i].nAlarmType);
        EXPECT_EQ(113, links[i].wAlarmType);
        EXPECT_EQ(subTypes[i], links[i].wSubType);
        // Only the fields in use are filled over a zeroed record, so the byte comparison also
        // catches stray values in padding and unused fields.
        _tagAlarmLinkInfo expected;
        std::memset(&expected, 0, sizeof(expected));
        std::memcpy(expected.szName, links[i].szName, sizeof(expected.szName));
        expected.nAlarmType = links[i].nAlarmType;
        expected.wAlarmType = 113;
        expected.wSubType = links[i].wSubType;
        EXPECT_EQ(0, std::memcmp(&expected, &links[i], sizeof(expected))) << "unused bytes are zero";
    }
}
