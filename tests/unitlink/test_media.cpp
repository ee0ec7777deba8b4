// Server commands and live media sessions through the real library against
// the simulator: the platform's login server sends the commands, its media
// server takes the "@@" sessions.  The kit's clock runs scaled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "devicelink_sim.h"
#include "frame_source.h"
#include "link_replies.h"
#include "media_sim.h"
#include "unitlink.h"
#include "tests/common/KeptLogs.h"

namespace {

// A path that cannot be opened yields an empty string instead of an error, so a caller searching
// the text simply finds nothing.
std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Iterates as unsigned char because a plain char may be negative and would then index outside the
// digit table. The digits are lower case, so the byte 0x0A gives "0a" whatever case the command
// used.
std::string Hex(const std::string &s) {
    static const char *d = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) {
        o += d[c >> 4];
        o += d[c & 15];
    }
    return o;
}

// Writes the low byte first on any host, as the frame payloads need: U32(0x00050007) gives the
// bytes 07 00 05 00.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// The device program's double: records every adapter call and keeps the
// encoder callbacks the kit registers, so a test can push frames into them.
class Device : public CKVONetWork {
public:
    struct Enc {
        KVO_AV_CALLBACK cb;
        void *user;
    };
    // Packs media type, channel and stream into one map key: (0,2,1) gives 21 and (1,0,0) gives
    // 1000. Keys stay distinct while the stream is below 10 and the channel below 100.
    static int Key(int t, int c, int s) { return t * 1000 + c * 10 + s; }

    // Takes m itself, and std::mutex is not recursive, so an override has to record its call
    // before it locks m for its own state.
    void Call(const std::string &c) {
        std::lock_guard<std::mutex> g(m);
        calls.push_back(c);
    }
    // Matches by prefix, so "StopAVEnc" counts the stops of all encoders, while "StopAVEnc(0,0,0)"
    // counts those of one.
    int Count(const std::string &prefix) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (const std::string &c : calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Compares the whole recorded text, arguments and closing bracket included, unlike the prefix
    // match in Count.
    bool Has(const std::string &c) {
        std::lock_guard<std::mutex> g(m);
        for (const std::string &x : calls)
            if (x == c) return true;
        return false;
    }

    bool StartAVEnc(int t, int c, int s, KVO_AV_CALLBACK cb, void *user, void **h) override {
        Call("StartAVEnc(" + std::to_string(t) + "," + std::to_string(c) + "," + std::to_string(s) + ")");
        std::lock_guard<std::mutex> g(m);
        // The handle returned below is the key plus one: encoder (0,0,0) has key 0, and its handle
        // would otherwise be a null pointer.
        enc[Key(t, c, s)] = {cb, user};
        *h = reinterpret_cast<void *>(intptr_t(Key(t, c, s) + 1));
        return true;
    }
    bool StopAVEnc(int t, int c, int s, void *h) override {
        Call("StopAVEnc(" + std::to_string(t) + "," + std::to_string(c) + "," + std::to_string(s) + ")");
        // The kit must hand back the handle StartAVEnc gave for this same encoder, for example 22
        // for (0,2,1).
        EXPECT_EQ(intptr_t(h), intptr_t(Key(t, c, s) + 1));
        std::lock_guard<std::mutex> g(m);
        // Once the entry is gone, Push for this encoder returns -100 and no longer reaches the
        // kit's callback.
        enc.erase(Key(t, c, s));
        return true;
    }
    bool StartTalkback(int c, KVO_AV_CALLBACK cb, void *user, void **h) override {
        Call("StartTalkback(" + std::to_string(c) + ")");
        std::lock_guard<std::mutex> g(m);
        talk = {cb, user};
        *h = reinterpret_cast<void *>(intptr_t(77));
        return true;
    }
    bool StopTalkback(int c, void *) override {
        Call("StopTalkback(" + std::to_string(c) + ")");
        std::lock_guard<std::mutex> g(m);
        // Clearing the callback makes a later PushTalk return -100.
        talk = {nullptr, nullptr};
        return true;
    }
    void TalkSetAudioParam(int c, int a, int b, void *) override {
        Call("TalkSetAudioParam(" + std::to_string(c) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    // The audio is recorded by its length, since it need not end in a zero byte. The text form
    // keeps the expected value readable, as in "TalkDecoder(0,3,1234,abc)".
    void TalkDecoder(int c, int len, kvo_uint64_t ts, const char *d, void *) override {
        Call("TalkDecoder(" + std::to_string(c) + "," + std::to_string(len) + "," + std::to_string(ts) + "," +
             std::string(d, size_t(len)) + ")");
    }
    bool AVEncIFrame(int c, int s) override {
        Call("AVEncIFrame(" + std::to_string(c) + "," + std::to_string(s) + ")");
        return true;
    }
    void ChangeStreamType(int k, int c, int s, int t, void *) override {
        Call("ChangeStreamType(" + std::to_string(k) + "," + std::to_string(c) + "," + std::to_string(s) + "," +
             std::to_string(t) + ")");
    }
    bool DoPtzContrl(int c, int cmd, int speed, int param) override {
        Call("DoPtzContrl(" + std::to_string(c) + "," + std::to_string(cmd) + "," + std::to_string(speed) + "," +
             std::to_string(param) + ")");
        return true;
    }
    bool DoControl(int type) override {
        Call("DoControl(" + std::to_string(type) + ")");
        return true;
    }
    void SetTtsParam(int a, int b) override { Call("SetTtsParam(" + std::to_string(a) + "," + std::to_string(b) + ")"); }
    bool DoTtsVoice(const char *t) override {
        Call(std::string("DoTtsVoice(") + t + ")");
        return true;
    }
    void DoSetGpsInterval(int s) override { Call("DoSetGpsInterval(" + std::to_string(s) + ")"); }
    // Records the nine values, then nValue, then ucValue. The C511 packet carries the last two the
    // other way round: its fields end in 7,44 and the recorded call ends in 44,7.
    bool DoSetMotionParam(int c, const _tagKVOMotionParam *p) override {
        std::string s = "DoSetMotionParam(" + std::to_string(c);
        for (int v : p->v) s += "," + std::to_string(v);
        Call(s + "," + std::to_string(p->nValue) + "," + std::to_string(int(p->ucValue)) + ")");
        return false;   // the reply does not depend on it
    }
    // Fills in fixed values that the C512 rows expect back as 1 to 9, then 7, then 44. It returns
    // false, yet those rows expect result 1, so the reply must not hang on the return value.
    bool DoReadMotionParam(int, _tagKVOMotionParam *p) override {
        for (int i = 0; i < 9; ++i) p->v[i] = i + 1;
        p->nValue = 44;
        p->ucValue = 7;
        return false;
    }
    // The data holds a comma and has no terminating zero, so the C515 reply ",1,3,a,b" is right
    // only if the kit goes by nLength.
    bool DoGetConfig(int, _tagKVOConfigData_S *c) override {
        c->nLength = 3;
        memcpy(c->data, "a,b", 3);
        return true;
    }
    bool DoSetConfig(int t, _tagKVOConfigData_S *const c) override {
        Call("DoSetConfig(" + std::to_string(t) + "," + std::string(reinterpret_cast<char *>(c->data), size_t(c->nLength)) + ")");
        return true;
    }
    // Gives a two-byte answer whatever the request, which the accepted C517 row expects as
    // ",1,2,OK".
    bool DoTransparentConfig(int, _tagKVOConfigData_S *const, _tagKVOConfigData_S *out) override {
        out->nLength = 2;
        memcpy(out->data, "OK", 2);
        return true;
    }
    void DoRecvTransparentSerial(int t, const unsigned char *d, int len) override {
        // Serial data may hold any byte, so it is recorded in hex to compare cleanly.
        Call("Serial(" + std::to_string(t) + "," + Hex(std::string(reinterpret_cast<const char *>(d), size_t(len))) + ")");
    }
    bool DoSetVideoColor(int c, _tagKVOVideoColor *v) override {
        std::string s = "DoSetVideoColor(" + std::to_string(c);
        for (int x : v->v) s += "," + std::to_string(x);
        Call(s + ")");
        return true;
    }
    bool DoGetVideoColor(int, _tagKVOVideoColor *v) override {
        for (int i = 0; i < 5; ++i) v->v[i] = 5 - i;
        return true;
    }
    bool DoFreePresetGet(int, int &p) override {
        p = 42;
        return true;
    }

    // Pushes a frame into a registered encoder; -100 when none is registered.
    int Push(int mediaType, int chn, int stream, int type, const std::string &bytes, uint64_t ts) {
        Enc e{nullptr, nullptr};
        {
            // The entry is copied under the lock and called after it is released. An adapter call
            // made from inside the callback would lock m again through Call and deadlock if it
            // were still held.
            std::lock_guard<std::mutex> g(m);
            auto it = enc.find(Key(mediaType, chn, stream));
            if (it != enc.end()) e = it->second;
        }
        if (!e.cb) return -100;
        return e.cb(type, int(bytes.size()), ts, bytes.data(), e.user);
    }
    int PushTalk(const std::string &bytes, uint64_t ts) {
        Enc e;
        {
            std::lock_guard<std::mutex> g(m);
            e = talk;
        }
        if (!e.cb) return -100;
        // Talk audio is pushed as type 2, the same type Push uses for audio.
        return e.cb(2, int(bytes.size()), ts, bytes.data(), e.user);
    }

    // Guards calls, enc and talk, which both the kit and the test thread use. CommandTable also
    // locks it directly to read calls.
    std::mutex m;
    std::vector<std::string> calls;
    std::map<int, Enc> enc;
    Enc talk{nullptr, nullptr};
};

class KvoMediaTest : public ::testing::Test {
protected:
    // Brings up the simulators and the kit, then logs in. Device data, media data and the adapter
    // are set before KVONET_StartWork, so the login and the first command already find them. A
    // scale of 10 makes ten kit seconds pass in one real second.
    void Begin(int scale) {
        scale_ = scale;
        // mkdtemp writes the directory name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/unitlink_media_XXXXXX";
        dir = mkdtemp(tmpl);
        ASSERT_TRUE(ulink_test::StartKitAndSimulators(link, media, scale, dir));
        // CommandTable later expects this value to be 30 after its C505 row, so it has to start
        // from something else.
        dev.SetGpsInterval(0);
        KVONET_SetDeviceInfo(4, 0, "Bus-7", 1, 22, 0, "text");
        // These values come back in the session descriptions: LiveVideoEndToEnd reads 5, 3, 1,
        // 8000 and 16 from the 0x6015 frame.
        KVONET_SetMediaInfo(3, 1, 8000, 16, 5);
        KVONET_SetNetAdapter(&dev);
        ASSERT_EQ(KVONET_StartWork("ID1", "127.0.0.1", link.Port(), false, 0, true, false, 0), 0);
        // KVONET_IsLoginSuc returns 0 once the login is done. Commands sent by the tests depend on
        // it.
        ASSERT_TRUE(link.WaitFor([] { return KVONET_IsLoginSuc() == 0; }, 5000));
    }
    void SetUp() override {}
    // The kit goes down before the simulators, so no session is still talking to a server that has
    // gone. The logs are handed to KeepLogs before the directory is removed; with KEEP_MEDIA_LOG
    // set, the directory stays where it is.
    void TearDown() override {
        KVONET_StopWork();
        KVONET_InInitialize();
        media.Stop();
        link.Stop();
        // dir is empty if Begin never ran, and then there is nothing to keep or remove.
        if (!dir.empty()) {
            if (getenv("KEEP_MEDIA_LOG")) return;
            fleettest::KeepLogs(dir);
            std::string cmd = "rm -rf '" + dir + "'";
            (void)!system(cmd.c_str());
        }
    }
    std::string Port() { return std::to_string(media.Port()); }
    // Sends C<command> with fields 5... and waits for its reply (message 100
    // whose field 24 is the command); returns the reply.
    devsim::Packet Command(int command, const std::vector<std::string> &args, int waitMs = 5000) {
        return ulink_test::Command(link, command, args, waitMs);
    }
    std::vector<devsim::Packet> Replies(int command) { return ulink_test::Replies(link, command); }
    // The reply body: the fields after the result (field 26).
    static std::string Body(const devsim::Packet &p) { return ulink_test::Body(p); }
    // Payloads of one frame type on one connection, in the order the simulator lists them. Audio
    // and video payloads still start with their 8-byte timestamp.
    std::vector<std::string> Live(int conn, uint16_t type) {
        std::vector<std::string> out;
        for (const devsim::MediaFrame &f : media.Frames(conn))
            if (f.type == type) out.push_back(f.payload);
        return out;
    }
    // Joins all log files into one text, rebuilt on each call so that polling sees new lines. The
    // glob stands outside the quotes so the shell expands it, and all.txt lies outside kvonetlog
    // so it is not read into itself. With no logs yet the result is empty.
    std::string LogText() {
        std::string cmd = "cat '" + dir + "'/kvonetlog/*.log 2>/dev/null > '" + dir + "/all.txt'";
        (void)!system(cmd.c_str());
        return ReadAll(dir + "/all.txt");
    }
    // Turns a span on the kit's clock into real milliseconds for the simulators' waits:
    // Real(25000) at scale 10 is 2500.
    int Real(int kitMs) const { return kitMs / scale_; }

    int scale_ = 1;
    std::string dir;
    devsim::DeviceLinkSim link;
    devsim::MediaServerSim media;
    // The kit keeps a pointer to this object from KVONET_SetNetAdapter, so it must outlive
    // KVONET_StopWork in TearDown.
    Device dev;
};

TEST_F(KvoMediaTest, LiveVideoEndToEnd) {
    Begin(10);
    // The fields are the session key, 1 to start or 0 to stop, the channel, the stream, the
    // all-channel mode, and the media server's address and port.
    devsim::Packet r = Command(508, {"K1", "1", "0", "0", "0", "127.0.0.1", Port()});
    ASSERT_FALSE(r.raw.empty());
    EXPECT_EQ(r.f(26), "0");
    // The body holds the result, the echoed start or stop field, an empty field and a code. A stop
    // therefore answers ",1,0,,0", and a refused start ",0,1,,2".
    EXPECT_EQ(Body(r), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    devsim::MediaLogin lg = media.Logins()[0];
    EXPECT_EQ(lg.packet.f(1), "V102");
    EXPECT_EQ(lg.packet.f(2), "ID1");
    // Only the end of the login is compared as text, because the status block before it varies.
    // The session key, command, channel and stream are the command's own, followed by the device
    // name from Begin.
    std::string tail = ",V0.0.0.1,4108,127.0.0.1," + Port() + ",K1,C508,0,0,Bus-7#";
    ASSERT_GE(lg.raw.size(), tail.size());
    EXPECT_EQ(lg.raw.substr(lg.raw.size() - tail.size()), tail);
    EXPECT_EQ(lg.packet.f(24), "V0.0.0.1");   // behind the status block, as in the link's login

    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == 1; }, 5000));
    // The session sends this 512-byte description before any media. Its numbers are little-endian
    // words, here checked against what Begin configured.
    std::string d = Live(1, 0x6015)[0];
    ASSERT_EQ(d.size(), 512u);
    EXPECT_EQ(devsim::LE32(d, 0), 0x40000001u);
    EXPECT_EQ(devsim::LE32(d, 4), 5u);        // video coder
    EXPECT_EQ(devsim::LE32(d, 8), 3u);        // audio type
    EXPECT_EQ(devsim::LE32(d, 12), 22u);      // device number 2
    EXPECT_EQ(devsim::LE32(d, 16), 1u);
    EXPECT_EQ(devsim::LE32(d, 20), 8000u);
    EXPECT_EQ(devsim::LE32(d, 24), 16u);
    EXPECT_EQ(devsim::LE32(d, 96), 307200u);  // buffer length from resolution 2
    EXPECT_EQ(uint8_t(d[100]), 2);

    // Real H.264 (or MPEG-4) from libavcodec; a P frame before the first key
    // frame must be dropped.
    fleetdev::VideoEncoder enc;
    ASSERT_TRUE(enc.Open(160, 120, 25, 10));
    std::vector<fleetdev::EncodedPacket> pk;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(enc.Encode(false, pk));
    // An encoder may hold some frames back, so fewer packets than the 30 pictures put in are
    // accepted.
    ASSERT_GE(pk.size(), 25u);
    ASSERT_TRUE(pk[0].key);
    // The push returns 0 although the frame is dropped, so only the frames that arrive can show
    // the drop.
    EXPECT_EQ(dev.Push(0, 0, 0, 1, "early-p-frame", 500), 0);
    std::vector<std::string> sent;
    for (size_t i = 0; i < pk.size(); ++i) {
        // Timestamps step by 40 from 1000, so the third packet carries 1080. The dropped frame
        // used 500 and would stand out.
        EXPECT_EQ(dev.Push(0, 0, 0, pk[i].key ? 0 : 1, pk[i].bytes, 1000 + 40 * i), 0);
        sent.push_back(pk[i].bytes);
    }
    // Key frames arrive as 0x6011 and other frames as 0x6012, so both are counted to know that the
    // whole clip is in.
    ASSERT_TRUE(media.WaitFor([&] { return Live(1, 0x6011).size() + Live(1, 0x6012).size() >= pk.size(); }, 5000))
        << Live(1, 0x6011).size() << " key and " << Live(1, 0x6012).size() << " other frames, "
        << media.Connections() << " connections, bytes " << media.BytesReceived();
    std::vector<std::string> got;
    std::vector<devsim::MediaFrame> frames = media.Frames(1);
    bool first = true;
    for (const devsim::MediaFrame &f : frames) {
        if (f.type != 0x6011 && f.type != 0x6012) continue;
        if (first) {
            EXPECT_EQ(f.type, 0x6011) << "the first frame is a key frame";
        }
        first = false;
        ASSERT_GE(f.payload.size(), 8u);
        // The first 8 bytes of the payload are a 64-bit timestamp, sent as low word then high
        // word.
        uint64_t ts = devsim::LE32(f.payload, 0) | (uint64_t(devsim::LE32(f.payload, 4)) << 32);
        // got does not yet hold this frame, so its size is the frame's index: 1000 for the first,
        // 1040 for the second.
        EXPECT_EQ(ts, 1000 + 40 * got.size());
        got.push_back(f.payload.substr(8));
    }
    EXPECT_EQ(got, sent);   // bytes unchanged, in order, the early P frame gone
    // Decoding every picture shows that the stream still works as a whole, beyond its bytes being
    // equal.
    EXPECT_EQ(fleetdev::DecodeVideo(enc.CodecId(), got), int(pk.size()));

    r = Command(508, {"K1", "0", "0", "0", "0", "127.0.0.1", Port()});
    EXPECT_EQ(Body(r), ",1,0,,0");
    EXPECT_EQ(dev.Count("StartAVEnc(0,0,0)"), 1);
    // The encoder has already been stopped when the reply to the stop command is in, so no wait is
    // needed here.
    EXPECT_EQ(dev.Count("StopAVEnc(0,0,0)"), 1);
    EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 3000));
}

// Two sessions share one encoder, then a third session is driven into overflow and used to check
// the audio rules. Session B asks for channel 99 in all-channel mode.
TEST_F(KvoMediaTest, RegistrySharingAndOverflow) {
    Begin(10);
    ASSERT_EQ(Body(Command(508, {"A", "1", "0", "0", "0", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_EQ(Body(Command(508, {"B", "1", "99", "0", "1", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == 2; }, 5000));
    // Both sessions need channel 0, stream 0. The second joins the running encoder instead of
    // starting it again.
    EXPECT_EQ(dev.Count("StartAVEnc(0,0,0)"), 1);
    // The two sessions log in side by side, in either order: B's login is the
    // one that carries its fields.
    const std::vector<devsim::MediaLogin> logins = media.Logins();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(std::count_if(logins.begin(), logins.end(),
                            [](const devsim::MediaLogin &l) { return l.raw.find(",B,C508,99,0,Bus-7#") != std::string::npos; }),
              1);
    // One push reaches both sessions; the all-channel frame carries the channel.
    EXPECT_EQ(dev.Push(0, 0, 0, 0, "KEY0", 100), 0);
    // The same pushed frame goes out in two forms: 0x6011 to the single-channel session and 0x6031
    // to the all-channel one.
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6011) == 1 && media.CountOf(0x6031) == 1; }, 5000));
    std::string all;
    for (const devsim::MediaFrame &f : media.Frames())
        if (f.type == 0x6031) all = f.payload;
    // Eight bytes of timestamp, a four-byte word that is 0 here, and the four bytes of "KEY0",
    // whose first byte is replaced by channel 0. The expected text needs an explicit length
    // because it starts with a zero byte.
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(devsim::LE32(all, 0), 100u);
    EXPECT_EQ(devsim::LE32(all, 8), 0u);
    EXPECT_EQ(all.substr(12), std::string("\0EY0", 4));   // first byte: the channel
    // Pan-tilt-zoom to the all-channel session: the channel is bits 16-23 of the
    // command; 12 bytes are needed, 11 are ignored.
    int allConn = 0;
    for (const devsim::MediaLogin &l : logins)
        if (l.raw.find(",B,C508,") != std::string::npos) allConn = l.conn;
    // Connections are numbered from 1, so 0 still means that B's login was not found.
    ASSERT_NE(allConn, 0);
    // The first frame has only 11 bytes and would name channel 5. The second names channel 3:
    // 0x00030008 is 196616, passed on whole as the command. Its second word, 9, is the parameter
    // and its third, 4, the speed, so the call reads (3,196616,4,9).
    media.SendRaw(allConn, devsim::MediaFrameBytes(0x6005, U32(0x00050007) + U32(1) + std::string(3, '\0')) +
                           std::string(1, '\0') + devsim::MediaFrameBytes(0x6005, U32(0x00030008) + U32(9) + U32(4)));
    ASSERT_TRUE(media.WaitFor([&] { return dev.Count("DoPtzContrl") >= 1; }, 5000));
    // Leaves time for a wrong extra call to show up before the exact count is checked.
    usleep(100000);
    EXPECT_EQ(dev.Count("DoPtzContrl"), 1);
    EXPECT_TRUE(dev.Has("DoPtzContrl(3,196616,4,9)"));
    // Stopping one keeps the encoder; stopping both stops it once.
    Command(508, {"A", "0", "0", "0", "0", "127.0.0.1", Port()});
    // B still uses the encoder, so A's stop must leave it running.
    EXPECT_EQ(dev.Count("StopAVEnc"), 0);
    Command(508, {"B", "0", "99", "0", "1", "127.0.0.1", Port()});
    EXPECT_EQ(dev.Count("StopAVEnc(0,0,0)"), 1);

    // Backpressure: the media server stops reading until the ring overflows.
    media.Clear();
    ASSERT_EQ(Body(Command(508, {"C", "1", "1", "0", "0", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == 1; }, 5000));
    int conn = media.Frames().back().conn;
    media.SetPaused(true);
    std::string big(20000, 'x');
    int pushes = 0, ret = 0;
    // A key frame has to come first, or the frames after it would be dropped and never fill the
    // ring. The loop below then pushes 20000-byte frames until -5 comes back. The network buffers
    // take up some of them first, so the number needed is not fixed; 5000 frames, or 100 MB, is
    // the limit.
    EXPECT_EQ(dev.Push(0, 1, 0, 0, big, 0), 0);
    while (ret != -5 && pushes < 5000) ret = dev.Push(0, 1, 0, 1, big, uint64_t(++pushes));
    ASSERT_EQ(ret, -5) << "no overflow after " << pushes << " frames";
    // After an overflow the session skips frames up to the next key frame, since those between
    // could not be decoded. The pushes still return 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dev.Push(0, 1, 0, 1, "DROPPED-" + std::to_string(i), 900000), 0);
    // Pushed while the server is still paused, so the session must accept the key frame before the
    // backlog has drained.
    EXPECT_EQ(dev.Push(0, 1, 0, 0, "KEY-AFTER", 900001), 0);
    media.SetPaused(false);
    ASSERT_TRUE(media.WaitFor([&] {
        for (const std::string &p : Live(conn, 0x6011))
            if (p.substr(8) == "KEY-AFTER") return true;
        return false;
    }, 10000));
    // Frames keep their order, so once KEY-AFTER is in, a DROPPED frame that had been sent would
    // already be here.
    for (const devsim::MediaFrame &f : media.Frames(conn))
        EXPECT_EQ(f.payload.find("DROPPED-"), std::string::npos);

    // Audio only after 0x6004, never stamped later than the last video frame.
    EXPECT_EQ(dev.Push(0, 1, 0, 2, "AUDIO-EARLY", 900002), 0);
    ASSERT_TRUE(media.SendFrame(conn, 0x6004, ""));
    // Waits for the command to show in the log, the sign that the session has taken 0x6004. Audio
    // pushed earlier could still be dropped.
    ASSERT_TRUE(media.WaitFor([&] { return dev.Count("X") == 0 && LogText().find("nvqM_CMD_AV_AUDIO") != std::string::npos; }, 5000));
    // Sets the last video time back from 900001 to 5000. Audio at 6000 is then stamped 5000, while
    // audio at 4000 keeps its own time, so the limit follows the latest video frame and not the
    // highest time seen.
    EXPECT_EQ(dev.Push(0, 1, 0, 0, "KEY-5000", 5000), 0);
    EXPECT_EQ(dev.Push(0, 1, 0, 2, "AUDIO-LATE", 6000), 0);
    EXPECT_EQ(dev.Push(0, 1, 0, 2, "AUDIO-EARLIER", 4000), 0);
    ASSERT_TRUE(media.WaitFor([&] { return Live(conn, 0x6013).size() == 2; }, 5000));
    std::vector<std::string> audio = Live(conn, 0x6013);
    EXPECT_EQ(audio[0].substr(8), "AUDIO-LATE");
    EXPECT_EQ(devsim::LE32(audio[0], 0), 5000u);
    EXPECT_EQ(audio[1].substr(8), "AUDIO-EARLIER");
    EXPECT_EQ(devsim::LE32(audio[1], 0), 4000u);
}

TEST_F(KvoMediaTest, MediaServerControlFrames) {
    Begin(10);
    ASSERT_EQ(Body(Command(508, {"K", "1", "2", "1", "0", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == 1; }, 5000));
    // Starting a session may itself ask for a key frame, so the check below counts one more than
    // this and not a total of one.
    int before = dev.Count("AVEncIFrame(2,1)");
    media.SendFrame(1, 0x6002, "");
    // Frames in one write, the last a lone 8-byte frame with no payload. A
    // pan-tilt-zoom frame needs 12 bytes and a stream type 4: one byte short,
    // each is ignored (a zero byte after each, so a read past it would see 0).
    media.SendRaw(1, devsim::MediaFrameBytes(0x6005, U32(7) + U32(9) + U32(3)) +
                         devsim::MediaFrameBytes(0x6005, U32(1) + U32(1) + std::string(3, '\0')) + std::string(1, '\0') +
                         devsim::MediaFrameBytes(0x6007, std::string(3, '\0')) + std::string(1, '\0') +
                         devsim::MediaFrameBytes(0x6007, U32(1)));
    // The session handles frames in order, so the call made by the last frame shows that all the
    // earlier ones, the short ones included, have been dealt with.
    ASSERT_TRUE(media.WaitFor([&] { return dev.Has("ChangeStreamType(0,2,1,1)"); }, 5000));
    EXPECT_EQ(dev.Count("AVEncIFrame(2,1)"), before + 1);
    // In a single-channel session the channel comes from the session, here 2. The payload order is
    // command 7, parameter 9, speed 3, while the call takes the speed before the parameter.
    EXPECT_TRUE(dev.Has("DoPtzContrl(2,7,3,9)"));
    EXPECT_EQ(dev.Count("DoPtzContrl"), 1);   // the 11-byte one is ignored
    EXPECT_EQ(dev.Count("ChangeStreamType"), 1);   // the 3-byte one is ignored
    // Hardware status counts the running live session.
    devsim::Packet hw = Command(588, {});
    EXPECT_EQ(hw.f(45), "1") << hw.raw;

    // A lone 8-byte 0x6105 ends the session; the slot is reaped, a new C508
    // starts it again.
    media.SendRaw(1, devsim::MediaFrameBytes(0x6105, ""));
    ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 3000));
    // The encoder is stopped when the slot is reaped, which comes later than the closed
    // connection. The wait allows 25 s on the kit's clock, 2.5 s of real time.
    ASSERT_TRUE(media.WaitFor([&] { return dev.Count("StopAVEnc(0,2,1)") == 1; }, Real(25000)));
    ASSERT_EQ(Body(Command(508, {"K", "1", "2", "1", "0", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 2; }, 5000));
}

// An idle live session waits long on its socket and wake-up: a frame the encoder
// hands over, and a stop, each end that wait at once (real time, so a missed
// wake-up would cost up to the whole idle wait of a second).
TEST_F(KvoMediaTest, IdleSessionWakesForFramesAndStopsAtOnce) {
    Begin(1);
    using Ms = std::chrono::milliseconds;
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t).count();
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Body(Command(508, {"K", "1", "0", "0", "0", "127.0.0.1", Port()})), ",1,1,,0");
        // The simulator's record is not cleared between rounds, so the second round waits for a
        // second description.
        ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == size_t(round + 1); }, 5000));
        const size_t before = media.CountOf(0x6011) + media.CountOf(0x6012);
        for (int i = 0; i < 3; ++i) {
            // Sleeps of 150, 320 and 490 ms. Even after the longest, about 510 ms of a one-second
            // wait would remain, so a missed wake-up breaks the 250 ms limit below.
            std::this_thread::sleep_for(Ms(150 + 170 * i));  // well inside an idle wait
            auto t0 = std::chrono::steady_clock::now();
            // Each round is a new session, so its first frame must again be a key frame.
            ASSERT_EQ(dev.Push(0, 0, 0, i == 0 ? 0 : 1, "frame" + std::to_string(i), 40 * i), 0);
            ASSERT_TRUE(media.WaitFor(
                [&] { return media.CountOf(0x6011) + media.CountOf(0x6012) == before + size_t(i + 1); }, 5000));
            EXPECT_LT(since(t0), 250) << "frame " << i << " waited for the idle round";
        }
        // About 700 ms of the idle wait would be left after this sleep, well above the 400 ms
        // allowed for the stop.
        std::this_thread::sleep_for(Ms(300));
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(Body(Command(508, {"K", "0", "0", "0", "0", "127.0.0.1", Port()})), ",1,0,,0");
        EXPECT_LT(since(t0), 400) << "the stop waited for the idle round";
    }
}

TEST_F(KvoMediaTest, KeepAliveAndReceiveTimeout) {
    // At scale 100 the minute-long timeout takes about 0.6 s of real time.
    Begin(100);
    Command(508, {"K", "1", "0", "0", "0", "127.0.0.1", Port()});
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == 1; }, 5000));
    // Arrival times are on the kit's clock, so they can be compared with KVONET_GetTick below.
    int64_t t0 = media.Frames()[0].at;
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6005) >= 1; }, Real(40000)));
    devsim::MediaFrame ka;
    for (const devsim::MediaFrame &f : media.Frames())
        if (f.type == 0x6005) {
            ka = f;
            break;
        }
    // From the device, 0x6005 is the keep-alive and has no payload. From the server, the same
    // number carries pan-tilt-zoom.
    EXPECT_TRUE(ka.payload.empty());
    // The range is wide because 10 ms of real scheduling delay already counts as a full second at
    // this scale.
    EXPECT_GE(ka.at - t0, 19000);
    EXPECT_LE(ka.at - t0, 40000);
    // No data from the server for 60 s ends the session.
    ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, Real(90000)));
    int64_t end = KVONET_GetTick();
    // Only a lower limit is checked here, as the wait above already sets the upper one. The spare
    // second allows for the gap between the frames' arrival times and the session's own timer.
    EXPECT_GE(end - t0, 59000);
}

TEST_F(KvoMediaTest, TalkbackAndAudio) {
    Begin(10);
    devsim::Packet r = Command(550, {"T", "1", "0", "0", "0", "127.0.0.1", Port()});
    EXPECT_EQ(Body(r), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6401) == 1; }, 5000));
    devsim::MediaLogin lg = media.Logins()[0];
    EXPECT_EQ(lg.packet.f(1), "V105");
    // The 1 near the end marks the intercom; the microphone session further down has 2 in that
    // place.
    EXPECT_NE(lg.raw.find(",T,C550,,,,,,1,0,Bus-7#"), std::string::npos) << lg.raw;
    std::string desc = Live(1, 0x6401)[0];
    ASSERT_EQ(desc.size(), 512u);
    EXPECT_EQ(devsim::LE32(desc, 0), 0x60000001u);
    EXPECT_EQ(devsim::LE32(desc, 4), 3u);
    // The server's audio parameters and audio go to the device's decoder.
    // One byte short, the description (20 bytes) and the audio (8) are ignored.
    media.SendRaw(1, devsim::MediaFrameBytes(0x6401, std::string(16, '\0') + std::string("\x09\x00\x20", 3)) +
                         std::string(1, '\0') + devsim::MediaFrameBytes(0x6411, std::string(7, '\0')) +
                         std::string(1, '\0'));
    // The word at offset 16 holds two 16-bit values, 8 in the low half and 16 in the high half.
    // Read past its end, the short frame before it would have given 9 and 32 and a second
    // TalkSetAudioParam call.
    media.SendFrame(1, 0x6401, std::string(16, '\0') + U32(0x00100008));
    // Eight bytes of timestamp, low word first, then the audio itself. Only the audio reaches the
    // decoder, with its length of 3.
    media.SendFrame(1, 0x6411, U32(1234) + U32(0) + "abc");
    // The parameters were sent ahead of the audio, so once the decoder call is in, their call has
    // been made too.
    ASSERT_TRUE(media.WaitFor([&] { return dev.Count("TalkDecoder") >= 1; }, 5000));
    EXPECT_TRUE(dev.Has("TalkSetAudioParam(0,8,16)"));
    EXPECT_TRUE(dev.Has("TalkDecoder(0,3,1234,abc)"));
    EXPECT_EQ(dev.Count("TalkSetAudioParam"), 1);
    EXPECT_EQ(dev.Count("TalkDecoder"), 1);
    // The device's talk audio goes out as 0x6411.
    EXPECT_EQ(dev.PushTalk("mic!", 55), 0);
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6411) == 1; }, 5000));
    EXPECT_EQ(Live(1, 0x6411)[0], U32(55) + U32(0) + "mic!");
    // The device program ends the intercom: an empty 0x6404 goes out.
    EXPECT_EQ(KVONET_SendAudioIntercom(false, 0), 0);
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6404) == 1; }, 5000));
    EXPECT_TRUE(Live(1, 0x6404)[0].empty());
    EXPECT_EQ(dev.Count("StopTalkback(0)"), 1);
    // The first call already ended the intercom, so there is none left to stop and the result is
    // -1.
    EXPECT_EQ(KVONET_SendAudioIntercom(false, 0), -1);

    // Microphone audio (f8 2) uses its own slot; there is one microphone.
    r = Command(551, {"M", "1", "0", "2", "0", "127.0.0.1", Port()});
    EXPECT_EQ(Body(r), ",1,1,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 2; }, 5000));
    EXPECT_NE(media.Logins()[1].raw.find(",M,C551,,,,,,2,0,Bus-7#"), std::string::npos);
    // The microphone runs as an encoder of media type 1, so its audio is pushed through Push and
    // not PushTalk.
    EXPECT_EQ(dev.Count("StartAVEnc(1,0,0)"), 1);
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6401) == 2; }, 5000));
    EXPECT_EQ(dev.Push(1, 0, 0, 2, "pcm", 77), 0);
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6411) == 2; }, 5000));
    // Refused with code 2 while M holds the microphone, although the key and channel differ.
    EXPECT_EQ(Body(Command(551, {"M2", "1", "1", "2", "0", "127.0.0.1", Port()})), ",0,1,2");
}

TEST_F(KvoMediaTest, CodesAndModes) {
    Begin(10);
    // Channel 16, stream 2 and intercom channel 4 are each refused with code 2. The 1 in the reply
    // is the echoed start field, not a success.
    EXPECT_EQ(Body(Command(508, {"K", "1", "16", "0", "0", "127.0.0.1", Port()})), ",0,1,,2");
    EXPECT_EQ(Body(Command(508, {"K", "1", "0", "2", "0", "127.0.0.1", Port()})), ",0,1,,2");
    EXPECT_EQ(Body(Command(550, {"K", "1", "4", "0", "0", "127.0.0.1", Port()})), ",0,1,,2");
    EXPECT_EQ(Body(Command(508, {"K", "1", "1", "0", "0", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6015) == 1; }, 5000));
    // A running slot with another key: the old session stays.
    EXPECT_EQ(Body(Command(508, {"OTHER", "1", "1", "0", "0", "127.0.0.1", Port()})), ",1,1,,0");
    // The reply reports success, but no second connection is made for the new key.
    EXPECT_EQ(media.Connections(), 1);
    // A finished slot is restarted.
    media.CloseAll();
    ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 3000));
    // The slot's old session has ended, so this time the new key is used and shows up in the
    // second login.
    EXPECT_EQ(Body(Command(508, {"AGAIN", "1", "1", "0", "0", "127.0.0.1", Port()})), ",1,1,,0");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 2; }, 5000));
    EXPECT_NE(media.Logins()[1].raw.find(",AGAIN,C508,1,0,"), std::string::npos);
    EXPECT_NE(LogText().find("Restart Session"), std::string::npos);
    // The device program feeds a command as if received: it starts a session.
    std::string p = devsim::BuildPacket({"9", "C508", "ID1", "", devsim::NowText(), "L", "1", "2", "0", "0",
                                         "127.0.0.1", Port()});
    EXPECT_EQ(KVONET_TransparentInstruction(p.data(), int(p.size())), 1);
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 3; }, 5000));
    // Live upload started by the device program goes to the platform server on 6602.
    EXPECT_EQ(KVONET_StopUploadVideo(2, 0), 1);
}

// The command table: one row per packet, with the adapter call it makes and
// the reply body it gets (or none).
TEST_F(KvoMediaTest, CommandTable) {
    Begin(10);
    struct Row {
        int command;
        std::vector<std::string> args;
        std::string call;    // expected adapter call, "" for none
        bool reply;
        std::string body;    // the reply's fields after the result
    };
    // Too few fields either give a ",0,," reply or no reply at all, depending on the command. Free
    // text is put back together from the comma-split fields: the 9 in the first C151 row covers
    // "hi, there", and the 5 in C620 covers "a,b#c". C600 counts hex digits, so 8 means four
    // bytes.
    const std::vector<Row> rows = {
        {150, {"13", "admin", "S3cr3tPw"}, "DoControl(13)", true, ",1,,"},
        {150, {"65549", "admin", "S3cr3tPw"}, "DoControl(65549)", true, ",1,,"},
        {150, {"65549", "admin"}, "", false, ""},
        {151, {"9", "hi", " there", "1", "2"}, "DoTtsVoice(hi, there)", true, ",1,,"},
        {151, {"500", "hi"}, "", true, ",0,,"},
        {151, {"2"}, "", false, ""},
        {505, {"0", "0", "30", "0"}, "DoSetGpsInterval(30)", true, ",1,,"},
        {505, {"0", "0", "30"}, "", false, ""},
        {511, {"2", "1", "2", "3", "4", "5", "6", "7", "8", "9", "7", "44"}, "DoSetMotionParam(2,1,2,3,4,5,6,7,8,9,44,7)", true, ",1,,"},
        {511, {"16"}, "", true, ",0,,"},
        {512, {"16"}, "", true, ",0,,"},
        {512, {"1"}, "", true, ",1,1,2,3,4,5,6,7,8,9,7,44,"},
        {512, {"-1"}, "", true, ",1,1,2,3,4,5,6,7,8,9,7,44,"},  // only above 15 is refused
        {515, {"3"}, "", true, ",1,3,a,b"},
        {515, {}, "", true, ",0,,"},
        {516, {"4", "3", "xyz"}, "DoSetConfig(4,xyz)", true, ",1,,"},
        {516, {"4", "3000", "xyz"}, "", true, ",0,,"},
        {516, {"4", "3"}, "", true, ",0,,"},
        {517, {"5", "2", "ab"}, "", true, ",1,2,OK"},
        {517, {"5", "2049", "ab"}, "", true, ",0,,"},
        {600, {"1", "7", "8", "0A0B0C0D"}, "Serial(7,0a0b0c0d)", true, ",1,,"},
        {600, {"1", "7", "80", "0A0B"}, "", true, ",0,,"},
        {600, {"1", "7", "8"}, "", true, ",0,,"},
        {620, {"1", "7", "5", "a", "b#c"}, "Serial(7,612c622363)", true, ",1,,"},
        {620, {"1", "7", "-1", "a"}, "", true, ",0,,"},
        {722, {"1", "1", "2", "3", "4", "5"}, "DoSetVideoColor(1,1,2,3,4,5)", true, ",1,,"},
        {722, {"1", "1", "2", "3", "4"}, "", false, ""},
        {723, {"1"}, "", true, ",1,5,4,3,2,1"},
        {723, {}, "", false, ""},
        {1111, {"1", "2", "3", "4"}, "DoPtzContrl(1,2,3,4)", false, ""},
        {1111, {"1", "2", "3"}, "", false, ""},
        {1112, {"1"}, "", true, ",1,42"},
        {1112, {}, "", false, ""},
        {7212, {}, "", true, ""},
        {999, {"1"}, "", false, ""},
        {704, {"K", "127.0.0.1", "1"}, "", true, ",0,,"},
        {708, {"K", "127.0.0.1"}, "", true, ",0,,"},
        {590, {}, "", true, ",1,,"},
    };
    // Each row takes two numbers, its own and the next for its sentinel: 100 and 101, then 102 and
    // 103.
    int seq = 100;
    for (const Row &row : rows) {
        SCOPED_TRACE("command " + std::to_string(row.command) + " seq " + std::to_string(seq));
        size_t callsBefore;
        {
            std::lock_guard<std::mutex> g(dev.m);
            // Marks where this row's calls begin, so that calls from earlier rows cannot satisfy
            // it.
            callsBefore = dev.calls.size();
        }
        std::vector<std::string> f = {std::to_string(seq), "C" + std::to_string(row.command), "ID1", "X9",
                                      devsim::NowText()};
        f.insert(f.end(), row.args.begin(), row.args.end());
        ASSERT_TRUE(link.Send(devsim::BuildPacket(f)));
        // A sentinel command behind it: once its reply is in, the row is done.
        std::string sentinel = std::to_string(seq + 1);
        // Commands are answered in order, so this reply also shows that a row expecting no reply
        // really got none, without waiting for a timeout.
        ASSERT_TRUE(link.Send(devsim::BuildPacket({sentinel, "C7212", "ID1", "", devsim::NowText()})));
        ASSERT_TRUE(link.WaitFor([&] {
            for (const devsim::Packet &p : link.PacketsOf(100))
                if (p.f(0) == sentinel && p.f(24) == "C7212") return true;
            return false;
        }, 5000));
        // Stays empty when no reply carries this row's number, which is what the rows without a
        // reply check for.
        devsim::Packet reply;
        for (const devsim::Packet &p : link.PacketsOf(100))
            if (p.f(0) == std::to_string(seq)) reply = p;
        if (row.reply) {
            ASSERT_FALSE(reply.raw.empty());
            EXPECT_EQ(reply.f(3), "X9");
            EXPECT_EQ(reply.f(24), "C" + std::to_string(row.command));
            EXPECT_EQ(reply.f(26), "0");
            // The body as sent, raw (it may hold "," and "#").
            std::string head = "," + reply.f(24) + "," + reply.f(25) + ",0";
            size_t at = reply.raw.find(head);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(reply.raw.substr(at + head.size(), reply.raw.size() - at - head.size() - 1), row.body);
        } else {
            EXPECT_TRUE(reply.raw.empty()) << reply.raw;
        }
        std::vector<std::string> made;
        {
            std::lock_guard<std::mutex> g(dev.m);
            made.assign(dev.calls.begin() + long(callsBefore), dev.calls.end());
        }
        if (!row.call.empty()) {
            // Other calls beside the expected one are allowed, as C151 also sets the speech
            // parameters.
            EXPECT_NE(std::find(made.begin(), made.end(), row.call), made.end()) << row.call;
        } else {
            // A row that expects no call still tolerates SetTtsParam, but nothing else.
            for (const std::string &c : made)
                EXPECT_TRUE(c.rfind("SetTtsParam", 0) == 0) << "unexpected call " << c;
        }
        seq += 2;
    }
    // The 1 and 2 are the last two fields of the first C151 row, those behind its text.
    EXPECT_TRUE(dev.Has("SetTtsParam(1,2)"));
    EXPECT_EQ(dev.GetGpsInterval(), 30);
    // The hardware status text.
    devsim::Packet hw = Command(588, {});
    EXPECT_NE(hw.raw.find(",C588,"), std::string::npos);
    EXPECT_EQ(hw.f(27), "1");
    EXPECT_EQ(hw.f(28), "ID1");
    // The same number that the media login carries after its version field.
    EXPECT_EQ(hw.f(29), "4108");
    // The control password never reaches the log; the log switch was logged.
    std::string log = LogText();
    EXPECT_EQ(log.find("S3cr3tPw"), std::string::npos);
    // Also proves that the log was written and read; with an empty log the password check above
    // would pass without testing anything.
    EXPECT_NE(log.find("Set Write Log"), std::string::npos);
}

}  // namespace
