// The recorder collection: single words and all-word runs through the real
// hubwire against the simulator (what reaches the platform, what the display
// and the result rows show), the input check, the standard kept as item 1042
// in the user database, and the status-signal names and page answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "RecorderRoad.h"
#include "termdesk/dialogs/recorder/RecorderFormat.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/dialogs/recorder/StatusSignalNames.h"
#include "termdesk/frame/JsonText.h"

using namespace rectest;

// Three vehicles cover the three outcomes of one word: a 2012 answer that is formatted, a 2003
// answer that only gets the L20102 line, and a failed request. All three end in a result row, but
// only the first two reach the display.
TEST_F(Collection, TimeRangeWordEndToEnd) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2012));
    // 15361 is 0x3C01: the high byte 60 comes out after L20004 and the low byte 1 after L20008 in
    // the expected line.
    sim.SetHttpFor("R1", Reply(R"({"VER":2012,"Item":[{"DTM":"d","SPDSGN":[15361]}]})"));
    sim.SetHttpFor("OLD", Reply(R"({"VER":2003,"Error":0})"));
    sim.SetHttpFor("FAIL", Reply("", "HTTP/1.1 500 Internal Server Error"));
    GatherDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.targets = {"R1", "OLD", "FAIL"};
    dlg.StartCollection(0x08, At(2024, 5, 1, 0, 0, 0), At(2024, 5, 2, 23, 59, 59), 5);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 3; }, 20000));

    const std::string body = R"({"CDID":8,"LEN":5,"TIMB":"2024-05-01 00:00:00","TIME":"2024-05-02 23:59:59"})" "\n";
    std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // Bodies() puts the vehicle and a space before the body, so the text after the first space is
    // compared.
    for (const std::string& b : bodies) EXPECT_EQ(b.substr(b.find(' ') + 1), body);
    for (const auto& r : Requests()) EXPECT_NE(r.text().find("\"Command\":34560"), std::string::npos);

    const std::wstring r1 = L"R1\r\nL13328(08H)\r\nL12408: d\r\n1\tL20008:1\tL20004:60\r\n\r\n\r\n";
    const std::wstring old = L"OLD\r\nL13328(08H)\r\nL20102\r\n\r\n";
    const std::wstring& shown = dlg.DisplayText();
    // The answers may come in either order, so the test looks for both blocks and compares the
    // total length; together this shows that nothing else was displayed.
    EXPECT_EQ(shown.size(), r1.size() + old.size());
    EXPECT_NE(shown.find(r1), std::wstring::npos);
    EXPECT_NE(shown.find(old), std::wstring::npos);
    for (const auto& row : sink.rows) {
        std::wstring want = row[1] == L"R1"    ? L"L13328(08H)\r\nL12408: d\r\n1\tL20008:1\tL20004:60\r\n\r\n"
                            : row[1] == L"OLD" ? L"L13328(08H)\r\nL20102\r\n"
                                               : L"";  // a failed reply shows nothing
        // Column 1 is the vehicle and column 4 the result text: the display block without its
        // vehicle line and its closing empty line.
        EXPECT_EQ(row[4], want) << row[1];
    }

    // The next collection empties the display; the clock word skips the
    // version check, and a second answer goes above the first.
    dlg.targets = {"OLD"};
    // The empty times are accepted because word 02H takes no range. The same 2003 answer as before
    // is now formatted, with nothing after L20001 since it has no DTM.
    dlg.StartCollection(0x02, {}, {}, 0);
    EXPECT_EQ(dlg.DisplayText(), L"");
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 4; }, 20000));
    EXPECT_EQ(Bodies().back(), "OLD {\"CDID\":2}\n");
    EXPECT_EQ(dlg.DisplayText(), L"OLD\r\nL13322(02H)\r\nL20001: \r\n\r\n\r\n");
}

TEST_F(Collection, AllWordsRunSendsEveryWordInOrder) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2012));
    sim.SetHttpFor("A1", Reply(R"({"VER":2012,"DTM":"x","YEAR":19})"));
    sim.SetHttpFor("A2", Reply(R"({"VER":2012,"DTM":"x","YEAR":19})"));
    GatherDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.targets = {"A1", "A2"};
    // Start and end are equal on purpose: a single range word would be refused with tip 12411.
    dlg.StartCollection(kRecorderAllWords, At(2024, 5, 1, 0, 0, 0), At(2024, 5, 1, 0, 0, 0), 5);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.IsRunning() && sink.rows.size() == 32; }, 30000));
    EXPECT_TRUE(TipIds().empty()) << "the all entry needs no time range";

    const std::vector<int> words = CRecorderCollection::Words(kRecorderStandard2012);
    ASSERT_EQ(words.size(), 16u);
    std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 32u);
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The first sixteen bodies belong to A1 and the rest to A2: i = 17 expects A2 with
        // words[1]. No body carries time fields.
        EXPECT_EQ(bodies[i], (i < 16 ? "A1" : "A2") + std::string(" {\"CDID\":") + std::to_string(words[i % 16]) + "}\n");
    }
    // Each answer is formatted by the word of its own packet: the words whose
    // records are in this answer show them, the logged records show nothing.
    const std::wstring& shown = dlg.DisplayText();
    EXPECT_NE(shown.find(L"A1\r\nL13320(00H)\r\nL20103: 19\r\nL20104: 0\r\n\r\n\r\n"), std::wstring::npos);
    EXPECT_NE(shown.find(L"A2\r\nL13322(02H)\r\nL20001: x\r\n\r\n\r\n"), std::wstring::npos);
    EXPECT_NE(shown.find(L"L13324(04H)\r\nL20001: x\r\nL20108: 0\r\n"), std::wstring::npos);
    EXPECT_EQ(shown.find(L"L13328(08H)"), std::wstring::npos);
    int blocks = 0;
    // The names end in the word, as in "(07H)", so "(0" finds the blocks of 00H to 09H; 10H and up
    // do not match.
    for (size_t p = shown.find(L"(0"); p != std::wstring::npos; p = shown.find(L"(0", p + 1)) ++blocks;
    EXPECT_EQ(blocks, 2 * 8) << "00H to 07H of both vehicles";
}

TEST_F(Collection, InputCheckAndParametersWithoutNetwork) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(kRecorderStandard2012));
    GatherDlg dlg;
    dlg.targets = {"C1"};
    dlg.StartCollection(0x10, At(2024, 5, 1, 8, 0, 0), At(2024, 5, 1, 8, 0, 0), 3);
    EXPECT_EQ(TipIds(), (std::vector<int>{12411}));
    EXPECT_FALSE(dlg.IsRunning());
    PumpTicks(1500);
    EXPECT_TRUE(Requests().empty());

    struct Case {
        int standard;
        int word;
        bool range;
    } cases[] = {
        {1, 0x03, false}, {1, 0x07, false}, {1, 0x08, true},  {1, 0x09, true},  {1, 0x10, true},
        {1, 0x15, true},  {1, 0x16, false}, {1, 0xFF, false}, {0, 0x09, false}, {0, 0x11, false},
        {3, 0x08, false},
    };
    // Only standard 1 has range words in this table, and TIMB must be in the parameters exactly
    // where NeedsTimeRange says so. Start is called on a bare collection, without a dialog, and
    // the request list is still empty at the end of the test.
    for (const Case& c : cases) {
        ASSERT_TRUE(CRecorderCollection::SetStandard(c.standard));
        EXPECT_EQ(CRecorderCollection::NeedsTimeRange(c.word), c.range) << c.standard << " " << c.word;
        CRecorderCollection run;
        run.Start(c.word, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 2, 0, 0, 0), 9);
        EXPECT_EQ(run.BuildParam(0).isMember("TIMB"), c.range) << c.word;
    }
    // Another stored value: no words of its own, and the all run sends the 2003 list.
    CRecorderCollection run;
    // The standard is still 3 here, left by the last case of the table. Packet 9 is the last of
    // ten, and its 17 is word 11H.
    run.Start(kRecorderAllWords, {}, {}, 0);
    EXPECT_EQ(run.PacketCount(), 10);
    EXPECT_EQ(JsonWrite(run.BuildParam(9)), "{\"CDID\":17}\n");
    CommandContext reply{};
    const std::string answer = R"({"DTM":"x"})";
    reply.packetIndex = 1;
    EXPECT_EQ(run.HandleAnswer(reply, answer), L"") << "answers under another standard show nothing";
    reply.packetIndex = 40;
    // Back to a standard with words, so that the empty result below can only come from index 40
    // lying past the ten packets.
    ASSERT_TRUE(CRecorderCollection::SetStandard(0));
    EXPECT_EQ(run.HandleAnswer(reply, answer), L"") << "a packet index past the list";

    // Without the names of the standard's words an all run sends nothing.
    rectest::LabelLanguage unnamed({13301, 13302, 13303, 13304, 13305, 13306, 13307, 13308, 13309, 13310});
    // Under standard 0 the names left out are those of its ten words.
    dlg.StartCollection(kRecorderAllWords, {}, {}, 0);
    EXPECT_FALSE(dlg.IsRunning());
    PumpTicks(1500);
    EXPECT_TRUE(Requests().empty());
}

// Stored() reads user.db over a connection of its own, so it sees what was really written. Both 1
// and 0 are stored and read back; with one value alone, a default could pass for it.
TEST_F(Collection, StandardIsItem1042OfTheUserDatabase) {
    ASSERT_TRUE(CRecorderCollection::SetStandard(1));
    EXPECT_EQ(db.Stored("TachographProtocol"), "1");
    db.Open();  // a fresh login reads the stored value back
    EXPECT_EQ(CRecorderCollection::Standard(), 1);
    EXPECT_EQ(CRecorderCollection::CurrentWords().size(), 16u);
    ASSERT_TRUE(CRecorderCollection::SetStandard(0));
    db.Open();
    EXPECT_EQ(CRecorderCollection::Standard(), 0);
    EXPECT_EQ(CRecorderCollection::CurrentWords().size(), 10u);
}

// A name with '+' or '%' is URL-encoded as a whole, and other names go as raw GBK bytes: "门 50%"
// becomes "%C3%C5+50%25", "速度" stays four bytes.
TEST(StatusSignalNames, SetParametersAreRawGbk) {
    StatusSignalNames names;
    names[0] = L"ABC";
    EXPECT_EQ(JsonWrite(BuildStatusSignalSetParam(names)),
              "{\"CDID\":132,\"SINNM0\":\"ABC\",\"SINNM1\":\"\",\"SINNM2\":\"\",\"SINNM3\":\"\",\"SINNM4\":\"\","
              "\"SINNM5\":\"\",\"SINNM6\":\"\",\"SINNM7\":\"\"}\n");
    names[1] = L"速度";
    names[2] = L"a+b";
    names[3] = L"门 50%";
    std::string text = JsonWrite(BuildStatusSignalSetParam(names));
    EXPECT_NE(text.find("\"SINNM1\":\"\xCB\xD9\xB6\xC8\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"SINNM2\":\"a%2Bb\""), std::string::npos);
    EXPECT_NE(text.find("\"SINNM3\":\"%C3%C5+50%25\""), std::string::npos);
    EXPECT_EQ(text.find("\\u"), std::string::npos);
}

TEST(StatusSignalNames, LengthCheckCountsGbkBytes) {
    struct Case {
        std::wstring name;
        int index;
    } cases[] = {
        {L"", -1},
        {L"0123456789", -1},
        {L"左转向灯信号", 3},      // twelve bytes
        {L"左转向灯号", -1},        // ten bytes
        {L"01234567890", 3},
        {L"\U0001F600", 3},         // no GBK code
    };
    for (const Case& c : cases) {
        StatusSignalNames names;
        names[3] = c.name;
        names[5] = L"0123456789A";
        // Name 5 is one byte over the limit of ten in all cases, so a result of 5 means that name
        // 3 passed, and 3 means that the lower index is reported first.
        EXPECT_EQ(FindOverlongStatusSignalName(names), c.index == -1 ? 5 : c.index);
    }
}

// An Error other than 0 refuses the answer even with the right version, and VER may be a number or
// a string. The output pointer may be null when only the verdict is wanted.
TEST(StatusSignalNames, AnswersAndThePageCheck) {
    struct Case {
        const char* content;
        bool require2012;
        bool accepted;
    } cases[] = {
        {R"({"Error":0,"result":0})", false, true},
        {R"({"Error":0,"result":0})", true, false},
        {R"({"VER":2012})", true, true},
        {R"({"VER":"2012"})", true, true},
        {R"({"VER":2003})", true, false},
        {R"({"Error":1,"VER":2012})", true, false},
        {R"({"result":22})", false, false},
        {"not json", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceptRecorderPageAnswer(c.content, c.require2012, nullptr), c.accepted) << c.content;

    Json::Value answer;
    ASSERT_TRUE(AcceptRecorderPageAnswer(
        "{\"VER\":2012,\"Item\":[{\"SINNM0\":\"\xCB\xD9\",\"SINNM7\":\"h\"},{\"SINNM0\":\"second\"}]}", true, &answer));
    StatusSignalNames names;
    // Only the first element of Item is read, and a name it lacks becomes empty.
    ASSERT_TRUE(ReadStatusSignalNames(answer, &names));
    EXPECT_EQ(names[0], L"速");
    EXPECT_EQ(names[1], L"");
    EXPECT_EQ(names[7], L"h");
    ASSERT_TRUE(JsonParse(R"({"Item":{"a":{"SINNM0":"x"}}})", &answer));
    // Item is an object here and not an array: the read fails, and it also clears the names, so
    // the "速" of the answer before is gone.
    EXPECT_FALSE(ReadStatusSignalNames(answer, &names));
    EXPECT_EQ(names[0], L"");
}

TEST(RecorderPageParams, SetAndReadObjects) {
    SYSTEMTIME leap{};
    leap.wYear = 2024, leap.wMonth = 2, leap.wDay = 29, leap.wHour = 23, leap.wMinute = 59, leap.wSecond = 7;
    SYSTEMTIME july{};
    july.wYear = 2013, july.wMonth = 7, july.wDay = 8, july.wHour = 9, july.wMinute = 10, july.wSecond = 11;
    // RDTM is two digits each for year, month, day, hour, minute and second, so 8 July 2013
    // 09:10:11 is "130708091011". The choice between raw GBK and URL-encoding is made per text: in
    // the vehicle parameters "粤B1+2" is encoded for its '+', while "小型" beside it stays raw.
    struct Case {
        Json::Value param;
        const char* text;
    } cases[] = {
        {RecorderReadParam(5), "{\"CDID\":5}\n"},
        {RecorderTimeSetParam(kRecorderSetClock, leap),
         "{\"CDID\":194,\"DAY\":29,\"HOUR\":23,\"MIN\":59,\"MONTH\":2,\"SEC\":7,\"YEAR\":2024}\n"},
        {RecorderTimeSetParam(kRecorderSetInstallTime, july),
         "{\"CDID\":131,\"DAY\":8,\"HOUR\":9,\"MIN\":10,\"MONTH\":7,\"SEC\":11,\"YEAR\":2013}\n"},
        {RecorderPulseCoefficientSetParam(july, 3600), "{\"CDID\":195,\"FEA\":3600,\"RDTM\":\"130708091011\",\"VER\":2012}\n"},
        {RecorderFeatureSetParam(16777215), "{\"CDID\":195,\"FEA\":16777215,\"VER\":2003}\n"},
        {RecorderInitialMileageSetParam(L"250"), "{\"CDID\":196,\"INITMILE\":\"250\"}\n"},
        {RecorderInitialMileageSetParam(L""), "{\"CDID\":196,\"INITMILE\":\"\"}\n"},
        {RecorderDriverSetParam(123, L"440301199001011234"), "{\"CDID\":129,\"GCP\":\"440301199001011234\",\"GDI\":123}\n"},
        {RecorderVehicleSetParam(L"LVSHCAMB1CE012345", L"粤B1+2", L"小型"),
         "{\"CARID\":\"%D4%C1B1%2B2\",\"CDID\":130,\"SORT\":\"\xD0\xA1\xD0\xCD\",\"VIN\":\"LVSHCAMB1CE012345\"}\n"},
        {RecorderDriverSetParam(7, L"A 50%"), "{\"CDID\":129,\"GCP\":\"A+50%25\",\"GDI\":7}\n"},
        {RecorderInitialMileageSetParam(L"1+1"), "{\"CDID\":196,\"INITMILE\":\"1%2B1\"}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonWrite(c.param), c.text);
}
