// The synchronous transparent configuration through the real hubwire against
// the simulator: both wire forms by extension level, long and failed answers,
// no answer, a request that names no known device, a refusal, a nested
// request and a late answer; hubwire's command objects back to zero each time.
#include "ManageFixture.h"

#include <QDialog>

#include "termdesk/frame/BaseDlg.h"

using namespace managetest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// Ticks the exchange itself may take beyond the popup's poll (the thread
// checker slows every step several times over).
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kSlack = 1000;
#else
constexpr uint32_t kSlack = uint32_t(roadtest::kScale * 15);
#endif

TransparentRecord Request(uint8_t seed, int length) {
    TransparentRecord r{};
    r.nLength = length;
    for (int i = 0; i < length && i < 1024; ++i) r.data[i] = uint8_t(seed + i);
    return r;
}
Bytes AsBytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

class Transparent : public Manage {
protected:
    // Counts the loading popups that ran.
    void CountPopups() {
        platform::ui::SetModalHook([this](QDialog*) { ++popups; });
    }
    int popups = 0;
};

// A dialog whose one target is a device, inside the window.
class OneTargetDlg : public CBaseDlg {
public:
    explicit OneTargetDlg(QWidget* parent) : CBaseDlg(9100, parent) {}
    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    void CollectTargets(std::vector<std::string>* out) override { *out = targets; }
    std::vector<std::string> targets{"D000007", "D000008"};
};
}  // namespace

TEST_F(Transparent, LevelFiveSendsTheShortFormOverUdpAndGetsTheReplyRecord) {
    TransparentRecord answer = Request(0x40, 300);
    fleetsim::MngScript s;
    s.payload = AsBytes(&answer, sizeof(answer));
    sim.SetMng(s, 46);
    Window window;
    OneTargetDlg dlg(&window);
    TransparentRecord request = Request(1, 20), reply{};
    std::memset(&reply, 0xEE, sizeof(reply));
    CountPopups();
    EXPECT_EQ(dlg.SendTransparent(&request, &reply, 0x8107), 0);
    uint32_t returned = platform::GetTickCount();
    EXPECT_EQ(popups, 1);

    auto sent = Distinct(2, 46);
    ASSERT_EQ(sent.size(), 1u);
    // Device, kind, the record, and four zero bytes.
    ASSERT_EQ(sent[0].payloadSize(), 32u + 4 + 1028 + 4);
    Bytes expected(32, 0);
    std::memcpy(expected.data(), "D000007", 7);  // the first target only
    expected.push_back(0x07), expected.push_back(0x81), expected.push_back(0), expected.push_back(0);
    Bytes req = AsBytes(&request, sizeof(request));
    expected.insert(expected.end(), req.begin(), req.end());
    expected.resize(1068, 0);
    EXPECT_EQ(Bytes(sent[0].payload(), sent[0].payload() + sent[0].payloadSize()), expected);
    EXPECT_EQ(sim.Log().Count(Is(Transport::Tcp, 2, 83)), 0u);

    EXPECT_EQ(reply.nLength, 300);
    EXPECT_EQ(AsBytes(reply.data, 300), AsBytes(answer.data, 300));
    EXPECT_EQ(reply.data[300], 0xEE);  // beyond the answer's length the caller's bytes stay
    // The popup ends at its first tick after the answer (1,000 ms polls).
    EXPECT_LT(returned - sent[0].tick, 1100u + kSlack);
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(Transparent, LevelSixSendsTheLongFormOverTcpAndALongAnswerIsCut) {
    SetLevel(6);
    TransparentRecordEx answer{};
    answer.nLength = 1500;
    for (int i = 0; i < 2048; ++i) answer.data[i] = uint8_t(i * 7);
    fleetsim::MngScript s;
    s.payload = AsBytes(&answer, sizeof(answer));
    sim.SetMng(s, 83);
    Window window;
    TransparentRecord request = Request(9, 1024), reply{};
    EXPECT_EQ(window.TransparentConfig("D000008", 1, request, reply), 0);

    auto sent = sim.Log().Select(Is(Transport::Tcp, 2, 83));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].payloadSize(), 32u + 4 + 2052 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].payload())), "D000008");
    Bytes record(sent[0].payload() + 36, sent[0].payload() + 36 + 2052);
    Bytes expected = AsBytes(&request, sizeof(request));
    expected.resize(2052, 0);
    EXPECT_EQ(record, expected);
    EXPECT_EQ(Udp(2, 46).size(), 0u);

    // 1,500 bytes do not fit the caller's record: the first 1,024 arrive, and
    // the length word says what the record holds.
    EXPECT_EQ(reply.nLength, 1024);
    EXPECT_EQ(window.path.LastReplyLength(), 1500);
    EXPECT_EQ(AsBytes(reply.data, 1024), AsBytes(answer.data, 1024));
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(Transparent, FailuresAndTheirCodes) {
    Window window;
    TransparentRecord request = Request(3, 8), reply{};
    const TransparentRecord untouched = reply;
    CountPopups();
    // An answer with an error code returns that code.
    fleetsim::MngScript error;
    error.result = 3;
    sim.SetMng(error, 46);
    EXPECT_EQ(window.TransparentConfig("D000007", 0, request, reply), 3);
    EXPECT_EQ(popups, 1);
    // A device the vehicle model does not know: nothing sent, no popup.
    size_t before = Udp(2, 46).size();
    EXPECT_EQ(window.TransparentConfig("NOPE", 0, request, reply), kTransparentBadTarget);
    EXPECT_EQ(window.TransparentConfig(nullptr, 0, request, reply), kTransparentBadTarget);
    // Refused by hubwire (logged out): its code at once, without the 20 s popup.
    HUBWIRE_LogoutDirSvr();
    EXPECT_EQ(window.TransparentConfig("D000007", 0, request, reply), 101);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Udp(2, 46).size(), before);
    EXPECT_EQ(AsBytes(&reply, sizeof(reply)), AsBytes(&untouched, sizeof(untouched)));
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(Transparent, NoAnswerGivesNoReplyAfterTheTimeOut) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent, 46);
    Window window;
    TransparentRecord request = Request(3, 8), reply{};
    uint32_t start = platform::GetTickCount();
    EXPECT_EQ(window.TransparentConfig("D000007", 0, request, reply), kTransparentNoReply);
    uint32_t waited = platform::GetTickCount() - start;
    EXPECT_GE(waited, CTransparentPath::kTimeoutMs);
    EXPECT_LT(waited, CTransparentPath::kTimeoutMs + 1500);
    // The request is detached: an answer that comes now is delivered to nobody.
    auto sent = Distinct(2, 46);
    ASSERT_FALSE(sent.empty());
    sim.AnswerMng(sent[0], 0, Bytes(1028, 0x55));
    EXPECT_TRUE(LiveBackToBase());
    EXPECT_EQ(reply.nLength, 0);
}

TEST_F(Transparent, ANestedRequestSupersedesTheWaitingOneAndItsLateAnswerGoesNowhere) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent, 46);
    Window window;
    TransparentRecord first = Request(1, 4), second = Request(2, 4);
    TransparentRecord firstReply{}, secondReply{};
    std::memset(&firstReply, 0xAB, sizeof(firstReply));
    const TransparentRecord firstBefore = firstReply;
    TransparentRecord answerA = Request(0xA0, 16), answerB = Request(0xB0, 16);
    int secondResult = -1, depth = 0;
    auto requestNumber = [&](size_t n) {
        EXPECT_TRUE(roadtest::PumpUntil([&] { return Distinct(2, 46).size() >= n; }, 3000));
        return Distinct(2, 46)[n - 1];
    };
    platform::ui::SetModalHook([&](QDialog*) {
        if (depth++ == 0) {
            // Inside the first request's wait, as a message handled there would.
            fleetsim::Received firstSent = requestNumber(1);
            secondResult = window.TransparentConfig("D000008", 5, second, secondReply);
            // The first request's answer comes late, after the second ended.
            sim.AnswerMng(firstSent, 0, AsBytes(&answerA, sizeof(answerA)));
        } else {
            sim.AnswerMng(requestNumber(2), 0, AsBytes(&answerB, sizeof(answerB)));
        }
    });
    uint32_t start = platform::GetTickCount();
    int firstResult = window.TransparentConfig("D000007", 4, first, firstReply);
    EXPECT_EQ(secondResult, 0);
    EXPECT_EQ(AsBytes(&secondReply, 20), AsBytes(&answerB, 20));
    EXPECT_EQ(firstResult, kTransparentSuperseded);
    EXPECT_EQ(AsBytes(&firstReply, sizeof(firstReply)), AsBytes(&firstBefore, sizeof(firstBefore)));
    // The superseded wait ended with the second request, not at its time-out.
    EXPECT_LT(platform::GetTickCount() - start, CTransparentPath::kTimeoutMs);
    EXPECT_TRUE(LiveBackToBase());
    EXPECT_EQ(AsBytes(&secondReply, 20), AsBytes(&answerB, 20));  // the late answer went nowhere
}
