// Push-to-talk inner classes: the HTTP reply reader, the notice reader and
// the audio rings.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ptt/pwk.h"

namespace {

// ---------------------------------------------------------------- HTTP reply
struct ReplyCase {
    // The name is printed with a failed check, so a row can be told from its neighbours. The piece
    // size is added to it only for the Finished() check.
    const char *name;
    std::string bytes;
    bool finished;
    bool failed;
    // Compared only once HeaderParsed() is true, so a row whose bytes hold no HTTP header makes no
    // claim through its 0.
    int status;
    // Compared only when the row expects a finished reply with status 200. The 404 row can
    // therefore leave it empty although its bytes carry "nop".
    std::string body;
    bool closeAfter = false;   // the peer closes after the bytes
};

// Cuts the bytes into pieces and feeds them in order; the last piece takes what is left, so 12
// bytes at a piece of 5 go in as 5, 5 and 2. The piece must not be 0, or the offset would stand
// still.
void FeedAll(CPwkHttpReply &r, const std::string &b, size_t piece) {
    for (size_t o = 0; o < b.size(); o += piece) r.Feed(b.data() + o, std::min(piece, b.size() - o));
}

TEST(PttHttpReply, Framings) {
    // This is the status line alone. Each row adds its own headers and the empty line that ends
    // them.
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Chunk sizes are hexadecimal: the E in "three chunks" announces 14 bytes, " in", two line
    // ends and "chunks.", so a line end inside a chunk is data and not framing. A Content-Length
    // of 3 before "abcdef" gives "abc", because the length and not the arrival of bytes ends the
    // body.
    std::vector<ReplyCase> cases = {
        {"length", ok + "Content-Length: 10\r\n\r\n0123456789", true, false, 200, "0123456789"},
        {"length short", ok + "Content-Length: 10\r\n\r\n012345678", false, false, 200, ""},
        {"length lower case", ok + "content-length: 3\r\nCONNECTION: Close\r\n\r\nabcdef", true, false, 200, "abc"},
        {"one chunk of 4", ok + "Transfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", true, false, 200, "Wiki"},
        {"three chunks", ok + "transfer-encoding: Chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n",
         true, false, 200, "Wikipedia in\r\n\r\nchunks."},
        {"chunk extension and trailer", ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", true,
         false, 200, "abc"},
        {"chunked unfinished", ok + "Transfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n", false, false, 200, ""},
        {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", false, true, 200, ""},
        {"chunk without CRLF", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", false, true, 200, ""},
        {"until close", ok + "Connection: close\r\n\r\nall of it", true, false, 200, "all of it", true},
        {"until close still open", ok + "Connection: close\r\n\r\nall of it", false, false, 200, ""},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop", true, false, 404, ""},
        {"bad length", ok + "Content-Length: -4\r\n\r\n", false, true, 200, ""},
        {"two lengths", ok + "Content-Length: 4\r\nContent-Length: 5\r\n\r\n", false, true, 200, ""},
        // A length of twelve digits is read; thirteen are refused. A chunk size of
        // eight hexadecimal digits is read; nine are refused.
        {"length of twelve digits", ok + "Content-Length: 000000000003\r\n\r\nabc", true, false, 200, "abc"},
        {"length of thirteen digits", ok + "Content-Length: 0000000000003\r\n\r\nabc", false, true, 200, ""},
        {"chunk size of eight digits", ok + "Transfer-Encoding: chunked\r\n\r\n00000003\r\nabc\r\n0\r\n\r\n", true,
         false, 200, "abc"},
        {"chunk size of nine digits", ok + "Transfer-Encoding: chunked\r\n\r\n000000003\r\nabc\r\n0\r\n\r\n", false,
         true, 200, ""},
        {"not http", "SSH-2.0 hello\r\n\r\n", false, true, 0, ""},
        {"200 OK only in a header value", "HTTP/1.1 500 Error\r\nX-Note: 200 OK\r\nContent-Length: 0\r\n\r\n", true, false,
         500, ""},
    };
    // Each row runs with pieces of 1 byte, of 5 bytes and with the whole text at once. Line ends,
    // chunk sizes and the empty line after the header are thus split at different places, and the
    // result must not depend on where the cuts fall.
    for (auto &c : cases)
        for (size_t piece : {size_t(1), size_t(5), c.bytes.size() + 1}) {
            CPwkHttpReply r;
            FeedAll(r, c.bytes, piece);
            // A body without length or chunks has no end of its own. Only the close tells the
            // reader that it is complete, which is why the same bytes without this call stay
            // unfinished.
            if (c.closeAfter) r.PeerClosed();
            EXPECT_EQ(r.Finished(), c.finished) << c.name << " piece " << piece;
            EXPECT_EQ(r.Failed(), c.failed) << c.name;
            if (r.HeaderParsed()) {
                EXPECT_EQ(r.Status(), c.status) << c.name;
            }
            if (c.finished && c.status == 200) {
                EXPECT_EQ(r.Body(), c.body) << c.name;
            }
        }
}

TEST(PttHttpReply, SizeLimits) {
    CPwkHttpReply r;
    // The length has eleven digits and so passes the limit of twelve digits. It is the value, far
    // above the body limit, that must make the header fail, before a single body byte has come.
    std::string h = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n";
    r.Feed(h.data(), h.size());
    EXPECT_TRUE(r.Failed());
    CPwkHttpReply big;
    // The junk holds no line end, so the reader can find no header in it and has to give up by
    // size instead of waiting for more.
    std::string junk(CPwkHttpReply::kMaxHeader + 10, 'x');
    big.Feed(junk.data(), junk.size());
    EXPECT_TRUE(big.Failed());
}

// Each cap of the answer at its bound: the header up to 64 KiB without its end,
// a body of exactly 16 MiB by each framing; one byte more fails.
TEST(PttHttpReply, SizeLimitsAtTheirBounds) {
    const size_t body = CPwkHttpReply::kMaxBody;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    for (size_t n : {CPwkHttpReply::kMaxHeader, CPwkHttpReply::kMaxHeader + 1}) {
        CPwkHttpReply r;
        // The filler brings the text to exactly n bytes, status line included, and leaves out the
        // empty line. At the limit the reader still waits; one byte more fails.
        const std::string head = ok + std::string(n - ok.size(), 'h');
        r.Feed(head.data(), head.size());
        EXPECT_EQ(r.Failed(), n > CPwkHttpReply::kMaxHeader) << n << " header bytes without their end";
    }
    for (size_t length : {body, body + 1}) {
        CPwkHttpReply r;
        const std::string head = ok + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
        r.Feed(head.data(), head.size());
        EXPECT_EQ(r.Failed(), length > body) << "Content-Length " << length;
        // For the longer length the header alone has already failed the reply, so there is no body
        // to feed.
        if (length > body) continue;
        const std::string all(length, 'b');
        // All but the last byte go in first, to show that the reply finishes on the byte that
        // completes the length and not before.
        r.Feed(all.data(), all.size() - 1);
        EXPECT_FALSE(r.Finished()) << "one byte short";
        r.Feed("b", 1);
        EXPECT_TRUE(r.Finished());
        EXPECT_EQ(r.Body().size(), body);
    }
    for (size_t length : {body, body + 1}) {
        CPwkHttpReply r;
        const std::string head = ok + "Connection: close\r\n\r\n";
        r.Feed(head.data(), head.size());
        const std::string all(length, 'c');
        r.Feed(all.data(), all.size());
        EXPECT_EQ(r.Failed(), length > body) << length << " bytes until the close";
        // The close completes a body that is within the limit, but it must not turn a reply that
        // has already failed into a finished one.
        r.PeerClosed();
        EXPECT_EQ(r.Finished(), length <= body);
    }
    for (size_t more : {size_t(0), size_t(1)}) {
        CPwkHttpReply r;
        // Hexadecimal 1000000 is 16,777,216, which is 16 MiB, so this one chunk fills the body
        // limit exactly.
        const std::string head = ok + "Transfer-Encoding: chunked\r\n\r\n1000000\r\n";
        r.Feed(head.data(), head.size());
        const std::string chunk(body, 'k');
        r.Feed(chunk.data(), chunk.size());
        // The rest either ends the body or brings a second chunk of one byte. Each chunk is within
        // the limit by itself, so the failure shows that the sizes are added up over the chunks.
        const std::string rest = more ? std::string("\r\n1\r\nk\r\n0\r\n\r\n") : std::string("\r\n0\r\n\r\n");
        r.Feed(rest.data(), rest.size());
        EXPECT_EQ(r.Failed(), more == 1) << "chunks of " << body + more << " bytes";
        EXPECT_EQ(r.Finished(), more == 0);
    }
    // All the bytes of one answer, header and framing included, at most 16 MiB + 64 KiB.
    for (size_t more : {size_t(0), size_t(1)}) {
        // The framing in the tail takes 16 bytes: 9 for the size line and 7 for the line end and
        // the last chunk. The tail is thus 16 bytes longer than the body limit.
        const std::string tail = "1000000\r\n" + std::string(body, 'k') + "\r\n0\r\n\r\n";
        std::string head = ok + "Transfer-Encoding: chunked\r\nX-Pad: ";
        const std::string end = "\r\n\r\n";
        // The padding makes header and tail together exactly both limits plus `more`. The header
        // then has the header limit less 16 bytes, or less 15 with one more, so it stays within
        // its own limit. The body is at its limit too, and only the limit on the total can decide
        // the result.
        head += std::string(CPwkHttpReply::kMaxBody + CPwkHttpReply::kMaxHeader + more - tail.size() - head.size() -
                                end.size(),
                            'p');
        head += end;
        CPwkHttpReply r;
        r.Feed(head.data(), head.size());
        r.Feed(tail.data(), tail.size());
        EXPECT_EQ(r.Failed(), more == 1) << head.size() + tail.size() << " bytes in all";
        EXPECT_EQ(r.Finished(), more == 0);
    }
    // A chunk whose CRLF has come but for its last byte waits for it.
    CPwkHttpReply r;
    const std::string first = ok + "Transfer-Encoding: chunked\r\n\r\n4\r\nWiki\r";
    r.Feed(first.data(), first.size());
    EXPECT_FALSE(r.Failed());
    EXPECT_FALSE(r.Finished());
    const std::string last = "\n0\r\n\r\n";
    r.Feed(last.data(), last.size());
    EXPECT_TRUE(r.Finished());
    EXPECT_EQ(r.Body(), "Wiki");
}

TEST(PttHttp, RequestTextAndPaths) {
    // The third argument is the body length and the last one asks for a Content-Length line. This
    // call asks for none, and the request further down asks for one with 12.
    std::string g = CPwkHttpClient::BuildRequest("10.0.0.1", "/8/1?DevIDNO=A", 0, false);
    // rfind with position 0 can match only at the start, so this checks the beginning of the text,
    // including the order of the headers. The User-Agent value is left open.
    EXPECT_EQ(g.rfind("GET /8/1?DevIDNO=A HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: keep-alive\r\nUser-Agent: ", 0), 0u);
    EXPECT_EQ(g.find("Content-Length"), std::string::npos);
    EXPECT_EQ(g.substr(g.size() - 4), "\r\n\r\n");
    std::string p = CPwkHttpClient::BuildRequest("h", "/8/5", 12, true);
    EXPECT_NE(p.find("Connection: keep-alive\r\nContent-Length: 12\r\nUser-Agent"), std::string::npos);
    // A request line is split at spaces and ends at a line end, so a path holding one of them
    // would change the request. Tab and 0x7F are refused as well, and so are an empty path and one
    // without a leading slash.
    for (const char *bad : {"", "noslash", "/a b", "/a\r\nX: y", "/a\tb", "/a\x7f"}) EXPECT_FALSE(PwkPathIsSafe(bad)) << bad;
    EXPECT_FALSE(PwkPathIsSafe("/" + std::string(5000, 'a')));
    EXPECT_TRUE(PwkPathIsSafe("/8/3?GroupIDS=1|2"));
    EXPECT_EQ(PwkQueryEscape("ID 1&x=2"), "ID%201%26x%3D2");
    EXPECT_EQ(PwkQueryEscape("Bus-7_a.b"), "Bus-7_a.b");
}

TEST(PttHttp, RecordsFromJson) {
    // The fields mix types on purpose: a number given as text is read (17), a fraction loses its
    // decimals (3.9 gives 3), text that is no number gives 0, and the absent Name gives an empty
    // string.
    cJSON *m = cJSON_Parse("{\"DispID\":\"17\",\"TerminalID\":3.9,\"DevIDNO\":\"D\",\"Status\":2,\"Level\":\"x\"}");
    tagKVOPttMember rec;
    PwkFillMember(m, rec);
    EXPECT_EQ(rec.nDispID, 17);
    EXPECT_EQ(rec.nTerminalID, 3);
    EXPECT_STREQ(rec.szDevIDNO, "D");
    EXPECT_STREQ(rec.szName, "");
    EXPECT_EQ(rec.ucStatus, 2);
    EXPECT_EQ(rec.ucLevel, 0);
    cJSON_Delete(m);
    // Pins the size of the record that is handed to callbacks, so a change to its layout shows up
    // here.
    EXPECT_EQ(sizeof(tagKVOPttBuffer), 48u);
}

// ---------------------------------------------------------------- notices
TEST(PttNotice, LengthFieldsStayInsideThePacket) {
    // Counted from 0, the fields after the first comma are 5, C853, ID, an empty one, the time, 3,
    // 4 and "ab,d". Field 7 is the data, field 6 its length, and the data holds a comma itself.
    std::string text = ",5,C853,ID,,240101 000000,3,4,ab,d";
    char len[8];
    // The text has 34 characters, so the length is written as "0034"; the closing "#" is not
    // counted.
    snprintf(len, sizeof(len), "%04d", int(text.size()));
    std::string d = std::string("%%dc") + len + text + "#";
    PwkNotice n;
    ASSERT_TRUE(PwkReadNotice(d.data(), int(d.size()), n));
    EXPECT_EQ(n.command, 853);
    EXPECT_EQ(n.sequence, 5);
    EXPECT_EQ(n.letter, 'C');
    const char *p = nullptr;
    // Reads 4 bytes from the start of field 7 and does not stop at the comma inside. The 1440 is
    // the longest length the caller accepts.
    ASSERT_TRUE(PwkLengthField(d.data(), n, 7, 4, 1440, p));
    EXPECT_EQ(std::string(p, 4), "ab,d");
    // Five bytes from the same start would run into the closing "#". The next checks refuse a
    // negative length, a length of 4 over a maximum of 3, and a field number the packet does not
    // have.
    EXPECT_FALSE(PwkLengthField(d.data(), n, 7, 5, 1440, p));
    EXPECT_FALSE(PwkLengthField(d.data(), n, 7, -1, 1440, p));
    EXPECT_FALSE(PwkLengthField(d.data(), n, 7, 4, 3, p));
    EXPECT_FALSE(PwkLengthField(d.data(), n, 20, 0, 1440, p));
    std::string dollar = "$$dc" + d.substr(4);
    EXPECT_FALSE(PwkReadNotice(dollar.data(), int(dollar.size()), n));
}

// ---------------------------------------------------------------- rings
std::string Frame(uint16_t index, int bytes, bool adts = true) {
    // Builds one frame behind its 12-byte head: length and index, two bytes each with the low byte
    // first, then eight zero bytes. A length of 1428 is 0x0594 and is stored as 94 05. Frames
    // under 7 bytes get no ADTS header, since it would not fit.
    std::string f(size_t(bytes), '\x22');
    if (adts && bytes >= 7) {
        f[0] = '\xFF';
        f[1] = '\xF1';
        f[2] = char((1 << 6) | (8 << 2));   // 16 kHz: 64 ms frames
    }
    std::string h(12, '\0');
    h[0] = char(bytes & 0xFF);
    h[1] = char(bytes >> 8);
    h[2] = char(index & 0xFF);
    h[3] = char(index >> 8);
    return h + f;
}

TEST(PttAudio, AdtsFrameDurations) {
    struct {
        int index;
        // An AAC frame holds 1024 samples, and the result is cut to whole milliseconds: 1024 /
        // 48000 is 21.33 ms and gives 21000, 1024 / 7350 is 139.3 ms and gives 139000. The indexes
        // 13 and 15 name no rate in the table and give the 128000 of 8 kHz.
        uint64_t us;
    } rows[] = {{3, 21000}, {8, 64000}, {11, 128000}, {13, 128000}, {15, 128000}, {12, 139000}};
    for (auto &r : rows) {
        uint8_t h[7] = {0xFF, 0xF1, uint8_t(r.index << 2), 0, 0, 0, 0};
        EXPECT_EQ(CPwkAudioPacket::AdtsFrameMicros(h, 7), r.us) << r.index;
    }
    // The seven bytes of an ADTS head are needed, six are not enough.
    uint8_t head[7] = {0xFF, 0xF1, uint8_t(3 << 2), 0, 0, 0, 0};
    EXPECT_EQ(CPwkAudioPacket::AdtsFrameMicros(head, 7), 21000u);
    EXPECT_EQ(CPwkAudioPacket::AdtsFrameMicros(head, 6), 0u);
    // The sync pattern of ADTS is twelve set bits. The 0xE1 has only three of its upper four bits
    // set, so this is no ADTS header.
    uint8_t notAdts[7] = {0xFF, 0xE1, 0, 0, 0, 0, 0};
    EXPECT_EQ(CPwkAudioPacket::AdtsFrameMicros(notAdts, 7), 0u);
    EXPECT_EQ(CPwkAudioPacket::AdtsFrameMicros(notAdts, 3), 0u);
}

TEST(PttAudio, ReceiveRingRefusesBadLengths) {
    CPwkAudioPacket ring;
    int played = 0;
    ring.SetPlay([&](int, const char *, int, uint64_t) { played++; });
    char ack[64] = {0};
    std::string ok = Frame(0, 20);
    std::string overrun = ok;
    // The head now claims 200 bytes while 20 follow it.
    overrun[0] = char(200);   // frame length past the audio
    EXPECT_EQ(ring.AddRecvAudioData(1, 0, overrun.data(), int(overrun.size()), ack, 64), -1);
    EXPECT_EQ(ring.AddRecvAudioData(1, -3, ok.data(), int(ok.size()), ack, 64), -1);
    std::string huge(2000, '\0');
    EXPECT_EQ(ring.AddRecvAudioData(1, 0, huge.data(), int(huge.size()), ack, 64), -1);
    std::string tail = ok + "xyz";   // bytes that are not a whole frame
    EXPECT_EQ(ring.AddRecvAudioData(1, 0, tail.data(), int(tail.size()), ack, 64), -1);
    EXPECT_EQ(played, 0);
    // The refused calls must have left slot 0 unused: the same slot now takes good audio and plays
    // it. The second call with it returns 0 for a duplicate and plays nothing.
    EXPECT_EQ(ring.AddRecvAudioData(1, 0, ok.data(), int(ok.size()), ack, 64), 1);
    EXPECT_EQ(ring.AddRecvAudioData(1, 0, ok.data(), int(ok.size()), ack, 64), 0);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(ring.FrameMicros(), 64000u);
    // Slot 61 is slot 1 of the ring.
    std::string next = Frame(1, 20);
    // Cleared so that the check below sees what this call writes. "|0" then names the earlier slot
    // 0 as received.
    ack[0] = 0;
    EXPECT_EQ(ring.AddRecvAudioData(2, 61, next.data(), int(next.size()), ack, 64), 1);
    EXPECT_EQ(played, 2);
    EXPECT_STREQ(ack, "|0");
}

// Received audio of one whole datagram's size (1,440 bytes of frames) is
// taken; 1,441 bytes are refused; a frame head cut by one byte is refused.
TEST(PttAudio, ReceiveRingAtTheDatagramSize) {
    struct Case {
        std::string audio;
        // 1 means taken, -1 refused. The row with a frame of 0 bytes is taken, as a head alone is
        // a whole frame; the row cut at 19 of 20 audio bytes is not.
        int result;
    } const cases[] = {
        {Frame(0, kPwkPacketSize - kPwkFrameHead), 1},
        {Frame(0, kPwkPacketSize - kPwkFrameHead + 1), -1},
        {Frame(0, 20) + std::string(size_t(kPwkFrameHead - 1), '\0'), -1},
        {Frame(0, 20) + Frame(1, 0), 1},
        {Frame(0, 20).substr(0, kPwkFrameHead + 19), -1},
    };
    for (const Case &c : cases) {
        CPwkAudioPacket ring;
        char ack[64] = {0};
        EXPECT_EQ(ring.AddRecvAudioData(1, 0, c.audio.data(), int(c.audio.size()), ack, 64), c.result)
            << c.audio.size() << " bytes";
    }
}

TEST(PttAudio, ReceiveRingWithoutAdtsUsesTheDefaultDuration) {
    CPwkAudioPacket ring;
    std::string f = Frame(0, 5, false);
    EXPECT_EQ(ring.AddRecvAudioData(1, 0, f.data(), int(f.size()), nullptr, 0), 1);
    EXPECT_EQ(ring.FrameMicros(), 128000u);
}

// A frame that fills the packet to its last byte (1,440 with the closing "#")
// goes into it; one byte more starts the next packet.
TEST(PttAudio, SendRingFillsAPacketToItsLastByte) {
    const std::string first(1000, 'a'), small(100, 'b');
    PwkAudioSlot *closed[2];
    CPwkAudioPacket probe;
    // Measures the packet's own head with a first packet instead of assuming its size. The return
    // value counts the packets that the call closed, and they are handed out through `closed`. The
    // first frame leaves its packet open; the second closes it, since a packet takes two frames at
    // most here.
    ASSERT_EQ(probe.AddSendAudioFrame(first.data(), int(first.size()), 0, closed), 0);
    ASSERT_EQ(probe.AddSendAudioFrame(small.data(), int(small.size()), 1, closed), 1);
    ASSERT_EQ(closed[0]->frames, 2);
    // The packet's own bytes: head, the two frame heads and the "#".
    const int head = closed[0]->finalLen - 1000 - 100 - 2 * kPwkFrameHead - 1;
    // The room left for a second frame after the head, two frame heads, the first 1000 bytes and
    // the "#". With a head of 50 bytes, for example, and frame heads of 12 it is 1440 - 50 - 24 -
    // 1000 - 1 = 365.
    const int fits = kPwkPacketSize - head - 2 * kPwkFrameHead - 1000 - 1;
    // One frame closes the packet once fewer than 100 bytes are left: 100 left
    // keep it open, 99 close it.
    for (int left : {100, 99}) {
        CPwkAudioPacket ring;
        const std::string frame(size_t(kPwkPacketSize - left - head - kPwkFrameHead), 'd');
        EXPECT_EQ(ring.AddSendAudioFrame(frame.data(), int(frame.size()), 0, closed), left == 100 ? 0 : 1) << left;
    }
    for (int second : {fits, fits + 1}) {
        CPwkAudioPacket ring;
        ASSERT_EQ(ring.AddSendAudioFrame(first.data(), int(first.size()), 0, closed), 0);
        const std::string frame(size_t(second), 'c');
        ASSERT_EQ(ring.AddSendAudioFrame(frame.data(), int(frame.size()), 1, closed), 1) << second;
        if (second == fits) {
            EXPECT_EQ(closed[0]->frames, 2);
            EXPECT_EQ(closed[0]->finalLen, kPwkPacketSize);
        } else {
            EXPECT_EQ(closed[0]->frames, 1) << "the frame went on to the next packet";
        }
    }
}

TEST(PttAudio, SendRingPacksAndRefusesOversizeFrames) {
    CPwkAudioPacket ring;
    PwkAudioSlot *closed[2];
    std::string big(1500, 'b');
    EXPECT_EQ(ring.AddSendAudioFrame(big.data(), int(big.size()), 0, closed), -1);
    std::string f(600, 'f');
    EXPECT_EQ(ring.AddSendAudioFrame(f.data(), int(f.size()), 0, closed), 0);
    // A second 600-byte frame fits; the packet is closed with two frames.
    ASSERT_EQ(ring.AddSendAudioFrame(f.data(), int(f.size()), 1, closed), 1);
    EXPECT_LE(closed[0]->finalLen, kPwkPacketSize);
    EXPECT_EQ(closed[0]->frames, 2);
    // A 1000-byte frame, then one of 500: the second does not fit, so the
    // first packet closes and the frame starts the next one.
    std::string k(1000, 'k'), h(500, 'h');
    EXPECT_EQ(ring.AddSendAudioFrame(k.data(), int(k.size()), 2, closed), 0);
    ASSERT_EQ(ring.AddSendAudioFrame(h.data(), int(h.size()), 3, closed), 1);
    EXPECT_EQ(closed[0]->frames, 1);
    EXPECT_EQ(closed[0]->buf[closed[0]->finalLen - 1], '#');
    std::string last;
    ASSERT_TRUE(ring.GetLastSendAudio(last));
    // The 500-byte frame waits in slot 2, as the two closed packets took slots 0 and 1 and the
    // refused frame took none. Its length is 500 plus 12 for the frame head, written with four
    // digits.
    EXPECT_EQ(last.substr(0, 8), ",2,0512,");
}

}  // namespace
