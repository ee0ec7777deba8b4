// The simulator's subscription streams (docs/relaywire.md): every running
// subscription is a stream with its own 64-bit record sequence and a bounded
// backlog (by count and by age), so that a client whose link was lost can
// resume after the last record it got. PlatformServer owns one instance and
// hands it the subscribe, end and close events of its subscription links.
//
// Threads: Subscribe, End and Detach run on the links' connection threads,
// Push on whatever thread feeds records (the fleet's feed, tests). Records are
// written to a link by whichever thread pumps its stream: one pump per stream
// at a time (its send lock), so a link carries its records in order; a push
// that finds a pump running leaves its records to that pump. Lock order:
// a stream's send lock, then its state lock, then m_mutex; no stream lock is
// taken while m_mutex is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "sim/platform/SimWire.h"

namespace fleetsim {

// The side of a connection a stream writes to. Send writes whole messages
// (false: the link is gone); Close shuts the connection down (its own thread
// then ends it).
class SubscriptionLink {
public:
    virtual ~SubscriptionLink() = default;
    virtual bool Send(const Bytes& bytes) = 0;
    virtual void Close() = 0;
};

// One record as a stream sent it (tests compare what the client got with it).
struct SentRecord {
    uint64_t stream = 0;
    uint64_t sequence = 0;
    Bytes record;
};

// What the subscribe answer says: result 0 with the stream, the sequence of
// the next record on the link and how many records after the resume point are
// no longer held; result 3 when the stream is unknown, of another kind, or the
// resume point is past what it sent.
struct SubscribeAnswer {
    uint8_t result = 0;
    uint64_t stream = 0;
    uint64_t next = 0;
    uint64_t missed = 0;
};

class SubscriptionStreams {
public:
    // Defaults: more than a minute of a 10,000-vehicle fleet reporting once a
    // second (the count bounds the memory); a smaller fleet is held for five
    // minutes, longer than the silent spell of the hostile fleet.
    static constexpr size_t kDefaultMaxRecords = 1000000;
    static constexpr uint32_t kDefaultMaxAgeTicks = 300000;
    static constexpr size_t kMaxStreams = 1024;

    SubscriptionStreams();

    void SetLimits(size_t maxRecords, uint32_t maxAgeTicks);
    // At most this many records already written to a stream's link stay in its
    // backlog (a resume needs only those still in flight); records not yet
    // written are held by the limits above. Default: no bound of its own.
    void SetSentHeld(size_t records);
    // Silent: records are kept but not written (the connection side stops
    // answering); off again, every attached link is caught up.
    void SetSilent(bool silent);
    bool Silent() const;
    void KeepSent(bool on);

    // A subscribe on `link` for `kind`, resuming `stream` after `last` (stream
    // 0: a new stream). `answer` writes the answer on the link; it is called
    // before any record of the stream goes out on it. Then the backlog after
    // the resume point is replayed.
    SubscribeAnswer Subscribe(const std::shared_ptr<SubscriptionLink>& link, int kind, uint64_t stream, uint64_t last,
                              const std::function<void(const SubscribeAnswer&)>& answer);
    // The client stopped the subscription: the stream and its backlog go.
    void End(const std::shared_ptr<SubscriptionLink>& link, uint64_t stream);
    // The link closed: its stream keeps its backlog for a later resume.
    void Detach(const SubscriptionLink* link);
    // Appends the records to every stream of the kind and writes them to the
    // attached links; the number of streams that took them. The records are
    // kept once, in one block shared by the streams.
    int Push(int kind, const std::vector<Bytes>& records);
    std::vector<SentRecord> Sent(int kind) const;
    size_t StreamCount(int kind) const;
    void Clear();

private:
    struct Entry {
        uint32_t tick;
        uint32_t length;
        size_t offset;  // of the record in its push's block
        std::shared_ptr<const Bytes> block;
    };
    struct Stream {
        uint64_t id = 0;
        int kind = 0;
        std::mutex sendMutex;  // one pump at a time
        std::mutex mutex;      // the fields below
        std::deque<Entry> backlog;  // sequences first .. next - 1
        uint64_t first = 1;
        uint64_t next = 1;
        std::shared_ptr<SubscriptionLink> link;
        uint64_t cursor = 1;  // next sequence to write to the link
        bool pumpWanted = false;
        uint32_t detachedAt = 0;
    };
    std::shared_ptr<Stream> Find(uint64_t id) const;
    std::vector<std::shared_ptr<Stream>> OfKind(int kind) const;
    void Trim(Stream& s, uint32_t now) const;
    void Pump(Stream& s);
    void PumpAll();

    std::atomic<size_t> m_maxRecords{kDefaultMaxRecords};
    std::atomic<uint32_t> m_maxAge{kDefaultMaxAgeTicks};
    std::atomic<size_t> m_sentHeld{SIZE_MAX};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_keepSent{false};
    mutable std::mutex m_mutex;  // the stream table, the random source, the sent log
    std::map<uint64_t, std::shared_ptr<Stream>> m_streams;
    std::mt19937_64 m_random;
    std::map<int, std::vector<SentRecord>> m_sent;
};

}  // namespace fleetsim
