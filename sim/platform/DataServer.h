// The simulated data server: receive links (3/5 -> 3/6, then a scripted frame
// stream), send links (3/7 -> 3/8 with a resume offset; data frames are
// reassembled into a file, the link can be dropped after N bytes) and the
// lookups 3/1 -> 3/2 and 3/18 -> 3/19 on the directory server it is attached
// to. Also the frame-stream helpers for queries and tracks on the login port.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/platform/MessageLog.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/Recordings.h"
#include "sim/platform/SimWire.h"

namespace fleetsim {

// "@@@" frames as the servers send them.
Bytes Frame(int type, const Bytes& body = {});
Bytes DataFrame(uint32_t kind12, uint32_t value8, const Bytes& data);
Bytes ErrorFrame(uint32_t code);
// Reads one "@@@" frame (false: closed, broken framing, or `stop`).
bool ReadStreamFrame(int fd, Bytes& out, const std::atomic<bool>* stop);

// Error codes of the recording answers (error frames).
constexpr uint32_t kSimErrNoSuchFile = 3;
constexpr uint32_t kSimErrBadPosition = 27;
// Answers a directory record search (main 4: the head with sub + 1, the file
// entries of `store` as data frames of kind 8 (pictures: 2), the end frame)
// and reads the client's frames until it closes. A sub type that is no
// search gets result 1.
void AnswerDirSearch(const RecordStore& store, const Received& r, int fd, const std::atomic<bool>* stop);
// Installs AnswerDirSearch for the search sub types on the directory server.
void InstallDirSearch(PlatformServer& directory, std::shared_ptr<const RecordStore> store);

// One received stream frame with its arrival tick.
struct StreamFrame {
    int connection = 0;
    int type = 0;
    Bytes bytes;  // the whole frame
    uint32_t tick = 0;
};

// One link attempt of a script: the reply's result byte and what follows.
struct RecvLink {
    uint8_t result = 0;
    std::vector<Bytes> frames;  // written after the 3/6 reply
    bool closeAfter = false;    // close the link once the frames are out
    bool splitHead = false;     // the 3/6 reply in two writes 20 ms apart
};

struct SendLink {
    uint8_t result = 0;
    uint32_t offset = 0;          // resume offset in the 3/8 reply
    uint64_t dropAfterBytes = 0;  // close the link after this many data bytes (0: never)
    std::vector<Bytes> answer;    // frames sent when the end-of-data frame arrives
    std::vector<Bytes> atOpen;    // frames sent right after the 3/8 reply
};

class DataServer {
public:
    explicit DataServer(std::string address = "127.0.0.1");
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    bool Start();
    void Stop();
    uint16_t Port() const { return m_port; }

    // Installs the lookup answers on the directory server: 3/1 and 3/18 are
    // answered with `lookupResult` and a record naming this server (text at
    // 132 = its address, u16 at 198 = its port, u32 server id at 0). Call it
    // after Start (the record carries the port).
    void Attach(PlatformServer& directory, uint32_t serverId = 7);
    void SetLookupResult(uint8_t result);

    // Receive links of record searches (kinds 2, 7, 8) and downloads (kind 3)
    // are answered from `store` instead of the scripts, and so are directory
    // searches (main 4) that reach this server after a 3/18 lookup. Download
    // link n is cut (closed) after cuts[n] data bytes (0 or past the list:
    // not cut); data frames carry `chunk` bytes, `pauseMs` real milliseconds
    // apart (a slow link).
    void ServeRecordings(std::shared_ptr<const RecordStore> store, std::vector<uint64_t> cuts = {},
                         size_t chunk = 16384, uint32_t pauseMs = 0);
    int DownloadLinks() const { return m_downloads.load(); }

    // Scripts per link attempt, taken in order; the last one repeats.
    void SetRecvLinks(std::vector<RecvLink> links);
    void SetSendLinks(std::vector<SendLink> links);

    MessageLog& Log() { return m_log; }  // 3/5 and 3/7 requests
    std::vector<StreamFrame> Frames() const;
    size_t CountFrames(int type) const;
    bool WaitFrames(int type, size_t n, int realMs) const;
    // Bytes of the reassembled upload (data frames placed at their offsets).
    Bytes Assembled() const;
    std::vector<uint32_t> DataOffsets() const;
    int Links() const { return m_links.load(); }

private:
    void AcceptLoop();
    void Serve(int fd, int id);
    void ServeRecv(int fd, int id, const Received& r);
    void ServeSend(int fd, int id, const Received& r);
    void AddFrame(int id, const Bytes& f);
    void ServeRecording(int fd, int id, const Received& r, std::shared_ptr<const RecordStore> store);
    void ReadClientFrames(int fd, int id);

    std::string m_address;
    uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_threadsMutex;
    std::vector<std::thread> m_threads;
    std::vector<int> m_fds;
    std::atomic<int> m_links{0};
    MessageLog m_log;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_cond;
    std::shared_ptr<std::atomic<uint8_t>> m_lookupResult = std::make_shared<std::atomic<uint8_t>>(0);
    std::vector<RecvLink> m_recv;
    size_t m_recvNext = 0;
    std::vector<SendLink> m_send;
    size_t m_sendNext = 0;
    std::vector<StreamFrame> m_frames;
    Bytes m_assembled;
    std::vector<uint32_t> m_offsets;
    std::shared_ptr<const RecordStore> m_store;
    std::vector<uint64_t> m_cuts;
    size_t m_chunk = 16384;
    uint32_t m_pauseMs = 0;
    std::atomic<int> m_downloads{0};
};

// A query or track answer on the login port: the 48-byte reply head (main,
// `replySub`, result), then the frames (each written on its own, or all in
// one write when `oneWrite`), then the link is held open, recording the
// client's frames, until the client closes it.
struct QueryScript {
    uint8_t result = 0;
    uint16_t replySub = 0;
    std::vector<Bytes> frames;
    bool oneWrite = false;
    bool closeAfter = false;  // close the link after the frames (a lost link)
};

class QueryServer {
public:
    // Installs a stream handler for (main, sub) on `server`.
    void Install(PlatformServer& server, uint8_t mainType, uint16_t subType);
    void SetScript(const QueryScript& s);
    std::vector<StreamFrame> Frames() const;
    size_t CountFrames(int type) const;
    int Requests() const { return m_requests.load(); }

private:
    mutable std::mutex m_mutex;
    QueryScript m_script;
    std::vector<StreamFrame> m_frames;
    std::atomic<int> m_requests{0};
};

// Zip archive in memory with one deflated entry.
Bytes ZipOne(const std::string& entryName, const Bytes& content);
// A zip whose entry header declares `declared` bytes while its deflated data
// inflates to `actual` zero bytes (a zip bomb's shapes).
Bytes ZipBomb(const std::string& entryName, uint64_t declared, uint64_t actual);

// Device-list replies (2/76): plain and zipped with the same records. Company,
// vehicle and relation records carry their index at offset 4 as text.
Bytes DevListPlain(uint32_t companies, uint32_t vehicles, uint32_t relations);
Bytes DevListZipped(uint32_t companies, uint32_t vehicles, uint32_t relations, uint16_t h = 16);
// 2/32 reply: groups and vehicles.
Bytes DevListEx(uint32_t groups, uint32_t vehicles);
// Marker and line tables (6/21), plain or zipped ("Marker", byte 8 = 1).
Bytes MapTabPlain(uint32_t markers, uint32_t lines);
Bytes MapTabZipped(uint32_t markers, uint32_t lines);

}  // namespace fleetsim
