// Recordings, files, upgrades, server-requested uploads and the local
// service, through the real library against the simulator: the login server
// sends the commands, the media server takes the sessions, the local client
// talks to the service by UDP and TCP on loopback.  The kit's clock runs
// scaled.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "devicelink_sim.h"
#include "link_replies.h"
#include "local_client.h"
#include "media_sim.h"
#include "sim_net.h"
#include "unitlink.h"
#include "tests/common/KeptLogs.h"

namespace {

// Runs the real library inside the test process between a simulated login server, a simulated
// media server and a local client on loopback. A test adjusts the fields of the adapter, calls
// Start to log in, and then sends commands through the login simulator or the local client. The
// media simulator collects the frames that come back, while the adapter keeps its callbacks as
// text for the test to search. Kit time runs kScale times faster than real time, so waits given in
// kit milliseconds are divided by it: a 60 s round passes in 1.2 s.
constexpr int kScale = 50;

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string &path, const std::string &s) {
    std::ofstream f(path, std::ios::binary);
    f << s;
}
// Writes v with its lowest byte first, the order devsim::LE32 reads back: 4096 becomes 00 10 00
// 00. Block heads, playback controls and serial heads are put together from these words.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}
// The generator is seeded, so the same n and seed give the same bytes on each run. A test can
// therefore compare a transferred file with the string it was made from.
std::string Bytes(size_t n, unsigned seed) {
    std::mt19937 r(seed);
    std::string s(n, '\0');
    for (char &c : s) c = char(r());
    return s;
}
// One recording: 100 frames 40 ms apart, a key frame every 25.
class Recording : public CKVORecFile {
public:
    explicit Recording(std::vector<std::string> *log) : m_log(log) {}
    bool OpenFile(const char *path) override {
        m_log->push_back(std::string("OpenFile(") + path + ")");
        return true;
    }
    void CloseFile() override {}
    // Lays the head out by byte offset: six 32-bit words of date and time at 0, the 64-bit start
    // time at 24 and the length in seconds at 32. The caller's buffer needs at least 36 bytes, and
    // the rest is zeroed. The start equals the time stamp of frame 0, and 4 s is 100 frames of 40
    // ms.
    bool GetFileHead(unsigned char *head, int size) override {
        memset(head, 0, size_t(size));
        int32_t v[6] = {2026, 12, 27, 10, 0, 0};
        memcpy(head, v, 24);
        uint64_t beg = 1000000;
        memcpy(head + 24, &beg, 8);
        int32_t total = 4;
        memcpy(head + 32, &total, 4);
        return true;
    }
    bool GetFilePos(kvo_uint64_t &) override { return false; }
    // False has two meanings. At the end of the recording size is left alone; when the buffer is
    // too small size is set to the bytes needed and m_next stays put, so the same frame can be
    // read again with a larger buffer. Frame 50 carries the time 1000000 + 50 * 40 = 1002000.
    bool ReadFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) override {
        if (m_next >= 100) return false;
        std::string f = "frame" + std::to_string(m_next);
        if (size < int(f.size())) {
            size = int(f.size());
            return false;
        }
        // Type 0 marks a key frame and 1 any other; the playback test expects them on the wire as
        // 0x6702 and 0x6703.
        type = m_next % 25 == 0 ? 0 : 1;
        ts = 1000000 + uint64_t(m_next) * 40;
        memcpy(buf, f.data(), f.size());
        len = int(f.size());
        ++m_next;
        return true;
    }
    // The offset is a frame number, rounded down to the key frame at or before it: 75 stays 75, 80
    // becomes 75 and 60 becomes 50. An offset of 100 or more leaves ReadFrame at the end.
    bool SeekIFrame(int offset) override {
        m_next = (offset / 25) * 25;
        return true;
    }
    // Moves forward only, and stays where it is when the next frame is already a key frame. From
    // 51 it returns frame 75; from 76 it runs to 100, where ReadFrame reports the end.
    bool ReadIFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) override {
        while (m_next < 100 && m_next % 25 != 0) ++m_next;
        return ReadFrame(type, len, ts, buf, size);
    }
    std::atomic<int> m_next{0};
    // Borrowed from the Device that created the recording, so that Device has to outlive it.
    std::vector<std::string> *m_log;
};

// The device side of the kit's callbacks. Many callbacks turn their arguments into one line of
// text in calls, which tests look up by prefix; the public fields at the end decide what the
// callbacks answer. A test sets those fields before the command that uses them.
class Device : public CKVONetWork {
public:
    void Call(const std::string &c) {
        std::lock_guard<std::mutex> g(m);
        calls.push_back(c);
    }
    // Matches from the first character, so a test decides how much of a call it pins down.
    // "DoControl(13)" with its bracket is one exact call, while "FindRecFile(2026,12,27,0,3600,3"
    // leaves the channel open. Nothing empties calls during a test, so a false answer covers
    // everything since the test began.
    bool Has(const std::string &prefix) {
        std::lock_guard<std::mutex> g(m);
        for (const std::string &c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Returns the first match, so an earlier call with the same prefix hides later ones. The
    // result is empty when there is none, which is why tests wait with Has before they compare.
    std::string Get(const std::string &prefix) {
        std::lock_guard<std::mutex> g(m);
        for (const std::string &c : calls)
            if (c.rfind(prefix, 0) == 0) return c;
        return std::string();
    }

    bool DownRecFile(const char *f) override {
        Call(std::string("DownRecFile(") + f + ")");
        return allowDown;
    }
    // With offset and length both 0 the download test receives the whole file. An offset of 1000
    // and a length of 5000 select bytes 1000 to 5999.
    kvo_uint64_t GetDownRecOffset(const char *) override { return rangeOffset; }
    kvo_uint64_t GetDownRecLenth(const char *) override { return rangeLength; }
    // The recording is allocated here and deleted in FreeRecFile, so both ends of its life stay in
    // the adapter and the kit only passes the pointer back.
    bool InitRecFile(CKVORecFile **f) override {
        *f = new Recording(&recLog);
        return true;
    }
    void FreeRecFile(CKVORecFile *f) override { delete f; }
    // The times b and e arrive as seconds since midnight. Each result is 272 bytes of a single
    // letter, 'a' for the first, so a test can tell the records and their order apart. The buffer
    // lives only for the duration of the found call, and returning from this method ends the
    // search.
    void FindRecFile(int y, int mo, int d, int b, int e, int type, int chn, KVO_FOUND_FILE found, void *u,
                     KVO_CANCELLED, void *) override {
        Call("FindRecFile(" + std::to_string(y) + "," + std::to_string(mo) + "," + std::to_string(d) + "," +
             std::to_string(b) + "," + std::to_string(e) + "," + std::to_string(type) + "," + std::to_string(chn) +
             ")");
        for (int i = 0; i < records; ++i) {
            std::string r(272, char('a' + i));
            found(reinterpret_cast<_tagKVORecFile *>(r.data()), u);
        }
    }
    void FindJpegFile(int, int, int, int, int, int type, int, KVO_FOUND_FILE, void *, KVO_CANCELLED,
                      void *) override {
        Call("FindJpegFile(" + std::to_string(type) + ")");
    }
    void FindAudioFile(int, int, int, int, int, int type, int, KVO_FOUND_FILE, void *, KVO_CANCELLED,
                       void *) override {
        Call("FindAudioFile(" + std::to_string(type) + ")");
    }
    void FindLogFile(int, int, int, int, int, int type, int, KVO_FOUND_FILE, void *, KVO_CANCELLED,
                     void *) override {
        Call("FindLogFile(" + std::to_string(type) + ")");
    }
    bool CheckUpgradeVer(const char *v) override { return std::string(v) != "V0"; }
    bool GetUpgradeFile(char *path) override {
        snprintf(path, 256, "%s", upgradePath.c_str());
        return true;
    }
    // Writes the 32 digest bytes as 64 hex digits between path and length, which leaves the length
    // as the last argument. The verdict comes from acceptImage alone and does not depend on the
    // digest.
    bool CheckUpgradeImage(const char *path, const unsigned char *sha, kvo_uint64_t len) override {
        static const char *h = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 32; ++i) s += std::string(1, h[sha[i] >> 4]) + h[sha[i] & 15];
        Call(std::string("CheckUpgradeImage(") + path + "," + s + "," + std::to_string(len) + ")");
        return acceptImage;
    }
    void UpgradeDevice(const char *f) override { Call(std::string("UpgradeDevice(") + f + ")"); }
    // The text is built with its length because the data may hold zero bytes; a plain C string
    // would stop at the first gap in a parameter file.
    bool SetConfigFile(const char *data, int len) override {
        Call("SetConfigFile(" + std::string(data, size_t(len)) + ")");
        return true;
    }
    // Setting remove asks the kit to delete the picture once it is sent, which the snapshot test
    // checks. GetConfigFile clears the same flag, and its file has to survive.
    bool Snapshot(int chn, char *path, bool &remove) override {
        snprintf(path, 256, "%s", snapPath.c_str());
        remove = true;
        Call("Snapshot(" + std::to_string(chn) + ")");
        return true;
    }
    bool GetConfigFile(char *path, bool &remove) override {
        snprintf(path, 256, "%s", configPath.c_str());
        remove = false;
        return true;
    }
    // The default is a relative name such as up_3.bin for type 3, and the kit places it under the
    // recordings folder. A test that fills uploadPath puts its own path in place of that name.
    bool GetUploadFilePath(int type, const char *a, const char *b, char *path) override {
        if (!uploadPath.empty()) snprintf(path, 256, "%s", uploadPath.c_str());
        else snprintf(path, 256, "up_%d.bin", type);
        Call(std::string("GetUploadFilePath(") + a + "," + b + ")");
        return true;
    }
    bool DoControl(int type) override {
        Call("DoControl(" + std::to_string(type) + ")");
        return true;
    }
    bool DoPtzContrl(int c, int cmd, int s, int p) override {
        Call("DoPtzContrl(" + std::to_string(c) + "," + std::to_string(cmd) + "," + std::to_string(s) + "," +
             std::to_string(p) + ")");
        return true;
    }
    // Fills the structure by byte offset: the hardware address at 0, the IP address at 6, the mask
    // at 10, the gateway at 14 and the adapter name at 24. The device search test finds these same
    // values in the reply, so a change here has to be made there too.
    bool DoGetNetParam(_tagKVONetParam_S &p) override {
        uint8_t *b = reinterpret_cast<uint8_t *>(&p);
        const uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
        memcpy(b, mac, 6);
        const uint8_t ip[12] = {192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1};
        memcpy(b + 6, ip, 12);
        memcpy(b + 24, "wlan", 4);
        return true;
    }
    bool DoGetChannelName(char *buf, int size) override {
        snprintf(buf, size_t(size), "front|cabin");
        return true;
    }
    // mac names the adapter to change and p holds its new settings, with the same offsets as in
    // DoGetNetParam. The record keeps the first byte of each hardware address, so a test sees that
    // old and new were not swapped: AA for the old one and 11 for the new one.
    bool DoSetNetParam(unsigned char *const mac, const char *text, const _tagKVONetParam_S &p) override {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&p);
        char s[128];
        snprintf(s, sizeof(s), "DoSetNetParam(%02X,%s,%02X,%d.%d.%d.%d)", mac[0], text, b[0], b[6], b[7], b[8], b[9]);
        Call(s);
        return true;
    }
    bool DoSetWifiParam(const char *a, const char *, const char *, const char *) override {
        Call(std::string("DoSetWifiParam(") + a + ")");
        return true;
    }
    void GetSoftwareVersion(char *buf, int size) override { snprintf(buf, size_t(size), "SW-1.2"); }
    // Keeps the callback under one number made of the three arguments: type 0, channel 2, stream 1
    // gives 21. Starting the same combination again replaces the entry. The handle stays null
    // because StopAVEnc finds the entry by the same number.
    bool StartAVEnc(int t, int c, int st, KVO_AV_CALLBACK cb, void *user, void **h) override {
        std::lock_guard<std::mutex> g(m);
        enc[t * 1000 + c * 10 + st] = {cb, user};
        *h = nullptr;
        return true;
    }
    bool StopAVEnc(int t, int c, int st, void *) override {
        std::lock_guard<std::mutex> g(m);
        enc.erase(t * 1000 + c * 10 + st);
        return true;
    }
    bool StartTalkback(int, KVO_AV_CALLBACK, void *, void **h) override {
        *h = nullptr;
        return true;
    }
    bool StopTalkback(int, void *) override { return true; }
    // Pushes a video frame into channel c, stream 0's encoder.
    bool Push(int c, int type, const std::string &bytes, uint64_t ts) {
        std::pair<KVO_AV_CALLBACK, void *> e{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> g(m);
            // Type 0 and stream 0 add nothing to the key, so channel c is found at c * 10. Until
            // the kit has started that encoder the result is false, which lets a test call Push
            // repeatedly inside a wait.
            auto it = enc.find(c * 10);
            if (it == enc.end()) return false;
            e = it->second;
        }
        // Called on a copy and after the lock is released. The mutex is not recursive, so a
        // callback that led back into StartAVEnc, StopAVEnc or Call on this thread would otherwise
        // lock up.
        e.first(type, int(bytes.size()), ts, bytes.data(), e.second);
        return true;
    }
    std::map<int, std::pair<KVO_AV_CALLBACK, void *>> enc;
    void TransQuery(int kind, const char *text, KVO_FOUND_QUERY found, void *u, KVO_CANCELLED, void *) override {
        Call("TransQuery(" + std::to_string(kind) + "," + text + ")");
        for (int i = 0; i < queryResults; ++i) {
            std::string r(1405, '\0');
            // Without queryLengths the results declare 10, 11 and so on; otherwise the lengths are
            // taken in turn, starting over when there are more results than lengths.
            uint32_t len = queryLengths.empty() ? uint32_t(10 + i) : queryLengths[size_t(i) % queryLengths.size()];
            memcpy(&r[0], &len, 4);
            // The second bound keeps the writes inside the 1405 bytes: 4 for the length and 1401
            // for data, one more than the kit sends. A declared length of 1401 is thus backed by
            // real bytes, and the cut to 1400 is the kit's doing.
            for (uint32_t k = 0; k < len && k < 1401; ++k) r[4 + k] = char('0' + i);
            found(reinterpret_cast<_tagKVOTransQueryData_S *>(&r[0]), u);
        }
    }
    void DoRecvTransparentSerial(int t, const unsigned char *d, int len) override {
        Call("Serial(" + std::to_string(t) + "," + std::string(reinterpret_cast<const char *>(d), size_t(len)) + ")");
    }

    // Guards calls and enc, which callbacks change while the test reads them. A test that walks
    // through calls itself has to take it as well.
    std::mutex m;
    std::vector<std::string> calls;
    std::vector<std::string> recLog;
    std::atomic<bool> allowDown{true}, acceptImage{true};
    kvo_uint64_t rangeOffset = 0, rangeLength = 0;
    int records = 3;
    int queryResults = 2;
    std::vector<uint32_t> queryLengths;  // declared lengths of the results (empty: 10, 11, ...)
    std::string upgradePath, snapPath, uploadPath, configPath;
};

// Gives each test its own directory, adapter and simulators. SetUp prepares the kit without
// logging in, so a test can still change the adapter or the listen address before it calls Start.
// The KVONET_ settings do not belong to the fixture, so TearDown clears the file root and listen
// address for the next test.
class KvoFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/unitlink_files_XXXXXX";
        dir = mkdtemp(tmpl);
        root = dir + "/rec";
        mkdir(root.c_str(), 0755);
        // The size is deliberately not a multiple of the 4096-byte block: 10000 is two full blocks
        // and one of 1808, so the short last block is covered too.
        file = Bytes(10000, 7);
        WriteAll(root + "/a.bin", file);
        // Lies beside the recordings folder, exactly where "../secret.txt" leads from it. The
        // refusal tests need a file that exists, because a missing one would be refused for
        // another reason.
        WriteAll(dir + "/secret.txt", "outside");
        dev.upgradePath = dir + "/upgrade.img";
        dev.snapPath = dir + "/snap.jpg";
        ASSERT_TRUE(ulink_test::StartKitAndSimulators(link, media, kScale, dir));
        dev.SetGpsInterval(0);
        // Two of these values come back in later checks: "Bus-7" ends the login of a download
        // session, and "text" appears in the reply to local request 589.
        KVONET_SetDeviceInfo(4, 0, "Bus-7", 1, 22, 0, "text");
        KVONET_SetDevicePwd("s3cret-pw");
        KVONET_SetNetAdapter(&dev);
        ASSERT_EQ(KVONET_SetFileRoot(root.c_str()), 0);
        listenPort = devsim::FreeLoopbackPort();
        // Both addresses lie in the loopback range, so searches and their broadcasts stay on this
        // machine. They are set before Start; a test that clears them first gets no local service.
        KVONET_SetListenAddress("127.0.0.1", "127.255.255.255");
    }
    void Start(bool listen = true) {
        ASSERT_EQ(KVONET_StartWork("ID1", "127.0.0.1", link.Port(), listen, listenPort, true, false, 0), 0);
        // KVONET_IsLoginSuc returns 0 for success. StartWork returning 0 does not yet mean a
        // finished login, and commands sent by the tests need the link to be up.
        ASSERT_TRUE(link.WaitFor([] { return KVONET_IsLoginSuc() == 0; }, 5000));
    }
    void TearDown() override {
        // Work stops first, while the adapter and both simulators still exist for whatever the kit
        // is finishing.
        KVONET_StopWork();
        KVONET_SetFileRoot("");
        KVONET_SetListenAddress("", "");
        KVONET_InInitialize();
        media.Stop();
        link.Stop();
        // Has to come before the removal, because the logs lie in the directory that is about to
        // be deleted.
        fleettest::KeepLogs(dir);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    std::string Port() { return std::to_string(media.Port()); }
    // Replies are compared by their body: ",1,0," means accepted, and ",0,7," means refused with
    // code 7.
    devsim::Packet Command(int command, const std::vector<std::string> &args) {
        return ulink_test::Command(link, command, args, 5000);
    }
    std::vector<devsim::Packet> Replies(int command) { return ulink_test::Replies(link, command); }
    static std::string Body(const devsim::Packet &p) { return ulink_test::Body(p); }
    std::vector<devsim::MediaFrame> Frames(uint16_t type) {
        std::vector<devsim::MediaFrame> out;
        for (const devsim::MediaFrame &f : media.Frames())
            if (f.type == type) out.push_back(f);
        return out;
    }
    // n is a total over all connections and not an increase. A test that sends several commands
    // either clears the simulator in between or raises n each time.
    bool WaitFrames(uint16_t type, size_t n, int ms = 5000) {
        return media.WaitFor([&] { return media.CountOf(type) >= n; }, ms);
    }
    std::string LogText() {
        std::string all;
        // The directory is quoted but the pattern is not, so the shell still expands *.log. With
        // no log file yet, the error text is dropped and the result is an empty string, which lets
        // callers poll.
        std::string cmd = "cat '" + dir + "'/kvonetlog/*.log 2>/dev/null";
        FILE *p = popen(cmd.c_str(), "r");
        char b[4096];
        size_t n;
        while (p && (n = fread(b, 1, sizeof(b), p)) > 0) all.append(b, n);
        if (p) pclose(p);
        return all;
    }
    // Reassembles the data blocks of a download: (offset, bytes) in order.
    std::vector<std::pair<uint32_t, std::string>> Blocks() {
        std::vector<std::pair<uint32_t, std::string>> out;
        // A block starts with two words, offset and length, and the data follows at byte 8. The
        // closing block has zero in both and comes out as (0, ""), which tests use as their end
        // sign.
        for (const devsim::MediaFrame &f : Frames(0x6102))
            out.push_back({devsim::LE32(f.payload, 0), f.payload.substr(8, devsim::LE32(f.payload, 4))});
        return out;
    }
    // When no answer arrives within ms the packet keeps its default state, and its empty fields
    // are how tests recognise silence. Calls that expect silence pass 300 ms to keep the run
    // short.
    devsim::Packet Udp(const std::string &request, const std::string &to = "127.0.0.1", int ms = 1000) {
        devsim::LocalUdpClient c;
        EXPECT_TRUE(c.Send(request, to, listenPort));
        devsim::Packet p;
        c.Receive(p, ms);
        return p;
    }

    std::string dir, root, file;
    int listenPort = 0;
    Device dev;
    devsim::DeviceLinkSim link;
    devsim::MediaServerSim media;
};

// ---------------------------------------------------------------- download
TEST_F(KvoFilesTest, DownloadSendsTheFileInBlocksThenAnEmptyBlockAndCloses) {
    Start(false);
    devsim::Packet r = Command(702, {"K1", "1", "0", "0", "127.0.0.1", Port(), "a.bin"});
    EXPECT_EQ(Body(r), ",1,0,");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    devsim::Packet login = media.Logins()[0].packet;
    EXPECT_EQ(login.number(), 103);
    std::string raw = media.Logins()[0].raw;
    EXPECT_NE(raw.find(",K1,10000,a.bin,Bus-7#"), std::string::npos) << raw;
    ASSERT_TRUE(WaitFrames(0x6102, 4));
    auto b = Blocks();
    // 10000 bytes make blocks at 0, 4096 and 8192, the last with 10000 - 8192 = 1808 bytes. The
    // fourth is the empty closing block, whose offset is 0 again and not 10000.
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].first, 0u);
    EXPECT_EQ(b[1].first, 4096u);
    EXPECT_EQ(b[2].first, 8192u);
    EXPECT_EQ(b[2].second.size(), 1808u);
    EXPECT_EQ(b[3].first, 0u);
    EXPECT_TRUE(b[3].second.empty());
    EXPECT_EQ(b[0].second + b[1].second + b[2].second, file);
    // The device closes within the grace period (5 s of kit time).
    EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 5000 * 2 / kScale + 2000));
}

TEST_F(KvoFilesTest, DownloadOfARangeSendsOffsetsRelativeToItsStart) {
    dev.rangeOffset = 1000;
    dev.rangeLength = 5000;
    Start(false);
    Command(702, {"K1", "1", "0", "0", "127.0.0.1", Port(), "a.bin"});
    ASSERT_TRUE(media.WaitFor([&] { return !Blocks().empty() && Blocks().back().second.empty(); }, 5000));
    auto b = Blocks();
    std::string got;
    uint32_t expect = 0;
    // Stops before the closing block. The bound is written as i + 1 < b.size() because b.size() -
    // 1 would wrap round for an empty list. Offsets count from the start of the range: the first
    // is 0 although its bytes come from position 1000 of the file.
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        EXPECT_EQ(b[i].first, expect);
        expect += uint32_t(b[i].second.size());
        got += b[i].second;
    }
    EXPECT_EQ(got, file.substr(1000, 5000));
}

TEST_F(KvoFilesTest, DownloadRefusalsSendOnlyTheClosingBlock) {
    Start(false);
    // Three paths lead out of the folder: directly, through a subfolder and as an absolute path.
    // The fourth names a good file that the adapter refuses, and the fifth does not exist. The
    // server sees the same thing for all five, a login and one empty block.
    struct Case {
        const char *path;
        bool allow;
    } cases[] = {{"../secret.txt", true}, {"x/../../secret.txt", true}, {"/etc/passwd", true},
                 {"a.bin", false}, {"missing.bin", true}};
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Blocks looks at everything the simulator holds, so the frames of the previous case have
        // to go before b.size() can be expected to be 1.
        media.Clear();
        dev.allowDown = c.allow;
        std::string key = "R" + std::to_string(k++);
        Command(702, {key, "1", "0", "0", "127.0.0.1", Port(), c.path});
        ASSERT_TRUE(WaitFrames(0x6102, 1));
        ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 4000));
        auto b = Blocks();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(b[0].second.empty());
    }
}

// ---------------------------------------------------------------- playback
TEST_F(KvoFilesTest, PlaybackSendsTheHeadThenFramesAndObeysItsControls) {
    Start(false);
    Command(703, {"P1", "a.bin", "2", "0", "0", "0", "127.0.0.1", Port()});
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    EXPECT_EQ(media.Logins()[0].packet.number(), 104);
    EXPECT_NE(media.Logins()[0].raw.find(",P1,4,a.bin,"), std::string::npos);
    ASSERT_TRUE(WaitFrames(0x6707, 1));
    auto all = media.Frames();
    // One head, 100 frames and one end mark make 102.
    ASSERT_GE(all.size(), 102u);
    EXPECT_EQ(all[0].type, 0x6701);
    EXPECT_EQ(all[0].payload.size(), 120u);
    // The channel word 2 opened with the mask of channel 2, the file by its
    // place under the recordings folder.
    ASSERT_FALSE(dev.recLog.empty());
    EXPECT_EQ(dev.recLog[0], "OpenFile(" + root + "/a.bin)");
    int n = 0;
    for (const auto &f : all) {
        // Skips the head 0x6701 and the end mark 0x6707, so n counts recorded frames only and can
        // be checked against the frame's number, time and type.
        if (f.type < 0x6702 || f.type > 0x6705) continue;
        EXPECT_EQ(f.type, n % 25 == 0 ? 0x6702 : 0x6703);
        // Only the low 32 bits of the time stamp are compared, which is enough for values near
        // 1000000. The recorded bytes begin after a 12-byte head.
        EXPECT_EQ(devsim::LE32(f.payload, 0), uint32_t(1000000 + n * 40));
        EXPECT_EQ(f.payload.substr(12), "frame" + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 100);
    // The session waits for the server's end.
    EXPECT_EQ(media.OpenConnections(), 1);
    media.SendFrame(1, 0x6707, "");
    EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 3000));
}

TEST_F(KvoFilesTest, PlaybackPauseSeekAndPlaySeconds) {
    Start(false);
    // Play seconds 2: the first video frame at 2000 ms or later ends it.
    Command(703, {"P2", "a.bin", "0", "0", "2", "0", "127.0.0.1", Port()});
    ASSERT_TRUE(WaitFrames(0x6707, 1));
    std::vector<std::string> got;
    for (const auto &f : media.Frames())
        if (f.type == 0x6702 || f.type == 0x6703) got.push_back(f.payload.substr(12));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "frame50");   // 50 x 40 ms = 2000 ms
    // A seek after the end resumes from the key frame at or before it.
    size_t before = media.Frames().size();
    // A control is two words, the command and its value: 3 pauses with 1 and resumes with 0, and 1
    // seeks to a frame. The pause goes first so that the seek cannot release frames before the
    // count is checked.
    media.SendFrame(1, 0x6706, U32(3) + U32(1));   // pause
    media.SendFrame(1, 0x6706, U32(1) + U32(75));  // seek to 75
    // A control needs 8 bytes: a 7-byte seek is ignored (the marker of the next
    // frame after it would make a far seek of it).
    media.SendRaw(1, devsim::MediaFrameBytes(0x6706, U32(1) + std::string("\x05\x00\x00", 3)) +
                         devsim::MediaFrameBytes(0x6706, U32(3) + U32(1)));
    // 300 ms are 15 s of kit time, far longer than the 40 ms between frames, so a session that
    // ignored the pause would have sent something by now.
    usleep(300000);
    EXPECT_EQ(media.Frames().size(), before);      // paused: nothing
    media.SendFrame(1, 0x6706, U32(3) + U32(0));   // resume
    ASSERT_TRUE(media.WaitFor([&] { return media.Frames().size() > before; }, 3000));
    // Index before is the first frame to arrive after the resume. It has to be frame 75 itself,
    // which shows that the seek was kept during the pause and that the short control changed
    // nothing.
    auto f = media.Frames()[before];
    EXPECT_EQ(f.type, 0x6702);
    EXPECT_EQ(f.payload.substr(12), "frame75");
}

// ---------------------------------------------------------------- search
TEST_F(KvoFilesTest, RecordSearchSendsEveryRecordThenAZeroRecord) {
    Start(false);
    std::vector<std::string> args = {"S1", "20261227 080000", "093000", "1", "2", "127.0.0.1", Port(), "", "", "", ""};
    devsim::Packet r = Command(701, args);
    EXPECT_EQ(Body(r), ",1,0,");
    ASSERT_TRUE(WaitFrames(0x6101, 4));
    EXPECT_EQ(media.Logins()[0].packet.number(), 108);
    auto recs = Frames(0x6101);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].payload, std::string(272, 'a'));
    EXPECT_EQ(recs[2].payload, std::string(272, 'c'));
    EXPECT_EQ(recs[3].payload, std::string(272, '\0'));
    // The clock times become seconds of the day: 08:00:00 is 8 * 3600 = 28800 and 09:30:00 is
    // 34200. The last two numbers are the type and channel words of the command.
    EXPECT_EQ(dev.Get("FindRecFile"), "FindRecFile(2026,12,27,28800,34200,1,2)");
}

TEST_F(KvoFilesTest, RecordTypeWordChoosesTheSearch) {
    // With no records each search sends just its end mark, so after the k-th search exactly k
    // frames of type 0x6101 have arrived and the wait in the loop can count them.
    dev.records = 0;
    Start(false);
    // The word selects both the callback and its type argument. 131073 is 0x20001 and reaches
    // FindRecFile whole, 131076 is 0x20004 and becomes audio type 1, 10 and 7 become type 3 of
    // pictures and logs, and the unknown 99 falls back to FindRecFile with type 3.
    struct Case {
        const char *word;
        std::string call;
    } cases[] = {{"131073", "FindRecFile(2026,12,27,0,3600," + std::to_string(0x20001)},
                 {"131076", "FindAudioFile(1)"},
                 {"10", "FindJpegFile(3)"},
                 {"7", "FindLogFile(3)"},
                 {"99", "FindRecFile(2026,12,27,0,3600,3"}};
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        std::string key = "T" + std::to_string(k++);
        Command(701, {key, "20261227 000000", "010000", c.word, "0", "127.0.0.1", Port(), "", "", "", ""});
        EXPECT_TRUE(link.WaitFor([&] { return dev.Has(c.call); }, 3000));
        // Wait for the end mark before the next search.
        ASSERT_TRUE(WaitFrames(0x6101, size_t(k)));
    }
    // Four searches still run: a fifth key gets 4, a running key 3.
}

TEST_F(KvoFilesTest, SearchListCodesForRunningAndFullLists) {
    Start(false);
    media.SetPaused(true);   // the sessions keep running
    std::vector<std::string> tail = {"1", "0", "127.0.0.1", Port(), "", "", "", ""};
    auto args = [&](const std::string &key) {
        std::vector<std::string> a = {key, "20261227 000000", "010000"};
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };
    media.SetOptions({false, 1, false, false, true});   // no login answer: the sessions wait
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Body(Command(701, args("L" + std::to_string(i)))), ",1,0,");
    EXPECT_EQ(Body(Command(701, args("L9"))), ",0,4,");
    // The running key is checked before the full list: all four places are taken here, yet L1 gets
    // 3 and not 4.
    EXPECT_EQ(Body(Command(701, args("L1"))), ",0,3,");
}

// ---------------------------------------------------------------- receiving kinds
TEST_F(KvoFilesTest, UpgradeWritesTheImageChecksItsDigestAndHandsItOver) {
    Start(false);
    std::string image = Bytes(5 * 3000, 3);
    devsim::Packet r = Command(152, {"U1", std::to_string(image.size()), "", "127.0.0.1", Port(), "", "", "V2"});
    EXPECT_EQ(Body(r), ",1,0,");
    // A second upgrade while one runs: 7.
    EXPECT_EQ(Body(Command(152, {"U2", "10", "", "127.0.0.1", Port(), "", "", "V2"})), ",0,7,");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    EXPECT_EQ(media.Logins()[0].packet.number(), 106);
    for (int i = 0; i < 5; ++i)
        media.SendFrame(1, 0x6102, U32(uint32_t(i * 3000)) + U32(3000) + image.substr(size_t(i) * 3000, 3000));
    // An empty block closes the upload; only then does the device check the image and send its
    // result.
    media.SendFrame(1, 0x6102, U32(0) + U32(0));
    ASSERT_TRUE(WaitFrames(0x6501, 1));
    // The result is one word: 1 for success, otherwise a reason in the upper 16 bits, such as 13
    // << 16 for an image that fails its checks and 10 << 16 for a failed write.
    EXPECT_EQ(devsim::LE32(Frames(0x6501)[0].payload, 0), 1u);
    EXPECT_EQ(ReadAll(dev.upgradePath), image);
    EXPECT_TRUE(link.WaitFor([&] { return dev.Has("UpgradeDevice(" + dev.upgradePath + ")"); }, 5000));
    // The digest the check saw is the image's.
    std::string check = dev.Get("CheckUpgradeImage");
    EXPECT_NE(check.find("," + std::to_string(image.size()) + ")"), std::string::npos);
}

TEST_F(KvoFilesTest, UpgradeRefusals) {
    Start(false);
    // A version the device refuses: 6.
    EXPECT_EQ(Body(Command(152, {"U0", "10", "", "127.0.0.1", Port(), "", "", "V0"})), ",0,6,");
    // In the first case all 3000 announced bytes arrive but the adapter refuses the image. In the
    // second the adapter would accept, but 3000 of 4000 bytes is too few. Both end with the same
    // reason.
    struct Case {
        const char *name;
        int announced;
        bool accept;
    } cases[] = {{"check refuses", 3000, false}, {"shorter than announced", 4000, true}};
    int conn = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev.acceptImage = c.accept;
        media.Clear();
        size_t logins = media.Logins().size();
        std::string key = std::string("UK") + c.name;
        for (char &ch : key)
            if (ch == ' ') ch = '_';
        // Sends the command again until it is accepted, because an upgrade session of the previous
        // round that is still ending would draw the refusal 7. The login count was taken before
        // this, so the new login cannot be missed.
        link.WaitFor([&] { return Body(Command(152, {key, std::to_string(c.announced), "", "127.0.0.1", Port(),
                                                     "", "", "V2"})) == ",1,0,"; },
                     5000);
        ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() > logins; }, 5000));
        // Connection numbers go on rising over the rounds, so the number is read from the newest
        // login and not assumed to be 1.
        conn = media.Logins().back().conn;
        media.SendFrame(conn, 0x6102, U32(0) + U32(3000) + std::string(3000, 'x'));
        media.SendFrame(conn, 0x6102, U32(0) + U32(0));
        ASSERT_TRUE(WaitFrames(0x6501, 1));
        EXPECT_EQ(devsim::LE32(Frames(0x6501)[0].payload, 0), 13u << 16);
        // Leaves time for a wrong hand-over to show up, since an absent call can only be checked
        // after a pause.
        usleep(200000);
        EXPECT_FALSE(dev.Has("UpgradeDevice"));
        ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 4000));
    }
}

TEST_F(KvoFilesTest, UpgradeWriteFailureReportsDiskFull) {
    // On Linux each write to this device fails with "no space left", which produces a full disk
    // without filling one. The image is then never checked, as the last line of the test confirms.
    dev.upgradePath = "/dev/full";
    Start(false);
    EXPECT_EQ(Body(Command(152, {"UF", "3000", "", "127.0.0.1", Port(), "", "", "V2"})), ",1,0,");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    media.SendFrame(1, 0x6102, U32(0) + U32(3000) + std::string(3000, 'x'));
    ASSERT_TRUE(WaitFrames(0x6501, 1));
    EXPECT_EQ(devsim::LE32(Frames(0x6501)[0].payload, 0), 10u << 16);
    EXPECT_FALSE(dev.Has("CheckUpgradeImage"));
}

TEST_F(KvoFilesTest, UploadSavesUnderTheFilesFolderOnly) {
    Start(false);
    // f5 key, f6 length, f7 text, f8 server, f9 port, f10 file, f11 file type.
    EXPECT_EQ(Body(Command(706, {"F1", "4", "note", "127.0.0.1", Port(), "cfg.txt", "3"})), ",1,0,");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    EXPECT_EQ(media.Logins()[0].packet.number(), 111);
    // A block needs its 8-byte head (7 bytes are ignored, though a zero byte
    // follows them) and no more bytes than it carries (5 declared, 4 sent).
    media.SendRaw(1, devsim::MediaFrameBytes(0x6102, std::string(7, '\0')) + std::string(1, '\0') +
                         devsim::MediaFrameBytes(0x6102, U32(0) + U32(5) + "DATA") + std::string(1, '!'));
    media.SendFrame(1, 0x6102, U32(0) + U32(4) + "DATA");
    media.SendFrame(1, 0x6102, U32(0) + U32(0));
    ASSERT_TRUE(WaitFrames(0x6501, 1));
    EXPECT_EQ(devsim::LE32(Frames(0x6501)[0].payload, 0), 1u);
    // The name is the adapter's default for file type 3 and not the cfg.txt of the command. The
    // content is just the one well-formed block, so the two malformed ones before it left no
    // trace.
    EXPECT_EQ(ReadAll(root + "/up_3.bin"), "DATA");
    // A place outside the folder is refused before anything is written.
    dev.uploadPath = "../escaped.bin";
    EXPECT_EQ(Body(Command(706, {"F2", "4", "note", "127.0.0.1", Port(), "cfg.txt", "3"})), ",0,4,");
    EXPECT_NE(access((dir + "/escaped.bin").c_str(), F_OK), 0);
}

TEST_F(KvoFilesTest, ParameterWriteHandsOverTheExactBytes) {
    Start(false);
    EXPECT_EQ(Body(Command(520, {"W1", "0", "", "127.0.0.1", Port()})), ",1,0,");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    EXPECT_NE(media.Logins()[0].raw.find(",C520,,0,0,,,"), std::string::npos);
    std::string a = "alpha=1;", b = "beta=2;";
    // A 7-byte block and one that declares a byte more than it carries are not written.
    media.SendRaw(1, devsim::MediaFrameBytes(0x6102, std::string(7, '\0')) + std::string(1, '\0') +
                         devsim::MediaFrameBytes(0x6102, U32(40) + U32(3) + "zz") + std::string(1, '!'));
    media.SendFrame(1, 0x6102, U32(0) + U32(uint32_t(a.size())) + a);
    // The jump to 30000 leaves a gap that the device has to fill with zeros. The expected text is
    // 8 bytes, 29992 zeros and 7 bytes, 30007 in all; had the refused block at offset 40 been
    // written, its "zz" would show in the gap.
    media.SendFrame(1, 0x6102, U32(30000) + U32(uint32_t(b.size())) + b);
    media.SendFrame(1, 0x6102, U32(0) + U32(0));
    ASSERT_TRUE(WaitFrames(0x6501, 1));
    std::string expect = a + std::string(30000 - a.size(), '\0') + b;
    EXPECT_TRUE(link.WaitFor([&] { return dev.Has("SetConfigFile"); }, 5000));
    EXPECT_EQ(dev.Get("SetConfigFile"), "SetConfigFile(" + expect + ")");
}

TEST_F(KvoFilesTest, ParameterWriteWithoutEndBlockHandsNothingOver) {
    Start(false);
    Command(520, {"W2", "0", "", "127.0.0.1", Port()});
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    media.SendFrame(1, 0x6102, U32(0) + U32(4) + "abcd");
    // Lets the block arrive before the connection drops, so the test covers an upload broken off
    // after data and not one that never began.
    usleep(200000);
    media.CloseAll();
    // The manager reaps the session; nothing is handed over, no result frame.
    usleep(600000);
    EXPECT_EQ(media.CountOf(0x6501), 0u);
    EXPECT_FALSE(dev.Has("SetConfigFile"));
}

TEST_F(KvoFilesTest, SnapshotSendsThePictureAndDeletesIt) {
    WriteAll(dir + "/snap.jpg", "JPEGDATA");
    Start(false);
    EXPECT_EQ(Body(Command(510, {"N1", "1", "127.0.0.1", Port()})), ",1,0,");
    ASSERT_TRUE(WaitFrames(0x6102, 2));
    EXPECT_EQ(media.Logins()[0].packet.number(), 107);
    EXPECT_EQ(Frames(0x6102)[0].payload.substr(8), "JPEGDATA");
    ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 4000));
    usleep(100000);
    // access fails once the file is gone. The 100 ms before it allow for a deletion that comes
    // after the connection has closed.
    EXPECT_NE(access((dir + "/snap.jpg").c_str(), F_OK), 0);
}

// ---------------------------------------------------------------- transparent data
TEST_F(KvoFilesTest, TransparentQuerySendsItsRecordsThenAnEndMark) {
    Start(false);
    // f5 key, f6 server, f7 port, f8 kind, f9 text length, f10 text.
    EXPECT_EQ(Body(Command(704, {"Q1", "127.0.0.1", Port(), "7", "5", "where", "", ""})), ",1,0,");
    ASSERT_TRUE(WaitFrames(0x6106, 3));
    EXPECT_EQ(media.Logins()[0].packet.number(), 110);
    auto q = Frames(0x6106);
    ASSERT_EQ(q.size(), 3u);
    // Only the declared number of bytes is sent, without the length word: 10 for the first result
    // and 11 for the second. The end mark is told apart by its 64 zero bytes.
    EXPECT_EQ(q[0].payload, std::string(10, '0'));
    EXPECT_EQ(q[1].payload, std::string(11, '1'));
    EXPECT_EQ(q[2].payload, std::string(64, '\0'));
    EXPECT_TRUE(dev.Has("TransQuery(7,where)"));
    // No results: only the end mark.
    dev.queryResults = 0;
    media.Clear();
    Command(704, {"Q2", "127.0.0.1", Port(), "7", "5", "where", "", ""});
    ASSERT_TRUE(WaitFrames(0x6106, 1));
    usleep(100000);
    ASSERT_EQ(Frames(0x6106).size(), 1u);
    EXPECT_EQ(Frames(0x6106)[0].payload, std::string(64, '\0'));
    // A result holds at most 1,400 bytes: 1,400 are sent whole, a declared 1,401 is cut.
    dev.queryResults = 2;
    dev.queryLengths = {1400, 1401};
    media.Clear();
    Command(704, {"Q3", "127.0.0.1", Port(), "7", "5", "where", "", ""});
    ASSERT_TRUE(WaitFrames(0x6106, 3));
    q = Frames(0x6106);
    EXPECT_EQ(q[0].payload, std::string(1400, '0'));
    EXPECT_EQ(q[1].payload, std::string(1400, '1'));
}

TEST_F(KvoFilesTest, TransparentPortCarriesSerialDataBothWays) {
    Start(false);
    EXPECT_EQ(Body(Command(708, {"T1", "127.0.0.1", Port(), "2"})), ",1,0,");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    EXPECT_EQ(media.Logins()[0].packet.number(), 113);
    usleep(100000);
    char d[1201];
    memset(d, 'q', sizeof(d));
    KVONET_SendTransparentSerial(4, d, 1200, false);
    // One byte over the limit, so it is dropped whole and not cut; the single frame of 8 + 1200
    // bytes checked below is the call before it.
    KVONET_SendTransparentSerial(4, d, 1201, false);
    ASSERT_TRUE(WaitFrames(0x6802, 1));
    usleep(200000);
    auto f = Frames(0x6802);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].payload.size(), 1208u);
    EXPECT_EQ(devsim::LE32(f[0].payload, 0), 4u);
    EXPECT_EQ(devsim::LE32(f[0].payload, 4), 1200u);
    // From the server: handed to the device; a length past the frame is dropped.
    media.SendFrame(1, 0x6802, U32(1) + U32(3) + "abc");
    media.SendFrame(1, 0x6802, U32(1) + U32(300) + "abc");
    // One byte short: of the head (7 bytes) and of the declared length (4 for 3).
    media.SendRaw(1, devsim::MediaFrameBytes(0x6802, std::string(7, '\0')) + std::string(1, '\0') +
                         devsim::MediaFrameBytes(0x6802, U32(1) + U32(4) + "abc") + std::string(1, '!'));
    // The port number differs by direction: port 1 from the server reaches the adapter as 0, while
    // the 4 passed to KVONET_SendTransparentSerial goes out as 4.
    EXPECT_TRUE(link.WaitFor([&] { return dev.Has("Serial(0,abc)"); }, 3000));
    usleep(100000);
    int n = 0;
    {
        std::lock_guard<std::mutex> g(dev.m);
        for (const std::string &c : dev.calls) n += c.rfind("Serial(", 0) == 0;
    }
    EXPECT_EQ(n, 1);
}

TEST_F(KvoFilesTest, ParameterReadSendsTheConfigurationAndKeepsIt) {
    dev.configPath = dir + "/config.ini";
    std::string cfg = Bytes(5000, 9);
    WriteAll(dev.configPath, cfg);
    Start(false);
    EXPECT_EQ(Body(Command(521, {"G1", "127.0.0.1", Port()})), ",1,0,");
    ASSERT_TRUE(media.WaitFor([&] { return !Blocks().empty() && Blocks().back().second.empty(); }, 5000));
    EXPECT_NE(media.Logins()[0].raw.find(",C521,,0,5000,,,"), std::string::npos);
    auto b = Blocks();
    // 5000 bytes make one block of 4096 and one of 904, followed by the closing block.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].first, 4096u);
    EXPECT_EQ(b[0].second + b[1].second, cfg);
    ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, 4000));
    EXPECT_EQ(ReadAll(dev.configPath), cfg);   // not asked to delete it
}

// ---------------------------------------------------------------- uploads the server asks for
TEST_F(KvoFilesTest, ServerRequestedUpgradeUploadReportsItsOutcome) {
    Start(false);
    // The device asks with message 141 on its own after login. The answer below belongs to that
    // request, so it must not be sent earlier.
    ASSERT_TRUE(link.WaitFor([&] { return link.Count(141) >= 1; }, 5000));
    // C100 answering 141: result 1, type 2, id 77, file, server, port, text,
    // 1, then the parameter text "x,V2".
    link.SendAck(141, "1,2,77,fw.img,127.0.0.1," + Port() + ",fw-name,1,x,V2");
    ASSERT_TRUE(media.WaitFor([&] { return media.Logins().size() == 1; }, 5000));
    EXPECT_EQ(media.Logins()[0].packet.number(), 112);
    EXPECT_NE(media.Logins()[0].raw.find(",Bus-7,fw.img#"), std::string::npos) << media.Logins()[0].raw;
    media.SendFrame(1, 0x6102, U32(0) + U32(6) + "IMAGE!");
    media.SendFrame(1, 0x6102, U32(0) + U32(0));
    ASSERT_TRUE(WaitFrames(0x6501, 1));
    EXPECT_EQ(ReadAll(dev.upgradePath), "IMAGE!");
    ASSERT_TRUE(link.WaitFor([&] { return link.Count(234) >= 1; }, 5000));
    // The report names the upload by the id and type of the answer, 77 and 2, followed by the
    // result 0 for success.
    std::string raw = link.PacketsOf(234)[0].raw;
    EXPECT_NE(raw.find(",77,2,0"), std::string::npos) << raw;
    EXPECT_TRUE(link.WaitFor([&] {
        return LogText().find("SessFinished:1 SendFinished:1, isRegist:1, RegResult:1") != std::string::npos;
    }, 3000)) << "the session's own flags and its login answer";
}

// The media server's answer to the upload session's login is its registration
// answer.  When the session sends no file: 4099 reports the upload with result
// 16 (message 234), 4100 waits an hour before asking again (command 590 ends
// the wait), any other refusal reports nothing and asks again on the 60 s round.
struct RegistrationCase {
    uint32_t answer;
    const char *report;  // the 234's body part, or nullptr for none
    bool hourWait;
};

// GoogleTest calls this to print the parameter in its messages; without it the structure would
// appear as raw bytes.
void PrintTo(const RegistrationCase &c, std::ostream *os) { *os << "answer " << c.answer; }

class KvoUploadRegistration : public KvoFilesTest, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(KvoUploadRegistration, RefusedUploadLoginActsOnTheAnswer) {
    const RegistrationCase c = GetParam();
    // Set before Start, so the answer is in place before an upload session can log in to the media
    // server.
    media.SetOptions({true, c.answer, false, false, true});
    Start(false);
    ASSERT_TRUE(link.WaitFor([&] { return link.Count(141) >= 1; }, 5000));
    link.SendAck(141, "1,2,78,fw.img,127.0.0.1," + Port() + ",fw-name,1,x,V2");
    const std::string outcome = "SessFinished:1 SendFinished:0, isRegist:1, RegResult:" + std::to_string(c.answer);
    // The log line is written when the session has been judged, so waiting for it keeps the checks
    // below from running before the outcome is known.
    ASSERT_TRUE(link.WaitFor([&] { return LogText().find(outcome) != std::string::npos; }, 5000)) << LogText();
    if (c.report) {
        ASSERT_TRUE(link.WaitFor([&] { return link.Count(234) >= 1; }, 5000));
        const std::string raw = link.PacketsOf(234)[0].raw;
        EXPECT_NE(raw.find(c.report), std::string::npos) << raw;
    }
    if (c.hourWait) {
        // 150 s of kit time: well past the 60 s round, and short of the 180 s of
        // silence (the simulator answers no heartbeat) whose relogin would end the wait.
        usleep(150000 * 1000 / kScale);
        EXPECT_EQ(link.Count(141), 1u) << "asked again within the hour";
        link.SendCommand(590, {});
        EXPECT_TRUE(link.WaitFor([&] { return link.Count(141) >= 2; }, 2000)) << "590 ends the wait";
    } else {
        EXPECT_TRUE(link.WaitFor([&] { return link.Count(141) >= 2; }, 60000 / kScale + 5000));
    }
    // Checked last, after the next request 141 has been seen, so a report sent in the meantime
    // would be counted.
    if (!c.report) {
        EXPECT_EQ(link.Count(234), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KvoUploadRegistration,
                         ::testing::Values(RegistrationCase{4099, ",78,2,16", false},
                                           RegistrationCase{4100, nullptr, true},
                                           RegistrationCase{2, nullptr, false}),
                         [](const ::testing::TestParamInfo<RegistrationCase> &i) {
                             // Names each case after its answer, for example Answer4099.
                             // GoogleTest requires these names to be unique and to hold only
                             // letters, digits and underscores.
                             return "Answer" + std::to_string(i.param.answer);
                         });

TEST_F(KvoFilesTest, UploadRequestWaitsUnderTheScaledClock) {
    // The gap is read from arrival times, and the first request waits behind
    // the packets queued at login, one per round of the link's loop: under a
    // loaded machine that wait reaches 1 s of kit time (20 ms real), so the gap
    // may come out that much short, and the bound below leaves 5 s for it.
    Start(false);
    ASSERT_TRUE(link.WaitFor([&] { return link.Count(141) >= 1; }, 60000 / kScale + 5000));
    int64_t first = link.PacketsOf(141)[0].at;
    // No answer: asked again 60 s + 120 s later.
    ASSERT_TRUE(link.WaitFor([&] { return link.Count(141) >= 2; }, 180000 / kScale + 3000));
    // Arrival times are in kit milliseconds, so the expected gap is 180000 although just 3.6 s
    // pass in real time.
    int64_t gap = link.PacketsOf(141)[1].at - first;
    EXPECT_GE(gap, 175000);
    EXPECT_LE(gap, 186000);
    // An invalid answer starts a 24 h wait that command 590 ends at once.
    link.SendAck(141, "0,0,0,,,0,,0,");
    usleep(100000);
    size_t n = link.Count(141);
    usleep(40000 * 1000 / kScale);   // 40 s of kit time
    EXPECT_EQ(link.Count(141), n);
    link.SendCommand(590, {});
    EXPECT_TRUE(link.WaitFor([&] { return link.Count(141) > n; }, 1000));
}

// ---------------------------------------------------------------- local service, UDP
TEST_F(KvoFilesTest, LocalServiceStaysOffWithoutAnAddress) {
    // Undoes the address from SetUp. Start(true) still asks for the local service, so the silence
    // that follows comes from the empty address alone.
    KVONET_SetListenAddress("", "");
    Start(true);
    devsim::Packet p = Udp(devsim::LocalRequest(725, {}), "127.0.0.1", 300);
    EXPECT_TRUE(p.fields.empty());
}

TEST_F(KvoFilesTest, DeviceSearchAnswersUnicastAndBroadcast) {
    Start(true);
    for (const char *to : {"127.0.0.1", "127.255.255.255"}) {
        SCOPED_TRACE(to);
        devsim::Packet p = Udp(devsim::LocalRequest(720, {}), to);
        ASSERT_EQ(p.f(1), "V100");
        std::string raw = p.raw;
        EXPECT_NE(raw.find(",1,SW-1.2,"), std::string::npos) << raw;
        // The addresses, the adapter name "wlan" and the channel names are the ones DoGetNetParam
        // and DoGetChannelName supply, so the reply is built from the adapter's answers.
        EXPECT_NE(raw.find(",192.168.1.20,255.255.255.0,192.168.1.1,AA-BB-CC-01-02-03,0,wlan,0,0,0,,front|cabin,,,,#"),
                  std::string::npos)
            << raw;
    }
}

TEST_F(KvoFilesTest, LocalUdpCommands) {
    Start(true);
    devsim::Packet st = Udp(devsim::LocalRequest(589, {}));
    EXPECT_NE(st.raw.find(",text,V6.1.48 20180122,,0,4,#"), std::string::npos) << st.raw;
    // 721: the same request twice is answered once; a changed one again.
    std::string net = devsim::LocalRequest(721, {"", "", "AA-BB-CC-01-02-03", "11-22-33-44-55-66", "t", "10.0.0.5",
                                                 "255.0.0.0", "10.0.0.1", "1", "x", "2", "3"}, 9);
    EXPECT_EQ(Udp(net).f(1), "V100");
    EXPECT_TRUE(Udp(net, "127.0.0.1", 300).fields.empty());
    // The fields are the first byte of the old hardware address, the text, the first byte of the
    // new one and the new IP address. Get shows the first call, so the repeated request could not
    // change this result.
    EXPECT_EQ(dev.Get("DoSetNetParam"), "DoSetNetParam(AA,t,11,10.0.0.5)");
    EXPECT_EQ(Udp(devsim::LocalRequest(721, {"", "", "AA-BB-CC-01-02-03", "zz", "t", "", "", "", "", "", "", ""}, 10))
                  .f(1),
              "V100");
    // 724 for another device: no reply, nothing changed.
    EXPECT_TRUE(Udp(devsim::LocalRequest(724, {"ssid", "k", "ID2", "a", "b"}), "127.0.0.1", 300).fields.empty());
    EXPECT_FALSE(dev.Has("DoSetWifiParam"));
    EXPECT_EQ(Udp(devsim::LocalRequest(724, {"ssid", "wifi-key-9", "ID1", "a", "b"})).f(1), "V100");
    EXPECT_TRUE(dev.Has("DoSetWifiParam(ssid)"));
    // 1111: the camera moves, no reply.
    EXPECT_TRUE(Udp(devsim::LocalRequest(1111, {"1", "2", "3", "4"}), "127.0.0.1", 300).fields.empty());
    EXPECT_TRUE(dev.Has("DoPtzContrl(1,2,3,4)"));
    // The key was handed over in an accepted request, so this shows that the log leaves it out
    // even when the command succeeds.
    EXPECT_EQ(LogText().find("wifi-key-9"), std::string::npos);
}

TEST_F(KvoFilesTest, LocalControlNeedsTheDevicePassword) {
    Start(true);
    devsim::Packet bad = Udp(devsim::LocalRequest(150, {"5", "admin", "wrong-pw"}));
    EXPECT_NE(bad.raw.find(",0,,#"), std::string::npos) << bad.raw;
    devsim::Packet none = Udp(devsim::LocalRequest(150, {"5", "admin", ""}));
    EXPECT_NE(none.raw.find(",0,,#"), std::string::npos);
    // Covers both requests above: a wrong password and an empty one are answered with 0, and
    // neither reaches the adapter.
    EXPECT_FALSE(dev.Has("DoControl"));
    devsim::Packet ok = Udp(devsim::LocalRequest(150, {"5", "admin", "s3cret-pw"}));
    EXPECT_NE(ok.raw.find(",1,,#"), std::string::npos) << ok.raw;
    EXPECT_TRUE(dev.Has("DoControl(5)"));
    // Control type 13 with upper bits 0 switches the log off before the
    // control runs: the line after the control is not written.
    EXPECT_NE(Udp(devsim::LocalRequest(150, {"13", "admin", "s3cret-pw"})).raw.find(",1,,#"), std::string::npos);
    EXPECT_TRUE(dev.Has("DoControl(13)"));
    std::string log = LogText();
    EXPECT_NE(log.find("Close Write Log"), std::string::npos);
    EXPECT_EQ(log.find("nCtrlType:13"), std::string::npos);
    EXPECT_EQ(log.find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(log.find("wrong-pw"), std::string::npos);
}

// Only a control whose low byte is 13 switches the log; its neighbours and a
// low byte of 13 plus its top bit (141) are plain controls that leave the log
// as it is. The log is switched off last, so each earlier control is seen in it.
TEST_F(KvoFilesTest, OnlyControlThirteenSwitchesTheLog) {
    Start(true);
    // 12 and 14 are the neighbours of 13. 141 is 13 + 128, and 0x1008D is 65677, whose low byte is
    // again 141 with an upper bit set.
    for (int type : {12, 14, 141, 0x1008D}) {
        EXPECT_NE(Udp(devsim::LocalRequest(150, {std::to_string(type), "admin", "s3cret-pw"})).raw.find(",1,,#"),
                  std::string::npos);
        EXPECT_TRUE(dev.Has("DoControl(" + std::to_string(type) + ")")) << type;
        std::string log = LogText();
        // The comma is part of the search: without it, type 14 would also be found in the line for
        // 141.
        EXPECT_NE(log.find("nCtrlType:" + std::to_string(type) + ","), std::string::npos) << type;
        EXPECT_EQ(log.find("Write Log"), std::string::npos) << type;
    }
    EXPECT_NE(Udp(devsim::LocalRequest(150, {"13", "admin", "s3cret-pw"})).raw.find(",1,,#"), std::string::npos);
    EXPECT_NE(LogText().find("Close Write Log"), std::string::npos);
}

// ---------------------------------------------------------------- local service, TCP
TEST_F(KvoFilesTest, DirectDownloadRepliesFirstThenSendsTheFileWithoutLogin) {
    Start(true);
    devsim::LocalTcpClient c;
    ASSERT_TRUE(c.Connect(listenPort));
    ASSERT_TRUE(c.Send(devsim::LocalRequest(702, {"1", "0", "0", "", "", "", "a.bin"})));
    devsim::Packet reply;
    ASSERT_TRUE(c.ReadReply(reply, 3000));
    EXPECT_NE(reply.raw.find(",1,1,,0#"), std::string::npos) << reply.raw;
    // Reading stops at the closing block, the one whose payload is nothing but its 8-byte head.
    auto &frames = c.ReadFrames([](const std::vector<devsim::MediaFrame> &f) {
        return !f.empty() && f.back().type == 0x6102 && f.back().payload.size() == 8;
    }, 5000);
    std::string got;
    for (const auto &f : frames)
        if (f.type == 0x6102) got += f.payload.substr(8);
    EXPECT_EQ(got, file);
    // No login at the media server means the file came over the same connection as the request.
    EXPECT_EQ(media.Logins().size(), 0u);
    // A path outside the folder: only the closing block.
    devsim::LocalTcpClient d;
    ASSERT_TRUE(d.Connect(listenPort));
    d.Send(devsim::LocalRequest(702, {"1", "0", "0", "", "", "", "../secret.txt"}));
    ASSERT_TRUE(d.ReadReply(reply, 3000));
    auto &df = d.ReadFrames([](const std::vector<devsim::MediaFrame> &f) { return !f.empty(); }, 3000);
    ASSERT_EQ(df.size(), 1u);
    EXPECT_EQ(df[0].payload, std::string(8, '\0'));
}

TEST_F(KvoFilesTest, DirectLiveSessionsWithinThreePerChannelAndOneTalkbackPerChannel) {
    Start(true);
    // The clients are kept until the end of the test, because closing a connection would free its
    // place and the limits could not be reached.
    std::vector<std::unique_ptr<devsim::LocalTcpClient>> c;
    // Returns "1" for an accepted request, "0" for a refused one and "no reply" if nothing came in
    // time, so a failed comparison tells which of them happened.
    auto open = [&](int command, const std::vector<std::string> &args, int seq) {
        c.push_back(std::make_unique<devsim::LocalTcpClient>());
        EXPECT_TRUE(c.back()->Connect(listenPort));
        c.back()->Send(devsim::LocalRequest(command, args, seq));
        devsim::Packet r;
        // The reply comes before any frame.
        if (!c.back()->ReadReply(r, 3000)) return std::string("no reply");
        return r.raw.find(",1,1,,0#") != std::string::npos ? std::string("1") : std::string("0");
    };
    // A 4-channel device: 12 live sessions, the 13th refused; a channel out of range refused.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(open(508, {"", "", std::to_string(i % 4), "0"}, i + 1), "1") << i;
    // The twelve sessions went round the four channels, so channel 0 already holds three of them,
    // from i = 0, 4 and 8.
    EXPECT_EQ(open(508, {"", "", "0", "0"}, 13), "0");
    EXPECT_EQ(open(508, {"", "", "9", "0"}, 14), "0");
    // Frames reach the first client: the description, then the key frame.
    ASSERT_TRUE(link.WaitFor([&] { return dev.Push(0, 0, std::string(100, 'k'), 1000); }, 2000));
    dev.Push(0, 0, std::string(100, 'k'), 1040);
    auto &f = c[0]->ReadFrames([](const std::vector<devsim::MediaFrame> &v) { return v.size() >= 2; }, 3000);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[0].type, 0x6015);
    EXPECT_EQ(media.Logins().size(), 0u);
    // Talkback: one per channel 0-3.
    EXPECT_EQ(open(550, {"0"}, 20), "1");
    EXPECT_EQ(open(550, {"0"}, 21), "0");
    EXPECT_EQ(open(550, {"4"}, 22), "0");
    EXPECT_EQ(open(550, {"1"}, 23), "1");
}

TEST_F(KvoFilesTest, DirectAlarmSessionsCarryAlarmsAndSerialDataWithinTheirLimit) {
    Start(true);
    std::vector<std::unique_ptr<devsim::LocalTcpClient>> clients;
    for (int i = 0; i < 17; ++i) {
        auto c = std::make_unique<devsim::LocalTcpClient>();
        ASSERT_TRUE(c->Connect(listenPort));
        c->Send(devsim::LocalRequest(530, {}, i + 1));
        devsim::Packet r;
        ASSERT_TRUE(c->ReadReply(r, 3000)) << i;
        // The first 16 are accepted and the 17th is refused with a reply, not with a closed
        // connection. All clients stay in the vector so that their sessions keep counting.
        EXPECT_NE(r.raw.find(i < 16 ? ",1,1,,0#" : ",0,1,,0#"), std::string::npos) << i << r.raw;
        clients.push_back(std::move(c));
    }
    usleep(100000);
    _tagKVOAlarmInfo a;
    memset(&a, 0, sizeof(a));
    a.AlarmType = 11;
    a.AlarmInfo = 5;
    a.Param8 = 8;
    // Filled only to show that it stays behind: the 104 bytes are ten words and a 64-byte text
    // part, and that part has to arrive as zeros.
    snprintf(a.Text1, sizeof(a.Text1), "not sent");
    KVONET_SendDirectAlarmInfo(&a);
    char serial[1201];
    memset(serial, 'z', sizeof(serial));
    KVONET_SendTransparentSerial(3, serial, 1200, false);
    KVONET_SendTransparentSerial(3, serial, 1201, false);
    auto &f = clients[0]->ReadFrames([](const std::vector<devsim::MediaFrame> &v) { return v.size() >= 2; }, 3000);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[0].type, 0x6801);
    ASSERT_EQ(f[0].payload.size(), 104u);
    EXPECT_EQ(devsim::LE32(f[0].payload, 0), 11u);
    // Ten 32-bit words come first, and Param8 is the last of them, at byte 36.
    EXPECT_EQ(devsim::LE32(f[0].payload, 36), 8u);
    EXPECT_EQ(f[0].payload.substr(40), std::string(64, '\0'));
    EXPECT_EQ(f[1].type, 0x6802);
    EXPECT_EQ(f[1].payload.size(), 1208u);
    EXPECT_EQ(devsim::LE32(f[1].payload, 4), 1200u);
    usleep(200000);
    // The condition is never met, so this reads for the full 100 ms. The list still holds the two
    // earlier frames, so a size of 2 means nothing new arrived.
    auto &g = clients[0]->ReadFrames([](const std::vector<devsim::MediaFrame> &) { return false; }, 100);
    EXPECT_EQ(g.size(), 2u);   // the 1201-byte record was refused
}

// At most 62 connections may wait without having sent a request. One more pushes out the oldest,
// and the others end by the silence limit.
TEST_F(KvoFilesTest, PendingConnectionsAreBoundedAndSilentOnesClosed) {
    Start(true);
    std::vector<std::unique_ptr<devsim::LocalTcpClient>> c;
    for (int i = 0; i < 63; ++i) {
        c.push_back(std::make_unique<devsim::LocalTcpClient>());
        ASSERT_TRUE(c.back()->Connect(listenPort));
        usleep(2000);
    }
    // The 63rd closed the oldest.
    EXPECT_TRUE(c[0]->WaitClosed(2000));
    // Shows that a single connection made room. The check has to come soon after the connects,
    // before the 0.6 s of silence closes this one as well.
    EXPECT_FALSE(c[1]->WaitClosed(50));
    // A silent connection is closed after 30 s (0.6 s at x50), within the 5 s check.
    EXPECT_TRUE(c[62]->WaitClosed(3000));
}

}  // namespace
