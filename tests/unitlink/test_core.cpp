// The kit's inner classes: packet codec, frame ring, watchdog and threads,
// logger, cache files, status block and alarm packets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>

#include "base/kvo_base.h"
#include "base/kvo_framebuf.h"
#include "link/nvq_link.h"
#include "base/nvq_packet.h"
#include "link/nvq_command.h"
#include "session/nvq_frame.h"
#include "tests/common/HexFixture.h"
#include "unitlink.h"
#include "tests/common/KeptLogs.h"

namespace {

// mkdtemp fills in the six X characters in place, which is why the template is a writable array
// and not a literal pointer. On failure the result is an empty string, which RemoveTree refuses to
// delete.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/unitlink_core_XXXXXX";
    char *d = mkdtemp(tmpl);
    return d ? d : "";
}

// The folder is handed to KeepLogs before anything is deleted, because afterwards there would be
// no logs left to keep.
void RemoveTree(const std::string &dir) {
    fleettest::KeepLogs(dir);
    std::string cmd = "rm -rf '" + dir + "'";
    // This runs a recursive delete through the shell, so the path must start with the prefix that
    // MakeTempDir uses; rfind with position 0 is a starts-with test. An empty or foreign path is
    // left alone, and the exit status is deliberately dropped.
    if (!dir.empty() && dir.rfind("/tmp/unitlink_", 0) == 0) (void)!system(cmd.c_str());
}

// Binary mode keeps the "\r\n" line ends and zero bytes as they are on disk, which the log and
// cache checks compare. A file that cannot be opened reads as an empty string, so a missing file
// shows up as a failed comparison in the caller.
std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- packets

TEST(KvoPacket, FramesTextWithLengthDigitsAndHash) {
    // struct tm counts years from 1900 and months from 0, so 125, 0 and 2 mean 2 January 2025,
    // printed as 250102. A fixed time lets the whole packet be compared as one literal.
    struct tm t;
    memset(&t, 0, sizeof(t));
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = 2;
    std::string p = nvq::BuildHeaderAt(1, 109, "ID1", "", t);
    ASSERT_TRUE(nvq::FinishPacket(p));
    // The four digits count the text between themselves and the "#": ",1" is 2, ",V109" 5, ",ID1"
    // 4, the empty field 1 and ",250102 000000" 14, together 26. The "#" is then at 8 + 26 = 34,
    // the last of 35 bytes.
    EXPECT_EQ(p, "$$dc0026,1,V109,ID1,,250102 000000#");
    int s, e;
    ASSERT_TRUE(nvq::FindPacket(p.data(), int(p.size()), 0, s, e));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, int(p.size()) - 1);
}

// The end of a packet is computed, not searched for: it is 8 plus the four-digit length, and the
// byte there must be "#". Anything else gives -1.
TEST(KvoPacket, FindEndCases) {
    struct Case {
        const char *name;
        std::string data;
        int end;
    };
    // In the good rows the result follows from the digits: length 1 gives 9, length 0 gives 8 and
    // length 3 gives 11. The ":" is the character right after "9", so it catches a digit test that
    // is one too wide, and the blank catches a number reader that skips leading spaces.
    const std::vector<Case> cases = {
        {"marker and two digits", "$$dc00", -1},
        {"length past the end", "$$dc0050,1,C100#", -1},
        {"no hash at the position", "$$dc0003,1,X", -1},
        {"non-digit length", "$$dc00:3,ab#", -1},
        {"blank in length", "$$dc 003,ab#", -1},
        {"smallest packet", "$$dc0001,#", 9},
        {"zero length", "$$dc0000#", 8},
        {"well formed", "$$dc0003,ab#", 11},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nvq::FindEnd(c.data.data(), int(c.data.size()), 0), c.end) << c.name;
}

TEST(KvoPacket, FindsPacketAfterGarbageAndSplitsFields) {
    std::string d = "xx#,$$dc$$dc0017,7,C508,ID9,,t,,z#rest";
    int s, e;
    // The marker at 4 is followed by a second marker where digits should be. If the search stops
    // there, it leaves that position in s, and the second call starts at s + 4 = 8, where the real
    // packet begins. Either way of reporting the bad marker is accepted.
    ASSERT_TRUE(nvq::FindPacket(d.data(), int(d.size()), 0, s, e) ||
                nvq::FindPacket(d.data(), int(d.size()), s + 4, s, e));
    EXPECT_EQ(d.substr(size_t(s), 4), "$$dc");
    char letter;
    int number;
    std::string id;
    nvq::FieldList f;
    // s + 9 steps over the marker, the four digits and the comma that opens the text, so field 0
    // is the sequence number 7 and field 1 is C508. The end e is the position of the "#" and does
    // not belong to the last field.
    ASSERT_TRUE(nvq::ParseHeader(d.data(), s + 9, e, letter, number, id, &f));
    EXPECT_EQ(letter, 'C');
    EXPECT_EQ(number, 508);
    EXPECT_EQ(id, "ID9");
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(nvq::FieldText(d.data(), f, 3), "");
    EXPECT_EQ(nvq::FieldText(d.data(), f, 5), "");
    EXPECT_EQ(nvq::FieldText(d.data(), f, 6), "z");
    // An index past the last field reads as empty text, the same as a field that is present but
    // empty, so callers that must tell them apart have to look at the field count.
    EXPECT_EQ(nvq::FieldText(d.data(), f, 40), "");
    EXPECT_EQ(nvq::FieldInt(d.data(), f, 0), 7);
}

TEST(KvoPacket, HeaderNeedsFiveFieldsAndEmptyCommandIsNumberZero) {
    // This is bare text without the 8-byte head, so the fields start at 1, right after the opening
    // comma. They are 1, empty, ID, empty and t: exactly the five a header needs.
    std::string d = ",1,,ID,,t";
    char letter;
    int number;
    std::string id;
    EXPECT_TRUE(nvq::ParseHeader(d.data(), 1, int(d.size()), letter, number, id));
    EXPECT_EQ(letter, 0);
    EXPECT_EQ(number, 0);
    // With 1, C5, ID and x the header is one field short. It is refused as a whole, and the 5 of
    // C5 does not reach the caller's number.
    std::string four = ",1,C5,ID,x";
    EXPECT_FALSE(nvq::ParseHeader(four.data(), 1, int(four.size()), letter, number, id));
    EXPECT_EQ(number, 0);
}

TEST(KvoPacket, FieldReaders) {
    std::string d = "C5x8,250314 101112,20250314 101112,101112,1011,FF,ff,-12abc";
    nvq::FieldList f;
    nvq::SplitFields(d.data(), 0, int(d.size()), f);
    EXPECT_EQ(nvq::FieldNumberAfterLetter(d.data(), f, 0), 508);  // a non-digit keeps its place
    // The two fields give the same moment with a two-digit and a four-digit year, 13 and 15
    // characters long. Comparing the mktime results below shows that both forms fill the structure
    // alike.
    struct tm a = nvq::FieldDateTime(d.data(), f, 1), b = nvq::FieldDateTime(d.data(), f, 2);
    EXPECT_EQ(a.tm_year, 125);
    EXPECT_EQ(a.tm_mon, 2);
    EXPECT_EQ(a.tm_mday, 14);
    EXPECT_EQ(a.tm_hour, 10);
    EXPECT_EQ(a.tm_min, 11);
    EXPECT_EQ(a.tm_sec, 12);
    EXPECT_EQ(mktime(&a), mktime(&b));
    // Field 3 is six digits, a time without a date. The date reader refuses it and returns a
    // zeroed structure, while the seconds reader below takes the same field: 10 * 3600 + 11 * 60 +
    // 12 = 36672.
    struct tm z = nvq::FieldDateTime(d.data(), f, 3);
    EXPECT_EQ(z.tm_year, 0);
    EXPECT_EQ(z.tm_mday, 0);
    EXPECT_EQ(nvq::FieldSecondsOfDay(d.data(), f, 3), 10 * 3600 + 11 * 60 + 12);
    EXPECT_EQ(nvq::FieldSecondsOfDay(d.data(), f, 4), 0);
    EXPECT_EQ(nvq::HexPairToByte('F', 'F'), 255);
    // Hex pairs are read in upper case only: "FF" gives 255 but "ff" gives 0. A sender that writes
    // lower case would therefore deliver zeros, not an error.
    EXPECT_EQ(nvq::HexPairToByte('f', 'f'), 0);
    // The number reader keeps the sign and stops at the first character that is no digit, so
    // "-12abc" yields -12.
    EXPECT_EQ(nvq::FieldInt(d.data(), f, 7), -12);
    char buf[4];
    nvq::FieldCopy(d.data(), f, 1, buf, 4);
    EXPECT_STREQ(buf, "250");
}

// Each field reader at its bound: the last byte it may read is read, one past
// it is refused (or read as nothing).
TEST(KvoPacket, FieldReadersAtTheirBounds) {
    // Each field is one reader's limit or one character beside it: six and seven digits, then
    // dates of 13, 12, 16 and 14 characters. Counting from 0, "AB" is field 7, so index 8 is the
    // first that does not exist.
    const std::string d = "C5,123456,1234567,250314 101112,25031 101112,20250314 1011120,250314 1011120,AB";
    nvq::FieldList f;
    nvq::SplitFields(d.data(), 0, int(d.size()), f);
    ASSERT_EQ(f.size(), 8u);
    // The last field is read; the index past it gives nothing.
    EXPECT_EQ(nvq::FieldText(d.data(), f, 7), "AB");
    EXPECT_EQ(nvq::FieldText(d.data(), f, 8), "");
    EXPECT_EQ(nvq::FieldInt(d.data(), f, 8), 0);
    // The number after the letter stops at the field's end (the "," and the
    // next field's digits do not count).
    EXPECT_EQ(nvq::FieldNumberAfterLetter(d.data(), f, 0), 5);
    // Index 8 is one past the last field, and the reader gives 0 without touching the bytes behind
    // the list.
    EXPECT_EQ(nvq::FieldNumberAfterLetter(d.data(), f, 8), 0);
    // Seconds of the day: exactly six digits.
    EXPECT_EQ(nvq::FieldSecondsOfDay(d.data(), f, 1), 12 * 3600 + 34 * 60 + 56);
    EXPECT_EQ(nvq::FieldSecondsOfDay(d.data(), f, 2), 0) << "seven digits";
    // Date and time: exactly 13 or 15 characters.
    EXPECT_EQ(nvq::FieldDateTime(d.data(), f, 3).tm_mday, 14);
    EXPECT_EQ(nvq::FieldDateTime(d.data(), f, 4).tm_mday, 0) << "12 characters";
    EXPECT_EQ(nvq::FieldDateTime(d.data(), f, 5).tm_mday, 0) << "16 characters";
    EXPECT_EQ(nvq::FieldDateTime(d.data(), f, 6).tm_mday, 0) << "14 characters";

    // A copy into n bytes keeps n - 1 characters and its NUL, never a byte more.
    struct Copy {
        const char *text;
        const char *kept;
    } const copies[] = {{"abc", "abc"}, {"abcd", "abc"}, {"abcde", "abc"}, {"", ""}};
    for (const Copy &c : copies) {
        const std::string p = std::string(c.text) + ",x";
        nvq::FieldList cf;
        nvq::SplitFields(p.data(), 0, int(p.size()), cf);
        // The buffer has two bytes more than the size passed to FieldCopy. Filled with "#"
        // beforehand, they show whether the copy stays inside its 4 bytes, even for "abcde", which
        // has to be cut to "abc".
        char buf[6];
        memset(buf, '#', sizeof(buf));
        nvq::FieldCopy(p.data(), cf, 0, buf, 4);
        EXPECT_STREQ(buf, c.kept) << c.text;
        EXPECT_EQ(std::string(buf + 4, 2), "##") << "nothing written past the 4 bytes: " << c.text;
    }
}

// Raw bytes of a declared length: up to the cap and up to the "#", not one more.
TEST(KvoPacket, RawFieldStopsAtItsCapAndAtTheHash) {
    // The 0000 is a placeholder: FinishPacket writes the real length over it and appends the "#".
    // Counting from 0, field 5 holds the declared length and field 6 the bytes abcde.
    std::string p = "$$dc0000,1,C151,ID1,,t,5,abcde";
    ASSERT_TRUE(nvq::FinishPacket(p));
    nvq::FieldList f;
    // The end passed here is the position of the "#", so the last field ends one byte before it.
    // That is the border the row with length 6 would cross.
    nvq::SplitFields(p.data(), 9, int(p.size()) - 1, f);
    struct Case {
        long long length, cap;
        bool ok;
        const char *bytes;
    } const cases[] = {
        {5, 5, true, "abcde"}, {5, 4, false, ""}, {4, 4, true, "abcd"}, {6, 99, false, ""}, {0, 0, true, ""},
        {-1, 99, false, ""},
    };
    // A length is accepted when it is not negative, not above the cap and ends before the "#".
    // With five bytes sent, 5 under cap 5 passes, 5 under cap 4 breaks the cap, and 6 under cap 99
    // would take in the "#".
    for (const Case &c : cases) {
        // Starting from "old" shows that a refusal also empties the output, so a caller cannot go
        // on with bytes of an earlier packet.
        std::string out = "old";
        EXPECT_EQ(nvq::RawField(p.data(), f, 6, c.length, c.cap, out), c.ok) << c.length << "/" << c.cap;
        EXPECT_EQ(out, c.bytes) << c.length << "/" << c.cap;
    }
    std::string out;
    // The list has fields 0 to 6, so f.size() names none. Even a length of 0, which needs no
    // bytes, is refused for it.
    EXPECT_FALSE(nvq::RawField(p.data(), f, f.size(), 0, 9, out)) << "no such field";
}

// Finding a packet at the edges of the bytes held: the "#" as the last byte, a
// marker in the last four bytes, the longest text the four digits can count.
TEST(KvoPacket, FindingAndFinishingAtTheirBounds) {
    const std::string whole = "xx$$dc0003,ab#";
    int s = -1, e = -1;
    EXPECT_TRUE(nvq::FindPacket(whole.data(), int(whole.size()), 0, s, e));
    EXPECT_EQ(e, int(whole.size()) - 1);
    // The missing byte is the "#", so the packet is incomplete. The start still names the marker
    // at 2, from which a reader has to keep its bytes until more arrive.
    EXPECT_FALSE(nvq::FindPacket(whole.data(), int(whole.size()) - 1, 0, s, e)) << "one byte short";
    EXPECT_EQ(s, 2);
    const std::string tail = "xxxx$$dc";
    EXPECT_EQ(nvq::FindMarker(tail.data(), int(tail.size()), 0), 4);
    // Seven bytes hold only "$$d" of the marker. It is not reported, so a reader that drops bytes
    // without a marker has to keep the last three.
    EXPECT_EQ(nvq::FindMarker(tail.data(), int(tail.size()) - 1, 0), -1) << "three bytes of a marker";

    std::string longest = nvq::BuildHeaderAt(1, 109, "ID", "", LocalNow());
    // Eight bytes of marker and digits plus 9999 of text are the most that four digits can count.
    // FinishPacket then adds the "#", which the count leaves out, for 10008 bytes in all.
    longest.resize(8 + 9999, 'x');
    std::string over = longest + "x";
    EXPECT_TRUE(nvq::FinishPacket(longest));
    EXPECT_EQ(longest.substr(4, 4), "9999");
    EXPECT_EQ(longest.size(), 8u + 9999u + 1u);
    // A text of 10000 would need a fifth digit. The refusal leaves the placeholder 0000 and adds
    // no "#", so the return value must be checked before such a string is sent.
    EXPECT_FALSE(nvq::FinishPacket(over));
    EXPECT_EQ(over.size(), 8u + 10000u) << "left unchanged";
    EXPECT_EQ(over.substr(4, 4), "0000");
}

// The binary "@@" frames and the login reply of the media sessions, from byte
// fixtures (tests/data): each length rule one byte short, exact and one byte long.
TEST(KvoMediaFrames, LoginReplyByteFixtures) {
    for (const fleettest::HexRow &row : fleettest::ReadHexFixture("unitlink_login_reply.hex")) {
        // The value 99 is a marker: the parser has to write the consumed count even when it
        // refuses the bytes or needs more, or the comparison with column 2 fails. Column 1 holds
        // the expected return value and column 0 the name of the row.
        size_t consumed = 99;
        EXPECT_EQ(nvqs::ParseLoginReply(row.bytes.data(), row.bytes.size(), consumed), std::stoi(row[1])) << row[0];
        EXPECT_EQ(consumed, size_t(std::stoul(row[2]))) << row[0];
    }
}

TEST(KvoMediaFrames, FrameScanByteFixtures) {
    for (const fleettest::HexRow &row : fleettest::ReadHexFixture("unitlink_media_frames.hex")) {
        std::string frames;
        // An exactly sized copy: a read past the bytes is a sanitizer error.
        const std::vector<uint8_t> bytes = row.bytes;
        // The payload limit is set to 4 here, far below what a session would use, so that short
        // fixture rows can lie on either side of it.
        const size_t used = nvqs::ScanFrames(bytes.data(), bytes.size(), 4, [&](const nvqs::FrameView &v) {
            char item[32];
            // The frames found are written into one string, with the type as four hex digits and
            // the length in decimal, joined by commas. Types 1 and 2 with lengths 3 and 0 would
            // give "0001:3,0002:0". One comparison then covers number, order and content of the
            // frames.
            snprintf(item, sizeof(item), "%s%04x:%u", frames.empty() ? "" : ",", v.type, v.length);
            frames += item;
            // The payload lies inside the bytes.
            EXPECT_GE(v.payload, bytes.data() + nvqs::kHeadSize);
            EXPECT_LE(v.payload + v.length, bytes.data() + bytes.size());
        });
        // The return value tells how many bytes the caller may drop; column 1 holds it. A wrong
        // count would lose the start of an incomplete frame or scan a finished one again.
        EXPECT_EQ(used, size_t(std::stoul(row[1]))) << row[0];
        // Column 2 uses "-" for a row in which no frame is found.
        EXPECT_EQ(frames.empty() ? "-" : frames, row[2]) << row[0];
    }
}

// The arguments of each command: the minimum field count met exactly is enough,
// one field fewer is not; a declared text length at its cap and at the "#" is
// read, one more is refused.
TEST(KvoCommandArgs, FieldCountsAndDeclaredLengthsAtTheirBounds) {
    // Builds a complete packet for a command and parses its arguments. The header supplies fields
    // 0 to 4, so args[0] becomes field 5. The fields are only offsets into p, so the arguments are
    // read before p goes out of scope.
    auto parse = [](int command, const std::vector<std::string> &args, nvq::CommandArgs &a) {
        std::string p = nvq::BuildHeaderAt(1, 0, "ID1", "", LocalNow());
        // BuildHeaderAt writes a "V" message, here number 0, so the four characters ",V0," are
        // swapped for the command under test. The length changes with that, which is why
        // FinishPacket comes afterwards.
        p.replace(p.find(",V0,"), 4, ",C" + std::to_string(command) + ",");
        for (const std::string &x : args) p += "," + x;
        EXPECT_TRUE(nvq::FinishPacket(p));
        nvq::FieldList f;
        nvq::SplitFields(p.data(), 9, int(p.size()) - 1, f);
        return nvq::ParseCommandArgs(p.data(), f, command, a);
    };
    // Fields counted from 0 (sequence, command, id, extra, time): the minimum count.
    const std::pair<int, int> minimum[] = {{150, 8}, {151, 7}, {505, 9}, {515, 6}, {516, 8}, {517, 8}, {600, 9},
                                           {620, 9}, {701, 12}, {704, 12}, {710, 12}, {708, 9}, {722, 11},
                                           {723, 6}, {1111, 9}, {1112, 6}};
    for (const auto &[command, count] : minimum) {
        // Each command is tried one field short and exactly at its minimum. Command 723 needs 6
        // fields, so it runs with no argument and then with one.
        for (int fields : {count - 1, count}) {
            // Numbers where a length is read, so a declared length of 0 fits.
            std::vector<std::string> args(size_t(fields - 5), "0");
            nvq::CommandArgs a;
            // The return value only says that the command number is known. Too few fields is a
            // separate result in a.enough, and a bad declared length is another one in a.refused,
            // so a caller has to look at all three.
            ASSERT_TRUE(parse(command, args, a)) << command;
            EXPECT_EQ(a.enough, fields == count) << command << " with " << fields << " fields";
            EXPECT_FALSE(a.refused) << command;
        }
    }
    struct Length {
        int command;
        size_t lengthField;  // index among the arguments (field 5 is 0)
        int cap;
        int perByte;         // text characters per byte of data (2 for hex)
    } const lengths[] = {{151, 0, nvq::kMaxTtsText, 1}, {516, 1, nvq::kMaxConfigData, 1},
                         {517, 1, nvq::kMaxConfigData, 1}, {600, 2, 2 * nvq::kMaxTransparent, 2},
                         {620, 2, nvq::kMaxTransparent, 1}};
    // The data is the field right after its declared length. For command 600 the length is
    // argument 2, which is field 7, and the data starts at field 8. Its cap is counted in hex
    // characters, so it is twice the number of bytes that come out.
    for (const Length &l : lengths) {
        for (int declared : {l.cap, l.cap + 1}) {
            std::vector<std::string> args(l.lengthField + 1, "1");
            args[l.lengthField] = std::to_string(declared);
            // The filler must be a valid hex digit for command 600, and exactly as long as
            // declared, so that the cap is the one rule that can refuse it.
            args.push_back(std::string(size_t(declared), l.perByte == 2 ? 'A' : 'x'));
            nvq::CommandArgs a;
            ASSERT_TRUE(parse(l.command, args, a)) << l.command;
            EXPECT_EQ(a.refused, declared > l.cap) << l.command << " declaring " << declared;
            if (!a.refused) {
                // Hex text gives one byte for two characters, so the size is halved for command
                // 600 and equals the declared length for the others.
                EXPECT_EQ(a.data.size(), size_t(declared / l.perByte)) << l.command;
            }
        }
        // A length that runs past the "#" by one byte.
        std::vector<std::string> args(l.lengthField + 1, "1");
        // Five characters are declared but four are sent, so the fifth would be the "#". Once the
        // missing character is added below, the same declaration is accepted, which pins the
        // border to a single byte.
        args[l.lengthField] = "5";
        args.push_back(l.perByte == 2 ? "ABCD" : "abcd");
        nvq::CommandArgs a;
        ASSERT_TRUE(parse(l.command, args, a));
        EXPECT_TRUE(a.refused) << l.command << ": 5 declared, 4 sent";
        args.back() += l.perByte == 2 ? "E" : "e";
        ASSERT_TRUE(parse(l.command, args, a));
        EXPECT_FALSE(a.refused) << l.command << ": 5 declared, 5 sent";
    }
    // Hex data of an odd length: the last half byte is not read.
    nvq::CommandArgs a;
    // The five hex characters A1B2C hold two whole bytes, A1 and B2; the single C is dropped
    // without a refusal.
    ASSERT_TRUE(parse(600, {"1", "1", "5", "A1B2C"}, a));
    EXPECT_EQ(a.data, std::string("\xA1\xB2", 2));
    EXPECT_EQ(a.data.c_str()[2], '\0') << "nothing written past the decoded bytes";
}

// Every number and text a command's arguments give, from fields that each hold
// a value of their own, so that an output read from the wrong field (or not
// read) shows.
TEST(KvoCommandArgs, EveryOutputComesFromItsOwnField) {
    auto parse = [](int command, int fields, nvq::CommandArgs &a) {
        std::string p = nvq::BuildHeaderAt(1, 0, "ID1", "", LocalNow());
        p.replace(p.find(",V0,"), 4, ",C" + std::to_string(command) + ",");
        // Field i holds the number 100 + i, so a value names the field it came from: 109 can only
        // be field 9. Two outputs read in the wrong order therefore cannot cancel out.
        for (int i = 5; i < fields; ++i) p += "," + std::to_string(100 + i);
        EXPECT_TRUE(nvq::FinishPacket(p));
        nvq::FieldList f;
        nvq::SplitFields(p.data(), 9, int(p.size()) - 1, f);
        EXPECT_TRUE(nvq::ParseCommandArgs(p.data(), f, command, a)) << command;
    };
    // The number outputs: n[k] is field numbers[k] (value 100 + field).
    const std::pair<int, std::vector<int>> numbers[] = {
        {150, {5}},          {152, {6, 9}},        {505, {7}},           {510, {6, 8}},        {511, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {512, {5}},          {515, {5}},           {520, {6, 9}},        {521, {7}},
        {551, {6, 7, 8, 9, 11}}, {722, {5, 6, 7, 8, 9, 10}}, {723, {5}}, {1111, {5, 6, 7, 8}}, {1112, {5}},
    };
    // Twenty fields are more than the highest field in the tables, 16. The arguments object is new
    // for each command, so a value left by the command before cannot pass for a correct one.
    for (const auto &[command, fields] : numbers) {
        nvq::CommandArgs a;
        parse(command, 20, a);
        for (size_t k = 0; k < fields.size(); ++k)
            EXPECT_EQ(a.n[k], 100 + fields[k]) << "command " << command << " output n[" << k << "]";
    }
    // The text outputs: t[k] is field texts[k].
    const std::pair<int, std::vector<int>> texts[] = {
        {150, {6}}, {152, {5, 8, 12}}, {510, {5, 7}}, {520, {5, 8}}, {521, {5, 6}},
        {551, {1, 5, 10}}, {701, {5}}, {702, {5}}, {708, {5}},
    };
    for (const auto &[command, fields] : texts) {
        nvq::CommandArgs a;
        parse(command, 20, a);
        for (size_t k = 0; k < fields.size(); ++k) {
            // Field 1 belongs to the header and holds the command name itself, which command 551
            // returns as its first text. The other entries are arguments and follow the 100 +
            // field rule.
            const std::string want = fields[k] == 1 ? "C" + std::to_string(command) : std::to_string(100 + fields[k]);
            EXPECT_EQ(a.t[k], want) << "command " << command << " output t[" << k << "]";
        }
    }
}

// Addresses of the local requests: every part within its digits, the parts
// counted exactly.
TEST(KvoCommandArgs, MacAndAddressTextsAtTheirBounds) {
    // A part may have one or two digits, so a final "F" reads as 0x0F, but three digits, an empty
    // part, or five or seven parts are refused.
    struct Mac {
        const char *text;
        uint8_t last;  // 0 when refused (all zeros)
    } const macs[] = {{"AA-BB-CC-DD-EE-FF", 0xFF}, {"AA-BB-CC-DD-EE-F", 0x0F}, {"AA-BB-CC-DD-EE-FFF", 0},
                      {"AA-BB-CC-DD-EE", 0},        {"AA-BB-CC-DD-EE-FF-01", 0}, {"AA-BB-CC-DD-EE-", 0}};
    for (const Mac &m : macs) {
        uint8_t mac[6];
        // The array is filled with 7 first, so the zeros expected after a refusal must have been
        // written by the parser. Checking the first byte too shows that the parts read before the
        // error are not left behind.
        memset(mac, 7, sizeof(mac));
        nvq::ParseMac(m.text, mac);
        EXPECT_EQ(mac[5], m.last) << m.text;
        EXPECT_EQ(mac[0], m.last ? 0xAA : 0) << m.text;
    }
    // The row "0255" has a value that fits but one digit too many, while "256" has three digits
    // but does not fit in a byte. Both limits are needed to refuse the two.
    struct Ip {
        const char *text;
        uint8_t last;
    } const ips[] = {{"192.168.1.255", 255}, {"192.168.1.25", 25}, {"192.168.1.0255", 0},
                     {"192.168.1", 0},       {"192.168.1.2.3", 0}, {"192.168.1.256", 0}};
    for (const Ip &i : ips) {
        uint8_t ip[4];
        memset(ip, 7, sizeof(ip));
        nvq::ParseIPv4(i.text, ip);
        EXPECT_EQ(ip[3], i.last) << i.text;
        EXPECT_EQ(ip[0], i.last ? 192 : 0) << i.text;
    }
}

TEST(KvoPacket, SummaryHoldsNoFieldText) {
    // The command name may appear in a summary, but argument values such as the last field here
    // must not, because a packet can carry account data that does not belong in a log.
    std::string p = "$$dc0000,3,C150,ID1,,t,13,u,secret";
    ASSERT_TRUE(nvq::FinishPacket(p));
    std::string s = nvq::PacketSummary(p.data(), int(p.size()));
    EXPECT_NE(s.find("C150"), std::string::npos);
    EXPECT_EQ(s.find("secret"), std::string::npos);
}

// ---------------------------------------------------------------- frame ring

tagKvoFrameHead Head(int kind, int len, uint64_t t = 0) {
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = kind;
    h.nLength = len;
    h.u64Time = t;
    return h;
}

TEST(KvoFrameBuf, CountLimitsFramesEvenWithFreeBytes) {
    CKvoFrameBuf b;
    // The ring has two limits, 2 frames and 1000 bytes. The third write fails on the first of them
    // with 980 bytes still free, and the refused frame changes neither count.
    ASSERT_TRUE(b.Initialize(2, 1000));
    char d[10] = {0};
    EXPECT_TRUE(b.WriteFrame(Head(1, 10), d));
    EXPECT_TRUE(b.WriteFrame(Head(1, 10), d));
    EXPECT_FALSE(b.WriteFrame(Head(1, 10), d));
    EXPECT_EQ(b.GetFrameCount(), 2);
    // Only payload bytes count against the space, not the frame heads: 1000 - 2 * 10 = 980.
    EXPECT_EQ(b.GetFreeSize(), 980u);
    EXPECT_FALSE(b.WriteFrame(Head(1, 2000), d));
}

TEST(KvoFrameBuf, WrappedDataReadsBackIntactAndSizedReadKeepsFrame) {
    CKvoFrameBuf b;
    ASSERT_TRUE(b.Initialize(8, 100));
    // Writing and reading 70 bytes moves the position to 70 of 100, so the next 60 bytes are split
    // into 30 at the end and 30 at the start. The repeating digits in y would show a wrong joint,
    // where a constant filler would not.
    std::vector<char> x(70, 'a'), y(60), out(100);
    for (int i = 0; i < 60; ++i) y[size_t(i)] = char('0' + i % 10);
    tagKvoFrameHead h;
    ASSERT_TRUE(b.WriteFrame(Head(1, 70), x.data()));
    ASSERT_TRUE(b.ReadFrame(h, out.data()));
    ASSERT_TRUE(b.WriteFrame(Head(2, 60, 5000), y.data()));  // crosses the end of the ring
    // The size goes in as the room in the caller's buffer and comes out as the length of the
    // waiting frame. After a refusal with 10, the caller learns that 60 are needed, and the frame
    // is still there for a second try.
    int size = 10;
    EXPECT_FALSE(b.ReadFrameSized(h, out.data(), size));
    EXPECT_EQ(size, 60);
    EXPECT_EQ(b.GetFrameCount(), 1);
    size = 59;
    EXPECT_FALSE(b.ReadFrameSized(h, out.data(), size)) << "one byte short";
    EXPECT_EQ(b.GetFrameCount(), 1);
    size = 60;  // exactly the frame
    ASSERT_TRUE(b.ReadFrameSized(h, out.data(), size));
    EXPECT_EQ(h.nKind, 2);
    EXPECT_EQ(std::string(out.data(), 60), std::string(y.data(), 60));
    // An empty ring also returns false, but with size 0. That is how a caller tells "nothing
    // there" from "buffer too small".
    size = 100;
    EXPECT_FALSE(b.ReadFrameSized(h, out.data(), size));
    EXPECT_EQ(size, 0);
}

TEST(KvoFrameBuf, KeepLastOfKindAndBufferTime) {
    CKvoFrameBuf b;
    ASSERT_TRUE(b.Initialize(10, 1000));
    const int K = 7, X = 3;
    char d[4] = {'k', '1', 'x', 'k'};
    b.WriteFrame(Head(K, 1, 1000), d);
    b.WriteFrame(Head(X, 1, 2000), d + 2);
    b.WriteFrame(Head(K, 1, 3000), d + 1);
    b.WriteFrame(Head(K, 1, 9000), d + 3);
    // The buffer time is the distance between the oldest and the newest frame in whole seconds:
    // (9000 - 1000) / 1000 = 8.
    EXPECT_EQ(b.GetBufferTime(), 8u);
    // Everything before the newest frame of kind K goes, older K frames included. The first and
    // the last frame both carry "k", so it is the time 9000 that proves which one was kept.
    b.KeepLastOfKind(K, 0);
    ASSERT_EQ(b.GetFrameCount(), 1);
    tagKvoFrameHead h;
    char c = 0;
    ASSERT_TRUE(b.ReadFrame(h, &c));
    EXPECT_EQ(h.u64Time, 9000u);
    EXPECT_EQ(c, 'k');
}

TEST(KvoFrameBuf, RandomOperationsMatchAModel) {
    CKvoFrameBuf b;
    ASSERT_TRUE(b.Initialize(16, 4096));
    // The model is a plain queue with the same two limits. Any difference in result, order,
    // content or free space stops the run at the step where it appears.
    std::deque<std::pair<int, std::string>> model;
    size_t bytes = 0;
    // The seed is fixed, so a failing step number can be reached again in the next run.
    std::mt19937 rng(1234);
    std::vector<char> out(4096);
    for (int step = 0; step < 20000; ++step) {
        // Two of three operations on average are writes, which keeps the ring close to full, where
        // wrapping and refusals happen. Lengths run from 0 to 699, so empty frames are covered as
        // well.
        int op = int(rng() % 3);
        if (op < 2) {
            int len = int(rng() % 700);
            std::string data(size_t(len), '\0');
            for (char &ch : data) ch = char(rng());
            int kind = int(rng() % 5);
            bool ok = b.WriteFrame(Head(kind, len, uint64_t(step)), data.data());
            // A write must succeed exactly when a frame slot is free and the bytes fit. With 3900
            // bytes held and a slot free, a frame of 196 is taken and one of 197 is not.
            bool expect = model.size() < 16 && bytes + size_t(len) <= 4096;
            ASSERT_EQ(ok, expect) << "step " << step;
            if (ok) {
                model.emplace_back(kind, data);
                bytes += size_t(len);
            }
        } else {
            tagKvoFrameHead h;
            bool ok = b.ReadFrame(h, out.data());
            ASSERT_EQ(ok, !model.empty());
            if (ok) {
                ASSERT_EQ(h.nKind, model.front().first);
                ASSERT_EQ(std::string(out.data(), size_t(h.nLength)), model.front().second);
                bytes -= model.front().second.size();
                model.pop_front();
            }
        }
        // These run after refused operations too, so a failed write or read that still moved a
        // counter is noticed at once.
        ASSERT_EQ(b.GetFrameCount(), int(model.size()));
        ASSERT_EQ(b.GetFreeSize(), 4096u - bytes);
    }
}

// ---------------------------------------------------------------- threads and watchdog

TEST(KvoThread, StartStopRules) {
    CKvoThread t;
    // Stopping a thread that was never started is reported as false, not treated as done.
    EXPECT_FALSE(t.StopThread());
    std::atomic<bool> go{true};
    auto proc = [](void *u) -> int {
        auto *g = static_cast<std::atomic<bool> *>(u);
        while (*g) Sleep(1);
        return 0;
    };
    ASSERT_TRUE(t.StartThread(proc, &go));
    // A second start while the first thread runs is refused; otherwise the first thread would be
    // lost and could not be stopped.
    EXPECT_FALSE(t.StartThread(proc, &go));
    EXPECT_TRUE(t.IsRunning());
    // The loop ends only through this flag, so it is cleared before StopThread waits for the end.
    go = false;
    EXPECT_TRUE(t.StopThread());
    EXPECT_FALSE(t.IsRunning());
}

TEST(KvoThread, StopWaitIsBoundedForAThreadThatDoesNotEnd) {
    // The flag is static because the thread outlives both the CKvoThread object and its scope, and
    // because a lambda passed as a plain function pointer cannot capture anything.
    static std::atomic<bool> release{false};
    auto proc = [](void *) -> int {
        while (!release) usleep(1000);
        return 0;
    };
    {
        CKvoThread t;
        ASSERT_TRUE(t.StartThread(proc, nullptr));
        auto begin = std::chrono::steady_clock::now();
        // The thread is still looping when the 100 ms are over. The call returns true all the same
        // and the object no longer counts as running, so true does not prove that the thread
        // function has ended.
        EXPECT_TRUE(t.StopThread(100));
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        EXPECT_FALSE(t.IsRunning());
    }
    // Now the abandoned loop may leave; the short sleep gives it time to do so before later tests
    // run.
    release = true;
    usleep(20000);
}

TEST(KvoWatchdog, VerdictAfterFiveStarvedChecksAndRecoveryAfterFeed) {
    CKvoFeedDog &reg = CKvoFeedDog::Instance();
    // The registry is one object for the whole process and may already hold entries, so the count
    // is compared with its value at the start, not with 0.
    size_t before = reg.Count();
    EXPECT_TRUE(reg.IsRunningNormal());
    CKvoThrdDog *dog = nullptr;
    ASSERT_EQ(reg.AddThrdDog(&dog, "a-loop-name-that-is-longer-than-sixty-three-characters-in-all-to-cut-it"), 0);
    // The name is cut to 63 characters and still terminated, as strlen shows.
    EXPECT_EQ(strlen(dog->m_name), 63u);
    // Moves the kit's clock 31 seconds ahead without a feed, so the new entry counts as starved
    // without real waiting.
    kvoSetTick(uint32_t(GetTick()) + 31000);
    // A single late check is not a verdict: four in a row still report normal and the fifth
    // reports a fault. One feed afterwards brings the result back to normal at once.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(reg.IsRunningNormal()) << "check " << i;
    EXPECT_FALSE(reg.IsRunningNormal());
    reg.FeedThrdDog(dog);
    EXPECT_TRUE(reg.IsRunningNormal());
    EXPECT_EQ(reg.DelThrdDog(dog), 0);
    // A second removal of the same entry is answered with -1, so an owner that cleans up twice
    // does not disturb the registry.
    EXPECT_EQ(reg.DelThrdDog(dog), -1);
    EXPECT_EQ(reg.FeedThrdDog(nullptr), -1);
    EXPECT_EQ(reg.Count(), before);
}

TEST(KvoWatchdog, FeedingOftenCountsOnlyEveryTwoSeconds) {
    CKvoThread t;
    t.RegisterDog("feeder");
    CKvoThrdDog *dog = t.Dog();
    ASSERT_NE(dog, nullptr);
    uint64_t first = dog->LastFeed();
    // 1500 ms after the first mark, twenty feeds leave it unchanged. After another 600 ms the
    // distance is 2100 ms, beyond the two seconds, and a single feed moves it.
    kvoSetTick(uint32_t(GetTick()) + 1500);
    for (int i = 0; i < 20; ++i) t.FeedDog();  // a loop feeding every round
    EXPECT_EQ(dog->LastFeed(), first);
    kvoSetTick(uint32_t(GetTick()) + 600);
    t.FeedDog();
    EXPECT_GT(dog->LastFeed(), first);
    t.UnregisterDog();
    EXPECT_EQ(t.Dog(), nullptr);
}

TEST(KvoTick, WrapRestartsTheMark) {
    // The clock is put 256 ms before the largest 32-bit value, the last stretch before a tick
    // counter of that width starts again from 0.
    kvoSetTick(0xFFFFFF00u);
    uint64_t mark = GetTick();
    EXPECT_FALSE(kvoTIMEIsTimeOut(mark, 1000));
    kvoSetTick(10);
    // The clock now reads less than the mark. Subtracting the two as unsigned numbers would give a
    // huge distance and an instant timeout. Instead the call returns false and writes the current
    // time into mark, which is why mark is below 1000 afterwards.
    EXPECT_FALSE(kvoTIMEIsTimeOut(mark, 5));
    EXPECT_LT(mark, 1000u);
    // From the renewed mark, 6 ms have passed against a limit of 5, so the wait ends normally. At
    // worst a wrap lengthens a running wait; it does not cut it short.
    kvoSetTick(uint32_t(mark) + 6);
    EXPECT_TRUE(kvoTIMEIsTimeOut(mark, 5));
}

// ---------------------------------------------------------------- logger

class KvoLogTest : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir(); }
    void TearDown() override {
        // The logger is a process-wide singleton that writes into this folder, so it is reset
        // before the folder is removed.
        CKvoLog::Instance().Reset();
        RemoveTree(dir);
    }
    std::string dir;
};

TEST_F(KvoLogTest, LevelsFilterAndLinesAreCutAndTerminated) {
    CKvoLog &log = CKvoLog::Instance();
    // At level KVO_LOG_DBG the info line is dropped while warnings and errors are written. The
    // name suggests the opposite, so do not pick this level to see more.
    log.Init("kvonetlog", dir.c_str(), 1, KVO_LOG_DBG, KVO_LOG_FILE);
    KVO_INF("info-line");
    KVO_WRN("warn-line %d", 7);
    KVO_ERR("%s", std::string(3000, 'x').c_str());
    std::string file = log.CurrentFile();
    log.CloseLogFile();
    std::string text = ReadAll(file);
    EXPECT_EQ(text.find("info-line"), std::string::npos);
    EXPECT_NE(text.find("[kvonetlog]"), std::string::npos);
    EXPECT_NE(text.find("[WRN]:warn-line 7\r\n"), std::string::npos);
    size_t e = text.find("[ERR]:");
    ASSERT_NE(e, std::string::npos);
    // Looks for the line break before the error text, or takes the start of the file if there is
    // none, so that the measured length includes the prefix. With its "\r\n" the whole line may
    // have 1024 bytes, although 3000 characters were logged.
    size_t lineStart = text.rfind("\n", e);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    size_t lineEnd = text.find("\r\n", e);
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_LE(lineEnd + 2 - lineStart, 1024u);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The owner may read and write the file, the group may read it, and others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(file.rfind(dir + "/kvonetlog/", 0), 0u);
}

TEST_F(KvoLogTest, FileClosesAtItsLimitAndTheNextLineStartsANewFile) {
    CKvoLog &log = CKvoLog::Instance();
    log.Init("kvonetlog", dir.c_str(), 10, KVO_LOG_INF, KVO_LOG_FILE);
    std::string chunk(900, 'y');
    KVO_INF("%s", chunk.c_str());
    std::string first = log.CurrentFile();
    int lines = 1;
    // The file can still be the current one when it has reached its limit, because the change is
    // made by the next line; hence the size check inside the loop. About 230 lines of 900
    // characters are enough, and the cap of 1000 only keeps a broken limit from looping forever.
    while (log.CurrentFile() == first && lines < 1000) {
        KVO_INF("%s", chunk.c_str());
        ++lines;
        if (FileSize(first) >= 204800) break;
    }
    EXPECT_GE(FileSize(first), 204800);
    // The size is passed by less than one line, since no line is longer than 1024 bytes and
    // nothing more is added once 204800 is reached.
    EXPECT_LT(FileSize(first), 204800 + 1024);
    KVO_INF("next");
    EXPECT_NE(log.CurrentFile(), first);
    EXPECT_LT(FileSize(log.CurrentFile()), 1024);
}

TEST_F(KvoLogTest, FolderIsPrunedOldestFirstBelowTheLimit) {
    std::string folder = dir + "/kvonetlog";
    ASSERT_TRUE(CreateFolders(folder));
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        std::string p = folder + "/old" + std::to_string(i) + ".log";
        std::ofstream(p) << std::string(600 * 1024, 'o');
        struct timeval tv[2];
        // The files are created within moments of each other, so their times are set by hand, 100
        // seconds apart. The order of age, and with it the order of deletion, is then certain.
        tv[0].tv_sec = tv[1].tv_sec = 1000000 + i * 100;
        tv[0].tv_usec = tv[1].tv_usec = 0;
        utimes(p.c_str(), tv);
        names.push_back(p);
    }
    CKvoLog &log = CKvoLog::Instance();
    log.Init("kvonetlog", dir.c_str(), 1, KVO_LOG_INF, KVO_LOG_FILE);
    KVO_INF("start");
    // Five files of 600 KiB are too much for the limit given as 1. Two of them would still be 1200
    // KiB, above one megabyte, so four have to go and the newest stays. FileSize gives 0 for a
    // file that is gone.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FileSize(names[size_t(i)]), 0) << names[size_t(i)];
    EXPECT_GT(FileSize(names[4]), 0);
}

// ---------------------------------------------------------------- cache files

class KvoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        // The data path is a setting of the whole kit. It is set before a cache object is built
        // from NvqKitContext(), and TearDown puts it back so that later tests do not use a deleted
        // folder.
        KVONET_SetDataPath(dir.c_str(), 0, 0);
        CKvoLog::Instance().Init("kvonetlog", dir.c_str(), 5, KVO_LOG_INF, KVO_LOG_FILE);
    }
    void TearDown() override {
        KVONET_SetDataPath("", 0, 0);
        CKvoLog::Instance().Reset();
        RemoveTree(dir);
    }
    std::string LogText() {
        std::string f = CKvoLog::Instance().CurrentFile();
        return ReadAll(f);
    }
    std::string dir;
};

// A data folder that does not exist yet is made; one under a plain file cannot
// be, and the cache stays closed.
TEST_F(KvoCacheTest, AMissingDataFolderIsMadeAndAnImpossibleOneFails) {
    {
        std::ofstream(dir + "/file") << "x";
    }
    // The second row ends in a separator and must work like the first. The third has a plain file
    // where a folder would be needed, so no folder can be made there.
    struct Case {
        std::string folder;
        bool opens;
    } cases[] = {{dir + "/new/data", true}, {dir + "/new2/data/", true}, {dir + "/file/data", false}};
    for (const Case &k : cases) {
        KVONET_SetDataPath(k.folder.c_str(), 0, 0);
        CNvqCacheData c(NvqKitContext(), "cache_alarm");
        EXPECT_EQ(c.OpenCacheFile(1400, 10), k.opens) << k.folder;
        EXPECT_EQ(c.IsOpen(), k.opens) << k.folder;
        // A file has 44 bytes of head and then its records, here 44 + 10 * 1400 = 14044. For the
        // impossible folder the size reads as 0, as there is no file.
        EXPECT_EQ(FileSize(c.Path()), k.opens ? 44 + 10 * 1400 : 0) << k.folder;
    }
    EXPECT_NE(LogText().find("cannot make the data folder " + dir + "/file/data"), std::string::npos) << LogText();
}

TEST_F(KvoCacheTest, CreatedWithExactSizeInsideTheFolderWithoutTrailingSeparator) {
    CNvqCacheData c(NvqKitContext(), "cache_status");
    ASSERT_TRUE(c.OpenCacheFile(300, 10));
    // The data path was given without a final separator. The cache has to add one, or the file
    // would land beside the folder under a joined name.
    EXPECT_EQ(c.Path(), dir + "/cache_status");
    EXPECT_EQ(FileSize(dir + "/cache_status"), 44 + 10 * 300);
    std::string bytes = ReadAll(dir + "/cache_status");
    uint32_t version;
    // The version is the first four bytes of the head, and the last byte is 0 because unused
    // records are zero-filled.
    memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, CACHE_FILE_VERSION);
    EXPECT_EQ(bytes.back(), '\0');
}

TEST_F(KvoCacheTest, RingLosesOldestWhenFullAndKeepsIndexesAcrossReopen) {
    {
        CNvqCacheData c(NvqKitContext(), "cache_x");
        ASSERT_TRUE(c.OpenCacheFile(64, 4));
        for (int i = 0; i < 4; ++i) c.WriteCacheData(0, 4, &i, true);
        // A ring of 4 holds 3 records: with one slot always left free, equal read and write
        // indexes can only mean empty. The fourth write therefore pushes out the oldest value, 0,
        // and leaves 1, 2 and 3.
        EXPECT_EQ(c.StoredCount(), 3);
    }
    // The first object is gone by now, so the count and the order come from the indexes in the
    // file, not from memory.
    CNvqCacheData c(NvqKitContext(), "cache_x");
    ASSERT_TRUE(c.OpenCacheFile(64, 4));
    EXPECT_EQ(c.StoredCount(), 3);
    int type, len, v;
    for (int want = 1; want <= 3; ++want) {
        ASSERT_TRUE(c.ReadCacheData(type, len, &v, 4, true));
        EXPECT_EQ(v, want);
    }
    EXPECT_FALSE(c.ReadCacheData(type, len, &v, 4, true));
}

TEST_F(KvoCacheTest, LongItemComesBackCutAndZeroFilled) {
    CNvqCacheData c(NvqKitContext(), "cache_alarm");
    ASSERT_TRUE(c.OpenCacheFile(1400, 8));
    // A record of 1400 bytes spends 8 on its type and length, so 1392 bytes of the item fit. The
    // reader still reports 1484 and fills the missing 92 with zeros, so a caller cannot tell from
    // the length that the item was cut.
    std::vector<char> item(1484, 'A');
    c.WriteCacheData(0, 1484, item.data(), true);
    // Filled with "Z" beforehand, the buffer shows that the tail is really written as zeros and
    // not just left as it was.
    std::vector<char> out(1484, 'Z');
    int type, len;
    ASSERT_TRUE(c.ReadCacheData(type, len, out.data(), 1484, true));
    EXPECT_EQ(len, 1484);
    EXPECT_EQ(std::string(out.data(), 1392), std::string(1392, 'A'));
    EXPECT_EQ(std::string(out.data() + 1392, 92), std::string(92, '\0'));
}

TEST_F(KvoCacheTest, DamagedFilesAreRecreatedEmpty) {
    struct Case {
        const char *name;
        int offset;     // where to damage the head, or -1 to change the size
        uint32_t value;
        const char *logPart;
    };
    const std::vector<Case> cases = {
        {"version", 0, 0x12345678u, "m_CacheHead.nVersion(12345678)"},
        {"record count", 12, 99u, "CacheCount(99!=8)"},
        {"size", -1, 0, "CACHE_FILE_LENGTH"},
    };
    for (const Case &k : cases) {
        // Each case gets a file of its own: the offsets 0, 12 and -1 give cache_10, cache_22 and
        // cache_9.
        std::string name = std::string("cache_") + std::to_string(k.offset + 10);
        {
            CNvqCacheData c(NvqKitContext(), name.c_str());
            ASSERT_TRUE(c.OpenCacheFile(100, 8));
            int v = 5;
            c.WriteCacheData(0, 4, &v, true);
            ASSERT_EQ(c.StoredCount(), 1);
        }
        std::string path = dir + "/" + name;
        if (k.offset >= 0) {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(k.offset);
            f.write(reinterpret_cast<const char *>(&k.value), 4);
        } else {
            // Cuts the file to seven records, 744 bytes, where the head promises eight and 844.
            ASSERT_EQ(truncate(path.c_str(), 44 + 7 * 100), 0);
        }
        CNvqCacheData c(NvqKitContext(), name.c_str());
        ASSERT_TRUE(c.OpenCacheFile(100, 8)) << k.name;
        // The record written before the damage is given up: with a wrong version, count or size
        // the positions in the file cannot be relied on. The cache still opens, at full size and
        // empty, and the log names the reason.
        EXPECT_EQ(c.StoredCount(), 0) << k.name;
        EXPECT_EQ(FileSize(path), 44 + 8 * 100) << k.name;
        EXPECT_NE(LogText().find(k.logPart), std::string::npos) << k.name;
    }
}

TEST_F(KvoCacheTest, ReadIndexOutOfRangeKeepsTheRecordsBeforeTheWriteIndex) {
    // The rest of the head is good: the records from the oldest that holds data
    // up to the write index come back in order, already read ones included.
    struct Case {
        const char *name;
        int count, writes, readsBefore;
        int32_t badIndex;
        std::vector<int> back;
    };
    // In the wrapped case, six writes into 4 slots leave 5, 6, 3, 4 and the write index at 2. Slot
    // 2, with the 3, is the one that stays free, so 4, 5 and 6 come back. In the partly read case,
    // record 1 is returned a second time: repeating it is preferred to losing it.
    const std::vector<Case> cases = {
        {"never wrapped", 8, 3, 0, 99, {1, 2, 3}},
        {"partly read", 8, 3, 1, 8, {1, 2, 3}},
        {"wrapped", 4, 6, 0, -1, {4, 5, 6}},
        {"empty", 4, 0, 0, 1000000, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = std::string("cache_r") + std::to_string(k.count) + std::to_string(k.writes) +
                                 std::to_string(k.readsBefore);
        int type, len, v;
        {
            CNvqCacheData c(NvqKitContext(), name.c_str());
            ASSERT_TRUE(c.OpenCacheFile(64, k.count));
            for (int i = 1; i <= k.writes; ++i) c.WriteCacheData(0, 4, &i, true);
            for (int i = 0; i < k.readsBefore; ++i) ASSERT_TRUE(c.ReadCacheData(type, len, &v, 4, true));
        }
        {
            std::fstream f(dir + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
            // The read index is the four bytes at offset 4 of the head, right after the version.
            // The tried values are -1, exactly the record count 8, and far above it.
            f.seekp(4);
            f.write(reinterpret_cast<const char *>(&k.badIndex), 4);
        }
        CNvqCacheData c(NvqKitContext(), name.c_str());
        ASSERT_TRUE(c.OpenCacheFile(64, k.count));
        EXPECT_EQ(FileSize(dir + "/" + name), 44 + k.count * 64);
        EXPECT_EQ(c.StoredCount(), int(k.back.size()));
        std::vector<int> got;
        while (c.ReadCacheData(type, len, &v, 4, true)) got.push_back(v);
        EXPECT_EQ(got, k.back);
        c.WriteCacheData(0, 4, &k.count, true);  // the ring goes on from the write index
        ASSERT_TRUE(c.ReadCacheData(type, len, &v, 4, true));
        EXPECT_EQ(v, k.count);
    }
    EXPECT_NE(LogText().find("out of range, 3 records kept"), std::string::npos);
}

TEST_F(KvoCacheTest, DamagedRecordLengthIsBoundedByTheCallersBuffer) {
    CNvqCacheData c(NvqKitContext(), "cache_y");
    ASSERT_TRUE(c.OpenCacheFile(64, 4));
    char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    c.WriteCacheData(0, 8, data, true);
    c.CloseCacheFile();
    {
        // Damage the record's length: a value no record holds.
        std::fstream f(dir + "/cache_y", std::ios::in | std::ios::out | std::ios::binary);
        // The first record starts after the 44-byte head, with its type in the first four bytes
        // and its length in the next four.
        f.seekp(44 + 4);
        int32_t huge = 1000000;
        f.write(reinterpret_cast<const char *>(&huge), 4);
    }
    ASSERT_TRUE(c.OpenCacheFile(64, 4));
    char out[16];
    memset(out, 'Q', sizeof(out));
    int type, len;
    // The caller allows 8 bytes, so the false length of 1000000 is lowered to 8 and the record is
    // still returned. The upper half of out is a guard that shows nothing was copied beyond that.
    ASSERT_TRUE(c.ReadCacheData(type, len, out, 8, true));
    EXPECT_EQ(len, 8);
    EXPECT_EQ(out[8], 'Q');
}

// Blocks the file system has given the file (a sparse file has fewer than
// its length needs).
int64_t AllocatedBytes(const std::string &path) {
    struct stat st;
    // st_blocks counts units of 512 bytes whatever block size the file system uses. A file that
    // cannot be examined gives -1, which fails the size comparisons.
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_blocks) * 512 : -1;
}

// The whole file is reserved when the cache makes it and when it reopens one
// an earlier kit left sparse, so every record the ring takes can be written
// on a full card; the records of the reopened file are kept.
TEST_F(KvoCacheTest, EveryByteOfTheFileIsReservedWhenMadeAndWhenReopened) {
    const int64_t size = 44 + 2048 * 300;
    struct Case {
        const char *name;
        bool sparseBefore;
        int records;
    };
    const Case cases[] = {{"made", false, 0}, {"left sparse by an earlier kit", true, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = std::string("cache_s") + (k.sparseBefore ? "1" : "0");
        const std::string path = dir + "/" + name;
        if (k.sparseBefore) {
            // Head (read 0, write 2, 2048 records of 300 bytes), two records, then a hole.
            tagNvqCacheHead h;
            // The head and the records are built by hand to get a file that was never reserved. A
            // record is its type in bytes 0 to 3, its length in 4 to 7 and its data from 8 on.
            memset(&h, 0, sizeof(h));
            h.nVersion = CACHE_FILE_VERSION;
            h.nWritePos = 2;
            h.nCount = 2048;
            h.nLength = 300;
            std::string bytes(reinterpret_cast<const char *>(&h), sizeof(h));
            for (int32_t v : {7, 8}) {
                std::string rec(300, '\0');
                const int32_t len = 4;
                memcpy(&rec[4], &len, 4);
                memcpy(&rec[8], &v, 4);
                bytes += rec;
            }
            { std::ofstream(path, std::ios::binary) << bytes; }
            // Extending a file with truncate sets its length without giving it blocks, which makes
            // the hole. The check after it stops here on a file system that fills such files, as
            // the case would prove nothing there.
            ASSERT_EQ(truncate(path.c_str(), size), 0);
            ASSERT_LT(AllocatedBytes(path), size);
        }
        CNvqCacheData c(NvqKitContext(), name.c_str());
        ASSERT_TRUE(c.OpenCacheFile(300, 2048));
        EXPECT_EQ(c.State(), 0);
        EXPECT_EQ(FileSize(path), size);
        EXPECT_GE(AllocatedBytes(path), size);
        EXPECT_EQ(c.StoredCount(), k.records);
        int type, len, v;
        // The hand-made file holds 7 and 8, in that order. For the newly made one records is 0 and
        // the loop does not run.
        for (int want = 7; want < 7 + k.records; ++want) {
            ASSERT_TRUE(c.ReadCacheData(type, len, &v, 4, true));
            EXPECT_EQ(v, want);
        }
    }
}

// A file system that cannot hold the file (here a file-size limit below it) is
// a failed open with its reason, and no partial file is left.
TEST_F(KvoCacheTest, NoRoomForTheFileIsAFailedOpenWithItsReason) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // 100000 bytes are well below the 44 + 2048 * 300 = 614444 needed. Only the soft limit is
    // lowered, so the process may raise it again afterwards.
    small.rlim_cur = 100000;
    // Going over the limit sends SIGXFSZ, which by default ends the process. When it is ignored,
    // the call fails with an error that the cache can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CNvqCacheData c(NvqKitContext(), "cache_status");
    const bool opened = c.OpenCacheFile(300, 2048);
    std::string why;
    const int state = c.State(&why);
    // The limit applies to every file this process writes, so it is lifted before the checks,
    // which may return early or write output of their own.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(opened);
    EXPECT_EQ(state, -1);
    EXPECT_NE(why.find(dir + "/cache_status: no room for its 614444 bytes (File too large)"), std::string::npos)
        << why;
    EXPECT_EQ(FileSize(dir + "/cache_status"), 0) << "no partial file is left";
    EXPECT_FALSE(c.WriteCacheData(0, 4, &state, true));
}

// A write that fails after the open stops the cache from taking records; the
// file stays open and what it holds is read back.  The fixture makes the
// cache's descriptor read-only, as a card gone bad leaves it.
TEST_F(KvoCacheTest, AWriteThatFailsStopsTakingAndKeepsWhatItHolds) {
    // The subclass exists to reach the path and the descriptor, which are not open to a test
    // otherwise.
    struct Card : CNvqCacheData {
        using CNvqCacheData::CNvqCacheData;
        void RefuseWrites() {
            const int ro = open(m_szPath, O_RDONLY | O_CLOEXEC);
            ASSERT_GE(ro, 0);
            // dup2 puts the read-only file under the descriptor number the cache already holds.
            // The cache notices nothing until its next write fails, while reads go on working; the
            // extra descriptor is then closed.
            ASSERT_GE(dup2(ro, m_fd), 0);
            close(ro);
        }
    };
    Card c(NvqKitContext(), "cache_status");
    ASSERT_TRUE(c.OpenCacheFile(64, 8));
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(c.WriteCacheData(0, 4, &i, true));
    c.RefuseWrites();
    int four = 4;
    EXPECT_FALSE(c.WriteCacheData(0, 4, &four, true));
    std::string why;
    // State tells the two failures apart: -1 is a cache that could not be opened, -2 one that
    // opened and later failed to write. A -2 cache still reports IsOpen, so that test alone does
    // not show that records are being taken.
    EXPECT_EQ(c.State(&why), -2);
    EXPECT_NE(why.find("cache_status: writing a record failed (Bad file descriptor); the 3 records it holds are "
                       "still sent, no more are taken"),
              std::string::npos)
        << why;
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.StoredCount(), 3);
    int five = 5;
    EXPECT_FALSE(c.WriteCacheData(0, 4, &five, true)) << "a stopped cache takes nothing";
    int type, len, v;
    std::vector<int> back;
    while (c.ReadCacheData(type, len, &v, 4, true)) back.push_back(v);
    EXPECT_EQ(back, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c.State(), -2);
}

TEST_F(KvoCacheTest, NoDataFolderMeansNoFile) {
    KVONET_SetDataPath("", 0, 0);
    CNvqCacheData c(NvqKitContext(), "cache_status");
    EXPECT_FALSE(c.OpenCacheFile(300, 10));
    int v = 1;
    // On a cache that never opened, writing and reading are harmless calls without effect, so
    // callers need no check of their own before each one.
    c.WriteCacheData(0, 4, &v, true);
    int type, len;
    EXPECT_FALSE(c.ReadCacheData(type, len, &v, 4, true));
    EXPECT_NE(LogText().find("CNvqCacheData::OpenCacheFile GetCacheFile Error"), std::string::npos);
}

// ---------------------------------------------------------------- status block

class Records : public CKVONetWork {};

TEST(KvoStatusBlock, ConstructorDefaultsAndZeroRecords) {
    Records a;
    KVONET_SetNetAdapter(&a);
    // The values before any setter was called are not zeros: the status word ends in 7383 here and
    // in 1281 once zeroed structures are set below. A device that reports nothing is thus told
    // apart from one that reports zeros.
    EXPECT_EQ(CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), false),
              ",V0000,-0,0,0,-0,0,0,0.00,0,0000000000007383,0000000000000000,0.00,0.00,0.00,0,0.00,0,"
              "0|0.00|0|0|0|0|0|0|0|0.00,");
    tagKVOVehiStatus v;
    memset(&v, 0, sizeof(v));
    tagKVOModuleStatus m;
    memset(&m, 0, sizeof(m));
    a.SetVehiStatus(v);
    a.SetModuleStatus(m);
    tagKVOGpsInfo g;
    memset(&g, 0, sizeof(g));
    a.SetGpsInfo(g);  // validity 0 reads as "V"
    std::string online = CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), false);
    // The second argument marks a block recorded while offline. It adds 04000000 to the status
    // word and turns 00001281 into 04001281.
    std::string offline = CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), true);
    EXPECT_NE(online.find(",V0000,"), std::string::npos);
    EXPECT_NE(online.find(",0000000000001281,"), std::string::npos);
    EXPECT_NE(offline.find(",0000000004001281,"), std::string::npos);
    // The kit keeps a plain pointer to the adapter, which is a local object here, so it is taken
    // back before that object goes away.
    KVONET_SetNetAdapter(nullptr);
}

TEST(KvoStatusBlock, PositionSignsSpeedAndLocaleIndependentNumbers) {
    Records a;
    tagKVOGpsInfo g;
    memset(&g, 0, sizeof(g));
    g.cValid = 'A';
    // West and south have no letter in the block; they turn the degrees negative, giving -113 and
    // -22. Speed is held in hundredths, so 6005 prints as 60.05, and usValue 3 prints as 300.
    g.cEastWest = 'W';
    g.cNorthSouth = 'S';
    g.ucLonDeg = 113;
    g.ucLonMin = 57;
    g.nLonFraction = 1234;
    g.ucLatDeg = 22;
    g.ucLatMin = 31;
    g.nLatFraction = 99;
    g.usSpeed = 6005;
    g.usValue = 3;
    a.SetGpsInfo(g);
    tagKVOTemperature t = {{21.5f, -3.25f, 0.0f, 7.125f}};
    a.SetTemperature(t);
    KVONET_SetNetAdapter(&a);
    const char *old = setlocale(LC_ALL, nullptr);
    // The text returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    std::string saved = old ? old : "C";
    // German numbers use a decimal comma, which would split 60.05 into two fields of a
    // comma-separated block. If this locale is not installed, the call changes nothing and the
    // checks run under the old one.
    setlocale(LC_ALL, "de_DE.UTF-8");
    std::string s = CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), false);
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(s.rfind(",A0000,-113,57,1234,-22,31,99,60.05,300,", 0), 0u) << s;
    EXPECT_NE(s.find(",21.50,-3.25,0.00,"), std::string::npos) << s;
    // The fourth temperature stands in the part separated by "|". 7.125 lies exactly between two
    // roundings, so 7.12 and 7.13 are both accepted.
    EXPECT_NE(s.find("|7.12,") == std::string::npos ? s.find("|7.13,") : s.find("|7.12,"), std::string::npos) << s;
    KVONET_SetNetAdapter(nullptr);
}

TEST(KvoStatusBlock, VehicleValuesPrintSigned) {
    // The value at offset 16 is printed as a signed number, so 2^31 and above
    // come out negative; any value but 0 sets S4 bit 0.
    struct Case {
        uint32_t value;
        const char *text, *word;
    } cases[] = {
        {1, ",-5,1.50,1,", ",0000000001001281,"},
        {0x7FFFFFFFu, ",-5,1.50,2147483647,", ",0000000001001281,"},
        {0x80000000u, ",-5,1.50,-2147483648,", ",0000000001001281,"},
        {0xFFFFFFFFu, ",-5,1.50,-1,", ",0000000001001281,"},
    };
    Records a;
    KVONET_SetNetAdapter(&a);
    for (const Case &c : cases) {
        tagKVOVehiStatus v;
        memset(&v, 0, sizeof(v));
        // The fixed neighbours -5 and 1.50 are part of the searched text, so a match proves the
        // position of the value and not just its presence somewhere in the block.
        v.nValue = -5;
        v.fValue = 1.5f;
        v.uValue = c.value;
        a.SetVehiStatus(v);
        tagKVOModuleStatus m;
        memset(&m, 0, sizeof(m));
        a.SetModuleStatus(m);
        std::string s = CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), false);
        EXPECT_NE(s.find(c.text), std::string::npos) << c.value << ": " << s;
        EXPECT_NE(s.find(c.word), std::string::npos) << c.value << ": " << s;
    }
    KVONET_SetNetAdapter(nullptr);
}

// Each input of the status word set to all ones on its own: every field lands
// on its own bits, as wide as its mask and no wider (the word prints S0..S7).
TEST(KvoStatusBlock, EachInputFillsItsOwnStatusBits) {
    struct Inputs {
        tagKVOVehiStatus v;
        tagKVOModuleStatus m;
        tagKVODiskStatus d;
        tagKVOIOStatus i;
        tagKVOChannelStatus h;
    };
    struct Case {
        const char *what;
        void (*set)(Inputs &);
        // With all inputs zero the word is 1281, so what an input adds is the difference from
        // that. Module byte 1 as 0x04 gives 9281, which adds 8000, and disk byte 2 adds 700000
        // only while the disk is marked present.
        const char *word;
    } cases[] = {
        {"nothing", [](Inputs &) {}, "0000000000001281"},
        {"IO word", [](Inputs &x) { x.i.word = 0xFFFFFFFFu; }, "0000FFFF000F1281"},
        {"IO byte 2 top bit", [](Inputs &x) { x.i.word = 0x00080000u; }, "0000000000081281"},
        {"module byte 1", [](Inputs &x) { x.m.b1 = 0xFF; }, "000000000000F281"},
        {"module byte 1 top bit", [](Inputs &x) { x.m.b1 = 0x04; }, "0000000000009281"},
        {"module present", [](Inputs &x) { x.m.present = 0xFF; }, "0000000000001381"},
        {"module byte 5", [](Inputs &x) { x.m.b5 = 0xFF; }, "0000000000801281"},
        {"disk byte 0", [](Inputs &x) { x.d.b0 = 0xFF; }, "0000000000001E81"},
        {"disk byte 2 without the disk", [](Inputs &x) { x.d.b2 = 0xFF; }, "0000000000001281"},
        {"disk present with byte 2", [](Inputs &x) { x.d.present = 1; x.d.b2 = 0xFF; }, "0000000000701281"},
        {"vehicle flags", [](Inputs &x) { memset(x.v.flags, 1, sizeof(x.v.flags)); }, "000000000A0012FF"},
        {"channel bytes", [](Inputs &x) { memset(x.h.bytes, 0xFF, sizeof(x.h.bytes)); }, "FFFF000010001281"},
    };
    Records a;
    KVONET_SetNetAdapter(&a);
    for (const Case &c : cases) {
        // The inputs start from zero in each round and all five are set again, because the adapter
        // keeps what it was given and bits of the previous case would stay in the word.
        Inputs x;
        memset(&x, 0, sizeof(x));
        c.set(x);
        a.SetVehiStatus(x.v);
        a.SetModuleStatus(x.m);
        a.SetDiskStatus(x.d);
        a.SetIOStatus(x.i);
        a.SetChannelStatus(x.h);
        std::string s = CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), false);
        EXPECT_NE(s.find(std::string(",") + c.word + ","), std::string::npos) << c.what << ": " << s;
    }
    // The three digits after the validity come from their own fields.
    tagKVOModuleStatus m;
    memset(&m, 0, sizeof(m));
    // After the "V" come d2 and d3 with one digit each and d4 with two: 7, 8 and 42 give V7842.
    // Three different values show a swapped field.
    m.d2 = 7;
    m.d3 = 8;
    m.d4 = 42;
    a.SetModuleStatus(m);
    EXPECT_EQ(CNvqStatus::BuildStatusBlock(CNvqManager::Instance(), false).rfind(",V7842,", 0), 0u);
    KVONET_SetNetAdapter(nullptr);
}

// ---------------------------------------------------------------- alarm packets

std::string BodyAfterGuid(const std::string &packet) {
    // header (5) + status block (18) + empty + time + GUID = 26 fields, then ",0,,0,"
    std::vector<std::string> f;
    // Nine characters are dropped in front, the marker, the digits and the opening comma, and one
    // at the end, the "#"; that makes the 10 taken from the size.
    SplitString(packet.substr(9, packet.size() - 10), ',', f);
    std::string rest;
    for (size_t i = 26; i < f.size(); ++i) rest += "," + f[i];
    return rest;
}

TEST(KvoAlarmPacket, TypeTable) {
    Records a;
    KVONET_SetNetAdapter(&a);
    struct Case {
        int type, info, p1, p2, p3, p4;
        const char *text1;
        int message;
        const char *tail;  // after the GUID
    };
    // The message number is not always the type plus 200: 1 gives 201 and 53 gives 253, but 14
    // gives 216 and 16 gives 214. Types 3 and 53 send the same values and differ in the 1 or 0
    // before them. For type 113 the text follows its own length, 3 for "abc".
    const std::vector<Case> cases = {
        {1, 5, 7, 0, 0, 0, "", 201, ",0,,0,,5,7,"},
        {3, 5, 7, 0, 0, 0, "", 203, ",0,,0,,1,5,7"},
        {53, 5, 7, 0, 0, 0, "", 253, ",0,,0,,0,5,7"},
        {9, 4, 2, 1205, 0, 0, "", 209, ",0,,0,,4,2,12.5,0,0"},
        {11, 9, 1, 1205, 310, 4, "", 211, ",0,,0,,1,12.5,3.10,4,9"},
        {14, 2, 3, 0, 0, 0, "", 216, ",0,,0,,2,3"},
        {16, 0, 0, 0, 0, 0, "", 214, ",0,,0,"},
        {66, 0, 0, 0, 0, 0, "", 215, ",0,,0,"},
        {113, 1, 2, 3, 4, 5, "abc", 233, ",0,,0,,1,2,3,4,5,3,abc"},
        {114, 0, 11, 2, 1, 0, "", 234, ",0,,0,,11,2,1"},
        {17, 3, 0, 0, 0, 0, "", 0, ",0,,0,"},
    };
    for (const Case &c : cases) {
        _tagKVOAlarmInfo info;
        memset(&info, 0, sizeof(info));
        info.AlarmType = c.type;
        info.AlarmInfo = c.info;
        info.Param1 = c.p1;
        info.Param2 = c.p2;
        info.Param3 = c.p3;
        info.Param4 = c.p4;
        snprintf(info.Text1, sizeof(info.Text1), "%s", c.text1);
        NvqAlarmItem item;
        ASSERT_TRUE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, nullptr, 0, 0, item)) << c.type;
        EXPECT_NE(item.text.find(",V" + std::to_string(c.message) + ","), std::string::npos) << c.type;
        EXPECT_EQ(BodyAfterGuid(item.text), c.tail) << "type " << c.type << ": " << item.text;
        EXPECT_EQ(strlen(item.szGuid), 16u);
        EXPECT_EQ(std::string(item.szGuid).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    // Reliable serial data carries its raw bytes; too much of it is refused.
    _tagKVOAlarmInfo info;
    memset(&info, 0, sizeof(info));
    info.AlarmType = 48;
    info.Param1 = 2;
    NvqAlarmItem item;
    // The comma inside the data is sent as it is, without escaping. A receiver has to use the
    // length 3 in front of it, because splitting at commas would cut the data in two.
    const uint8_t raw[3] = {'a', ',', 'b'};
    ASSERT_TRUE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, raw, 3, 0, item));
    EXPECT_NE(item.text.find(",V231,"), std::string::npos);
    EXPECT_NE(item.text.find(",0,,0,,2,3,a,b#"), std::string::npos) << item.text;
    // 2000 bytes of data cannot fit in a packet limited to 1440, so no packet is built and the
    // caller gets false.
    std::vector<uint8_t> big(2000, 'z');
    EXPECT_FALSE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, big.data(), int(big.size()), 0, item));
    KVONET_SetNetAdapter(nullptr);
}

// The link's receive side at its bounds: a packet whose "#" is the last byte
// held is taken, one byte short waits; a marker without its four length digits
// waits; a received packet of the queue's size is kept, one byte more is not; a
// control command runs at once below 1,440 bytes and is queued from 1,440 on.
TEST(KvoLoginQueue, ReceiveAndSendAtTheirBounds) {
    CNvqLogin &link = CNvqManager::Instance().Login();
    // The link is one shared object, so its queues are emptied before the counting starts.
    link.RecvQueue().Reset();
    link.SendQueue().Reset();
    auto packet = [](const std::string &command, size_t total) {
        std::string p = "$$dc0000,1," + command + ",ID1,,t,";
        // The total includes the "#", which FinishPacket adds, so the text is filled up to one
        // byte less. For 40 the packet is then exactly 40 bytes long.
        p.resize(total - 1, 'x');
        EXPECT_TRUE(nvq::FinishPacket(p));
        return p;
    };
    const std::string p = packet("C508", 40);
    // The return value is the number of bytes used up, the whole packet here. A return of 0, as in
    // the next calls, means the caller keeps its bytes and tries again when more have arrived.
    EXPECT_EQ(link.ParseProtocol(p.data(), int(p.size())), 40);
    EXPECT_EQ(link.RecvQueue().GetFrameCount(), 1);
    EXPECT_EQ(link.ParseProtocol(p.data(), int(p.size()) - 1), 0) << "one byte short waits";
    // The byte after the three digits held is no digit: it must not be looked at.
    const std::string three = "$$dc003,x";
    EXPECT_EQ(link.ParseProtocol(three.data(), 7), 0) << "marker and three digits wait";
    EXPECT_EQ(link.ParseProtocol(p.data(), 8), 0) << "marker and four digits wait";
    EXPECT_EQ(link.RecvQueue().GetFrameCount(), 1);
    link.RecvQueue().Reset();

    const std::vector<char> largest(102400, 'r');
    EXPECT_TRUE(link.AddRecvPacket(largest.data(), int(largest.size()), nullptr));
    EXPECT_EQ(link.RecvQueue().GetFrameCount(), 1);
    link.RecvQueue().Reset();
    const std::vector<char> over(102401, 'r');
    EXPECT_FALSE(link.AddRecvPacket(over.data(), int(over.size()), nullptr));
    EXPECT_EQ(link.RecvQueue().GetFrameCount(), 0);

    for (size_t total : {size_t(1439), size_t(1440)}) {
        const std::string control = packet("C150", total);
        ASSERT_EQ(control.size(), total);
        EXPECT_TRUE(link.AddRecvPacket(control.data(), int(control.size()), nullptr));
        // At 1439 bytes the command has been carried out inside the call and the queue stays
        // empty; at 1440 it waits there. The return value is true both times, so it does not tell
        // which way was taken.
        EXPECT_EQ(link.RecvQueue().GetFrameCount(), total < 1440 ? 0 : 1) << total << " bytes";
        link.RecvQueue().Reset();
    }
    // Drops whatever the command that ran at once may have left to send, so that the next count
    // starts from 0.
    link.SendQueue().Reset();

    // The buffer has one byte more than the limit, so the longer length tried last still points at
    // real bytes and is refused for its size alone.
    std::vector<char> send(size_t(nvq::kMaxPacketLength) + 1, 's');
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nLength = nvq::kMaxPacketLength;
    EXPECT_TRUE(link.WriteSendPacket(h, send.data()));
    EXPECT_EQ(link.SendQueue().GetFrameCount(), 1);
    h.nLength = nvq::kMaxPacketLength + 1;
    EXPECT_FALSE(link.WriteSendPacket(h, send.data()));
    EXPECT_EQ(link.SendQueue().GetFrameCount(), 1);
    link.SendQueue().Reset();
}

// An alarm's packet of 1,440 bytes is built, one byte more is refused (the raw
// bytes of reliable serial data make its length).
TEST(KvoAlarmPacket, PacketOfTheItemSizeAndOneByteMore) {
    _tagKVOAlarmInfo info;
    memset(&info, 0, sizeof(info));
    info.AlarmType = 48;
    info.Param1 = 2;
    NvqAlarmItem item;
    const std::vector<uint8_t> probe(1000, 'z');
    ASSERT_TRUE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, probe.data(), 1000, 0, item));
    // A probe with 1000 bytes measures what the rest of the packet takes. If it came to 1130
    // bytes, 310 would be left and the data could have 1310. The declared length has four digits
    // in both cases, so it does not shift the result.
    const int fits = 1000 + (1440 - int(item.text.size()));
    const std::vector<uint8_t> raw(size_t(fits) + 1, 'z');
    ASSERT_TRUE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, raw.data(), fits, 0, item));
    EXPECT_EQ(item.text.size(), 1440u);
    EXPECT_FALSE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, raw.data(), fits + 1, 0, item));
}

// Texts that fill their whole field (no terminating zero) are sent whole, and
// no byte past the field is read.
TEST(KvoAlarmPacket, TextsFillingTheirFieldsAreSentWhole) {
    _tagKVOAlarmInfo info;
    memset(&info, 0, sizeof(info));
    // Both texts are filled to the last byte, so a reader that looks for a terminating zero would
    // run into the next member. The 256 expected for type 113 is the full size of Text1.
    memset(info.Text1, 'a', sizeof(info.Text1));
    memset(info.Text2, 'b', sizeof(info.Text2));
    const std::string t1(sizeof(info.Text1), 'a'), t2(sizeof(info.Text2), 'b');
    struct Case {
        int type;
        std::string tail;
    } cases[] = {
        {109, ",0,,0,,0," + t1 + ",0,0," + t2 + ",0,0,0,0,0,0,"},
        {113, ",0,,0,,0,0,0,0,0,256," + t1},
    };
    for (const Case &c : cases) {
        info.AlarmType = c.type;
        NvqAlarmItem item;
        ASSERT_TRUE(CNvqAlarm::BuildAlarmPacket(CNvqManager::Instance().Login(), info, nullptr, 0, 0, item)) << c.type;
        EXPECT_EQ(BodyAfterGuid(item.text), c.tail) << "type " << c.type;
    }
}

// The last part of a GUID is a counter that runs 0..99 and then starts again;
// it sits in the low seven bits, below the seconds.
TEST(KvoAlarmPacket, GuidCounterRunsToNinetyNine) {
    // Seven bits can hold 0 to 127, enough for a counter that ends at 99. The mask cuts off the
    // higher bits, which change with the time.
    auto counter = [](const std::string &guid) { return int(std::stoull(guid, nullptr, 16) & 0x7F); };
    int last = counter(CNvqAlarm::MakeGuid());
    bool wrapped = false;
    // The counter is shared by the whole process and may start anywhere. 150 steps are more than
    // one full round of 100, so a return to 0 must be seen.
    for (int i = 0; i < 150; ++i) {
        int c = counter(CNvqAlarm::MakeGuid());
        EXPECT_EQ(c, last == 99 ? 0 : last + 1) << "after " << last;
        wrapped = wrapped || c == 0;
        last = c;
    }
    EXPECT_TRUE(wrapped);
}

TEST(KvoAlarmPacket, GuidsDiffer) {
    std::set<std::string> seen;
    // Ninety-nine in a row stay within one round of the counter, so they must differ even when
    // they are all made in the same second.
    for (int i = 0; i < 99; ++i) seen.insert(CNvqAlarm::MakeGuid());
    EXPECT_EQ(seen.size(), 99u);
}

}  // namespace
