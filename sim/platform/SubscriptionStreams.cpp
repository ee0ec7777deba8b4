/*
 * Keeps a numbered backlog per stream and copies it to whichever link is attached. Push appends to
 * the streams of a kind, then pumps each; Subscribe creates or finds a stream, sets its cursor
 * from the client's resume point, answers, then pumps. Pump frames records from the cursor on into
 * batches and moves the cursor once a batch is written. Trim drops records from the front, so
 * first, cursor and next together tell what is held, written and still to come.
 */
#include "sim/platform/SubscriptionStreams.h"

#include <cstring>

#include "platform/core/Debug.h"
#include "platform/core/Tick.h"

namespace fleetsim {

namespace {
// Checked before a record is added, so a batch can pass it by one record: 104-byte records make
// 160-byte messages, and a batch stops at 1639 of them, 262240 bytes.
constexpr size_t kBatchBytes = 256 * 1024;  // a pump's write

void PutU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// A record message: the head, the u64 sequence, the record.
void AppendRecord(Bytes& out, uint64_t seq, const uint8_t* record, size_t size) {
    const size_t at = out.size();
    out.resize(at + kHeadSize + 8 + size, 0);
    uint8_t* m = &out[at];
    m[0] = 0x23;
    m[1] = 0x08;
    m[5] = 9;
    PutU16(m + 6, 3);
    PutU32(m + 8, uint32_t(kHeadSize + 8 + size));
    PutU64(m + kHeadSize, seq);
    if (size) std::memcpy(m + kHeadSize + 8, record, size);
}
}  // namespace

SubscriptionStreams::SubscriptionStreams() : m_random(std::random_device{}()) {}

// New limits apply at a stream's next Trim, in Push or Subscribe; nothing is dropped here.
void SubscriptionStreams::SetLimits(size_t maxRecords, uint32_t maxAgeTicks) {
    m_maxRecords = maxRecords;
    m_maxAge = maxAgeTicks;
}

void SubscriptionStreams::SetSentHeld(size_t records) { m_sentHeld = records; }

void SubscriptionStreams::SetSilent(bool silent) {
    m_silent = silent;
    if (!silent) PumpAll();
}

bool SubscriptionStreams::Silent() const { return m_silent; }

void SubscriptionStreams::KeepSent(bool on) {
    m_keepSent = on;
    std::lock_guard<std::mutex> l(m_mutex);
    if (!on) m_sent.clear();
}

// The shared pointer keeps the stream usable after End or an eviction has removed it from the
// table.
std::shared_ptr<SubscriptionStreams::Stream> SubscriptionStreams::Find(uint64_t id) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_streams.find(id);
    return it == m_streams.end() ? nullptr : it->second;
}

// A negative kind takes every stream. The result is a snapshot, so callers can lock the streams
// one by one after m_mutex is released.
std::vector<std::shared_ptr<SubscriptionStreams::Stream>> SubscriptionStreams::OfKind(int kind) const {
    std::vector<std::shared_ptr<Stream>> out;
    std::lock_guard<std::mutex> l(m_mutex);
    for (auto& [id, s] : m_streams)
        if (kind < 0 || s->kind == kind) out.push_back(s);
    return out;
}

// Under the stream's state lock.
void SubscriptionStreams::Trim(Stream& s, uint32_t now) const {
    const size_t maxRecords = m_maxRecords;
    const uint32_t maxAge = m_maxAge;
    const size_t sentHeld = m_sentHeld;
    // Count and age also drop records not yet written; only the third test spares them. With first
    // 1, cursor 11 and a sentHeld of 4, records 1 to 6 go and 7 to 10 stay. Testing cursor > first
    // keeps the unsigned difference from wrapping when the cursor is already behind the backlog.
    while (!s.backlog.empty() &&
           (s.backlog.size() > maxRecords || platform::TickDiff(now, s.backlog.front().tick) > maxAge ||
            (s.cursor > s.first && s.cursor - s.first > sentHeld))) {
        s.backlog.pop_front();
        s.first++;
    }
}

SubscribeAnswer SubscriptionStreams::Subscribe(const std::shared_ptr<SubscriptionLink>& link, int kind,
                                               uint64_t streamId, uint64_t last,
                                               const std::function<void(const SubscribeAnswer&)>& answer) {
    SubscribeAnswer a;
    std::shared_ptr<Stream> s;
    if (streamId == 0) {
        last = 0;  // a new stream starts at its first record
        s = std::make_shared<Stream>();
        s->kind = kind;
        s->detachedAt = platform::GetTickCount();
        // Beyond the cap, the stream without a link for the longest time
        // makes room.
        std::shared_ptr<Stream> evicted;
        if (StreamCount(-1) >= kMaxStreams) {
            uint32_t oldest = 0;
            const uint32_t now = platform::GetTickCount();
            for (auto& other : OfKind(-1)) {
                std::lock_guard<std::mutex> sl(other->mutex);
                if (other->link) continue;
                const uint32_t idle = platform::TickDiff(now, other->detachedAt);
                if (!evicted || idle > oldest) {
                    evicted = other;
                    oldest = idle;
                }
            }
        }
        {
            std::lock_guard<std::mutex> l(m_mutex);
            if (evicted) m_streams.erase(evicted->id);
            // 0 is drawn again because a request with stream 0 asks for a new stream.
            do s->id = m_random();
            while (s->id == 0 || m_streams.count(s->id));
            m_streams[s->id] = s;
        }
        if (evicted)
            platform::DebugTrace(L"sim: subscription stream %llu dropped for room", (unsigned long long)evicted->id);
    } else {
        s = Find(streamId);
    }
    if (!s || s->kind != kind) {
        platform::DebugTrace(L"sim: subscription stream %llu unknown (kind %d)", (unsigned long long)streamId, kind);
        a.result = 3;
        answer(a);
        return a;
    }
    // Other streams this link was attached to let it go.
    for (auto& other : OfKind(-1)) {
        if (other == s) continue;
        std::lock_guard<std::mutex> sl(other->mutex);
        if (other->link == link) {
            other->link.reset();
            other->detachedAt = platform::GetTickCount();
        }
    }
    std::shared_ptr<SubscriptionLink> replaced;
    {
        std::lock_guard<std::mutex> send(s->sendMutex);  // no record of the stream goes out before the answer
        {
            std::lock_guard<std::mutex> sl(s->mutex);
            // Trimmed first so that `missed` also counts records that aged out since the last
            // push.
            Trim(*s, platform::GetTickCount());
            a.stream = s->id;
            if (s->link == link) {
                a.next = s->cursor;  // a new subscribe on the same link goes on where the link is
            } else if (last >= s->next) {
                platform::DebugTrace(L"sim: subscription stream %llu asked to resume after %llu, sent up to %llu",
                                     (unsigned long long)s->id, (unsigned long long)last,
                                     (unsigned long long)(s->next - 1));
                a.result = 3;
            } else {
                // Here last is at most next - 1. With last 4 and first 10, the record wanted is 5,
                // records 5 to 9 are missed and the link starts at 10.
                a.next = last + 1;
                if (a.next < s->first) {
                    a.missed = s->first - a.next;
                    a.next = s->first;
                }
                replaced = std::move(s->link);
                s->link = link;
                s->cursor = a.next;
            }
        }
        answer(a);
    }
    // Null when the stream had no link. Closing waits until both locks are released, so it cannot
    // hold up pushes to the stream.
    if (replaced) replaced->Close();
    if (a.result == 0) Pump(*s);
    return a;
}

void SubscriptionStreams::End(const std::shared_ptr<SubscriptionLink>& link, uint64_t streamId) {
    std::shared_ptr<Stream> s = Find(streamId);
    if (!s) return;
    {
        std::lock_guard<std::mutex> sl(s->mutex);
        if (s->link != link) return;  // only the link that holds the stream may end it
        s->link.reset();
    }
    std::lock_guard<std::mutex> l(m_mutex);
    m_streams.erase(streamId);
}

void SubscriptionStreams::Detach(const SubscriptionLink* link) {
    for (auto& s : OfKind(-1)) {
        std::lock_guard<std::mutex> sl(s->mutex);
        // A link that was replaced no longer matches, so its late close does not detach its
        // successor.
        if (s->link.get() == link) {
            s->link.reset();
            s->detachedAt = platform::GetTickCount();
        }
    }
}

int SubscriptionStreams::Push(int kind, const std::vector<Bytes>& records) {
    std::vector<std::shared_ptr<Stream>> streams = OfKind(kind);
    if (streams.empty() || records.empty()) return int(streams.size());
    size_t total = 0;
    for (const Bytes& r : records) total += r.size();
    auto block = std::make_shared<Bytes>();
    block->reserve(total);
    for (const Bytes& r : records) block->insert(block->end(), r.begin(), r.end());
    std::shared_ptr<const Bytes> shared = std::move(block);
    const bool keep = m_keepSent;
    const uint32_t now = platform::GetTickCount();
    for (auto& s : streams) {
        uint64_t firstSeq;
        {
            std::lock_guard<std::mutex> sl(s->mutex);
            firstSeq = s->next;
            size_t offset = 0;
            for (const Bytes& r : records) {
                // Three 104-byte records get offsets 0, 104 and 208 in the block, which lives
                // until no entry refers to it.
                s->backlog.push_back({now, uint32_t(r.size()), offset, shared});
                offset += r.size();
            }
            s->next += records.size();
            // A push larger than the record limit loses its own oldest records here.
            Trim(*s, now);
        }
        if (keep) {
            std::lock_guard<std::mutex> l(m_mutex);
            auto& log = m_sent[kind];
            // Logged when pushed, even if no link is attached or silent mode holds the record
            // back.
            for (size_t i = 0; i < records.size(); ++i) log.push_back({s->id, firstSeq + i, records[i]});
        }
        Pump(*s);
    }
    return int(streams.size());
}

void SubscriptionStreams::Pump(Stream& s) {
    {
        std::lock_guard<std::mutex> sl(s.mutex);
        // Set before try_lock: a caller that finds the lock taken returns, and this flag is how
        // the running pump learns of its records.
        s.pumpWanted = true;
    }
    Bytes out;
    for (;;) {
        // A pump already running takes the new records along.
        if (!s.sendMutex.try_lock()) return;
        // Room for a batch just under the limit plus one more record of up to 65536 bytes, so such
        // batches need no reallocation.
        out.reserve(kBatchBytes + kHeadSize + 8 + 65536);
        for (;;) {
            std::shared_ptr<SubscriptionLink> link;
            uint64_t to = 0;
            bool lostGround = false;
            out.clear();
            {
                std::lock_guard<std::mutex> sl(s.mutex);
                // Cleared under the same lock as the cursor test, so a push after this point sets
                // it again and is not overlooked.
                s.pumpWanted = false;
                if (!s.link || Silent() || s.cursor >= s.next) break;
                if (s.cursor < s.first) {
                    // The link fell behind the backlog: it is closed, and the
                    // client learns the gap when it resumes.
                    lostGround = true;
                    link = std::move(s.link);
                    s.detachedAt = platform::GetTickCount();
                } else {
                    // The next records, framed, up to one write's worth.
                    link = s.link;
                    to = s.cursor;
                    // Entry 0 has sequence first: with first 10 and cursor 13 the copy starts at
                    // index 3.
                    for (size_t at = size_t(s.cursor - s.first); at < s.backlog.size() && out.size() < kBatchBytes;
                         ++at, ++to) {
                        const Entry& e = s.backlog[at];
                        AppendRecord(out, to, e.block->data() + e.offset, e.length);
                    }
                }
            }
            if (lostGround) {
                platform::DebugTrace(L"sim: subscription stream %llu link fell behind its backlog",
                                     (unsigned long long)s.id);
                link->Close();
                break;
            }
            // Written without the state lock, so Push, Detach and End can go on during a slow
            // write; the batch is a copy that trimming cannot touch.
            const bool sent = link->Send(out);
            std::lock_guard<std::mutex> sl(s.mutex);
            if (s.link != link) continue;  // replaced meanwhile: the new link has its own cursor
            if (sent) {
                s.cursor = to;
            } else {
                s.link.reset();
                s.detachedAt = platform::GetTickCount();
            }
        }
        // Unlocked before the flag is read: a push whose try_lock failed has set the flag by then,
        // and a later one can take the lock itself. In the other order, a push between the two
        // steps could leave its records unsent.
        s.sendMutex.unlock();
        std::lock_guard<std::mutex> sl(s.mutex);
        if (!s.pumpWanted) return;  // else records came while this pump was finishing
    }
}

void SubscriptionStreams::PumpAll() {
    for (auto& s : OfKind(-1)) Pump(*s);
}

std::vector<SentRecord> SubscriptionStreams::Sent(int kind) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_sent.find(kind);
    return it == m_sent.end() ? std::vector<SentRecord>{} : it->second;
}

size_t SubscriptionStreams::StreamCount(int kind) const { return OfKind(kind).size(); }

void SubscriptionStreams::Clear() {
    std::lock_guard<std::mutex> l(m_mutex);
    // Attached links are not closed; a running pump's caller still holds its stream.
    m_streams.clear();
    m_sent.clear();
}

}  // namespace fleetsim
