// The data server's answers from a RecordStore: record searches by date
// (receive link kinds 2, 7, 8), downloads with resume (kind 3), and the
// directory record search (main 4) on the directory server or this server.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "sim/platform/DataServer.h"

namespace fleetsim {

namespace {

int32_t I32(const uint8_t* p) { return int32_t(GetU32(p)); }

// strnlen stops at the field's end, so a name that fills all its bytes without a terminator is
// still read whole and nothing beyond it is touched.
std::string Text(const uint8_t* p, size_t size) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
}

bool IsDirSearchSub(uint16_t sub) { return sub == 5 || sub == 7 || sub == 9 || sub == 16 || sub == 38; }

bool Send(int fd, const Bytes& b) { return WriteAll(fd, b.data(), b.size()); }

}  // namespace

// Sends a head with the request's sub type + 1, then one frame per match, then Frame(14). A sub
// type outside the search set or a payload under 88 bytes gets result 1 and nothing more; the size
// check also covers the reads up to p[84] below.
void AnswerDirSearch(const RecordStore& store, const Received& r, int fd, const std::atomic<bool>* stop) {
    const uint8_t* p = r.payload();
    const bool ok = IsDirSearchSub(r.head.subType) && r.payloadSize() >= 88;
    if (!Send(fd, MakeMessage(4, uint16_t(r.head.subType + 1), 0, ok ? 0 : 1, "", Bytes{})) || !ok) return;
    // Reads six u16 fields, skipping the one at +4, and folds the time into seconds of the day:
    // 01:02:03 gives 3723.
    auto stamp = [&](int at, int* y, int* m, int* d) {
        *y = GetU16(p + at);
        *m = GetU16(p + at + 2);
        *d = GetU16(p + at + 6);
        return int32_t(GetU16(p + at + 8) * 3600 + GetU16(p + at + 10) * 60 + GetU16(p + at + 12));
    };
    int y1, m1, d1, y2, m2, d2;
    int32_t begin = stamp(40, &y1, &m1, &d1), end = stamp(56, &y2, &m2, &d2);
    // Find returns copies, so the store is not locked while a slow client takes the frames. A zero
    // in p[84] matches every file type.
    for (const Recording& rec : store.Find(Text(p, 32), y1, m1, d1, begin, y2, m2, d2, end, p[84]))
        if (!Send(fd, DataFrame(rec.fileType == 1 ? 2 : 8, 0, FileEntry(rec)))) return;
    if (!Send(fd, Frame(14))) return;
    Bytes f;
    // Returning closes the connection, so frames from the client are read and dropped until the
    // read fails.
    while (ReadStreamFrame(fd, f, stop)) {
    }
}

void InstallDirSearch(PlatformServer& directory, std::shared_ptr<const RecordStore> store) {
    for (uint16_t sub : {5, 7, 9, 16, 38, 0xFFFF})
        directory.SetTcpStreamHandler(4, sub, [store](const Received& r, int fd, const std::atomic<bool>* stop) {
            // The handler holds its own shared_ptr, which keeps the store alive as long as it is
            // installed. Sub 0xFFFF is not in the search set, so a request carrying it is answered
            // with result 1.
            AnswerDirSearch(*store, r, fd, stop);
        });
}

void DataServer::ServeRecordings(std::shared_ptr<const RecordStore> store, std::vector<uint64_t> cuts, size_t chunk,
                                 uint32_t pauseMs) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_pauseMs = pauseMs;
    m_store = std::move(store);
    m_cuts = std::move(cuts);
    // At least 1, since a chunk of 0 would make the first piece empty and end the download at
    // once.
    m_chunk = std::max<size_t>(1, std::min<size_t>(chunk, 60000));
}

void DataServer::ServeRecording(int fd, int id, const Received& r, std::shared_ptr<const RecordStore> store) {
    if (r.payloadSize() < 624) return;
    const uint8_t* b = r.payload();
    const uint32_t kind = GetU32(b);
    const std::string device = Text(b + 4, 32);
    if (!Send(fd, MakeMessage(3, 6, 0, 0, "", Bytes{}))) return;
    if (kind == 3) {
        // Numbers the download links; link i uses m_cuts[i], and one that ends in an error frame
        // uses up its number too.
        const int link = m_downloads++;
        uint64_t cut = 0;
        size_t chunk;
        uint32_t pause;
        {
            // Settings are copied under the lock and used without it, so sends and pauses hold up
            // no other link, and a later ServeRecordings affects only later downloads.
            std::lock_guard<std::mutex> l(m_mutex);
            if (size_t(link) < m_cuts.size()) cut = m_cuts[size_t(link)];
            chunk = m_chunk;
            pause = m_pauseMs;
        }
        Recording rec;
        const uint32_t base = GetU32(b + 276);
        const uint64_t resume = GetU32(b + 356);
        if (!store->FindFile(device, Text(b + 36, 228), &rec)) {
            Send(fd, ErrorFrame(kSimErrNoSuchFile));
        } else if (resume > rec.size) {
            Send(fd, ErrorFrame(kSimErrBadPosition));
        } else {
            Bytes frame;
            uint64_t sent = 0;
            for (uint64_t pos = resume; pos < rec.size; pos += chunk) {
                size_t n = size_t(std::min<uint64_t>(chunk, rec.size - pos));
                // The cut counts bytes sent on this link, not the file position. With chunk 1000
                // and cut 2500 the pieces are 1000, 1000 and 500, then the link ends without
                // Frame(14).
                if (cut && sent + n > cut) n = size_t(cut - sent);
                if (n == 0) return;  // the cut: the link is closed mid-file
                // Frames carry base + position: base 4096 and resume 1000 start at 5096.
                frame = DataFrame(2, uint32_t(base + pos), rec.Content(pos, n));
                if (!Send(fd, frame)) return;
                if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                sent += n;
                if (cut && sent >= cut) return;
            }
            if (!Send(fd, Frame(14))) return;
        }
    } else {
        // Plain search (kind 2): one day; extended (7) and parameter block (8): a range.
        int y1 = I32(b + 40), m1 = I32(b + 44), d1 = I32(b + 48);
        int y2 = y1, m2 = m1, d2 = d1;
        int32_t begin, end;
        uint16_t type;
        // Kind 2 has no end date, so its time and type fields sit at other offsets than in the
        // range layout.
        if (kind == 2) {
            type = GetU16(b + 54);
            begin = I32(b + 56);
            end = I32(b + 60);
        } else {
            begin = I32(b + 52);
            y2 = I32(b + 56);
            m2 = I32(b + 60);
            d2 = I32(b + 64);
            end = I32(b + 68);
            type = GetU16(b + 74);
        }
        Bytes all;
        for (const Recording& rec : store->Find(device, y1, m1, d1, begin, y2, m2, d2, end, type)) {
            Bytes f = DataFrame(1, 0, FileEntry(rec));
            all.insert(all.end(), f.begin(), f.end());
            // Entries are gathered into larger writes; the last write also carries the end frame,
            // so a search without matches sends just that.
            if (all.size() >= 65536) {
                if (!Send(fd, all)) return;
                all.clear();
            }
        }
        Bytes end14 = Frame(14);
        all.insert(all.end(), end14.begin(), end14.end());
        if (!Send(fd, all)) return;
    }
    ReadClientFrames(fd, id);
}

}  // namespace fleetsim
