// Inner pieces of the file sessions and the local service (static build):
// SHA-256, paths confined to the files folder, the record-type table, the
// local service's field readers and its constant-time comparison.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "service/nvq_service.h"
#include "session/nvq_sess_file.h"

namespace {

std::string Hex(const uint8_t *d, size_t n) {
    static const char *h = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += std::string(1, h[d[i] >> 4]) + h[d[i] & 15];
    return s;
}

TEST(KvoFilesCore, Sha256KnownVectorsAndSplitUpdates) {
    struct Case {
        std::string in;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases) {
        uint8_t d[32];
        NvqSha256 s;
        s.Update(c.in.data(), c.in.size());
        s.Final(d);
        EXPECT_EQ(Hex(d, 32), c.digest);
        // The same in uneven pieces.
        NvqSha256 t;
        size_t at = 0, step = 1;
        while (at < c.in.size()) {
            size_t n = std::min(step, c.in.size() - at);
            t.Update(c.in.data() + at, n);
            at += n;
            step = step * 3 % 127 + 1;
        }
        t.Final(d);
        EXPECT_EQ(Hex(d, 32), c.digest);
    }
}

TEST(KvoFilesCore, PathsResolveOnlyUnderTheRoot) {
    char tmpl[] = "/tmp/unitlink_paths_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string root = dir + "/root";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    std::ofstream(root + "/a.bin") << "a";
    std::ofstream(root + "/sub/b.bin") << "b";
    std::ofstream(dir + "/outside") << "x";
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(symlink(dir.c_str(), (root + "/up").c_str()), 0);
    std::string out;
    EXPECT_FALSE(NvqResolveUnderRoot("a.bin", true, out));   // no root yet
    NvqSetFileRoot(root.c_str());
    struct Case {
        const char *path;
        bool mustExist;
        bool ok;
    } cases[] = {
        {"a.bin", true, true},          {"sub/b.bin", true, true},      {"./a.bin", true, true},
        {"../outside", true, false},    {"sub/../a.bin", true, false},  {"/etc/passwd", true, false},
        {"link", true, false},          {"up/outside", true, false},    {"missing", true, false},
        {"", true, false},              {"new.bin", false, true},       {"sub/new.bin", false, true},
        {"up/new.bin", false, false},   {"link", false, false},         {"nofolder/x", false, false},
        {"..", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NvqResolveUnderRoot(c.path, c.mustExist, out), c.ok);
    }
    std::string real = NvqFileRoot();
    EXPECT_TRUE(NvqResolveUnderRoot(real + "/a.bin", true, out));   // a full name under the root
    EXPECT_EQ(out, real + "/a.bin");
    NvqSetFileRoot("");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
}

TEST(KvoFilesCore, RecordTypeTable) {
    struct Case {
        uint32_t word;
        int attr, type;
    } cases[] = {{1, 2, 1},  {2, 2, 2}, {4, 1, 1}, {5, 1, 2},  {6, 1, 3},  {7, 3, 3},
                 {8, 4, 1},  {9, 4, 2}, {10, 4, 3}, {99, 2, 3}, {0x00020001, 2, 0x00020001},
                 {0x00020004, 1, 1}};
    for (const Case &c : cases) {
        int a, t;
        CNvqSessRecFind::TypeOf(c.word, a, t);
        EXPECT_EQ(a, c.attr) << c.word;
        EXPECT_EQ(t, c.type) << c.word;
    }
}

TEST(KvoFilesCore, ServiceFieldReaders) {
    uint8_t mac[6], ip[4];
    nvqsvc::ParseMac("AA-bb-0C-01-2-ff", mac);
    EXPECT_EQ(Hex(mac, 6), "aabb0c0102ff");
    for (const char *bad : {"AA-BB-CC-DD-EE", "AA-BB-CC-DD-EE-FF-00", "GG-00-00-00-00-00", "AAA-0-0-0-0-0", ""}) {
        nvqsvc::ParseMac(bad, mac);
        EXPECT_EQ(Hex(mac, 6), "000000000000") << bad;
    }
    nvqsvc::ParseIPv4("10.0.255.7", ip);
    EXPECT_EQ(Hex(ip, 4), "0a00ff07");
    for (const char *bad : {"256.0.0.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3"}) {
        nvqsvc::ParseIPv4(bad, ip);
        EXPECT_EQ(Hex(ip, 4), "00000000") << bad;
    }
    EXPECT_TRUE(nvqsvc::ConstantTimeEqual("pw", "pw"));
    EXPECT_FALSE(nvqsvc::ConstantTimeEqual("pw", "pw2"));
    EXPECT_FALSE(nvqsvc::ConstantTimeEqual("", "x"));
    EXPECT_FALSE(nvqsvc::ConstantTimeEqual("abc", "abd"));
    // Only requests whose sender letter is C.
    nvqsvc::Request r;
    std::string c = "xx$$dc0026,1,C720,ID1,,261227 101010#", v = "$$dc0026,1,V720,ID1,,261227 101010#";
    EXPECT_TRUE(nvqsvc::ParseRequest(c.data(), int(c.size()), r));
    EXPECT_EQ(r.command, 720);
    EXPECT_EQ(r.start, 2);
    EXPECT_FALSE(nvqsvc::ParseRequest(v.data(), int(v.size()), r));
}

}  // namespace
