// Normal commands: request bytes and the outcome table against the simulator's
// HTTP side.
#include "HubwireFixture.h"

#include "hubwire/netcommon/HttpText.h"

using namespace hwtest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// Content is stored as "" both for a null pointer and for an empty text; hasContent keeps the two
// apart.
struct Outcome {
    int message;
    bool hasContent;
    std::string content;
};
// Copies the text into a string, so the checks do not depend on the pointer after the callback has
// returned.
void OnNormal(int message, const char* content, void* user) {
    static_cast<Recorder<Outcome>*>(user)->Add({message, content != nullptr, content ? content : ""});
}

class NormalCmd : public HubwireSim {
protected:
    void SetUp() override {
        HubwireSim::SetUp();
        Login();
    }
    // Runs one command to its end and returns its one outcome.
    Outcome Run(const char* query, const char* body, int waitRealMs = 5000) {
        // Open, set callback, start, wait, close. The recorder is a local that the command points
        // to, so the command is closed before this function returns.
        CIHttpCmd* h = nullptr;
        EXPECT_EQ(HUBWIRE_MNOpenNormalCmd(&h, "D1", query, body), 0);
        EXPECT_NE(h, nullptr);
        Recorder<Outcome> rec;
        // Set before the start, so that a quick outcome cannot be missed.
        HUBWIRE_MNSetNormalCmdCB(h, &rec, &OnNormal);
        EXPECT_EQ(HUBWIRE_MNStartNormalCmd(h), 0);
        EXPECT_EQ(HUBWIRE_MNStartNormalCmd(h), 1);  // a command runs once
        EXPECT_TRUE(rec.WaitCount(1, waitRealMs));
        // Leaves time for a second callback, which the count of exactly one would then catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rec.Size(), 1u);
        HUBWIRE_MNCloseNormalCmd(h);
        auto items = rec.Items();
        // The checks above do not stop the function, so a missing outcome is returned as -1
        // instead of indexing an empty list.
        return items.empty() ? Outcome{-1, false, ""} : items[0];
    }
};
}  // namespace

TEST_F(NormalCmd, PostRequestBytesAndReplyInPieces) {
    fleetsim::HttpScript s;
    s.body = "{\"result\":0,\"text\":\"ok\"}";
    // The body comes in three pieces 30 ms apart, and the outcome must still be one callback with
    // the whole text.
    s.pieces = 3;
    s.pieceDelayMs = 30;
    sim.SetHttp(s);
    // The query ends with its own line feed, which is expected unchanged in the request line, just
    // before " HTTP/1.1".
    std::string query = "{\"Session\":\"S-1\",\"DevIDNO\":\"D1\",\"Command\":1}\n";
    std::string body = "{\"Text\":\"hello\"}\n";
    Outcome o = Run(query.c_str(), body.c_str());
    EXPECT_EQ(o.message, 0);
    EXPECT_EQ(o.content, s.body);
    auto reqs = sim.Log().Select(Is(Transport::Http));
    ASSERT_EQ(reqs.size(), 1u);
    std::string text = reqs[0].text();
    size_t dateAt = text.find("Date: ");
    ASSERT_NE(dateAt, std::string::npos);
    // The date changes from run to run, so the line is cut out of the request, its line end
    // included, and put into the expected text; only its " GMT" ending is checked.
    std::string dateLine = text.substr(dateAt, text.find("\r\n", dateAt) + 2 - dateAt);
    EXPECT_NE(dateLine.find(" GMT\r\n"), std::string::npos);
    std::string expect = "POST /2/74?" + query + " HTTP/1.1 \r\n" + dateLine + "Content-Length: " +
                         std::to_string(body.size()) +
                         "\r\nContent-Type: text/html;charset=utf-8\r\nConnection:Keep-Alive\r\n"
                         "Version: QLVWeb6.14.0.1 20130731\r\n\r\n" + body;
    // The whole request is compared byte by byte, including the space before the first line end
    // and the missing one after "Connection:".
    EXPECT_EQ(text, expect);
}

TEST_F(NormalCmd, EmptyBodyGivesGetAndZeroLengthGivesEmptyText) {
    fleetsim::HttpScript s;
    s.body = "";
    sim.SetHttp(s);
    Outcome o = Run("q=1", "");
    EXPECT_EQ(o.message, 0);
    EXPECT_TRUE(o.hasContent);
    EXPECT_EQ(o.content, "");
    std::string text = sim.Log().Select(Is(Transport::Http))[0].text();
    // rfind with position 0 can match only at the start, so this checks how the request begins.
    EXPECT_EQ(text.rfind("GET /2/74?q=1 HTTP/1.1 \r\nDate: ", 0), 0u);
    EXPECT_EQ(text.find("Content-Length"), std::string::npos);
    const std::string tail = "Connection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n";
    ASSERT_GE(text.size(), tail.size());
    // The request must end with the blank line after the version, with no body behind it.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// One server behaviour and the outcome it should give; where content is expected, it is the body
// itself.
struct ReplyCase {
    const char* name;
    fleetsim::HttpScript::Mode mode;
    const char* status;
    const char* body;
    int message;
    bool hasContent;
};
// googletest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }


class NormalCmdOutcome : public NormalCmd, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(NormalCmdOutcome, Table) {
    fleetsim::HttpScript s;
    s.mode = GetParam().mode;
    s.statusLine = GetParam().status;
    s.body = GetParam().body;
    sim.SetHttp(s);
    // Long enough for the cases that end in 110, which use up two tries.
    Outcome o = Run("q", "{}", RealMs(100000));
    EXPECT_EQ(o.message, GetParam().message);
    EXPECT_EQ(o.hasContent, GetParam().hasContent);
    if (GetParam().hasContent) {
        EXPECT_EQ(o.content, GetParam().body);
    }
    // Outcome 110 comes only after the second try, so the server sees two requests; the other
    // outcomes end the command on the first.
    size_t tries = GetParam().message == 110 ? 2u : 1u;
    EXPECT_EQ(sim.Log().Count(Is(Transport::Http)), tries);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalCmdOutcome,
    ::testing::Values(
        ReplyCase{"NotFound", fleetsim::HttpScript::Mode::Reply, "HTTP/1.1 404 Not Found", "{\"e\":1}", 1, true},
        // "200 OK" in the body of an error reply is no success.
        ReplyCase{"OkInBody", fleetsim::HttpScript::Mode::Reply, "HTTP/1.1 500 Error", "200 OK", 1, true},
        ReplyCase{"Garbage", fleetsim::HttpScript::Mode::Garbage, "", "", 6, false},
        ReplyCase{"Silent", fleetsim::HttpScript::Mode::Silent, "", "", 110, false},
        ReplyCase{"Closed", fleetsim::HttpScript::Mode::Close, "", "", 110, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NormalCmd, SilentServerGivesTimeoutAfterThirtySecondsPerTry) {
    fleetsim::HttpScript s;
    s.mode = fleetsim::HttpScript::Mode::Silent;
    sim.SetHttp(s);
    // Measured in platform ticks, the scale on which the timeouts run, and not in real time.
    uint32_t start = platform::GetTickCount();
    Outcome o = Run("q", "{}", RealMs(100000));
    uint32_t took = platform::TickDiff(platform::GetTickCount(), start);
    EXPECT_EQ(o.message, 110);
    // Two tries of 30 seconds each make 60000 ms.
    EXPECT_GE(took, 60000u);
    EXPECT_LE(took, 100000u);
}

TEST_F(NormalCmd, NothingListeningGivesSendFailureAfterEveryTry) {
    fleetsim::PlatformServer gone;
    // Started and stopped again only to get a port number on which nothing listens.
    ASSERT_TRUE(gone.Start());
    uint16_t deadPort = gone.Port();
    gone.Stop();
    HUBWIRE_SetUserSvrInfo("127.0.0.1", deadPort);
    // The count is a setting of the library and not of this command, so it is put back to 2 below;
    // the table test relies on two tries.
    HUBWIRE_SetRecntCount(3);
    Outcome o = Run("q", "{}", RealMs(200000));
    // A server that cannot be reached gives 101, one that accepts the request but stays silent
    // gives 110.
    EXPECT_EQ(o.message, 101);
    EXPECT_FALSE(o.hasContent);
    HUBWIRE_SetRecntCount(2);
}

TEST_F(NormalCmd, StopRightAfterStartGivesNoCallback) {
    fleetsim::HttpScript s;
    // A silent server ensures that no outcome can arrive before the stop.
    s.mode = fleetsim::HttpScript::Mode::Silent;
    sim.SetHttp(s);
    CIHttpCmd* h = nullptr;
    ASSERT_EQ(HUBWIRE_MNOpenNormalCmd(&h, "D1", "q", "{}"), 0);
    Recorder<Outcome> rec;
    HUBWIRE_MNSetNormalCmdCB(h, &rec, &OnNormal);
    ASSERT_EQ(HUBWIRE_MNStartNormalCmd(h), 0);
    EXPECT_EQ(HUBWIRE_MNStopNormalCmd(h), 0);
    // A callback that slipped past the stop would show within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.Size(), 0u);
    EXPECT_EQ(HUBWIRE_MNCloseNormalCmd(h), 0);
}

TEST_F(NormalCmd, QueryWithLineBreaksIsRefused) {
    // Both line break characters are tried alone as well as together, since either one is enough
    // for a refusal.
    for (const char* q : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
        CIHttpCmd* h = nullptr;
        EXPECT_EQ(HUBWIRE_MNOpenNormalCmd(&h, "D1", q, "{}"), 1) << q;
        // A refused open leaves the pointer null, so there is nothing to close in this loop.
        EXPECT_EQ(h, nullptr);
    }
    CIHttpCmd* h = nullptr;
    EXPECT_EQ(HUBWIRE_MNOpenNormalCmd(&h, "D1", "{\"a\":1}\n", "{}"), 0);  // the head's own final LF
    EXPECT_NE(h, nullptr);
    HUBWIRE_MNCloseNormalCmd(h);
}

TEST_F(NormalCmd, OversizedContentLengthDoesNotOverrun) {
    fleetsim::HttpScript s;
    s.body = "{}";
    // Twenty nines exceed the largest unsigned 64-bit number, 18446744073709551615.
    s.contentLength = "99999999999999999999";
    sim.SetHttp(s);
    Outcome o = Run("q", "{}", RealMs(100000));
    // The declared length is not a usable number: the reply never completes or
    // parses with an empty body; either way nothing is read past the bytes held.
    EXPECT_TRUE(o.message == 0 || o.message == 110) << o.message;
    if (o.message == 0) {
        EXPECT_EQ(o.content, "");
    }
}
