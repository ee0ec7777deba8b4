// The login with a password digest given by the caller: the digest goes into
// the login request as given (not hashed again, at most 127 characters).
#include "HubwireFixture.h"

using namespace hwtest;

namespace {

TEST_F(HubwireSim, LoginWithGivenDigestSendsItUnchanged) {
    struct Row {
        const char* name;
        std::string digest;
        int loginType;
        std::string sent;  // the text at request offset 176
        uint8_t sentType;
    };
    const std::string longDigest(200, 'd');
    const Row rows[] = {
        {"uppercase digest, not hashed again", "A632B3FB0120AF6ADB6106D3D9B0F4DD", 3,
         "A632B3FB0120AF6ADB6106D3D9B0F4DD", 3},
        {"longer than the field: 127 characters", longDigest, 0, longDigest.substr(0, 127), 1},
        {"empty digest", "", 2, "", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.Log().Clear();
        Recorder<int> msgs;
        HUBWIRE_RegLoginMsg(&msgs, &OnLoginMsg);
        ASSERT_EQ(HUBWIRE_LoginDirSvrMD5("127.0.0.1", sim.Port(), "co", "user", row.digest.c_str(), row.loginType), 0);
        ASSERT_TRUE(msgs.WaitCount(1, 5000));
        EXPECT_EQ(msgs.Items()[0], 0);
        auto reqs = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, 1, 1));
        ASSERT_EQ(reqs.size(), 1u);
        const auto& b = reqs[0].bytes;
        ASSERT_EQ(b.size(), 468u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[176]), strnlen(reinterpret_cast<const char*>(&b[176]), 256)),
                  row.sent);
        EXPECT_TRUE(AllZero(&b[176 + row.sent.size()], 256 - row.sent.size()));
        EXPECT_EQ(b[432], row.sentType);
        EXPECT_EQ(HUBWIRE_LogoutDirSvr(), 0);
    }
}

}  // namespace
