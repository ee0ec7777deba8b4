// Inner pieces of the file sessions and the local service (static build):
// SHA-256, paths confined to the files folder, the record-type table, the
// local service's field readers and its constant-time comparison, and the
// session factory of the start commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/nvq_packet.h"
#include "service/nvq_service.h"
#include "session/nvq_sess_factory.h"
#include "session/nvq_sess_file.h"

namespace {

// Writes two lowercase digits per byte, high half first, so the byte 0x0C becomes "0c". Digests,
// MAC and IP bytes are compared through this text, so a failed check prints readable values.
std::string Hex(const uint8_t *d, size_t n) {
    static const char *h = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += std::string(1, h[d[i] >> 4]) + h[d[i] & 15];
    return s;
}

// Each message is hashed twice, in one Update and in pieces, and both must give the published
// digest. The third message is 56 bytes long: with the padding byte and the 8-byte length it needs
// 65 bytes, one more than a block, so Final has to run an extra block.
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
        // For the empty message the loop does not run, so Final is also checked on an object that
        // never saw an Update.
        size_t at = 0, step = 1;
        while (at < c.in.size()) {
            size_t n = std::min(step, c.in.size() - at);
            t.Update(c.in.data() + at, n);
            at += n;
            // Piece sizes run 1, 4, 13, 40, 121, 110 and so on. The result stays between 1 and
            // 127, so the loop always advances, and the pieces fall across the 64-byte block
            // limits at changing offsets.
            step = step * 3 % 127 + 1;
        }
        t.Final(d);
        EXPECT_EQ(Hex(d, 32), c.digest);
    }
}

TEST(KvoFilesCore, PathsResolveOnlyUnderTheRoot) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/unitlink_paths_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string root = dir + "/root";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    // The temporary stream closes at the end of the statement, so the file is on disk before a
    // path is resolved.
    std::ofstream(root + "/a.bin") << "a";
    std::ofstream(root + "/sub/b.bin") << "b";
    std::ofstream(dir + "/outside") << "x";
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (root + "/link").c_str()), 0);
    // "up" leads to the parent of the root. "up/outside" therefore looks like a path inside the
    // root, and only following the link shows that it leaves it.
    ASSERT_EQ(symlink(dir.c_str(), (root + "/up").c_str()), 0);
    std::string out;
    EXPECT_FALSE(NvqResolveUnderRoot("a.bin", true, out));   // no root yet
    NvqSetFileRoot(root.c_str());
    struct Case {
        const char *path;
        // With false, a name that does not exist yet is accepted if its folder exists under the
        // root: "new.bin" passes and "nofolder/x" does not. Links that lead out are refused either
        // way. A ".." part is refused even where the path would end inside, as in "sub/../a.bin".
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
    // The expected name is built from the root as the library reports it, so the check does not
    // depend on the spelling passed in above.
    std::string real = NvqFileRoot();
    EXPECT_TRUE(NvqResolveUnderRoot(real + "/a.bin", true, out));   // a full name under the root
    EXPECT_EQ(out, real + "/a.bin");
    // The root is kept by the library and outlives this test, so it is replaced before its folder
    // is deleted.
    NvqSetFileRoot("");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
}

// Maps one request word to a pair of attribute and type. Bits in the upper half do not stop 4 from
// being recognised: 0x00020004 gives 1 and 1, as 4 does. With 1 in the lower half the whole word
// comes back as the type: 0x00020001 gives 2 and 0x00020001.
TEST(KvoFilesCore, RecordTypeTable) {
    struct Case {
        uint32_t word;
        int attr, type;
    } cases[] = {{1, 2, 1},  {2, 2, 2}, {4, 1, 1}, {5, 1, 2},  {6, 1, 3},  {7, 3, 3},
                 {8, 4, 1},  {9, 4, 2}, {10, 4, 3}, {99, 2, 3}, {0x00020001, 2, 0x00020001},
                 {0x00020004, 1, 1}};
    for (const Case &c : cases) {
        // Neither is initialised, so TypeOf has to set both for each word, including one like 99.
        int a, t;
        CNvqSessRecFind::TypeOf(c.word, a, t);
        EXPECT_EQ(a, c.attr) << c.word;
        EXPECT_EQ(t, c.type) << c.word;
    }
}

TEST(KvoFilesCore, ServiceFieldReaders) {
    uint8_t mac[6], ip[4];
    // Upper and lower case may be mixed, and a group of one digit counts as a full byte: "2"
    // becomes 02.
    nvqsvc::ParseMac("AA-bb-0C-01-2-ff", mac);
    EXPECT_EQ(Hex(mac, 6), "aabb0c0102ff");
    // Too few groups, too many, a letter that is no hex digit, a group of three digits and an
    // empty text. The array still holds the good address when the first of them is read, so the
    // zeros show that a refused text clears the output.
    for (const char *bad : {"AA-BB-CC-DD-EE", "AA-BB-CC-DD-EE-FF-00", "GG-00-00-00-00-00", "AAA-0-0-0-0-0", ""}) {
        nvqsvc::ParseMac(bad, mac);
        EXPECT_EQ(Hex(mac, 6), "000000000000") << bad;
    }
    nvqsvc::ParseIPv4("10.0.255.7", ip);
    EXPECT_EQ(Hex(ip, 4), "0a00ff07");
    // A part above 255, three parts, five parts, letters and an empty part each turn the whole
    // address into zeros; no half-read address is left.
    for (const char *bad : {"256.0.0.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3"}) {
        nvqsvc::ParseIPv4(bad, ip);
        EXPECT_EQ(Hex(ip, 4), "00000000") << bad;
    }
    // A shared beginning is not enough: texts of different length, one empty side and a difference
    // in the last byte all compare unequal.
    EXPECT_TRUE(nvqsvc::ConstantTimeEqual("pw", "pw"));
    EXPECT_FALSE(nvqsvc::ConstantTimeEqual("pw", "pw2"));
    EXPECT_FALSE(nvqsvc::ConstantTimeEqual("", "x"));
    EXPECT_FALSE(nvqsvc::ConstantTimeEqual("abc", "abd"));
    // Only requests whose sender letter is C.
    nvqsvc::Request r;
    // The declared length leaves out the 4-byte marker, the 4 length digits and the closing "#":
    // each packet has 35 bytes, and 35 - 9 = 26. The two stray bytes in front of the first one
    // must be skipped, which is why its start is 2.
    std::string c = "xx$$dc0026,1,C720,ID1,,261227 101010#", v = "$$dc0026,1,V720,ID1,,261227 101010#";
    EXPECT_TRUE(nvqsvc::ParseRequest(c.data(), int(c.size()), r));
    EXPECT_EQ(r.command, 720);
    EXPECT_EQ(r.start, 2);
    EXPECT_FALSE(nvqsvc::ParseRequest(v.data(), int(v.size()), r));
}

// One request packet with the fields after the header.
std::string Request(int command, const std::string &fields) {
    std::string p = nvq::BuildHeader(7, command, "ID1", "") + fields;
    // The header stands before the fields, so the first ",V" found is the one of the command
    // number, even if a field holds the same two characters.
    p[p.find(",V") + 1] = 'C';   // the sender letter of a local client
    EXPECT_TRUE(nvq::FinishPacket(p));
    return p;
}

TEST(KvoFilesCore, SessionFactoryReadsEachStartCommandOnceForBothSides) {
    struct Case {
        int command;
        // Begins with a comma because it is appended directly to the header.
        std::string fields;
        // What both sides read (the local talkback differs, see below).
        std::string key, server, file, text;
        // Values a command does not carry are expected as 0. For 703, "4,30,60" after the file
        // name gives channel 4, offset 30 and length 60.
        int port, channel, stream, number, kind, offset, length;
    } cases[] = {
        {508, ",K1,1,3,1,7,10.0.0.9,6602", "K1", "10.0.0.9", "", "", 6602, 3, 1, 7, 0, 0, 0},
        {510, ",K2,2,10.0.0.8,6603", "K2", "10.0.0.8", "", "", 6603, 2, 0, 0, 0, 0, 0},
        {550, ",K3,1,2,5,,10.0.0.7,6604", "K3", "10.0.0.7", "", "", 6604, 2, 0, 5, 0, 0, 0},
        {701, ",K4,261227 080000,093000,3,1,10.0.0.6,6605", "K4", "10.0.0.6", "", "", 6605, 1, 0, 0, 0, 0, 0},
        {702, ",K5,1,100,2000,10.0.0.5,6606,rec/a.264", "K5", "10.0.0.5", "rec/a.264", "", 6606, 0, 0, 0, 1, 100,
         2000},
        {703, ",K6,rec/b.264,4,30,60,1,10.0.0.4,6607", "K6", "10.0.0.4", "rec/b.264", "", 6607, 4, 0, 0, 0, 30, 60},
        {704, ",K7,10.0.0.3,6608,2,5,hello,", "K7", "10.0.0.3", "", "hello", 6608, 0, 0, 0, 2, 0, 0},
        {710, ",K8,261227 080000,261228 093000,3,1,10.0.0.2,6609", "K8", "10.0.0.2", "", "", 6609, 1, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        std::string p = Request(c.command, c.fields);
        nvqsvc::Request r;
        ASSERT_TRUE(nvqsvc::ParseRequest(p.data(), int(p.size()), r));
        // The same packet and the same parsed fields are read for both sides, so a difference can
        // only come from the local flag.
        for (bool local : {false, true}) {
            nvq::SessionOrder o;
            ASSERT_TRUE(CNvqSessFactory::Read(p.data(), r.f, c.command, local, o));
            EXPECT_EQ(o.key, c.key);
            EXPECT_EQ(o.server, c.server);
            EXPECT_EQ(o.port, c.port);
            EXPECT_EQ(o.file, c.file);
            EXPECT_EQ(o.text, c.text);
            EXPECT_EQ(o.kind, c.kind);
            EXPECT_EQ(o.offset, c.offset);
            EXPECT_EQ(o.length, c.length);
            // In the 550 row the fifth field after the header is empty, so the local side reads
            // channel 0, while the other side takes channel 2 and number 5 from the fields before
            // it.
            if (c.command == 550 && local) {
                // A local talkback request names its channel in field 5 and
                // always talks with source 1.
                EXPECT_EQ(o.channel, 0);
                EXPECT_EQ(o.number, 1);
            } else {
                EXPECT_EQ(o.channel, c.channel);
                EXPECT_EQ(o.number, c.number);
            }
            EXPECT_EQ(o.stream, c.stream);
        }
    }
    // The dates of the searches.
    std::string p = Request(710, cases[7].fields);
    nvqsvc::Request r;
    ASSERT_TRUE(nvqsvc::ParseRequest(p.data(), int(p.size()), r));
    nvq::SessionOrder o;
    ASSERT_TRUE(CNvqSessFactory::Read(p.data(), r.f, 710, false, o));
    EXPECT_EQ(o.begin.tm_mday, 27);
    EXPECT_EQ(o.end.tm_mday, 28);
    // The last field of the range is "261228 093000", a date and a time; 09:30:00 is 34200 seconds
    // into the day.
    EXPECT_EQ(o.end.tm_hour * 3600 + o.end.tm_min * 60, 9 * 3600 + 30 * 60);
    EXPECT_EQ(o.typeWord, 3u);
    p = Request(701, cases[3].fields);
    ASSERT_TRUE(nvqsvc::ParseRequest(p.data(), int(p.size()), r));
    ASSERT_TRUE(CNvqSessFactory::Read(p.data(), r.f, 701, false, o));
    // Command 701 gives its end as a time of day without a date, "093000", so it is kept as the
    // second of the day, 34200.
    EXPECT_EQ(o.endSecond, 9 * 3600 + 30 * 60);
}

TEST(KvoFilesCore, SessionFactoryRefusesOtherCommandsAndOverlongQueryText) {
    // Declares 50 bytes of text where only "hello," and the end of the packet follow. ParseRequest
    // still accepts it, because this length is a field of the command; Read has to check it.
    std::string p = Request(704, ",K7,10.0.0.3,6608,2,50,hello,");
    nvqsvc::Request r;
    ASSERT_TRUE(nvqsvc::ParseRequest(p.data(), int(p.size()), r));
    nvq::SessionOrder o;
    // The declared length runs past the packet's end.
    EXPECT_FALSE(CNvqSessFactory::Read(p.data(), r.f, 704, true, o));
    // All 512 declared bytes are present here, so the length check passes and only the cap is left
    // to refuse the text.
    p = Request(704, ",K7,10.0.0.3,6608,2,512," + std::string(512, 'q') + ",");
    ASSERT_TRUE(nvqsvc::ParseRequest(p.data(), int(p.size()), r));
    EXPECT_FALSE(CNvqSessFactory::Read(p.data(), r.f, 704, false, o));   // over the 511-byte cap
    // IsStartCommand and Read must agree on which numbers start a session.
    for (int other : {151, 520, 551, 707, 708, 530}) {
        EXPECT_FALSE(CNvqSessFactory::IsStartCommand(other)) << other;
        EXPECT_FALSE(CNvqSessFactory::Read(p.data(), r.f, other, false, o)) << other;
    }
}

TEST(KvoFilesCore, SessionFactoryBuildsTheLiveKinds) {
    CNvqContext &kit = NvqKitContext();
    nvq::SessionOrder o;
    o.channel = 1;
    o.command = 508;
    std::unique_ptr<CNvqSession> live(CNvqSessFactory::NewLive(kit, o));
    EXPECT_NE(dynamic_cast<CNvqSessAV *>(live.get()), nullptr);
    o.channel = 99;   // every channel of the mask
    // The new session is built before reset destroys the old one, so for a moment both exist on
    // the same context.
    live.reset(CNvqSessFactory::NewLive(kit, o));
    EXPECT_NE(dynamic_cast<CNvqSessAVAll *>(live.get()), nullptr);
    o.command = 550;
    o.channel = 0;
    live.reset(CNvqSessFactory::NewLive(kit, o));
    EXPECT_NE(dynamic_cast<CNvqSessTalkback *>(live.get()), nullptr);
    // The order still holds command 550 here. A refused order gives a null pointer, so there is
    // nothing to free.
    EXPECT_EQ(CNvqSessFactory::NewFile(kit, o), nullptr);   // a live command builds no file session
}

}  // namespace
