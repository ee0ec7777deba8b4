// Record downloads against the simulator on loopback: resume from the local
// file's size, a cut link, gaps and overwrites, reconnect on the server's
// code, empty files, and a full disk (a file size limit in a child process).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "RecordFixture.h"

using namespace records_test;
using fleetsim::DataFrame;
using fleetsim::Frame;

namespace {

// Opens a download, lets the simulated data server feed it, then checks the local file's bytes,
// the requests the server logged and the messages the callback collected. The sink is a member, so
// it is still alive when a test closes its handle at the end of the body.
class RecordDownload : public RecordSim {
protected:
    // The callback is bound before the caller can start a download, so an early message cannot be
    // missed.
    void* Open() {
        void* h = nullptr;
        EXPECT_EQ(STREAMIO_DFOpenDownFile(&h, 0), 0);
        EXPECT_NE(h, nullptr);
        STREAMIO_DFSetDFileMsgCB(h, &sink, &Sink::OnMsg);
        return h;
    }
    // The download's opening requests in the order they arrived, one for each link, so a reconnect
    // shows up as a further entry.
    std::vector<fleetsim::Received> Links() { return data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5)); }
    Sink sink;
};

TEST_F(RecordDownload, ResumesFromTheLocalFileAcrossACutLink) {
    const fleetsim::Recording r = Rec("D1", 2);
    const Bytes source = r.Content(0, r.size);
    const std::string path = folder + "/part.264";
    // The local part must be a true prefix of the source: the download goes on at byte 1000 and
    // the final comparison covers the whole file.
    WriteAll(path, Bytes(source.begin(), source.begin() + 1000));
    data.ServeRecordings(store, {20000}, 2048, 10);  // the first link is cut after 20000 bytes
    void* h = Open();
    _tagGPSFile f = RecordOf(r);
    f.Server324 = 0x77;
    ASSERT_EQ(STREAMIO_DFStartDownFile(h, &f, path.c_str()), 0);
    EXPECT_EQ(STREAMIO_DFStartDownFile(h, &f, path.c_str()), 1);  // running
    ASSERT_TRUE(sink.WaitCode(3, 20000));
    EXPECT_EQ(ReadAll(path), source);

    auto links = Links();
    ASSERT_EQ(links.size(), 2u);
    // The offsets below count from the start of the request block. The device number stands in it
    // twice, at 4 and at 300, and the word at 356 is the number of bytes already held locally.
    const uint8_t* b = links[0].payload();
    EXPECT_EQ(U32(b), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "D1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 36)), r.name);
    EXPECT_EQ(U32(b + 276), r.baseOffset);
    EXPECT_EQ(U32(b + 292), uint32_t(r.begin));
    EXPECT_EQ(U32(b + 296), uint32_t(r.end));
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 300), "D1");
    EXPECT_EQ(U32(b + 332), r.channel);
    EXPECT_EQ(U32(b + 336), r.size);
    EXPECT_EQ(U32(b + 340), r.fileType);
    EXPECT_EQ(U32(b + 344), r.recordKind);
    EXPECT_EQ(U32(b + 348), 0x77u);
    EXPECT_EQ(U32(b + 352), 0u);
    EXPECT_EQ(U32(b + 356), 1000u);
    // 1000 bytes were there at the start and the first link brought 20000, so the second request
    // carries 21000.
    EXPECT_EQ(U32(links[1].payload() + 356), 21000u);  // the reconnect asks for the rest

    // Progress: at most once a second, growing, and the end last.
    auto msgs = sink.Msgs();
    std::vector<Msg> progress;
    for (const Msg& m : msgs)
        if (m.code == 4) progress.push_back(m);
    // With fewer than two reports the loop below would compare nothing.
    ASSERT_GE(progress.size(), 2u);
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].tick - progress[i - 1].tick, 1000u);
        EXPECT_GT(progress[i].value, progress[i - 1].value);
    }
    // Reports are spaced out, so the last one may fall short of the full size; completion is told
    // by code 3 alone.
    EXPECT_LE(progress.back().value, int(r.size));
    EXPECT_EQ(msgs.back().code, 3);
    int rate = -1;
    EXPECT_EQ(STREAMIO_DFGetFlowRate(h, &rate), 0);
    EXPECT_GE(rate, 0);
    EXPECT_EQ(STREAMIO_DFStopDownFile(h), 0);
    EXPECT_EQ(ReadAll(path), source);
    EXPECT_EQ(STREAMIO_DFCloseDownFile(h), 0);
}

// Frame offsets count from BaseOffset 5000, so the local position is the offset less 5000: 6000
// lands at 1000, 8000 at 3000 and 5500 at 500. The last data frame would land at 20001, beyond the
// record's 10000 bytes.
TEST_F(RecordDownload, GapsOverwritesAndFramesThatAreNoPartOfTheFile) {
    const std::string path = folder + "/gaps.264";
    WriteAll(path, Bytes(1000, 'a'));
    _tagGPSFile f{};
    std::strcpy(f.szFile, "/mnt/sd/x.264");
    std::strcpy(f.szDevIDNO, "D1");
    f.BaseOffset = 5000;
    f.nFileLen = 10000;
    data.SetRecvLinks({{0,
                        {DataFrame(2, 6000, Bytes(100, 'b')),   // appended at 1000
                         DataFrame(2, 8000, Bytes(10, 'c')),    // a zero-filled gap before 3000
                         DataFrame(2, 5500, Bytes(10, 'd')),    // overwrites from 500
                         DataFrame(3, 6100, Bytes(10, 'x')),    // not file data
                         DataFrame(2, 4000, Bytes(10, 'y')),    // below the base
                         DataFrame(2, 25001, Bytes(10, 'z')),   // past the record's size
                         Frame(14)}}});
    void* h = Open();
    // The wide path is made by widening each char on its own, which holds for a plain ASCII path.
    ASSERT_EQ(STREAMIO_DFStartDownFileW(h, &f, std::wstring(path.begin(), path.end()).c_str()), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    // The expected file has 3010 bytes: 1000 of 'a' with 500 to 509 turned into 'd', 100 of 'b' up
    // to 1100, zeros up to 3000, then 10 of 'c'.
    Bytes want(1000, 'a');
    std::fill(want.begin() + 500, want.begin() + 510, 'd');
    want.insert(want.end(), 100, 'b');
    want.resize(3000, 0);
    want.insert(want.end(), 10, 'c');
    EXPECT_EQ(ReadAll(path), want);
    // The resume position is the plain local size; the base offset is not added to it.
    EXPECT_EQ(U32(Links()[0].payload() + 356), 1000u);
    STREAMIO_DFCloseDownFile(h);
    EXPECT_EQ(ReadAll(path), want);
}

// The first link stores 300 bytes and ends with code 26, which opens a second link asking from 300
// without a final message. Code 55 on that link ends the download as message 1 with value 55.
TEST_F(RecordDownload, CodeTwentySixReconnectsAnotherCodeIsReported) {
    const std::string path = folder + "/again.264";
    _tagGPSFile f{};
    std::strcpy(f.szFile, "x.264");
    f.nFileLen = 5000;
    data.SetRecvLinks({{0, {DataFrame(2, 0, Bytes(300, 'q')), fleetsim::ErrorFrame(26)}},
                       {0, {fleetsim::ErrorFrame(55)}}});
    void* h = Open();
    ASSERT_EQ(STREAMIO_DFStartDownFile(h, &f, path.c_str()), 0);
    ASSERT_TRUE(sink.WaitCode(1));
    auto links = Links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(U32(links[0].payload() + 356), 0u);
    EXPECT_EQ(U32(links[1].payload() + 356), 300u);
    auto msgs = sink.Msgs();
    EXPECT_EQ(msgs.back().code, 1);
    EXPECT_EQ(msgs.back().value, 55);
    int code = 0, value = 0;
    // The message can still be fetched by polling after the callback has received it.
    EXPECT_EQ(STREAMIO_DFGetDFileMsg(h, &code, &value), 0);
    EXPECT_EQ(value, 55);
    STREAMIO_DFCloseDownFile(h);
    EXPECT_EQ(ReadAll(path), Bytes(300, 'q'));  // what arrived stays for the next resume
}

// The refused starts share one handle with the start that succeeds, which shows that a refusal
// does not leave the handle running.
TEST_F(RecordDownload, StartRefusalsAndNoEmptyFileLeftBehind) {
    fleetsim::Recording r = Rec("D1", 0);
    _tagGPSFile f = RecordOf(r);
    void* h = Open();
    EXPECT_EQ(STREAMIO_DFStartDownFile(h, &f, (folder + "/no/such/folder/x").c_str()), 1);
    EXPECT_EQ(STREAMIO_DFStartDownFile(h, nullptr, (folder + "/x").c_str()), 1);
    // A local file longer than the record cannot be a part of it.
    const std::string longer = folder + "/longer.264";
    WriteAll(longer, Bytes(r.size + 1, 'L'));
    EXPECT_EQ(STREAMIO_DFStartDownFile(h, &f, longer.c_str()), 1);
    EXPECT_EQ(ReadAll(longer).size(), size_t(r.size) + 1);
    // Counted before the server gets its script: the refused starts must not have opened a link.
    EXPECT_EQ(Links().size(), 0u);

    data.SetRecvLinks({{0, {}}});  // the server sends nothing
    const std::string path = folder + "/empty.264";
    ASSERT_EQ(STREAMIO_DFStartDownFile(h, &f, path.c_str()), 0);
    // Once the request is logged the local file must already exist, so the first stat needs no
    // wait of its own.
    ASSERT_TRUE(data.Log().WaitFor(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5), 1, 5000));
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(STREAMIO_DFStopDownFile(h), 0);
    // The removal has to be finished by the time the stop returns, since the path is checked at
    // once.
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(STREAMIO_DFCloseDownFile(h), 0);
}

// Downloads `f` into `path` with the file size limited to `limit` bytes; the
// exit status says what the child saw (0: the write failure was reported).
int DownloadUnderLimit(const _tagGPSFile& f, const std::string& path, rlim_t limit) {
    // The limit holds for the whole process, and lowering the hard limit cannot be undone without
    // privilege, so it is set in a child. The simulator's threads stay in the parent and serve the
    // child over loopback.
    pid_t pid = fork();
    if (pid == 0) {
        alarm(60);  // a child that hangs ends instead of the parent's wait
        // By default this signal ends the process. With it ignored, the write fails with an error
        // that the library can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(10);
        Sink sink;
        void* h = nullptr;
        STREAMIO_DFOpenDownFile(&h, 0);
        STREAMIO_DFSetDFileMsgCB(h, &sink, &Sink::OnMsg);
        if (STREAMIO_DFStartDownFile(h, &f, path.c_str()) != 0) _exit(11);
        if (!sink.WaitCode(1, 20000)) _exit(12);
        // 13 stays if message 1 came with a value other than 102. The second loop turns even a
        // success into 14 when the end of the download was reported too.
        int status = 13;
        for (const Msg& m : sink.Msgs())
            if (m.code == 1 && m.value == 102) status = 0;
        for (const Msg& m : sink.Msgs())
            if (m.code == 3) status = 14;
        STREAMIO_DFCloseDownFile(h);
        _exit(status);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 100 or more, so it cannot pass for status 0; the alarm's
    // signal 14 gives 114 on Linux.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(RecordDownload, FullDiskReportsTheWriteFailureAndKeepsThePartForTheNextResume) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the child starts threads after a fork of a threaded process, which the thread sanitizer refuses";
#endif
    const fleetsim::Recording r = Rec("D2", 0);
    const Bytes source = r.Content(0, r.size);
    const std::string path = folder + "/full.264";
    data.ServeRecordings(store, {}, 4096);
    _tagGPSFile f = RecordOf(r);
    ASSERT_EQ(DownloadUnderLimit(f, path, 30000), 0);
    Bytes part = ReadAll(path);
    // A write that crosses the limit stores the bytes that still fit, so the part ends exactly at
    // 30000. The record must be longer than that for the limit to be met.
    ASSERT_EQ(part.size(), 30000u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), source.begin()));

    void* h = Open();
    ASSERT_EQ(STREAMIO_DFStartDownFile(h, &f, path.c_str()), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    // The log also holds the child's link, so the parent's own request is the last one.
    EXPECT_EQ(U32(Links().back().payload() + 356), 30000u);
    EXPECT_EQ(ReadAll(path), source);
    STREAMIO_DFCloseDownFile(h);
}

}  // namespace
