// The edges of the frame and login exports against the simulator: the texts
// of the login and one-shot requests one character over their fields, the
// login reply at the lengths around each rule (short form, long form,
// redirect), the session text at its last kept character, copies into the
// caller's buffers at the buffer's length, and every output of the exports
// that return values, each with a value of its own.
#include <functional>

#include "LimitsFixture.h"
#include "streamio/StreamioApi.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::Is;
using fleetsim::Transport;

namespace {

const auto kLoginReq = Is(Transport::Udp, 1, 1);

class FrameLimits : public HubwireSim {
protected:
    // Answers every login request with a success reply of `length` bytes
    // (at least 296): the session text at 52, version 2 at 292, and in the
    // record at 296 a gateway address and port, then work mode, dispatch flag
    // and the modify-password byte at 500, 504 and 508.
    void AnswerLogin(size_t length, const std::string& session = "S-LIM") {
        sim.SetUdpHandler(1, 1, [=](const fleetsim::Received& r) {
            Bytes p(length - 48, 0);
            std::memcpy(&p[52 - 48], session.data(), session.size());
            fleetsim::PutU16(&p[292 - 48], 2);
            if (length >= 512) {
                std::memcpy(&p[296 + 132 - 48], "127.0.0.9", 9);
                fleetsim::PutU16(&p[296 + 198 - 48], 6611);
                fleetsim::PutU32(&p[500 - 48], 7);
                fleetsim::PutU32(&p[504 - 48], 1);
                p[508 - 48] = 1;
            }
            return std::vector<Bytes>{fleetsim::MakeMessage(1, 2, r.head.sequence, 0, "", p)};
        });
    }
    // Starts a login and returns its first login message.
    int LoginMessage(const char* company = "co", const char* user = "user") {
        const size_t seen = loginMsgs.Size();
        EXPECT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), company, user, "pw", 0), 0);
        EXPECT_TRUE(loginMsgs.WaitCount(seen + 1, 10000));
        const auto items = loginMsgs.Items();
        return items.size() > seen ? items[seen] : -1;
    }
};

// The login request keeps 31 characters of the company and of the user
// name; the digest form sends its text up to the 127 characters it keeps.
TEST_F(FrameLimits, LoginRequestTextsAtTheirFields) {
    const std::string company = Over(31, 1), user = Over(31, 2), digest = Over(127, 3);
    EXPECT_EQ(LoginMessage(company.c_str(), user.c_str()), 0);
    auto reqs = sim.Log().Select(kLoginReq);
    ASSERT_EQ(reqs.size(), 1u);
    const uint8_t* p = reqs[0].bytes.data();
    EXPECT_TRUE(Bytes(p + 112, p + 176) == At(64, {{0, Kept(company, 31)}, {32, Kept(user, 31)}}));

    sim.Log().Clear();
    const size_t seen = loginMsgs.Size();
    ASSERT_EQ(HUBWIRE_LoginDirSvrMD5("127.0.0.1", sim.Port(), "co", "user", digest.c_str(), 0), 0);
    ASSERT_TRUE(loginMsgs.WaitCount(seen + 1, 10000));
    reqs = sim.Log().Select(kLoginReq);
    ASSERT_EQ(reqs.size(), 1u);
    p = reqs[0].bytes.data();
    EXPECT_TRUE(Bytes(p + 176, p + 432) == At(256, {{0, Kept(digest, 127)}}));
}

// The session text of the reply keeps 39 characters, for the client, the
// media library and every later request.
TEST_F(FrameLimits, SessionTextKeeps39) {
    const std::string session = Over(39, 4);
    AnswerLogin(540, session);
    EXPECT_EQ(LoginMessage(), 0);
    char text[64] = {};
    HUBWIRE_GetSession(text, sizeof(text));
    EXPECT_EQ(std::string(text), session.substr(0, 39));
    char addr[80] = {}, media[64] = {};
    unsigned short port = 0;
    EXPECT_EQ(STREAMIO_GetDirSvr(addr, sizeof(addr), &port, media, sizeof(media)), 0);
    EXPECT_EQ(std::string(media), session.substr(0, 39));
}

// A success reply takes the record, work mode, dispatch and modify-password
// flags only at exactly 540 bytes; 294 bytes is the shortest reply taken.
TEST_F(FrameLimits, LoginReplyLengthsAroundEachRule) {
    struct Case {
        size_t length;
        int message;
        bool longForm;
    };
    // The flags stay as they were after the other lengths, so 540 comes last.
    for (const Case& c : {Case{293, 1, false}, Case{294, 0, false}, Case{539, 0, false}, Case{541, 0, false},
                          Case{540, 0, true}}) {
        SCOPED_TRACE(c.length);
        if (c.length < 296) {
            sim.SetUdpHandler(1, 1, [=](const fleetsim::Received& r) {
                Bytes p(c.length - 48, 0);
                std::memcpy(&p[52 - 48], "S-S", 3);
                return std::vector<Bytes>{fleetsim::MakeMessage(1, 2, r.head.sequence, 0, "", p)};
            });
        } else {
            AnswerLogin(c.length);
        }
        EXPECT_EQ(LoginMessage(), c.message);
        EXPECT_EQ(HUBWIRE_GetSvrWorkMode(), c.longForm ? 7 : 0);
        EXPECT_EQ(HUBWIRE_IsDispatch(), c.longForm ? 1 : 0);
        EXPECT_EQ(HUBWIRE_IsModifyPwd(), c.longForm ? 0 : 1);
        char gateway[32] = {};
        unsigned short port = 0;
        EXPECT_EQ(HUBWIRE_GetGWaySvrAddr(gateway, sizeof(gateway), &port), 0);
        EXPECT_EQ(std::string(gateway), c.longForm ? "127.0.0.9" : "");
        EXPECT_EQ(port, c.longForm ? 6611 : 0);
        HUBWIRE_LogoutDirSvr();
    }
}

// A redirect is followed from 296 bytes on (its address area ends there).
TEST_F(FrameLimits, RedirectReplyLengths) {
    fleetsim::PlatformServer second("127.0.0.2");
    ASSERT_TRUE(second.Start());
    for (size_t length : {295, 296}) {
        SCOPED_TRACE(length);
        second.Log().Clear();
        sim.SetUdpHandler(1, 1, [&, length](const fleetsim::Received& r) {
            Bytes p(length - 48, 0);
            std::memcpy(&p[96 + 128 - 48], "127.0.0.2", 9);
            if (length >= 292) fleetsim::PutU16(&p[290 - 48], second.Port());
            return std::vector<Bytes>{fleetsim::MakeMessage(1, 2, r.head.sequence, 8, "", p)};
        });
        EXPECT_EQ(LoginMessage(), length == 296 ? 0 : 1);
        EXPECT_EQ(second.Log().Count(kLoginReq), length == 296 ? 1u : 0u);
        HUBWIRE_LogoutDirSvr();
    }
    second.Stop();
}

// Every output of GetLoginEnd with a value of its own: a redirect to a
// second server that refuses; and the 79 characters kept of a name that does
// not resolve.
TEST_F(FrameLimits, LoginEndGivesEveryField) {
    fleetsim::PlatformServer second("127.0.0.2");
    ASSERT_TRUE(second.Start());
    sim.SetLogin(RedirectTo(second));
    fleetsim::LoginScript refuse;
    refuse.result = 9;
    second.SetLogin(refuse);
    EXPECT_EQ(LoginMessage(), 10);
    HUBWIRE_LOGINEND end{};
    ASSERT_EQ(HUBWIRE_GetLoginEnd(&end), 0);
    EXPECT_EQ(end.reason, HUBWIRE_LOGINEND_ANSWERED);
    EXPECT_EQ(end.result, 9);
    EXPECT_STREQ(end.server, "127.0.0.2");
    EXPECT_EQ(end.port, second.Port());
    EXPECT_EQ(end.dirPort, sim.Port());
    EXPECT_NE(end.port, end.dirPort);
    second.Stop();

    // 80 characters; the first label is longer than the resolver takes.
    const std::string name = std::string(64, 'n') + ".invalid.abcdefg";
    ASSERT_EQ(name.size(), 80u);
    const size_t seen = loginMsgs.Size();
    ASSERT_EQ(HUBWIRE_LoginDirSvr(name.c_str(), 7000, "co", "user", "pw", 1), 0);
    ASSERT_TRUE(loginMsgs.WaitCount(seen + 1, 5000));
    ASSERT_EQ(HUBWIRE_GetLoginEnd(&end), 0);
    EXPECT_EQ(end.reason, HUBWIRE_LOGINEND_UNRESOLVED);
    EXPECT_EQ(std::string(end.server), name.substr(0, 79));
    EXPECT_EQ(end.dirPort, 7000);
    EXPECT_EQ(HUBWIRE_GetLoginEnd(nullptr), 1);
}

// Copies into caller buffers: a buffer one longer than the text gets it
// whole, a buffer of the text's length its first length - 1 characters; the
// login server address keeps 79 characters.
TEST_F(FrameLimits, CopiesAtTheCallersLength) {
    AnswerLogin(540, "S-12345");
    EXPECT_EQ(LoginMessage(), 0);
    char a[16], s[16];
    unsigned short port = 0;
    for (int extra : {1, 0}) {
        SCOPED_TRACE(extra);
        std::memset(a, 'X', sizeof(a));
        std::memset(s, 'X', sizeof(s));
        ASSERT_EQ(HUBWIRE_GetDirSvr(a, 9 + extra, &port, s, 7 + extra), 0);
        EXPECT_EQ(std::string(a), std::string("127.0.0.1").substr(0, size_t(8 + extra)));
        EXPECT_EQ(std::string(s), std::string("S-12345").substr(0, size_t(6 + extra)));
        EXPECT_EQ(port, sim.Port());
        std::memset(s, 'X', sizeof(s));
        EXPECT_EQ(HUBWIRE_GetSession(s, 7 + extra), 0);
        EXPECT_EQ(std::string(s), std::string("S-12345").substr(0, size_t(6 + extra)));
        std::memset(a, 'X', sizeof(a));
        EXPECT_EQ(HUBWIRE_GetGWaySvrAddr(a, 9 + extra, &port), 0);
        EXPECT_EQ(std::string(a), std::string("127.0.0.9").substr(0, size_t(8 + extra)));
        EXPECT_EQ(port, 6611);
    }
    HUBWIRE_LogoutDirSvr();

    const std::string address = Over(79, 5);
    HUBWIRE_SetUserSvrInfo(address.c_str(), 6622);
    char wide[128] = {};
    ASSERT_EQ(HUBWIRE_GetDirSvr(wide, sizeof(wide), &port, s, sizeof(s)), 0);
    EXPECT_EQ(std::string(wide), address.substr(0, 79));
    EXPECT_EQ(port, 6622);

    // The digest needs 33 bytes: 32 are refused and left alone.
    char digest[40];
    std::memset(digest, 'X', sizeof(digest));
    EXPECT_EQ(HUBWIRE_Md5Encrypt("pw", digest, 32), 1);
    EXPECT_EQ(digest[0], 'X');
    EXPECT_EQ(HUBWIRE_Md5Encrypt("pw", digest, 33), 0);
    EXPECT_EQ(std::string(digest), "8fe4c11451281c094a6578e6ddbf5eed");
}

// The one-shot requests keep 31 characters of the user name and of the device
// number and 39 of the check-online text; the free-preset answer needs a reply
// of four bytes.
TEST_F(FrameLimits, OneShotTextsAndTheFreePresetReply) {
    const std::string user = Over(31, 6), text = Over(39, 7), dev = Over(31, 8);
    HUBWIRE_CheckLogin(user.c_str(), "pw", "127.0.0.1", sim.Port());
    auto sent = sim.Log().Select(Is(Transport::Tcp, 1, 19));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Bytes(sent[0].payload() + 96, sent[0].payload() + 128) == At(32, {{0, Kept(user, 31)}}));
    HUBWIRE_CheckOnline(text.c_str(), "127.0.0.1", sim.Port());
    sent = sim.Log().Select(Is(Transport::Tcp, 1, 21));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Bytes(sent[0].payload(), sent[0].payload() + sent[0].payloadSize()) == At(40, {{0, Kept(text, 39)}}));

    for (size_t length : {3, 4, 36}) {
        SCOPED_TRACE(length);
        sim.Log().Clear();
        fleetsim::MngScript reply;
        reply.payload = At(length, {{0, Bytes{0x11, 0x22, 0x33}}, {3, length > 3 ? Bytes{0x44} : Bytes{}}});
        sim.SetMng(reply, 48);
        int answer = -5;
        EXPECT_EQ(HUBWIRE_FreePresetGet(dev.c_str(), 9, "127.0.0.1", sim.Port(), &answer), length >= 4 ? 0 : 1);
        EXPECT_EQ(answer, length >= 4 ? 0x44332211 : -5);
        sent = sim.Log().Select(Is(Transport::Udp, 2, 48));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(Bytes(sent[0].payload(), sent[0].payload() + sent[0].payloadSize()) ==
                    At(36, {{0, Kept(dev, 31)}, {32, U32b(9)}}));
    }
}

}  // namespace
