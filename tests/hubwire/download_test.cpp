// List and configuration downloads, hostile replies, and the upgrade-file
// classification, through the exports against the simulator.
#include "DataFixture.h"

using namespace hwtest;
using fleetsim::Bytes;

namespace {

// Run takes an opened handle from registering the callback to stop and returns all that was
// recorded. Messages reduces such a sequence to its message numbers, so that replies in different
// forms can be compared.
class DownloadTest : public DataSim {
protected:
    // Runs a download to its end message; returns the callback sequence.
    std::vector<DownRec> Run(void* h, int (*start)(void*), bool lengthCB = false) {
        Recorder<DownRec> rec;
        if (lengthCB) HUBWIRE_DEVRegDevDownDataCBEx(h, &rec, &OnDownLen);
        else HUBWIRE_DEVRegDevDownCBEx(h, &rec, &OnDownPlain);
        EXPECT_EQ(start(h), 0);
        // Waits about five seconds at most. On a timeout the sequence is returned as it stands,
        // and the caller's comparison fails.
        for (int i = 0; i < 1000; ++i) {
            auto items = rec.Items();
            // The last record has to be message 2 or 3 with length 4 or -1. The same numbers with
            // another length do not end the wait.
            if (!items.empty() && (items.back().message == 3 || items.back().message == 2) &&
                (items.back().length == 4 || items.back().length == -1))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The handle holds the address of rec, a local, so the download has to be stopped before
        // the function returns.
        EXPECT_EQ(HUBWIRE_DEVStopDevDownEx(h), 0);
        return rec.Items();
    }
    static std::vector<int> Messages(const std::vector<DownRec>& v) {
        std::vector<int> m;
        for (auto& r : v) m.push_back(r.message);
        return m;
    }
};

// Fixes the two extra arguments at 0, so that the export fits the one-argument start pointer Run
// takes.
int StartDev(void* h) { return HUBWIRE_DEVStartDevDownEx(h, 0, 0); }

TEST_F(DownloadTest, JT808DeviceListPlainAndZippedGiveTheSameSequence) {
    Login();
    std::vector<std::vector<DownRec>> runs;
    for (bool zipped : {false, true}) {
        Reply(2, 76, zipped ? fleetsim::DevListZipped(2, 3, 1) : fleetsim::DevListPlain(2, 3, 1));
        void* h = nullptr;
        ASSERT_EQ(HUBWIRE_DEVOpenDevDownEx(&h), 0);
        runs.push_back(Run(h, &StartDev));
        HUBWIRE_DEVCloseDevDownEx(h);
    }
    // The builder's counts 2, 3 and 1 come back as two messages 1, three messages 0 and one
    // message 4, followed by the end message 3.
    EXPECT_EQ(Messages(runs[0]), (std::vector<int>{1, 1, 0, 0, 0, 4, 3}));
    EXPECT_EQ(Messages(runs[1]), Messages(runs[0]));
    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 2, 76));
    // One request for each run, so neither form of the reply made the client ask again.
    ASSERT_EQ(req.size(), 2u);
    ASSERT_EQ(req[0].payloadSize(), 4u);
    EXPECT_EQ(Bytes(req[0].payload(), req[0].payload() + 4), (Bytes{1, 0, 1, 0}));
}

TEST_F(DownloadTest, LengthCallbackGetsWholeBufferAndTail) {
    Login();
    Bytes plain = fleetsim::DevListPlain(1, 2, 0);
    // Three bytes behind the last record. Message 5 has to deliver the whole buffer with them
    // included, and message 6 the tail of length 3 by itself.
    plain.insert(plain.end(), {9, 9, 9});
    Reply(2, 76, plain);
    void* h = nullptr;
    HUBWIRE_DEVOpenDevDownEx(&h);
    auto seq = Run(h, &StartDev, true);
    ASSERT_EQ(seq.size(), 3u);
    EXPECT_EQ(seq[0].message, 5);
    EXPECT_EQ(seq[0].length, int(plain.size()));
    EXPECT_EQ(seq[1].message, 6);
    EXPECT_EQ(seq[1].length, 3);
    EXPECT_EQ(seq[2].message, 3);
    HUBWIRE_DEVCloseDevDownEx(h);
}

TEST_F(DownloadTest, OlderServerUsesDeviceListEx) {
    LoginVersion(1);
    // After a login with version 1 the client asks with subtype 32 instead of 76. This list has
    // two counts, so no message 4 appears in the sequence.
    Reply(2, 32, fleetsim::DevListEx(2, 3));
    void* h = nullptr;
    HUBWIRE_DEVOpenDevDownEx(&h);
    EXPECT_EQ(Messages(Run(h, &StartDev)), (std::vector<int>{1, 1, 0, 0, 0, 3}));
    HUBWIRE_DEVCloseDevDownEx(h);
    EXPECT_EQ(sim.Log().Count(fleetsim::Is(fleetsim::Transport::Tcp, 2, 32)), 1u);
}

TEST_F(DownloadTest, MapTablePlainAndZipped) {
    Login();
    for (bool zipped : {false, true}) {
        SCOPED_TRACE(zipped);
        Reply(6, 21, zipped ? fleetsim::MapTabZipped(2, 1) : fleetsim::MapTabPlain(2, 1));
        void* h = nullptr;
        HUBWIRE_DEVOpenMapTabDown(&h);
        Recorder<DownRec> rec;
        HUBWIRE_DEVRegMapTabDownCB(h, &rec, &OnDownPlain);
        ASSERT_EQ(HUBWIRE_DEVStartMapTabDown(h), 0);
        // Two messages 4, one message 5 and the end message make four, the same for both forms.
        ASSERT_TRUE(rec.WaitCount(4, 5000));
        EXPECT_EQ(Messages(rec.Items()), (std::vector<int>{4, 4, 5, 3}));
        HUBWIRE_DEVCloseMapTabDown(h);
    }
}

TEST_F(DownloadTest, ResultByteOnEveryTryEndsWithMessage2) {
    Login();
    // The result byte 7 comes back on each request. The client asks twice, as the log count below
    // shows, and reports one end message with the 7 as its data.
    Reply(6, 3, {}, 7);
    void* h = nullptr;
    HUBWIRE_DEVOpenArmShieldDown(&h);
    Recorder<DownRec> rec;
    // Reads data as an int, which suits the end message expected here; -1 stands for a null
    // pointer.
    HUBWIRE_DEVRegArmShieldDownCB(h, &rec, [](int m, void* data, void* user) {
        static_cast<Recorder<DownRec>*>(user)->Add({m, data ? *static_cast<int*>(data) : -1, 0, ""});
    });
    ASSERT_EQ(HUBWIRE_DEVStartArmShieldDown(h), 0);
    EXPECT_EQ(HUBWIRE_DEVStartArmShieldDown(h), 1);
    ASSERT_TRUE(rec.WaitCount(1, 5000));
    auto items = rec.Items();
    EXPECT_EQ(items[0].message, 2);
    EXPECT_EQ(items[0].index, 7);
    EXPECT_EQ(sim.Log().Count(fleetsim::Is(fleetsim::Transport::Tcp, 6, 3)), 2u);
    EXPECT_EQ(HUBWIRE_DEVStopArmShieldDown(h), 0);
    EXPECT_EQ(HUBWIRE_DEVStopArmShieldDown(h), 1);
    HUBWIRE_DEVCloseArmShieldDown(h);
}

TEST_F(DownloadTest, RecordListsAndSections) {
    Login();
    // Device states with the length callback: the whole reply once.
    Bytes states(3 * 104, 1);
    Reply(2, 13, states);
    void* h = nullptr;
    HUBWIRE_DEVOpenDevStatusDown(&h);
    // Device numbers lie in slots of 32 bytes, "A" at 0 and "B" at 32. The initializer zeroes the
    // rest of the array, which ends both texts.
    char idnos[64] = "A";
    std::strcpy(idnos + 32, "B");
    HUBWIRE_DEVSetStatusDevice(h, idnos, 2);
    Recorder<DownRec> rec;
    HUBWIRE_DEVRegDevStatusCBEx(h, &rec, &OnDownLen);
    HUBWIRE_DEVStartDevStatusDown(h);
    ASSERT_TRUE(rec.WaitCount(2, 5000));
    EXPECT_EQ(rec.Items()[0].message, 1);
    // Three states of 104 bytes arrive as one block of 312, so the second record waited for is the
    // end message.
    EXPECT_EQ(rec.Items()[0].length, 312);
    HUBWIRE_DEVCloseDevStatusDown(h);

    // User configuration with flag word 0x05: sections 0 and 2.
    Bytes cfg(4 + 4 + 144, 0);
    // 0x05 has bits 0 and 2 set. The index reported is the bit number and not a running count, so
    // 2 follows 0 directly.
    fleetsim::PutU32(cfg.data(), 0x05);
    Reply(6, 49, cfg);
    HUBWIRE_DEVOpenUserInfoDown(&h);
    Recorder<DownRec> idx;
    HUBWIRE_DEVRegUserInfoDownCB(h, &idx, &OnDownIndex);
    HUBWIRE_DEVStartUserInfoDown(h);
    ASSERT_TRUE(idx.WaitCount(3, 5000));
    auto items = idx.Items();
    EXPECT_EQ(items[0].index, 0);
    EXPECT_EQ(items[1].index, 2);
    EXPECT_EQ(items[2].message, 3);
    HUBWIRE_DEVCloseUserInfoDown(h);

    // Reminders of kind 5: n records of length 0, the block, no tail.
    Bytes rem(4 + 16 + 8, 0);
    // The count of 2 gives two records that carry the kind 5 as their index, then the block with
    // index 0, then the end message: four in all.
    fleetsim::PutU32(rem.data(), 2);
    Reply(6, 90, rem);
    HUBWIRE_RMOpenRemindInfo(&h, 5, nullptr);
    int ids[2] = {1, 2};
    EXPECT_EQ(HUBWIRE_RMSetRemindIDs(h, ids, 2), 1);
    Recorder<DownRec> rm;
    HUBWIRE_RMSetRemindInfoCB(h, &rm, &OnDownIndex);
    HUBWIRE_RMStartRemindInfo(h);
    ASSERT_TRUE(rm.WaitCount(4, 5000));
    auto r = rm.Items();
    EXPECT_EQ(r[0].index, 5);
    EXPECT_EQ(r[1].index, 5);
    EXPECT_EQ(r[2].index, 0);
    EXPECT_EQ(r[3].message, 3);
    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 6, 90));
    ASSERT_EQ(req.size(), 1u);
    // The kind is at 0 and the number of ids at 20. The two ids of four bytes each bring 24 up to
    // 32.
    EXPECT_EQ(req[0].payloadSize(), 32u);
    EXPECT_EQ(U32(req[0].payload()), 5u);
    EXPECT_EQ(U32(req[0].payload() + 20), 2u);
    HUBWIRE_RMCloseRemindInfo(h);
}

TEST_F(DownloadTest, CommandsRunAsDownloads) {
    Login();
    Reply(6, 66, {});
    void* h = nullptr;
    Recorder<DownRec> rec;
    int ids[3] = {1, 2, 3};
    // The command sends its request and hands back a download handle in one call, so the recorder
    // has to exist before it. The handle is given back with the release export, not with a close
    // of its own.
    ASSERT_EQ(HUBWIRE_MCDelDevFence(ids, 3, &rec, &OnDownPlain, &h), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(rec.WaitCount(2, 5000));
    EXPECT_EQ(Messages(rec.Items()), (std::vector<int>{1, 3}));
    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 6, 66));
    ASSERT_EQ(req.size(), 1u);
    // The count 3 and three ids, 4 + 3 * 4 bytes.
    EXPECT_EQ(req[0].payloadSize(), 16u);
    EXPECT_EQ(U32(req[0].payload()), 3u);
    EXPECT_EQ(HUBWIRE_CMDReleaseHandle(h), 0);
}

// Hostile replies: counts larger than the data, sizes of 0, lengths that
// wrap, zip bombs. Only whole records present are reported; nothing crashes.
TEST_F(DownloadTest, HostileRepliesReportOnlyWhatIsPresent) {
    Login();
    struct Case {
        const char* name;
        uint8_t mainType;
        uint16_t sub;
        Bytes reply;
        int (*open)(void**);
        size_t records;  // record messages before the end message
    };
    // Builds a reply from 32-bit words followed by extra zero bytes. The buffer grows before each
    // PutU32, which writes into bytes that must already exist.
    auto counts = [](std::initializer_list<uint32_t> v, size_t extra) {
        Bytes b;
        for (uint32_t x : v) {
            b.resize(b.size() + 4);
            fleetsim::PutU32(&b[b.size() - 4], x);
        }
        b.resize(b.size() + extra, 0);
        return b;
    };
    // In the 28-byte head the 16-bit value at 12 places the archive: 16 goes with an archive that
    // follows at byte 28, while the 0xFFFF in wrapH points far behind the end of the reply.
    Bytes bombDev(28, 0);
    fleetsim::PutU16(&bombDev[12], 16);
    fleetsim::PutU32(&bombDev[16], 0);
    fleetsim::PutU32(&bombDev[20], 1000000);
    // The entry declares 4,000,000,000 bytes, which fits an unsigned 32-bit number but turns
    // negative in a signed one.
    Bytes bomb = fleetsim::ZipBomb("Device", 4000000000ull, 1 << 20);
    bombDev.insert(bombDev.end(), bomb.begin(), bomb.end());
    Bytes liar(28, 0);
    fleetsim::PutU16(&liar[12], 16);
    fleetsim::PutU32(&liar[20], 5);
    Bytes lie = fleetsim::ZipBomb("Device", 1000, 1 << 20);  // inflates past its declared size
    liar.insert(liar.end(), lie.begin(), lie.end());
    Bytes wrapH(28, 0);
    fleetsim::PutU16(&wrapH[12], 0xFFFF);
    // The count 1 and its 160 bytes give the single record expected. The tail's two words of
    // 0xFFFFFFFF would overflow a 32-bit product, and no record may come from them.
    Bytes online = counts({1}, 160);
    Bytes tail = counts({0xFFFFFFFFu, 0xFFFFFFFFu}, 20);
    online.insert(online.end(), tail.begin(), tail.end());
    Bytes mapBomb(12, 0);
    mapBomb[8] = 1;
    fleetsim::PutU32(&mapBomb[0], 100);
    Bytes mb = fleetsim::ZipBomb("Marker", 700ull << 20, 1 << 20);
    mapBomb.insert(mapBomb.end(), mb.begin(), mb.end());
    // In the first row 104 * 2 + 50 bytes hold two whole records of the three announced, and the
    // 50 left over are not reported. For the alarm shields 0xFFFFFFFF * 4 wraps in 32 bits to
    // 0xFFFFFFFC, yet just the two words present count.
    const Case cases[] = {
        {"device list counts beyond data", 2, 76, counts({3, 1000000, 4000000000u}, 104 * 2 + 50), &HUBWIRE_DEVOpenDevDownEx, 2},
        {"zip bomb device list", 2, 76, bombDev, &HUBWIRE_DEVOpenDevDownEx, 0},
        {"entry larger than declared", 2, 76, liar, &HUBWIRE_DEVOpenDevDownEx, 0},
        {"archive offset past the end", 2, 76, wrapH, &HUBWIRE_DEVOpenDevDownEx, 0},
        {"empty reply", 2, 76, {}, &HUBWIRE_DEVOpenDevDownEx, 0},
        {"alarm shields count wraps", 6, 3, counts({0xFFFFFFFFu, 7, 8}, 0), &HUBWIRE_DEVOpenArmShieldDown, 2},
        {"online users with wrapping record size", 6, 96, online, [](void** h) { return HUBWIRE_CUOpenOnlineStatusQuery(h, "u", 0); }, 1},
        {"map table bomb", 6, 21, mapBomb, &HUBWIRE_DEVOpenMapTabDown, 0},
        {"fences of size zero count", 6, 64, counts({0}, 604), &HUBWIRE_USROpenDevFence, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.mainType, c.sub, c.reply);
        void* h = nullptr;
        ASSERT_EQ(c.open(&h), 0);
        Recorder<DownRec> rec;
        HUBWIRE_DEVRegDevDownCBEx(h, &rec, &OnDownPlain);  // the plain setter is shared by the family
        // Start and close are shared across the kinds of handle too, so one loop body serves all
        // the openers in the table.
        ASSERT_EQ(HUBWIRE_DEVStartDevDownEx(h, 0, 0), 0);
        ASSERT_TRUE(rec.WaitCount(c.records + 1, 10000));
        // The pause gives a surplus record or a second end message time to arrive before the exact
        // count is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto items = rec.Items();
        ASSERT_EQ(items.size(), c.records + 1);
        // A damaged body still ends with message 3; a bad head, as in the next test, ends with
        // message 2.
        EXPECT_EQ(items.back().message, 3);
        HUBWIRE_DEVCloseDevDownEx(h);
    }
}

TEST_F(DownloadTest, ReplyHeadDeclaringTooMuchIsRefused) {
    Login();
    // The message is built properly with 8 bytes of payload, and then its length word at offset 8
    // is overwritten. Adding a 48-byte head to 0xFFFFFFF0 would wrap to 32 and look small.
    sim.SetTcpHandler(6, 3, [](const fleetsim::Received&) {
        Bytes m = fleetsim::MakeMessage(6, 4, 0, 0, "", Bytes(8, 0));
        fleetsim::PutU32(&m[8], 0xFFFFFFF0u);  // total wraps any 32-bit sum
        return std::optional<Bytes>(m);
    });
    void* h = nullptr;
    HUBWIRE_DEVOpenArmShieldDown(&h);
    Recorder<DownRec> rec;
    HUBWIRE_DEVRegArmShieldDownCB(h, &rec, &OnDownPlain);
    HUBWIRE_DEVStartArmShieldDown(h);
    ASSERT_TRUE(rec.WaitCount(1, 5000));
    EXPECT_EQ(rec.Items()[0].message, 2);
    HUBWIRE_DEVCloseArmShieldDown(h);
}

// ------------------------------------------------- upgrade-file classification
TEST_F(DownloadTest, UpgradeFileClassificationTable) {
    // The filler 0x41 leaves no zero byte behind the leading word, so a text placed in the file
    // needs its own terminator.
    auto u32 = [](uint32_t v, size_t size) {
        Bytes b(size, 0x41);
        fleetsim::PutU32(b.data(), v);
        return b;
    };
    Bytes named = u32(0xAABBCCDDu, 200);
    // Eleven bytes are the ten characters and the zero that ends them; without it the name would
    // run on into the filler.
    std::memcpy(&named[4], "FIRMWARE-7\0", 11);
    // 8 + 34 + 10 + 3 = 55 characters. The expected name takes the ten before the extension and
    // adds the file size, 10.
    std::string longName = "kqd5819_" + std::string(34, 'x') + "ABCDEFGHIJ" + ".UP";
    ASSERT_EQ(longName.size(), 55u);
    struct Case {
        const char* label;
        std::string file;
        Bytes bytes;
        uint32_t kind;
        std::string name;
    };
    // The first three rows set the size limit for a mark: 92 bytes are enough, 91 are not. The
    // parameter file is named by its first eight bytes in lower-case hex, 'Y' and '3' giving 59
    // and 33, and the ninth byte is left out. The .sw name is cut to three characters and gets the
    // size 20.
    std::vector<Case> cases = {
        {"mark 1", "fw.bin", u32(0xC9B3BED6u, 100), 1, "fw.bin"},
        {"mark 2", "fw2.bin", u32(0x20120905u, 92), 1, "fw2.bin"},
        {"mark 1 too short", "short.bin", u32(0xC9B3BED6u, 91), 3, "short.bin"},
        {"named inside", "any.bin", named, 1, "FIRMWARE-7"},
        {"55-character name", longName, Bytes(10, 1), 1, "ABCDEFGHIJ_10"},
        {"parameter file", "p.cfg", Bytes{0xAB, 1, 2, 3, 'Y', '3', 0, 0, 9}, 3, "ab01020359330000"},
        {"ordinary file", "plain.txt", Bytes(20, 'z'), 3, "plain.txt"},
        {"three bytes", "tiny.bin", Bytes{1, 2, 3}, 3, "tiny.bin"},
        {".sw name", ".swabcd", Bytes(20, 'z'), 3, ".sw_20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = WriteFile(c.file, c.bytes);
        _tagDevUpgradeFileInfo info;
        // The fill differs from the zeroed winfo below, so the final memcmp passes only if the
        // export writes every byte of the structure, the unused end of the name included.
        std::memset(&info, 0x5A, sizeof(info));
        EXPECT_EQ(HUBWIRE_GetDevUpgradeFileInfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.fileKind, c.kind);
        EXPECT_EQ(info.fileSize, c.bytes.size());
        // The length is bounded by 32, so a name that fills the field without a terminator is
        // still read within it.
        EXPECT_EQ(std::string(info.name, strnlen(info.name, 32)), c.name);
        // Widens the path one char at a time, which is right for ASCII paths and would garble
        // multibyte ones.
        std::wstring wide(path.begin(), path.end());
        _tagDevUpgradeFileInfo winfo{};
        EXPECT_EQ(HUBWIRE_GetDevUpgradeFileInfoW(wide.c_str(), &winfo), 0);
        EXPECT_EQ(std::memcmp(&info, &winfo, sizeof(info)), 0);
    }
}

}  // namespace
