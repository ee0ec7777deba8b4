/*
 * Fetches or sets one piece of configuration per object: a request goes to the login server over
 * TCP and the reply is cut into records for the host's callbacks. The kind given to the
 * constructor fixes the packet types, often the payload, and the layout Parse expects. Start runs
 * the work on a worker thread, where Run repeats Exchange until it succeeds or the tries are used
 * up. Callbacks run on that thread under m_cbLock, and their data mostly points into buffers freed
 * afterwards, so a host must copy what it keeps. Payload and callbacks need to be set before
 * Start.
 */
#include "hubwire/client/CIDownConfig.h"

#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/client/ClientBase.h"
#include "hubwire/netcommon/NetPackHead.h"
#include "hubwire/workers/ZipEntry.h"
#include "platform/core/Tick.h"

namespace {

// Record offsets in a reply need not be aligned, so the value is copied out instead of read
// through a cast pointer.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

constexpr size_t kGroup = 104;      // _tagGPSDEVGroup
constexpr size_t kDevInfo = 856;    // _tagGPSDevInfo
constexpr size_t kRelation = 960;   // _tagGPSVehiDevRelation
constexpr size_t kState = 104;      // _GPSVehicleState
constexpr size_t kMarker = 672;
constexpr size_t kMapLine = 220672;

struct Types {
    uint8_t main;
    uint16_t sub;
};

// Gives the packet types of the request; the reply's subtype is one higher, as RequestTypes works
// out. A kind without a case gets {0, 0}.
Types TypesOf(CIDownConfig::Kind k) {
    using K = CIDownConfig::Kind;
    switch (k) {
    case K::AppInfo: return {6, 17};
    case K::ConfigDevEx: return {2, 32};
    case K::ConfigDevJT808: return {2, 76};
    case K::ConfigDevPtt: return {2, 91};
    case K::ArmShield: return {6, 3};
    case K::MapTab: return {6, 21};
    case K::AddMapLine: return {6, 25};
    case K::UserConfig: return {6, 49};
    case K::DataTransparent: return {6, 68};
    case K::SubUserInfo: return {6, 52};
    case K::UserInfoEx: return {6, 92};
    case K::DevOliResistance: return {6, 56};
    case K::SetDevOliResistance: return {6, 54};
    case K::DevSnapshotPlan: return {6, 60};
    case K::SetDevSnapshotPlan: return {6, 58};
    case K::DevIP: return {2, 58};
    case K::DevStatus: return {2, 13};
    case K::DevFence: return {6, 64};
    case K::SetDevFence: return {6, 62};
    case K::DelDevFence: return {6, 66};
    case K::OflFileInfo: return {6, 72};
    case K::DevOflTask: return {6, 74};
    case K::SetDevOflTask: return {6, 76};
    case K::SetMulDevOflTask: return {6, 86};
    case K::CopyDevOflTask: return {6, 78};
    case K::DelDevOflTask: return {6, 80};
    case K::SetDevDloadTask: return {6, 82};
    case K::DelDevDloadTask: return {6, 84};
    case K::VehiDriveStatus: return {6, 88};
    case K::UserOnline: return {6, 96};
    case K::BeachData: return {2, 98};
    case K::RemaindInfo: return {6, 90};
    }
    return {0, 0};
}

}  // namespace

// Prepares the payload for kinds whose request has a fixed size. SetPayloadLength fills it with
// zeros, so just the bytes that differ are written here. Kinds without a case start with an empty
// payload.
CIDownConfig::CIDownConfig(Kind kind) : m_kind(kind) {
    using K = Kind;
    switch (kind) {
    case K::AppInfo:
        SetPayloadLength(260);
        std::memcpy(m_payload.data(), "quelvo", 6);
        break;
    case K::ConfigDevEx: SetPayloadLength(4); break;
    case K::ConfigDevJT808:
        SetPayloadLength(4);
        m_payload[0] = 1;
        m_payload[2] = 1;
        break;
    case K::ConfigDevPtt:
        SetPayloadLength(4);
        m_payload[0] = 1;
        break;
    case K::MapTab: {
        SetPayloadLength(4);
        uint32_t v = 0x00010004;
        std::memcpy(m_payload.data(), &v, 4);
        break;
    }
    case K::UserConfig: SetPayloadLength(4); break;
    case K::SubUserInfo:
    case K::UserInfoEx: SetPayloadLength(4); break;
    case K::OflFileInfo: SetPayloadLength(132); break;
    case K::DevOflTask: SetPayloadLength(60); break;
    case K::UserOnline: SetPayloadLength(64); break;
    case K::BeachData: {
        SetPayloadLength(68);
        // This value has bits 0, 1, 2 and 31 set, the same bits ParseBeachData tests in the reply.
        // The numbers 72, 8 and 12 go to offsets 4, 6 and 8, where the parser reads the record
        // sizes of its three sections.
        uint32_t a = 0x80000007, d = 12;
        uint16_t b = 72, c = 8;
        std::memcpy(&m_payload[0], &a, 4);
        std::memcpy(&m_payload[4], &b, 2);
        std::memcpy(&m_payload[6], &c, 2);
        std::memcpy(&m_payload[8], &d, 4);
        break;
    }
    // The reply itself is passed on as message 3, the number Run uses for success, so the extra
    // success message is turned off.
    case K::DataTransparent: m_reportSuccess = false; break;
    default: break;
    }
}

// The worker runs on this object, so it has to end before the members go.
CIDownConfig::~CIDownConfig() { Stop(); }

void CIDownConfig::SetPayloadLength(int length) {
    if (length <= 0) {
        m_payload.clear();
        m_payload.shrink_to_fit();
        return;
    }
    // An unchanged length keeps the bytes already there. A different one gives a new buffer of
    // zeros and drops the old content.
    if (size_t(length) == m_payload.size()) return;
    std::vector<uint8_t>(size_t(length), 0).swap(m_payload);
}

void CIDownConfig::SetPayload(const void* data, int length) {
    SetPayloadLength(length);
    // With null data the buffer is left as SetPayloadLength made it.
    if (length > 0 && data) std::memcpy(m_payload.data(), data, size_t(length));
}

void CIDownConfig::SetRemind(int kind, const void* time16) {
    m_remindKind = kind;
    if (time16) std::memcpy(m_remindTime, time16, 16);
    else std::memset(m_remindTime, 0, 16);
}

void CIDownConfig::SetRemindIds(const int* ids, int n) {
    m_remindIds.clear();
    if (ids && n > 0) m_remindIds.assign(ids, ids + n);
}

// Returns 0 when the worker has started, and 1 when one is still held or the thread cannot be
// started. A finished run may need Stop before the next Start, as the test is for a held worker.
int CIDownConfig::Start() {
    if (m_worker.IsHeld()) return 1;
    return m_worker.Start(&CIDownConfig::ThreadBody, this) ? 0 : 1;
}

// Shutting the socket down makes a blocked recv return, so Stop does not have to sit out the
// receive timeout.
void CIDownConfig::Wake(void* self) { static_cast<CIDownConfig*>(self)->m_sock.Shutdown(); }

int CIDownConfig::Stop() {
    if (!m_worker.IsHeld()) return 1;
    m_worker.Stop(&CIDownConfig::Wake, this);
    return 0;
}

void CIDownConfig::ThreadBody(void* self) { static_cast<CIDownConfig*>(self)->Run(); }

void CIDownConfig::RequestTypes(uint8_t* mainType, uint16_t* subType, uint16_t* replySub) {
    Types t = TypesOf(m_kind);
    *mainType = t.main;
    *subType = t.sub;
    *replySub = uint16_t(t.sub + 1);
    // This payload is put together just before sending, from the values of SetRemind and
    // SetRemindIds: kind at 0, time at 4, count at 20, ids from 24. Three ids make 24 + 12 = 36
    // bytes.
    if (m_kind == Kind::RemaindInfo) {
        size_t n = m_remindIds.size();
        SetPayloadLength(int(24 + 4 * n));
        uint32_t kind = uint32_t(m_remindKind), count = uint32_t(n);
        std::memcpy(&m_payload[0], &kind, 4);
        std::memcpy(&m_payload[4], m_remindTime, 16);
        std::memcpy(&m_payload[20], &count, 4);
        if (n) std::memcpy(&m_payload[24], m_remindIds.data(), 4 * n);
    }
}

// Any code other than 0 leads to another try, a refusal by the server included, and the last code
// is the one reported. With a try count of 0 nothing is sent and code 1 is reported.
void CIDownConfig::Run() {
    uint8_t mainType = 0;
    uint16_t subType = 0, replySub = 0;
    RequestTypes(&mainType, &subType, &replySub);
    int code = 1;
    int tries = hubwire::GetTryCount();
    for (int i = 0; i < tries && !m_worker.IsStopSet(); ++i) {
        code = Exchange(mainType, subType, replySub);
        if (code == 0) break;
    }
    // A stopped request ends silently: the host gets neither the failure nor the success message.
    if (m_worker.IsStopSet()) return;
    platform::ScopedLock lock(m_cbLock);
    // The pointer is to a local variable, so the code has to be read during the callback.
    if (code != 0) Notify(2, -1, &code, 4);
    else if (m_reportSuccess) {
        int zero = 0;
        Notify(3, -1, &zero, 4);
    }
}

// Says whether the last exchange broke off inside a reply. The received count includes the 48-byte
// head, so it is never 0 after such a break, which is why 0 can mean "not cut". A head and 1000
// body bytes give 1048.
bool CIDownConfig::LastCut(uint32_t* received, uint32_t* expected) const {
    const uint32_t got = m_cutReceived.load();
    if (received) *received = got;
    if (expected) *expected = m_cutExpected.load();
    return got != 0;
}

int CIDownConfig::Exchange(uint8_t mainType, uint16_t subType, uint16_t replySub) {
    // Cleared at the start of each try, so LastCut describes the latest one and not an earlier
    // break.
    m_cutReceived = 0;
    m_cutExpected = 0;
    uint16_t port = 0;
    std::string host = CIDirLogin::Instance().LoginServer(&port);
    int sock = -1;
    if (netcommon::ConnectTcpHost(&sock, host.c_str(), port, 10000) != 0) return 1;
    // Puts the socket where Wake can reach it from the stopping thread.
    if (!m_sock.Set(sock, m_worker.StopEvent())) return 1;
    netcommon::SetSockRecvBuf(sock, netcommon::kRequestSockBuffer);
    // Head and payload go out as one message, and the head declares their joint length.
    std::vector<uint8_t> msg(48 + m_payload.size());
    netcommon::FillNetPackHead(reinterpret_cast<netcommon::_tagNetPackHead*>(msg.data()), mainType, subType,
                               uint32_t(msg.size()), CIDirLogin::Instance().Session().c_str(), 0);
    if (!m_payload.empty()) std::memcpy(msg.data() + 48, m_payload.data(), m_payload.size());
    int code = 1;
    uint8_t head[48];
    if (auto* h = hubworkers::ExchangeHead(sock, msg.data(), int(msg.size()), head, 48, mainType, replySub,
                                           m_timeoutMs, m_timeoutMs)) {
        // The declared length is checked before it decides how much memory is allocated.
        if (netcommon::IsNetPackTotalSane(h, hubwire::kMaxDownloadReply)) {
            size_t bodyLength = h->length - 48;
            // An empty body still gets one byte, and a failed allocation gives null instead of
            // throwing on the worker thread; the code then stays 1.
            std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[bodyLength ? bodyLength : 1]);
            size_t got = 0;
            bool ok = body != nullptr;
            while (ok && got < bodyLength) {
                // The timeout applies to each wait, not to the whole reply, so a large reply may
                // take longer as long as data keeps coming. Running out of time leaves code 1 and
                // records no cut.
                if (netcommon::WaitSockReady(sock, 0, m_timeoutMs) <= 0) {
                    ok = false;
                    break;
                }
                size_t want = bodyLength - got;
                if (want > (1u << 20)) want = 1u << 20;
                ssize_t n = recv(sock, body.get() + got, want, 0);
                if (n > 0) {
                    got += size_t(n);
                    continue;
                }
                // The connection ended inside the reply: said as a lost link with
                // how much of the reply came (not as no reply at all).
                ok = false;
                // Wake's shutdown ends recv in the same way as a lost link, so a break during a
                // stop is not recorded as one.
                if (!m_worker.IsStopSet()) {
                    m_cutReceived = uint32_t(48 + got);
                    m_cutExpected = h->length;
                    code = hubworkers::kErrLinkLost;
                }
            }
            if (ok) {
                code = h->result;
                // Records are passed on only after the whole body has arrived with result 0. Since
                // that also ends the tries, a retry does not report records twice.
                if (code == 0) {
                    platform::ScopedLock lock(m_cbLock);
                    Parse(body.get(), bodyLength);
                }
            }
        }
    }
    m_sock.Close();
    return code;
}

// Offers the event to whichever of the three callbacks are set. They differ in what they can
// carry: the plain one gets neither index nor length. An index of -1 means the record has none.
void CIDownConfig::Notify(int message, int index, void* data, int length) {
    if (m_plainCB) m_plainCB(message, data, m_plainUser);
    if (m_indexCB) m_indexCB(message, index, data, m_indexUser);
    if (m_lenCB) m_lenCB(message, data, length, m_lenUser);
}

// u32 count at countOffset, records of `size` from firstOffset: only the whole
// records the reply holds are reported.
void CIDownConfig::Records(const uint8_t* data, size_t length, size_t countOffset, size_t firstOffset, size_t size,
                           int message) {
    if (length < countOffset + 4 || length < firstOffset) return;
    // The count comes from the reply and is limited by the room. With 22 bytes, records of 4 from
    // offset 4 and a count of 10, the room is 18 / 4 = 4, so four records are reported.
    uint64_t count = U32(data + countOffset);
    uint64_t room = size ? (length - firstOffset) / size : count;
    if (count > room) count = room;
    for (uint64_t i = 0; i < count; ++i)
        Notify(message, -1, const_cast<uint8_t*>(data + firstOffset + i * size), int(size));
}

// Splits a complete body by the layout of the kind. A body too short for its layout yields fewer
// records or none, and the exchange still counts as a success.
void CIDownConfig::Parse(const uint8_t* data, size_t length) {
    using K = Kind;
    uint8_t* d = const_cast<uint8_t*>(data);
    switch (m_kind) {
    case K::AppInfo:
        if (length >= 324) Notify(1, -1, d, 324);
        break;
    case K::ConfigDevEx: {
        if (length < 8) break;
        uint64_t g = U32(data), v = U32(data + 4);
        size_t off = 8;
        for (uint64_t i = 0; i < g && off + kGroup <= length; ++i, off += kGroup) Notify(1, -1, d + off, int(kGroup));
        // The devices start right after the last group, so they cannot be located when groups are
        // missing. The counts are held in 64 bits to keep the product from wrapping.
        if (g * kGroup > length) break;
        for (uint64_t i = 0; i < v && off + kDevInfo <= length; ++i, off += kDevInfo)
            Notify(0, -1, d + off, int(kDevInfo));
        break;
    }
    case K::ConfigDevJT808: {
        if (length < 12) break;
        if (U32(data) == 0 && U32(data + 4) == 0 && U32(data + 8) == 0 && length > 12) {
            // Zipped: u16 h at 12, the real counts at 16, 20, 24, the archive at 12 + h.
            if (length < 28) break;
            size_t h = U16(data + 12);
            // Starts the buffer with the three real counts, so the parser sees the same 12-byte
            // front as in a reply that was not zipped.
            hubworkers::RawBuffer plain(data + 16, data + 28);
            if (12 + h < length)
                hubworkers::UnzipEntry(data + 12 + h, length - 12 - h, "Device", plain, hubworkers::kMaxZipEntry);
            ParseDevJT808Plain(plain.data(), plain.size());
        } else {
            ParseDevJT808Plain(data, length);
        }
        break;
    }
    case K::ConfigDevPtt: Notify(5, -1, d, int(length)); break;
    case K::ArmShield: Records(data, length, 0, 4, 4, 1); break;
    case K::MapTab: {
        // A 1 in byte 8 marks the rest as an archive. The 12-byte front is kept with that byte
        // cleared, which gives the layout of a plain reply.
        if (length > 12 && data[8] == 1) {
            hubworkers::RawBuffer plain(data, data + 12);
            plain[8] = 0;
            hubworkers::UnzipEntry(data + 12, length - 12, "Marker", plain, hubworkers::kMaxZipEntry);
            ParseMapTabPlain(plain.data(), plain.size());
        } else {
            ParseMapTabPlain(data, length);
        }
        break;
    }
    case K::AddMapLine: {
        if (length < 4) break;
        // The number itself travels in the pointer argument. The callback has to convert it back
        // and must not dereference it.
        uintptr_t value = U32(data);
        Notify(1, -1, reinterpret_cast<void*>(value), 4);
        break;
    }
    case K::UserConfig: ParseUserConfig(data, length); break;
    case K::DataTransparent: Notify(3, -1, d, int(length)); break;
    case K::SubUserInfo: Records(data, length, 0, 20, 68, 1); break;
    case K::UserInfoEx: {
        if (length < 20) break;
        uint64_t u = U32(data), c = U32(data + 4);
        size_t off = 20;
        for (uint64_t i = 0; i < u && off + 68 <= length; ++i, off += 68) Notify(7, -1, d + off, 68);
        // The 104-byte records begin where the 68-byte ones end, so they are read only if those
        // are complete: with u = 2 they start at 20 + 136 = 156.
        if (20 + u * 68 > length) break;
        for (uint64_t i = 0; i < c && off + 104 <= length; ++i, off += 104) Notify(8, -1, d + off, 104);
        break;
    }
    case K::DevOliResistance: Records(data, length, 0, 4, 1064, 1); break;
    case K::DevSnapshotPlan: Records(data, length, 0, 4, 156, 1); break;
    case K::DevIP: Records(data, length, 0, 8, 68, 1); break;
    case K::DevStatus: {
        // The callback that takes a length gets the reply in one piece and no other callback is
        // called.
        if (m_lenCB) {
            m_lenCB(1, d, int(length), m_lenUser);
            break;
        }
        // One record per requested device, as far as the reply holds them.
        uint64_t n = m_payload.size() >= 4 ? U32(m_payload.data()) : 0;
        for (uint64_t i = 0; i < n && (i + 1) * kState <= length; ++i) Notify(1, -1, d + i * kState, int(kState));
        break;
    }
    case K::DevFence: Records(data, length, 0, 4, 604, 1); break;
    case K::SetDevOliResistance:
    case K::SetDevFence:
    case K::DelDevFence: Notify(1, -1, nullptr, 0); break;
    case K::SetDevSnapshotPlan:
        // Called directly, and only when a user pointer is set as well.
        if (m_plainCB && m_plainUser) m_plainCB(1, nullptr, m_plainUser);
        break;
    case K::OflFileInfo:
        if (m_plainCB && length > 0) Records(data, length, 0, 4, 256, 1);
        break;
    case K::DevOflTask:
        if (length > 0) Notify(1, -1, d, int(length));
        break;
    case K::SetDevOflTask:
    case K::SetMulDevOflTask:
    case K::CopyDevOflTask:
    case K::DelDevOflTask:
    case K::SetDevDloadTask:
    case K::DelDevDloadTask: Notify(1, -1, d, int(length)); break;
    case K::VehiDriveStatus: Records(data, length, 0, 4, 1088, 1); break;
    case K::UserOnline: ParseUserOnline(data, length); break;
    case K::BeachData: ParseBeachData(data, length); break;
    case K::RemaindInfo: ParseRemaind(data, length); break;
    }
}

void CIDownConfig::ParseDevJT808Plain(const uint8_t* data, size_t length) {
    if (length < 12) return;
    uint8_t* d = const_cast<uint8_t*>(data);
    uint64_t c = U32(data), v = U32(data + 4), r = U32(data + 8);
    // Where the counted records end: one group, two devices and two relations give 12 + 104 + 1712
    // + 1920 = 3748. Bytes beyond that go out separately as message 6.
    uint64_t end = 12 + c * kGroup + v * kDevInfo + r * kRelation;
    if (m_lenCB) {
        m_lenCB(5, d, int(length), m_lenUser);
        if (end < length) m_lenCB(6, d + end, int(length - end), m_lenUser);
        return;
    }
    // A section cut short leaves fewer bytes than one of its own records. As the later records are
    // larger (104, 856, 960), the following loops then report nothing.
    size_t off = 12;
    for (uint64_t i = 0; i < c && off + kGroup <= length; ++i, off += kGroup) Notify(1, -1, d + off, int(kGroup));
    for (uint64_t i = 0; i < v && off + kDevInfo <= length; ++i, off += kDevInfo) Notify(0, -1, d + off, int(kDevInfo));
    for (uint64_t i = 0; i < r && off + kRelation <= length; ++i, off += kRelation)
        Notify(4, -1, d + off, int(kRelation));
}

void CIDownConfig::ParseMapTabPlain(const uint8_t* data, size_t length) {
    if (length < 12) return;
    uint8_t* d = const_cast<uint8_t*>(data);
    uint64_t m = U32(data), l = U32(data + 4);
    size_t off = 12;
    for (uint64_t i = 0; i < m && off + kMarker <= length; ++i, off += kMarker) Notify(4, -1, d + off, int(kMarker));
    // With markers missing, the leftover bytes are not the start of a map line, so the parse ends.
    if (12 + m * kMarker > length) return;
    for (uint64_t i = 0; i < l && off + kMapLine <= length; ++i, off += kMapLine) Notify(5, -1, d + off, int(kMapLine));
}

// The first four bytes are a bit mask, and the sections follow in bit order with no gap for those
// absent. With mask 5, section 0 takes bytes 4 to 7 and section 2 the 144 bytes from 8 to 151. The
// bit number is passed as the index.
void CIDownConfig::ParseUserConfig(const uint8_t* data, size_t length) {
    if (!m_indexCB || !m_indexUser || length < 4) return;
    uint8_t* d = const_cast<uint8_t*>(data);
    uint32_t flags = U32(data);
    size_t off = 4;
    static const size_t kFixed[6] = {4, 1028, 144, 552, 4, 28};
    for (int bit = 0; bit < 8; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (bit < 6) {
            size_t size = kFixed[bit];
            if (off + size > length) return;  // a section cut short ends the parse
            m_indexCB(1, bit, d + off, m_indexUser);
            off += size;
        } else if (bit == 6) {
            // Each step forward has been checked against the length, so off never exceeds it and
            // the subtraction cannot wrap.
            if (length - off <= 4) return;
            uint64_t k = U32(data + off);
            // The section is passed on with its count in front: two entries make 4 + 568 = 572
            // bytes.
            uint64_t size = 4 + 284 * k;
            if (off + size > length) return;
            m_indexCB(1, bit, d + off, m_indexUser);
            off += size_t(size);
        } else {
            if (off + 4 > length) return;
            uint64_t n = U32(data + off);
            if (off + 4 + n > length) return;
            // Copied so that a terminating zero can be added, which the reply need not have. The
            // host gets the text without its length, valid during the call.
            std::vector<uint8_t> text(data + off + 4, data + off + 4 + n);
            text.push_back(0);
            m_indexCB(1, bit, text.data(), m_indexUser);
            off += size_t(4 + n);
        }
    }
}

void CIDownConfig::ParseUserOnline(const uint8_t* data, size_t length) {
    if (length < 4) return;
    uint8_t* d = const_cast<uint8_t*>(data);
    uint64_t n = U32(data);
    size_t off = 4;
    for (uint64_t i = 0; i < n && off + 160 <= length; ++i, off += 160) Notify(1, -1, d + off, 160);
    // The second list is optional and has a front of eight bytes. It is looked for only when the
    // first list is complete.
    if (4 + n * 160 > length || length - off <= 8) return;
    uint64_t k = U32(data + off), s = U32(data + off + 4);
    off += 8;
    // A size of 0 would not move off forward, and the loop would then report up to k empty
    // records.
    if (s == 0) return;
    for (uint64_t i = 0; i < k && off + s <= length; ++i, off += size_t(s)) {
        uint8_t record[352] = {};
        // The host gets 352 bytes whatever size the server uses: shorter records are filled up
        // with zeros, longer ones cut. The loop still steps by the server's size, so a 400-byte
        // record does not shift the next one.
        std::memcpy(record, data + off, size_t(s < 352 ? s : 352));
        Notify(9, -1, record, 352);
    }
}

void CIDownConfig::ParseBeachData(const uint8_t* data, size_t length) {
    // The front part takes 132 bytes, which covers the flags, sizes and counts read below.
    if (!m_lenCB || length <= 131) return;
    uint8_t* d = const_cast<uint8_t*>(data);
    uint8_t flags = data[0];
    size_t off = 132;
    for (int s = 0; s < 3; ++s) {
        size_t size = U16(data + 4 + 2 * s);
        size_t count = U16(data + 68 + 2 * s);
        // A section whose bit is clear takes no room in the reply, whatever its size and count
        // say.
        if (!(flags & (1 << s))) continue;
        if (size == 0) continue;
        for (size_t i = 0; i < count; ++i) {
            if (off + size > length) return;
            m_lenCB(10001 + s, d + off, int(size), m_lenUser);
            off += size;
        }
    }
    if (!(U32(data) & 0x80000000u)) return;
    while (off + 16 <= length) {
        uint64_t a = U32(data + off), b = U32(data + off + 12);
        // A record's length is the sum of two of its own fields: 16 at offset 0 and 100 at offset
        // 12 give 116 bytes, counted from the record's start. A sum of 0 ends the parse, as the
        // loop would not advance.
        uint64_t rec = a + b;
        if (rec == 0 || off + rec > length) return;
        m_lenCB(10004, d + off, int(rec), m_lenUser);
        off += size_t(rec);
    }
}

// The record size depends on the kind set for the request, not on anything in the reply. SetRemind
// therefore must not change it while a request runs.
void CIDownConfig::ParseRemaind(const uint8_t* data, size_t length) {
    if (length < 4) return;
    uint8_t* d = const_cast<uint8_t*>(data);
    size_t size = 0;
    switch (m_remindKind) {
    case 1: size = 300; break;
    case 2: size = 168; break;
    case 3: size = 360; break;
    case 4: size = 192; break;
    default: size = 0; break;
    }
    uint64_t n = U32(data);
    size_t off = 4;
    if (size == 0) {
        // Records of no size carry nothing; their count is bounded by the reply.
        if (n > length) n = length;
        for (uint64_t i = 0; i < n; ++i) Notify(1, m_remindKind, d + off, 0);
    } else {
        for (uint64_t i = 0; i < n && off + size <= length; ++i, off += size) Notify(1, m_remindKind, d + off, int(size));
        // A missing record means the 16-byte block behind the list cannot be found.
        if (4 + n * size > length) return;
    }
    if (off + 16 > length) return;
    // The index tells the parts apart. For kind 2 the list records come with index 2, this block
    // with 0 and the records after it with 102.
    Notify(1, 0, d + off, 16);
    off += 16;
    if (size == 0) return;
    while (off + 4 <= length) {
        // The two lengths together cover the whole record, their own four bytes included. A sum of
        // 0 would repeat the same place for ever, so it ends the parse.
        size_t rec = size_t(U16(data + off)) + U16(data + off + 2);
        if (rec == 0 || off + rec > length) return;
        Notify(1, 100 + m_remindKind, d + off, int(rec));
        off += rec;
    }
}
