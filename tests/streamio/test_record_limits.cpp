// The edges of the record search and download exports against the simulator:
// the device number one character over the 31 its field keeps (in the
// search by date, the directory search and the download), the download's
// file name at the 227 characters its field keeps, and the named server's
// address at the 31 characters it keeps: the 32-character text below names
// another loopback address, so a server kept with one character too many is
// not reached (the texts are numeric: no name is looked up).
#include "RecordFixture.h"

using namespace records_test;

namespace {

const std::string kDev(32, 'W');
// 31 characters: 127.0.0.1 (the last part is octal); with one more "1": 127.0.0.9.
const std::string kServer31 = "127.0.0." + std::string(22, '0') + "1";
const std::string kServer32 = kServer31 + "1";

class RecordLimits : public RecordSim {
protected:
    void* Search(const char* dev, int kind, Sink* sink) {
        void* h = nullptr;
        EXPECT_EQ(STREAMIO_SFOpenSrchFile(&h, dev, kind, 2), 0);
        STREAMIO_SFSetSearchMsgCB(h, sink, &Sink::OnMsg);
        STREAMIO_SFSetSearchFileCB(h, sink, &Sink::OnFile);
        return h;
    }
};

TEST_F(RecordLimits, ServerAddressKeeps31) {
    ASSERT_EQ(kServer31.size(), 31u);
    data.ServeRecordings(store);
    Sink sink;
    void* h = Search("D1", 2, &sink);
    ASSERT_EQ(STREAMIO_SFSetRealServer(h, kServer32.c_str(), dir.Port(), ""), 0);
    ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 5, 1, 2, 0, 86399, 0), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    EXPECT_EQ(sink.Files().size(), 2u);
    EXPECT_EQ(dir.Log().Count(fleetsim::Is(fleetsim::Transport::Udp, 3, 18)), 1u);
    STREAMIO_SFCloseSearchFile(h);

    const fleetsim::Recording r = Rec("D1", 0);
    const std::string path = folder + "/named.264";
    void* d = nullptr;
    ASSERT_EQ(STREAMIO_DFOpenDownFile(&d, 0), 0);
    Sink got;
    STREAMIO_DFSetDFileMsgCB(d, &got, &Sink::OnMsg);
    ASSERT_EQ(STREAMIO_DFSetRealServer(d, kServer32.c_str(), dir.Port(), ""), 0);
    _tagGPSFile f = RecordOf(r);
    ASSERT_EQ(STREAMIO_DFStartDownFile(d, &f, path.c_str()), 0);
    ASSERT_TRUE(got.WaitCode(3, 20000));
    EXPECT_EQ(ReadAll(path), r.Content(0, r.size));
    STREAMIO_DFCloseDownFile(d);
}

// The device number of 32 characters: both searches ask with its first 31.
TEST_F(RecordLimits, SearchesSendTheDeviceNumberWith31) {
    data.ServeRecordings(store);
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        dir.Log().Clear();
        data.Log().Clear();
        Sink sink;
        void* h = Search(kDev.c_str(), kind, &sink);
        ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 4, 1, 2, 0, 86399, 0), 0);
        ASSERT_TRUE(sink.WaitCode(3));
        const std::string want = std::string(31, 'W') + '\0';
        if (kind == 1) {
            auto lookups = dir.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, 3, 1));
            ASSERT_EQ(lookups.size(), 1u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(lookups[0].payload()) + 8, 32), want);
        } else {
            // Without a named server the directory searches itself.
            auto reqs = dir.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, 9));
            ASSERT_EQ(reqs.size(), 1u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(reqs[0].payload()), 32), want);
        }
        STREAMIO_SFCloseSearchFile(h);
    }
}

// The download names the file with at most 227 characters and the device
// with 31, both from a record whose fields have no terminator.
TEST_F(RecordLimits, DownloadRequestTextsAtTheirFields) {
    data.ServeRecordings(store);
    _tagGPSFile f = RecordOf(Rec("D1", 0));
    std::memset(f.szFile, 'n', sizeof(f.szFile));
    std::memset(f.szDevIDNO, 'W', sizeof(f.szDevIDNO));
    void* d = nullptr;
    ASSERT_EQ(STREAMIO_DFOpenDownFile(&d, 0), 0);
    Sink got;
    STREAMIO_DFSetDFileMsgCB(d, &got, &Sink::OnMsg);
    ASSERT_EQ(STREAMIO_DFStartDownFile(d, &f, (folder + "/x.264").c_str()), 0);
    ASSERT_TRUE(data.Log().WaitFor(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5), 1, 10000));
    auto links = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5));
    ASSERT_FALSE(links.empty());
    const char* b = reinterpret_cast<const char*>(links[0].payload());
    EXPECT_EQ(std::string(b + 4, 32), std::string(31, 'W') + '\0');
    EXPECT_EQ(std::string(b + 36, 240), std::string(227, 'n') + std::string(13, '\0'));
    EXPECT_EQ(std::string(b + 300, 32), std::string(31, 'W') + '\0');
    STREAMIO_DFCloseDownFile(d);
}

}  // namespace
