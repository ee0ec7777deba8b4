// The command road through the real hubwire against the simulator: how replies
// map to results and rows, pacing with 250 targets, per-packet order,
// destruction with commands outstanding, and hostile replies.
#include "RoadFixture.h"

#include <cstring>

#include "basekit/foundation/text/ErrorString.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/frame/JsonText.h"
#include "termdesk/frame/manage/MngRecords.h"
#include "termdesk/frame/ListRowSink.h"

using namespace roadtest;

namespace {
// Builds a scripted answer. The status line defaults to 200, so most cases give a body alone.
fleetsim::HttpScript Reply(const std::string& body, const std::string& status = "HTTP/1.1 200 OK") {
    fleetsim::HttpScript s;
    s.statusLine = status;
    s.body = body;
    return s;
}
}  // namespace

// One run covers ten devices, each with its own answer. The results are checked three ways: in the
// reply records, in the rows of the sink, and in the counts of stopped and closed commands.
TEST_F(Road, RepliesMapToResultsAndRows) {
    // result is the code expected in the reply record. content tells whether a reply arrived at
    // all, which is why S500 has it set although its body is empty.
    struct Case {
        const char* dev;
        fleetsim::HttpScript script;
        int result;
        bool content;
    } cases[] = {
        {"R3", Reply("{\"result\":3}"), 3, true},
        {"E7", Reply("{\"result\":0,\"Error\":7}"), 7, true},
        {"OK", Reply("{\"result\":0}"), 0, true},
        {"NJ", Reply("not json"), 0, true},
        {"S500", Reply("", "HTTP/1.1 500 Internal Server Error"), 1, true},
        {"TYPES", Reply("{\"result\":\"abc\",\"Error\":[1]}"), 0, true},
        {"ROOT", Reply("[1,2]"), 0, true},
        {"GBK", Reply("{\"result\":2,\"text\":\"\xFF\x80\xC4\"}"), 2, true},
        {"HUGE", Reply("{\"result\":5,\"pad\":\"" + std::string(2 << 20, 'p') + "\"}"), 5, true},
    };
    fleetsim::HttpScript close;
    // The server closes the connection without answering. This is expected as result 110 with
    // empty content, unlike an HTTP 500, which gives 1.
    close.mode = fleetsim::HttpScript::Mode::Close;
    sim.SetHttpFor("CLOSE", close);
    ListDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    ASSERT_EQ(sink.columns.size(), 7u);
    EXPECT_EQ(sink.columns[0].title, L"#");
    EXPECT_EQ(sink.columns[4].width, 250);
    EXPECT_EQ(sink.dataColumn, 5);
    EXPECT_EQ(sink.stateColumn, 6);
    // Keyed by device because replies may arrive in another order than the targets were sent.
    std::map<std::string, std::pair<int, bool>> expect;
    for (const auto& c : cases) {
        sim.SetHttpFor(c.dev, c.script);
        dlg.targets.push_back(c.dev);
        expect[c.dev] = {c.result, c.content};
    }
    dlg.targets.push_back("CLOSE");
    expect["CLOSE"] = {110, false};
    dlg.SendCommand(0x8300);
    EXPECT_EQ(dlg.disables, 1);
    // The controls are enabled again when the run is over, so enables == 1 is the signal that the
    // replies and rows can be counted.
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    ASSERT_EQ(dlg.replies.size(), expect.size());
    ASSERT_EQ(sink.rows.size(), expect.size());
    for (size_t i = 0; i < sink.rows.size(); ++i) {
        // Newest on top; "#" counts up from the bottom.
        EXPECT_EQ(sink.rows[i][0], std::to_wstring(sink.rows.size() - i));
    }
    for (size_t i = 0; i < dlg.replies.size(); ++i) {
        const CommandContext& c = dlg.replies[i];
        auto want = expect.at(c.devIdno);
        EXPECT_EQ(c.result, want.first) << c.devIdno;
        EXPECT_EQ(c.terminator, 0u);
        // Content has to start with a byte exactly when a body came back. CLOSE has no reply and
        // S500 has an empty body, so both must show a zero first byte.
        EXPECT_EQ(c.content[0] != 0, want.second && std::string(c.devIdno) != "S500") << c.devIdno;
        // Replies are stored oldest first and rows newest first, so the index is mirrored: with
        // ten rows, reply 0 is in row 9 and reply 9 in row 0.
        const auto& row = sink.rows[sink.rows.size() - 1 - i];
        EXPECT_EQ(row[1], std::wstring(c.devIdno, c.devIdno + std::strlen(c.devIdno)));
        EXPECT_EQ(row[6], c.result == 0 ? L"Online" : L"Warning") << c.devIdno;
        // A failed command's text opens with a bracket and ends with the error text for its code.
        // Only the two ends are compared, so the part between them is free to change.
        if (c.result != 0) {
            EXPECT_EQ(row[3].front(), L'[');
            std::wstring err = IDIRErrorString(c.result);
            EXPECT_EQ(row[3].substr(row[3].size() - err.size()), err);
        }
        if (std::string(c.devIdno) == "HUGE") {
            // The record keeps the first 1,024 bytes; the hooks see the whole body.
            const std::string body = "{\"result\":5,\"pad\":\"" + std::string(2 << 20, 'p') + "\"}";
            // The length is given explicitly because a body of over 2 MB fills the 1,024 bytes and
            // leaves no zero among them.
            EXPECT_EQ(std::string(c.content, 1024), body.substr(0, 1024));
            EXPECT_EQ(dlg.replyTexts[i], body);
        } else if (std::string(c.devIdno) != "CLOSE" && c.result != 101) {
            EXPECT_EQ(dlg.replyTexts[i].substr(0, 1024), std::string(c.content)) << c.devIdno;
        }
    }
    // Each command was stopped and closed once after its row.
    std::lock_guard<std::mutex> l(Counts().mutex);
    EXPECT_EQ(Counts().closes.size(), expect.size());
    for (auto& [h, n] : Counts().closes) EXPECT_EQ(n, 1);
    for (auto& [h, n] : Counts().stops) EXPECT_EQ(n, 1);
}

TEST_F(Road, NoListenerGives101AndNoTargetsSendNothing) {
    ListDlg dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    // An empty target list must leave the controls alone: were they disabled here, no reply would
    // ever come to enable them again.
    dlg.SendCommand(0x8300);  // no targets: a tip, nothing sent, inputs untouched
    EXPECT_EQ(dlg.disables, 0);
    EXPECT_FALSE(dlg.IsRunning());
    // A DevIDNO that would break the request line is not sent, and says so.
    dlg.targets = {"BAD DEV", "Q?x", "\xC4\xE3"};
    dlg.SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    // The three names contain a space, a question mark and bytes outside ASCII. Each still gets a
    // Warning row, and the run still ends and enables the controls.
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(sink.rows.size(), 3u);
    for (const auto& row : sink.rows) EXPECT_EQ(row[6], L"Warning");
    // With the simulator stopped nothing listens on the port, so the next command fails on
    // connecting.
    sim.Stop();
    dlg.targets = {"D1"};
    dlg.SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 2; }, 20000));
    // There is one reply record although four rows exist by now: the three targets that were not
    // sent got rows but no reply.
    ASSERT_EQ(dlg.replies.size(), 1u);
    EXPECT_EQ(dlg.replies[0].result, 101);
    EXPECT_EQ(sink.rows.at(0)[6], L"Warning");
    // Numbering goes on across runs: three rows from the refused names, then this one as number 4
    // on top.
    EXPECT_EQ(sink.rows.at(0)[0], L"4");
}

// Lengths 1, 2 and 4 are read as numbers with the high byte first, so 01 02 gives 1 * 256 + 2 =
// 258. Other lengths are read as text, which ends at a zero or at the item's end.
TEST(ParamValueToText, LengthsAndTexts) {
    const uint8_t buffer[] = {0x01, 0x02, 0x03, 0x04, 'a', 'b', 0};
    EXPECT_EQ(ParamValueToText(buffer, 0, 1), L"1");
    EXPECT_EQ(ParamValueToText(buffer, 0, 2), L"258");
    EXPECT_EQ(ParamValueToText(buffer, 0, 4), L"16909060");
    // The item is three bytes long, but its last one is zero, so the text has two characters.
    EXPECT_EQ(ParamValueToText(buffer, 4, 3), L"ab");
    EXPECT_EQ(ParamValueToText(nullptr, 0, 4), L"");
    // A text that fills its item is read to the item's last byte, not past it;
    // a length of 3 is a text, not a number.
    const uint8_t full[] = {'x', 'y', 'z', 'w', 'v', 'Q', 0};
    EXPECT_EQ(ParamValueToText(full, 0, 3), L"xyz");
    EXPECT_EQ(ParamValueToText(full, 0, 5), L"xyzwv");
}

// The host record's readers at the record's end: the last 16 and 32 bits are
// read, one byte further gives 0; a text stops at the record's last byte.
TEST(HostRecords, ReadersAtTheEndOfTheRecord) {
    // Four bytes of 0xCD follow the record. A reader that goes past the end picks them up and
    // returns a visibly wrong value rather than a plausible zero.
    std::vector<uint8_t> record(size_t(kHostRecordSize) + 4, 0xCD);
    for (int i = 0; i < kHostRecordSize; ++i) record[size_t(i)] = uint8_t(i & 0xFF);
    // Each byte holds its own offset modulo 256, and the last two are EA and EB. Read with the low
    // byte first they give 0xEBEA.
    EXPECT_EQ(hostrec::U16(record.data(), kHostRecordSize - 2), uint16_t(0xEBEA));
    EXPECT_EQ(hostrec::U16(record.data(), kHostRecordSize - 1), 0);
    EXPECT_EQ(hostrec::U32(record.data(), kHostRecordSize - 4), 0xEBEAE9E8u);
    EXPECT_EQ(hostrec::U32(record.data(), kHostRecordSize - 3), 0u);
    // No zero byte comes before the record's end, so the end itself has to stop the text after
    // three characters.
    EXPECT_EQ(hostrec::Text(record.data(), kHostRecordSize - 3), std::string("\xE9\xEA\xEB", 3));
    EXPECT_EQ(hostrec::Text(record.data(), kHostRecordSize), "");
    // The third argument limits the length: three bytes from offset 10, although more nonzero
    // bytes follow.
    EXPECT_EQ(hostrec::Text(record.data(), 10, 3), std::string("\x0A\x0B\x0C", 3));
    // The alarm time counts when its year (the low six bits) is not 0, year 32 alone
    // included; else the start time stands in.
    std::vector<uint8_t> alarm(size_t(kHostRecordSize), 0);
    // year32 is 96, whose low six bits are 32, so only the top bit of the year field is set. A
    // mask of five bits would read it as year 0 and wrongly fall back to the start time.
    const uint32_t start = 0x12345678u, year32 = 32u | (1u << 6);
    std::memcpy(alarm.data() + hostrec::kStartTime, &start, 4);
    std::memcpy(alarm.data() + hostrec::kAlarmTime, &year32, 4);
    EXPECT_EQ(BuildDevHandleAlarm(alarm.data(), "u", "t", 1).tAlarm, year32);
    // The word is 64, not zero, yet its year bits are. Testing the whole word against zero would
    // accept it as an alarm time.
    const uint32_t year0 = 1u << 6;
    std::memcpy(alarm.data() + hostrec::kAlarmTime, &year0, 4);
    EXPECT_EQ(BuildDevHandleAlarm(alarm.data(), "u", "t", 1).tAlarm, start);
    // The check post's object kind is the low byte of its word, its top bit included.
    const uint32_t kind = 0x1FFu;
    std::memcpy(alarm.data() + hostrec::kObjectKind, &kind, 4);
    EXPECT_EQ(BuildCheckPostAck(alarm.data(), "a").cObjectKind, 0xFF);
    // The handling report's device number fills its 32 bytes; a 33rd is dropped.
    const _tag809PlatformAck ack = BuildHandleReportAck(std::string(32, 'd') + "e", 5, 1);
    EXPECT_EQ(std::string(ack.szText, 32), std::string(32, 'd'));
    // The bytes after the 32nd must still be zero, which shows that the surplus character was cut
    // and did not spill over.
    EXPECT_EQ(std::string(ack.szText + 32, 8), std::string(8, '\0'));
}

TEST_F(Road, PacingKeepsAtMostHundredOutstanding) {
    // The server keeps requests unanswered while the hold is on, so the number held equals the
    // number outstanding and the limit can be seen.
    sim.SetHttpHold(true);
    ListDlg dlg;
    for (int i = 0; i < 250; ++i) dlg.targets.push_back("P" + std::to_string(i));
    uint32_t sent = platform::GetTickCount();
    dlg.SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return sim.HeldHttp() == 100; }));
    uint32_t firstPass = platform::GetTickCount() - sent;
    // Filling the first hundred takes at least a second, so they may not go out in one burst.
    EXPECT_GE(firstPass, 1000u);
    PumpTicks(1600);  // three more passes: still 100, no more
    EXPECT_EQ(sim.HeldHttp(), 100);
    EXPECT_EQ(dlg.OutstandingCount(), 100);
    {
        std::lock_guard<std::mutex> l(Counts().mutex);
        // Counts the commands opened on the client side. This rules out that more were opened and
        // merely had not reached the server.
        EXPECT_EQ(Counts().opened.size(), 100u);
    }
    // Batches released: later passes top the set up to 100 again.
    ASSERT_EQ(sim.ReleaseHttp(30), 30);
    // 30 answers free 30 places, so 130 of the 250 are sent. The next release of 100 brings that
    // to 230, with 20 still waiting for a place.
    ASSERT_TRUE(PumpUntil([&] { return dlg.replies.size() == 30 && sim.HeldHttp() == 100; }));
    ASSERT_EQ(sim.ReleaseHttp(100), 100);
    ASSERT_TRUE(PumpUntil([&] { return dlg.replies.size() == 130 && sim.HeldHttp() == 100; }));
    // With 130 replies in and 120 targets left, the run is not over and the controls have to stay
    // disabled.
    EXPECT_EQ(dlg.enables, 0);
    sim.SetHttpHold(false);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    EXPECT_EQ(dlg.replies.size(), 250u);
    EXPECT_LE(sim.MaxOpenHttpConnections(), 100);
    // The peak over the whole run is exactly 100: the limit was reached and not exceeded, even
    // while answers and new commands overlapped.
    EXPECT_EQ(sim.MaxOpenHttpConnections(), 100);
    // The end of the run is noticed by a later pass, not by the last reply itself, so a delay of a
    // little over one second is allowed.
    EXPECT_LE(dlg.enableTick - dlg.lastReplyTick, 1100u);
    // Waits on to show that the end of the run is reported once and not again by later passes.
    PumpTicks(1200);
    EXPECT_EQ(dlg.enables, 1);
}

TEST_F(Road, PerPacketSendsEveryPacketOfATargetInOrder) {
    ListDlg dlg;
    // Each target now takes four commands, so three targets make twelve. The packet number runs
    // fastest: command 5 is T2 with packet 1.
    dlg.SetPerPacket(4);
    dlg.targets = {"T1", "T2", "T3"};
    dlg.SendCommand(0x8600);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    std::vector<std::pair<std::string, std::string>> opened;
    {
        std::lock_guard<std::mutex> l(Counts().mutex);
        // Copied under the lock so that the checks below can run without holding it.
        opened = Counts().opened;
    }
    ASSERT_EQ(opened.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(opened[i].first, "T" + std::to_string(i / 4 + 1));
        EXPECT_EQ(opened[i].second, "{\"Packet\":" + std::to_string(i % 4) + "}\n");
    }
    ASSERT_EQ(dlg.replies.size(), 12u);
    std::map<std::string, std::vector<int>> packets;
    for (const auto& c : dlg.replies) packets[c.devIdno].push_back(c.packetIndex);
    for (auto& [dev, list] : packets) {
        // Only the order of sending is fixed. Replies may overtake one another, so the packet
        // numbers are sorted before they are compared.
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list, (std::vector<int>{0, 1, 2, 3})) << dev;
    }
    EXPECT_EQ(Requests().size(), 12u);
    EXPECT_EQ(dlg.progress.size(), 1u);  // one pass sent all twelve
}

// With answers expected, a reply goes to the answer hook in place of the reply hook.
TEST_F(Road, QueryDialogGetsAnswersOnly) {
    ListDlg dlg;
    dlg.SetExpectAnswer(true);
    dlg.targets = {"Q1"};
    dlg.SendCommand(0x8700);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    EXPECT_EQ(dlg.answers.size(), 1u);
    EXPECT_TRUE(dlg.replies.empty());
}

TEST_F(Road, DestroyWithTenOutstandingStopsAndClosesEachOnce) {
    sim.SetHttpHold(true);
    RowSink sink;
    // Created on the heap so that it can be deleted while its commands are still held. The sink is
    // a local that outlives it, so a late row would land there and be seen.
    auto* dlg = new ListDlg;
    dlg->AttachTreeAndList(nullptr, &sink);
    for (int i = 0; i < 10; ++i) dlg->targets.push_back("X" + std::to_string(i));
    dlg->SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return sim.HeldHttp() == 10; }));
    delete dlg;
    {
        std::lock_guard<std::mutex> l(Counts().mutex);
        EXPECT_EQ(Counts().closes.size(), 10u);
        // Both numbers are needed: ten entries show that no command was forgotten, and a count of
        // 1 for each shows that none was handled twice.
        EXPECT_EQ(Counts().stops.size(), 10u);
        for (auto& [h, n] : Counts().closes) EXPECT_EQ(n, 1);
        for (auto& [h, n] : Counts().stops) EXPECT_EQ(n, 1);
    }
    EXPECT_EQ(Counts().live.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return sim.OpenHttpConnections() == 0; }));
    EXPECT_GE(sim.ClosedHttpConnections(), 10);
    // Releases the server and lets time pass, so that an answer still on its way would have its
    // chance to reach the deleted dialog.
    sim.SetHttpHold(false);
    PumpTicks(1500);
    EXPECT_TRUE(sink.rows.empty());
}

// The same rows as in the sink tests, but shown in the real list control, with L2 failing and L1
// answered with success.
TEST_F(Road, RowsReachTheResultList) {
    fleetsim::HttpScript fail;
    fail.body = "{\"result\":3}";
    sim.SetHttpFor("L2", fail);
    CXListCtrl list;
    CListRowSink rows(&list);
    ListDlg dlg;
    dlg.AttachTreeAndList(nullptr, &rows);
    ASSERT_EQ(list.GetColumnCount(), 7);
    EXPECT_EQ(list.GetDataColumn(), 5);
    EXPECT_EQ(list.GetStateColumn(), 6);
    // The data column stays in the list at width 0, so it holds its value without being visible.
    EXPECT_EQ(list.GetColumnWidthPx(5), 0);
    dlg.targets = {"L1", "L2"};
    dlg.SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), L"2");
    EXPECT_EQ(list.GetItemText(1, 0), L"1");
    for (int r = 0; r < 2; ++r) {
        // Either reply may come first, so the device column decides which row is expected to show
        // the failure.
        bool failed = list.GetItemText(r, 1) == L"L2";
        EXPECT_EQ(list.GetItemText(r, 6), failed ? L"Warning" : L"Online");
        EXPECT_EQ(list.GetItemText(r, 3).front() == L'[', failed);
    }
}

// The device gets the secrets; the log line of the command leaves them out (the
// CI log check, with every level written, looks for them in every log file).
TEST_F(Road, SecretsGoToTheDeviceButNotIntoTheLog) {
    // Adds two secret values and an ordinary address to the command, so the log form can be seen
    // to blank the first and keep the second.
    struct SecretDlg : ListDlg {
        Json::Value BuildParam() override {
            Json::Value v;
            JsonSetString(v, "ADD", "10.0.0.9");
            JsonSetString(v, "DIPWD", "Td-Dipwd-Secret-41");
            JsonSetString(v, "AUT", "Td-Aut-Secret-42");
            return v;
        }
    } dlg;
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.targets = {"SEC1"};
    dlg.SendCommand(0x8103);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    auto http = Requests();
    ASSERT_EQ(http.size(), 1u);
    EXPECT_NE(http[0].text().find("\"DIPWD\":\"Td-Dipwd-Secret-41\""), std::string::npos);
    EXPECT_NE(http[0].text().find("\"AUT\":\"Td-Aut-Secret-42\""), std::string::npos);
    // The keys stay in the log text and only the secret values are emptied, so a reader can still
    // see which fields were sent.
    EXPECT_EQ(JsonWriteForLog(dlg.BuildParam()), "{\"ADD\":\"10.0.0.9\",\"AUT\":\"\",\"DIPWD\":\"\"}");
}
