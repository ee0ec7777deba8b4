// The encoder registry: one device encoder per media type, channel and
// stream, shared by every session that watches it.
//
// Locking: an entry has a control lock (start and stop of the device's
// encoder, taken only by session and manager threads) and a short list lock
// that guards the pointer to an immutable client list.  The encoder thread
// takes only the list lock, and only to copy that pointer; the adapter is
// never called while the list lock is held, so the device may wait for its
// encoder thread inside StopAVEnc.  A removed client is marked inactive and
// StopAVEnc waits until no callback is inside it, so a session gets no frame
// once StopAVEnc has returned.
#include <cstring>
#include <mutex>

#include "nvq_session.h"

struct NvqAVEnc_S {
    int nMediaType, nChannel, nStream;
    CNvqAVEncMgr *pMgr;
};

class CNvqAVClient {
public:
    int nChannel = 0, nStream = 0;
    NvqFrameCallback cb = nullptr;
    void *user = nullptr;
    std::atomic<bool> active{true};
    std::atomic<int> inUse{0};
};

using ClientList = std::vector<std::shared_ptr<CNvqAVClient>>;

struct CNvqAVEncMgr::Entry {
    CKvoMutex ctl;
    std::mutex list;
    std::shared_ptr<const ClientList> clients = std::make_shared<ClientList>();
    void *handle = nullptr;
    NvqAVEnc_S ctx{0, 0, 0, nullptr};
    bool encoding = false;
    std::shared_ptr<const ClientList> Snapshot() {
        std::lock_guard<std::mutex> g(list);
        return clients;
    }
    void Publish(std::shared_ptr<const ClientList> n) {
        std::lock_guard<std::mutex> g(list);
        clients = std::move(n);
    }
};

CNvqAVEncMgr::CNvqAVEncMgr() : m_Ctx(NvqKitContext()) {
    m_Entries = new Entry[kEntries];
    for (int i = 0; i < kEntries; ++i) {
        m_Entries[i].ctx.nMediaType = i / 64;
        m_Entries[i].ctx.nChannel = (i % 64) / 4;
        m_Entries[i].ctx.nStream = i % 4;
        m_Entries[i].ctx.pMgr = this;
    }
    memset(m_infoTimers, 0, sizeof(m_infoTimers));
}

CNvqAVEncMgr &CNvqAVEncMgr::Instance() {
    // Lives as long as the library: an encoder thread of the device may still
    // hold an entry's context after the kit was shut down.
    static CNvqAVEncMgr *mgr = new CNvqAVEncMgr();
    return *mgr;
}

static bool ValidEntry(int mediaType, int channel, int stream) {
    return mediaType >= 0 && mediaType <= 1 && channel >= 0 && channel < 16 && stream >= 0 && stream < 4;
}

bool CNvqAVEncMgr::StartAVEnc(int mediaType, int channel, int stream, NvqFrameCallback cb, void *user,
                              CNvqAVClient **out) {
    if (out) *out = nullptr;
    if (!ValidEntry(mediaType, channel, stream) || !cb) return false;
    auto client = std::make_shared<CNvqAVClient>();
    client->nChannel = channel;
    client->nStream = stream;
    client->cb = cb;
    client->user = user;
    Entry &e = m_Entries[Index(mediaType, channel, stream)];
    CKvoAutoLock lock(e.ctl);
    if (!e.encoding) {
        CKVONetWork *a = m_Ctx.Adapter();
        void *handle = nullptr;
        if (!a || !a->StartAVEnc(mediaType, channel, stream, &CNvqAVEncMgr::OnEncFrame, &e.ctx, &handle)) {
            KVO_WRN("CNvqAVEncMgr::StartAVEnc() NVQNetWorkIns()->StartAVEnc Failed, nMediaType:%d, nChannel:%d, "
                    "nStreamType:%d",
                    mediaType, channel, stream);
            return false;
        }
        KVO_INF("CNvqAVEncMgr::StartAVEnc() NVQNetWorkIns()->StartAVEnc Suc");
        e.handle = handle;
        e.encoding = true;
    }
    auto n = std::make_shared<ClientList>(*e.Snapshot());
    n->push_back(client);
    e.Publish(n);
    if (out) *out = client.get();
    return true;
}

bool CNvqAVEncMgr::StopAVEnc(int mediaType, int channel, int stream, CNvqAVClient *client) {
    if (!ValidEntry(mediaType, channel, stream) || !client) return true;
    Entry &e = m_Entries[Index(mediaType, channel, stream)];
    CKvoAutoLock lock(e.ctl);
    auto cur = e.Snapshot();
    std::shared_ptr<CNvqAVClient> found;
    auto n = std::make_shared<ClientList>();
    for (const auto &c : *cur) {
        if (c.get() == client) found = c;
        else n->push_back(c);
    }
    if (!found) return true;
    e.Publish(n);
    found->active = false;
    // Wait for a callback that is inside this client right now.
    while (found->inUse.load() > 0) std::this_thread::yield();
    if (n->empty() && e.encoding) {
        if (CKVONetWork *a = m_Ctx.Adapter()) a->StopAVEnc(mediaType, channel, stream, e.handle);
        e.handle = nullptr;
        e.encoding = false;
    }
    return true;
}

int CNvqAVEncMgr::ClientCount(int mediaType, int channel, int stream) {
    if (!ValidEntry(mediaType, channel, stream)) return 0;
    return int(m_Entries[Index(mediaType, channel, stream)].Snapshot()->size());
}

void CNvqAVEncMgr::Reset() {
    for (int i = 0; i < kEntries; ++i) {
        Entry &e = m_Entries[i];
        CKvoAutoLock lock(e.ctl);
        e.Publish(std::make_shared<ClientList>());
        e.handle = nullptr;
        e.encoding = false;
    }
    CKvoAutoLock l(m_InfoMutex);
    memset(m_infoTimers, 0, sizeof(m_infoTimers));
}

int CNvqAVEncMgr::FanOut(Entry &e, int type, int length, kvo_uint64_t ts, const char *data) {
    auto list = e.Snapshot();
    int ret = 0;
    int t = (type & 0xFFFF) | (e.ctx.nChannel << 16);
    for (const auto &c : *list) {
        c->inUse.fetch_add(1);
        if (c->active.load()) {
            if (c->cb(t, length, uint32_t(ts), uint32_t(ts >> 32), data, c->user) == -5) ret = -5;
        }
        c->inUse.fetch_sub(1);
    }
    return ret;
}

void CNvqAVEncMgr::InfoRecord(Entry &e, kvo_uint64_t ts) {
    int slot = e.ctx.nChannel * 4 + e.ctx.nStream;
    {
        CKvoAutoLock l(m_InfoMutex);
        if (m_infoTimers[slot] != 0 && GetTick() - m_infoTimers[slot] < 3000) return;
        m_infoTimers[slot] = GetTick();
    }
    CKVONetWork *a = m_Ctx.Adapter();
    if (!a) return;
    uint8_t rec[88];
    memset(rec, 0, sizeof(rec));
    nvqs::PutU32(rec, 0x11223344);
    nvqs::PutU16(rec + 4, 0x000F);
    nvqs::PutU16(rec + 6, 80);
    tagKVOVehiStatus v = a->GetVehiStatus();
    tagKVOGpsInfo g = a->GetGpsInfo();
    tagKVOIOStatus io = a->GetIOStatus();
    _tagKVOGsensorInfo gs = a->GetGsensorStatus();
    memcpy(rec + 8, &v, 20);
    memcpy(rec + 28, &g, 24);
    memcpy(rec + 52, &io, 12);
    memcpy(rec + 64, &gs, 24);
    FanOut(e, 3, int(sizeof(rec)), ts, reinterpret_cast<const char *>(rec));
}

int CNvqAVEncMgr::OnEncFrame(int type, int length, kvo_uint64_t ts, const char *data, void *context) {
    NvqAVEnc_S *ctx = static_cast<NvqAVEnc_S *>(context);
    if (!ctx || !ctx->pMgr || length < 0 || (length > 0 && !data)) return 0;
    CNvqAVEncMgr *self = ctx->pMgr;
    Entry &e = self->m_Entries[Index(ctx->nMediaType, ctx->nChannel, ctx->nStream)];
    if (ctx->nMediaType == 0 && (type == 0 || type == 1) &&
        self->m_Ctx.Settings().ucUpStateInfoMode == 1)
        self->InfoRecord(e, ts);
    return self->FanOut(e, type, length, ts, data);
}
