// Record searches by date (data server) and through the directory server,
// against the simulator's recordings and scripted frame streams on loopback.
#include <algorithm>
#include <fstream>
#include <set>

#include "RecordFixture.h"
#include "streamio/HandleTable.h"

using namespace records_test;
using fleetsim::DataFrame;
using fleetsim::Frame;

namespace {

// Opens a search with both callbacks bound to one sink, so a test can wait for the end message and
// then read the files that came before it. What was asked is checked in the logs of the directory
// server and the data server, which separates a wrong request from a wrong reading of the answer.
class RecordSearch : public RecordSim {
protected:
    // The kind picks the route: 1 searches by date at the data server, 2 and 4 go through the
    // directory server. The file type is 2 for video and 1 for pictures.
    void* Open(const char* dev, int kind, int fileType) {
        void* h = nullptr;
        EXPECT_EQ(STREAMIO_SFOpenSrchFile(&h, dev, kind, fileType), 0);
        EXPECT_NE(h, nullptr);
        STREAMIO_SFSetSearchMsgCB(h, &sink, &Sink::OnMsg);
        STREAMIO_SFSetSearchFileCB(h, &sink, &Sink::OnFile);
        return h;
    }
    Sink sink;
};

// A set makes the comparison independent of the order of arrival; repeats are folded, so tests
// that care about duplicates count the files themselves.
std::set<std::string> Names(const std::vector<_tagGPSFile>& files) {
    std::set<std::string> out;
    for (const auto& f : files) out.insert(f.szFile);
    return out;
}

// An entry with the given name, file number and date bytes.
Bytes Entry(const std::string& name, uint8_t number, uint8_t year, uint8_t month, uint8_t day) {
    // The encoder builds a regular entry, then raw bytes are patched in at fixed offsets. The
    // patched values all differ, so a parser that swaps two fields is noticed. The device number
    // is left unset.
    fleetsim::Recording r;
    r.name = name;
    r.year = 2000 + year;
    r.month = month;
    r.day = day;
    r.begin = 3600;
    r.end = 7200;
    r.channel = 3;
    r.size = 1048576;
    r.fileType = 2;
    r.recordKind = 9;
    r.baseOffset = 777;
    r.alarm = 0x55;
    r.fileNumber = number;
    Bytes e = fleetsim::FileEntry(r);
    // Written as a raw byte so that values such as 0 and 60 reach the parser exactly as given.
    e[244] = year;
    fleetsim::PutU32(&e[228], 0x1111);
    fleetsim::PutU32(&e[232], 0x2222);
    e[236] = 0xA1;
    e[237] = 0xB2;
    e[238] = 0xC3;
    e[239] = 0xD4;
    fleetsim::PutU32(&e[248], 0x3333);
    fleetsim::PutU32(&e[312], 0x4444);
    return e;
}

TEST_F(RecordSearch, ByDateFindsTheDaysRecordingsOfTheDevice) {
    data.ServeRecordings(store);
    void* h = Open("D1", 1, 2);
    // Seconds 0 to 86399 cover the whole day, with the last second included.
    EXPECT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 4, 1, 2, 0, 86399, 3), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    std::set<std::string> want;
    for (const auto& r : store->Find("D1", 2026, 5, 4, 0, 2026, 5, 4, 86399)) want.insert(r.name);
    // Six is also what the second half of this test relies on: it skips that many files to reach
    // the results of the second search.
    EXPECT_EQ(want.size(), 6u);
    EXPECT_EQ(Names(sink.Files()), want);
    for (const auto& f : sink.Files()) {
        EXPECT_EQ(f.nYear, 2026);
        EXPECT_EQ(f.nRecordKind, 1u);
        EXPECT_STREQ(f.szDevIDNO, "D1");
    }

    // The lookup carries word 2 and the block; the link is 3/5 of 672 bytes.
    auto lookups = dir.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, 3, 1));
    ASSERT_EQ(lookups.size(), 1u);
    // 676 bytes are a head of 48, the leading word of 4 and the block of 624. The link sends the
    // same block without the word, which gives 672.
    ASSERT_EQ(lookups[0].bytes.size(), 676u);
    const uint8_t* p = lookups[0].payload();
    EXPECT_EQ(U32(p), 2u);
    const uint8_t* b = p + 4;
    EXPECT_EQ(U32(b), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "D1");
    EXPECT_EQ(U32(b + 36), 2u);
    EXPECT_EQ(U32(b + 40), 2026u);
    EXPECT_EQ(U32(b + 44), 5u);
    EXPECT_EQ(U32(b + 48), 4u);
    EXPECT_EQ(U16(b + 52), 1u);
    EXPECT_EQ(U16(b + 54), 2u);
    EXPECT_EQ(U32(b + 56), 0u);
    EXPECT_EQ(U32(b + 60), 86399u);
    auto links = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].bytes.size(), 672u);
    EXPECT_EQ(links[0].head.session, "S-1");
    EXPECT_EQ(0, std::memcmp(links[0].payload(), b, 624));
    EXPECT_TRUE(data.WaitFrames(8, 1, 5000));  // the client's end frame

    // A search can run again after it ended (its worker may still be closing
    // the link just after the end message); the keys are forgotten.
    int started = 1;
    // The start returns 1 while the worker still runs, so it is tried up to 500 times with pauses
    // of 2 ms, about a second in all.
    for (int i = 0; i < 500 && started != 0; ++i) {
        // From 08:20 (second 30000) to 08:00 on the next day, so the range crosses midnight and
        // neither day is searched whole.
        started = STREAMIO_SFStartSearchFileEx(h, 2026, 5, 4, 8 * 3600 + 1200, 2026, 5, 5, 8 * 3600, 1, 2, 3);
        if (started) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(started, 0);
    // The sink still holds the first search's end message, so WaitCode(3) would return at once.
    // The second end frame at the server marks the end of this search instead.
    ASSERT_TRUE(data.WaitFrames(8, 2, 5000));
    auto after = sink.Files();
    std::set<std::string> second;
    // The sink keeps the files of both searches; the first six belong to the first one.
    for (size_t i = 6; i < after.size(); ++i) second.insert(after[i].szFile);
    std::set<std::string> want2;
    for (const auto& r : store->Find("D1", 2026, 5, 4, 8 * 3600 + 1200, 2026, 5, 5, 8 * 3600)) want2.insert(r.name);
    EXPECT_EQ(second, want2);
    EXPECT_EQ(STREAMIO_SFCloseSearchFile(h), 0);
}

TEST_F(RecordSearch, ByDateMapsEntriesDropsDuplicatesAndBadFrames) {
    Bytes shortEntry = Entry("short", 1, 13, 2, 3);
    // The last field read from an entry starts at 312 and takes 4 bytes, so 316 are needed and 315
    // is one too few.
    shortEntry.resize(315);
    Bytes longName = Entry("", 9, 13, 2, 3);
    std::memset(longName.data(), 'n', 228);  // no terminator in the field
    // Of eight entries five survive: the first and third "a.264", "b.264", "c.264" and the long
    // name. Name and file number together form the key for duplicates, so a different date does
    // not make the second entry new.
    data.SetRecvLinks({{0,
                        {DataFrame(1, 0, Entry("a.264", 1, 13, 2, 3)),
                         DataFrame(1, 0, Entry("a.264", 1, 14, 6, 7)),  // the same name and number
                         DataFrame(1, 0, Entry("a.264", 2, 13, 2, 3)),  // another number: a new file
                         DataFrame(1, 0, Entry("b.264", 1, 60, 8, 9)),  // year byte 50 or more
                         DataFrame(1, 0, Entry("c.264", 1, 0, 8, 9)),   // year byte 0
                         DataFrame(5, 0, Entry("kind5", 1, 13, 2, 3)),  // not a file entry
                         DataFrame(1, 0, shortEntry), DataFrame(1, 0, longName), Frame(14)}}});
    void* h = Open("D9", 1, 2);
    // The date searched for differs from the dates in the entries, so the results show which part
    // of a date came from where.
    ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2031, 11, 12, 1, 2, 0, 86399, 0), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    auto files = sink.Files();
    ASSERT_EQ(files.size(), 5u);
    // Year byte 13 gives 2013. Byte 60 is not taken as a year, so 2031 comes from the search while
    // month 8 and day 9 stay from the entry. Byte 0 discards the entry's whole date, giving
    // 2031-11-12.
    struct Want {
        const char* name;
        int year, month, day;
    } want[] = {{"a.264", 2013, 2, 3}, {"a.264", 2013, 2, 3}, {"b.264", 2031, 8, 9}, {"c.264", 2031, 11, 12}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(files[i].szFile, want[i].name);
        EXPECT_EQ(files[i].nYear, want[i].year);
        EXPECT_EQ(files[i].nMonth, want[i].month);
        EXPECT_EQ(files[i].nDay, want[i].day);
    }
    // The name fills all 228 bytes of its field; 227 are kept and the last place goes to the
    // terminator.
    EXPECT_EQ(files[4].szFile, std::string(227, 'n'));
    const _tagGPSFile& f = files[0];
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.Server232, 0x1111u);
    EXPECT_EQ(f.Server236, 0x2222u);
    EXPECT_EQ(f.AttrA, 0xA1);
    EXPECT_EQ(f.AttrB, 0xB2);
    EXPECT_EQ(f.Attr242, 0xC3);
    EXPECT_EQ(f.Attr243, 0xD4);
    EXPECT_EQ(f.BaseOffset, 0u);  // the search by date does not take it
    EXPECT_EQ(f.Server248, 0x3333u);
    EXPECT_EQ(f.AlarmInfo, 0x55u);
    EXPECT_EQ(f.nBegTime, 3600);
    EXPECT_EQ(f.nEndTime, 7200);
    EXPECT_STREQ(f.szDevIDNO, "D9");  // the entry's device number is empty
    EXPECT_EQ(f.nChn, 3u);
    EXPECT_EQ(f.nFileLen, 1048576u);
    EXPECT_EQ(f.nFileType, 2u);
    // The entry carries 9 here, but a search by date reports 1; the directory search keeps the
    // entry's own value.
    EXPECT_EQ(f.nRecordKind, 1u);
    EXPECT_EQ(f.Server324, 0x4444u);
    STREAMIO_SFCloseSearchFile(h);
}

TEST_F(RecordSearch, SizeInKilobytesFromTheIniAndTheParameterBlock) {
    const std::string ini = folder + "/streamio.ini";
    std::ofstream(ini) << "[CONFIG]\nRecSearchMBSize=1\n";
    streamio::CHandleTable::SetIniFile(ini);
    data.SetRecvLinks({{0, {DataFrame(1, 0, Entry("a.264", 1, 13, 2, 3)), Frame(14)}}});
    void* h = Open("D1", 1, 1);  // the switch is read at open
    // The ini path is shared by the whole process, so it is reset as soon as the handle has read
    // its switch; later tests then open with the default.
    streamio::CHandleTable::SetIniFile("");
    uint8_t param[92] = {};
    // File type, then year, month, day and second of the begin and of the end: nine words, 36
    // bytes, which is why the two short values follow at 36 and 38.
    const uint32_t words[] = {2, 2026, 5, 4, 100, 2026, 5, 6, 200};
    std::memcpy(param, words, sizeof(words));
    fleetsim::PutU16(param + 36, 1);
    fleetsim::PutU16(param + 38, 1);
    // A mark in the last byte shows that the block is copied to its full 92 bytes.
    param[91] = 0xEE;
    ASSERT_EQ(STREAMIO_SFStartSearchFileMoreEx(h, param), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    ASSERT_EQ(sink.Files().size(), 1u);
    // 1048576 bytes divided by 1024.
    EXPECT_EQ(sink.Files()[0].nFileLen, 1024u);
    auto links = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5));
    ASSERT_EQ(links.size(), 1u);
    const uint8_t* b = links[0].payload();
    // The first word tells the request apart: 8 for a parameter block, 7 for the extended search,
    // 2 for the plain one and 3 for a download.
    EXPECT_EQ(U32(b), 8u);
    EXPECT_EQ(0, std::memcmp(b + 36, param, 92));
    // The parameter block lies at 36 to 127, and the rest of the 624 bytes must be zero, with no
    // stray data.
    EXPECT_TRUE(std::all_of(b + 128, b + 624, [](uint8_t c) { return c == 0; }));
    STREAMIO_SFCloseSearchFile(h);
}

TEST_F(RecordSearch, ExtendedBlockAndKeepAliveOfALongSearch) {
    data.SetRecvLinks({{0, {}}});  // the server answers nothing for a while
    void* h = Open("D1", 1, 2);
    ASSERT_EQ(STREAMIO_SFStartSearchFileEx(h, 2026, 5, 4, 100, 2026, 5, 6, 200, 1, 2, 3), 0);
    EXPECT_EQ(STREAMIO_SFStartSearchFileEx(h, 2026, 5, 4, 100, 2026, 5, 6, 200, 1, 2, 3), 1);  // running
    ASSERT_TRUE(data.WaitFrames(6, 3, 10000));
    std::vector<uint32_t> ticks;
    for (const auto& f : data.Frames())
        if (f.type == 6) ticks.push_back(f.tick);
    // Three keep-alives span two intervals of about 4 seconds; a second of slack leaves 7000 ms as
    // the least accepted.
    EXPECT_GE(ticks[2] - ticks[0], 2u * 4000 - 1000);
    auto links = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5));
    ASSERT_FALSE(links.empty());
    const uint8_t* b = links[0].payload();
    // Offset and value: the begin stands at 40 to 52 and the end at 56 to 68, each as year, month,
    // day and second.
    const std::pair<int, uint32_t> want[] = {{0, 7},   {36, 2}, {40, 2026}, {44, 5},  {48, 4},
                                             {52, 100}, {56, 2026}, {60, 5}, {64, 6}, {68, 200}};
    for (const auto& [offset, value] : want) EXPECT_EQ(U32(b + offset), value) << offset;
    EXPECT_EQ(U16(b + 72), 1u);
    EXPECT_EQ(U16(b + 74), 2u);
    // Stopped while the server is still silent, so the search ends without either an end message
    // or an error.
    EXPECT_EQ(STREAMIO_SFStopSearchFile(h), 0);
    EXPECT_TRUE(sink.Msgs().empty());  // a stop reports nothing
    STREAMIO_SFCloseSearchFile(h);
}

TEST_F(RecordSearch, DirectorySubTypesAndRequestBytes) {
    // Kind, file type and the choice of the parameter block together decide the sub type; the
    // parameter block also lengthens the payload from 88 to 160 bytes. File type 3 has no sub type
    // of its own and goes out as 0xFFFF, which the server refuses.
    struct Case {
        int kind, fileType;
        bool more;
        uint16_t sub;
        size_t payload;
    } cases[] = {{4, 2, false, 5, 88}, {4, 1, false, 16, 88}, {2, 2, false, 9, 88},
                 {2, 1, false, 7, 88}, {2, 2, true, 38, 160},  {2, 3, false, 0xFFFF, 88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        // Cleared on each pass, so that the single request expected below is the one of this case.
        dir.Log().Clear();
        Sink s;
        void* h = nullptr;
        ASSERT_EQ(STREAMIO_SFOpenSrchFile(&h, "D1", c.kind, c.fileType), 0);
        STREAMIO_SFSetSearchMsgCB(h, &s, &Sink::OnMsg);
        STREAMIO_SFSetSearchFileCB(h, &s, &Sink::OnFile);
        STREAMIO_SFSetSearchCompanyID(h, 0x0A0B0C0D);
        if (c.more) {
            uint8_t param[92] = {};
            const uint32_t words[] = {2, 2026, 5, 4, 8 * 3600, 2026, 5, 4, 9 * 3600};
            std::memcpy(param, words, sizeof(words));
            // The 16-bit value is widened with its sign, so 0xFFFF must arrive as 0xFFFFFFFF in
            // the request's word at 36.
            fleetsim::PutU16(param + 36, 0xFFFF);  // value 1 = -1
            fleetsim::PutU32(param + 44, 3);
            fleetsim::PutU32(param + 48, 4);
            fleetsim::PutU32(param + 52, 5);
            param[56] = 6;
            param[57] = 7;
            param[58] = 8;
            ASSERT_EQ(STREAMIO_SFStartSearchFileMoreEx(h, param), 0);
        } else {
            // Second 28861 is 08:01:01 and second 35999 is 09:59:59, so hour, minute and second
            // each have to be split out correctly.
            ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 4, 1, 2, 8 * 3600 + 61, 9 * 3600 + 3599, 3), 0);
        }
        ASSERT_TRUE(dir.Log().WaitFor(fleetsim::Is(fleetsim::Transport::Tcp, 4), 1, 5000));
        auto reqs = dir.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4));
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].head.subType, c.sub);
        EXPECT_EQ(reqs[0].head.session, "S-1");
        ASSERT_EQ(reqs[0].payloadSize(), c.payload);
        const uint8_t* p = reqs[0].payload();
        // Starting from zeros, the comparison also covers the bytes the request leaves unused; a
        // stray one fails the case.
        Bytes want(c.payload, 0);
        std::memcpy(want.data(), "D1", 2);
        fleetsim::PutU32(&want[32], 2);
        fleetsim::PutU32(&want[36], c.more ? 0xFFFFFFFF : 1);
        // Eight 16-bit values: year, month, a zero, day, hour, minute, second and a zero. The
        // parameter block's times are full hours, so their minutes and seconds are 0.
        const uint16_t begin[8] = {2026, 5, 0, 4, 8, uint16_t(c.more ? 0 : 1), uint16_t(c.more ? 0 : 1), 0};
        const uint16_t end[8] = {2026, 5, 0, 4, 9, uint16_t(c.more ? 0 : 59), uint16_t(c.more ? 0 : 59), 0};
        std::memcpy(&want[40], begin, 16);
        std::memcpy(&want[56], end, 16);
        fleetsim::PutU32(&want[72], 3);
        fleetsim::PutU32(&want[80], 0x0A0B0C0D);
        want[84] = uint8_t(c.fileType);
        if (c.more) {
            fleetsim::PutU32(&want[88], 4);
            fleetsim::PutU32(&want[92], 5);
            want[96] = 6;
            want[97] = 7;
            want[98] = 8;
        }
        EXPECT_EQ(Bytes(p, p + c.payload), want);
        if (c.sub == 0xFFFF) {
            ASSERT_TRUE(s.WaitCode(1));
            EXPECT_EQ(s.Msgs()[0].value, 1);  // the server's result
        } else {
            ASSERT_TRUE(s.WaitCode(3));
            // Searches for pictures find none: the generated recordings are video.
            EXPECT_EQ(s.Files().size(), c.fileType == 2 ? 6u : 0u);
        }
        EXPECT_EQ(STREAMIO_SFCloseSearchFile(h), 0);
    }
}

TEST_F(RecordSearch, DirectoryEntriesKeepBaseOffsetAndRecordKind) {
    fleetsim::Recording r = Rec("D2", 1);
    void* h = Open("D2", 4, 2);
    ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 4, 1, 2, 0, 86399, 0), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    auto files = sink.Files();
    ASSERT_EQ(files.size(), 3u);
    _tagGPSFile want = RecordOf(r);
    // The whole structure is compared byte by byte, so fields the library does not fill must be
    // zero as well. Index 1 matches because the directory answers in the store's order.
    EXPECT_EQ(0, std::memcmp(&files[1], &want, sizeof(want)));
    EXPECT_EQ(files[1].BaseOffset, r.baseOffset);
    EXPECT_EQ(files[1].nRecordKind, 8u);
    STREAMIO_SFCloseSearchFile(h);
}

TEST_F(RecordSearch, DirectoryResultOneHundredSevenAllowsASecondTry) {
    int calls = 0;
    // The first request gets a bare head with result 107 and the client must ask again by itself;
    // the second gets the real answer. The caller sees one search with six files and no error.
    dir.SetTcpStreamHandler(4, 5, [&](const fleetsim::Received& r, int fd, const std::atomic<bool>* stop) {
        if (++calls == 1) {
            Bytes head = fleetsim::MakeMessage(4, 6, 0, 107, "", Bytes{});
            fleetsim::WriteAll(fd, head.data(), head.size());
            return;
        }
        fleetsim::AnswerDirSearch(*store, r, fd, stop);
    });
    void* h = Open("D1", 4, 2);
    ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 4, 1, 2, 0, 86399, 0), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sink.Files().size(), 6u);
    STREAMIO_SFCloseSearchFile(h);

    // Another result ends the search with that code after one try.
    calls = 0;
    // The same sub type now answers each request with 44, so a wrong retry would raise the count
    // above 1.
    dir.SetTcpStreamHandler(4, 5, [&](const fleetsim::Received&, int fd, const std::atomic<bool>*) {
        ++calls;
        Bytes head = fleetsim::MakeMessage(4, 6, 0, 44, "", Bytes{});
        fleetsim::WriteAll(fd, head.data(), head.size());
    });
    Sink other;
    h = Open("D1", 4, 2);
    // A separate sink takes the messages of this search, since the first one already holds an end
    // message.
    STREAMIO_SFSetSearchMsgCB(h, &other, &Sink::OnMsg);
    ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 4, 1, 2, 0, 86399, 0), 0);
    ASSERT_TRUE(other.WaitCode(1));
    EXPECT_EQ(other.Msgs()[0].value, 44);
    EXPECT_EQ(calls, 1);
    int code = 0, value = 0;
    // Polling hands out the message even though the callback has had it, and takes it away, so the
    // next call returns 1.
    EXPECT_EQ(STREAMIO_SFGetSearchMsg(h, &code, &value), 0);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(value, 44);
    EXPECT_EQ(STREAMIO_SFGetSearchMsg(h, &code, &value), 1);  // given once
    STREAMIO_SFCloseSearchFile(h);
}

TEST_F(RecordSearch, NamedServerIsLookedUpFirstThenSearched) {
    data.ServeRecordings(store);
    void* h = Open("D1", 2, 2);
    // The last argument must not appear in any request: the session of both the lookup and the
    // search is checked to be empty.
    ASSERT_EQ(STREAMIO_SFSetRealServer(h, "127.0.0.1", dir.Port(), "IGNORED"), 0);
    ASSERT_EQ(STREAMIO_SFStartSearchFile(h, 2026, 5, 5, 1, 2, 0, 86399, 0), 0);
    ASSERT_TRUE(sink.WaitCode(3));
    EXPECT_EQ(sink.Files().size(), 2u);
    auto lookups = dir.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, 3, 18));
    ASSERT_EQ(lookups.size(), 1u);
    // The lookup for a named server starts with the word 4, where the search by date sends 2.
    EXPECT_EQ(U32(lookups[0].payload()), 4u);
    EXPECT_EQ(lookups[0].head.session, "");
    // The search went to the data server the lookup named, not to the directory.
    EXPECT_EQ(dir.Log().Count(fleetsim::Is(fleetsim::Transport::Tcp, 4)), 0u);
    auto reqs = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, 9));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.session, "");
    STREAMIO_SFCloseSearchFile(h);
}

TEST(RecordSearchHandles, RefusedHandlesAndKinds) {
    // Preset to something other than null, to show that an unsupported kind clears it. The call
    // still returns 0, so a caller has to check the handle and not just the result.
    void* h = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(STREAMIO_SFOpenSrchFile(&h, "D1", 3, 2), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(STREAMIO_SFOpenSrchFile(nullptr, "D1", 1, 2), 1);
    // The address of a local variable is a readable pointer that was never given out as a handle.
    int closedObject = 0;
    void* live = nullptr;
    ASSERT_EQ(STREAMIO_SFOpenSrchFile(&live, "D1", 1, 2), 0);
    ASSERT_EQ(STREAMIO_SFCloseSearchFile(live), 0);
    uint8_t param[92] = {};
    // Null, all bits set, a foreign address and a handle already closed must each be refused with
    // 1. Since some of these cannot be read through, an export has to look the handle up before it
    // uses it. The download exports get the closed search handle too.
    for (void* bad : {static_cast<void*>(nullptr), reinterpret_cast<void*>(-1), static_cast<void*>(&closedObject), live}) {
        int c, v;
        EXPECT_EQ(STREAMIO_SFSetRealServer(bad, "a", 1, ""), 1);
        EXPECT_EQ(STREAMIO_SFSetSearchMsgCB(bad, nullptr, nullptr), 1);
        EXPECT_EQ(STREAMIO_SFGetSearchMsg(bad, &c, &v), 1);
        EXPECT_EQ(STREAMIO_SFSetSearchFileCB(bad, nullptr, nullptr), 1);
        EXPECT_EQ(STREAMIO_SFStartSearchFile(bad, 1, 1, 1, 1, 1, 1, 1, 1), 1);
        EXPECT_EQ(STREAMIO_SFStartSearchFileEx(bad, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 1);
        EXPECT_EQ(STREAMIO_SFStartSearchFileMoreEx(bad, param), 1);
        EXPECT_EQ(STREAMIO_SFSetSearchParam(bad, 1), 1);
        EXPECT_EQ(STREAMIO_SFSetSearchCompanyID(bad, 1), 1);
        EXPECT_EQ(STREAMIO_SFStopSearchFile(bad), 1);
        EXPECT_EQ(STREAMIO_SFCloseSearchFile(bad), 1);
        EXPECT_EQ(STREAMIO_DFSetRealServer(bad, "a", 1, ""), 1);
        EXPECT_EQ(STREAMIO_DFSetDFileMsgCB(bad, nullptr, nullptr), 1);
        EXPECT_EQ(STREAMIO_DFGetDFileMsg(bad, &c, &v), 1);
        EXPECT_EQ(STREAMIO_DFGetFlowRate(bad, &c), 1);
        EXPECT_EQ(STREAMIO_DFStartDownFile(bad, nullptr, "x"), 1);
        EXPECT_EQ(STREAMIO_DFStartDownFileW(bad, nullptr, L"x"), 1);
        EXPECT_EQ(STREAMIO_DFStopDownFile(bad), 1);
        EXPECT_EQ(STREAMIO_DFCloseDownFile(bad), 1);
    }
    EXPECT_EQ(STREAMIO_DFOpenDownFile(nullptr, 0), 1);
}

}  // namespace
