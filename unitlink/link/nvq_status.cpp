// The status block of device messages and the periodic status reports.
#include <charconv>
#include <cstring>

#include "nvq_link.h"

namespace {
// "%0.2f" in the C locale, whatever locale the device program set.
std::string F2(double v) {
    // A value too long for the buffer, such as 1e70 with its 71 digits, gives "0.00". to_chars
    // writes no terminator, so the string is built from the end pointer.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return "0.00";
    return std::string(buf, r.ptr);
}
// The parts are not padded: negative with 113, 5 and 42 gives "-113,5,42".
std::string Coord(bool negative, int deg, int min, int fraction) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%s%d,%d,%d", negative ? "-" : "", deg, min, fraction);
    return buf;
}
}  // namespace

CNvqStatus::CNvqStatus(CNvqLogin *owner) : CNvqCacheData(owner->Kit(), "cache_status"), m_pOwner(owner) {}

CNvqStatus::~CNvqStatus() = default;

// Takes one reading of every status group, packs the flags into eight bytes and formats the
// comma-separated block. Field order and separators are the wire format, so nothing may be moved
// or left out.
std::string CNvqStatus::BuildStatusBlock(CNvqLinkContext &mgr, bool offline) {
    CKVONetWork *a = mgr.Adapter();
    CKVONetWork defaults;
    // With no adapter set, a default CKVONetWork answers, so the block still has all its fields.
    if (!a) a = &defaults;
    tagKVOGpsInfo G = a->GetGpsInfo();
    tagKVOModuleStatus M = a->GetModuleStatus();
    tagKVOVehiStatus V = a->GetVehiStatus();
    tagKVODiskStatus D = a->GetDiskStatus();
    tagKVOIOStatus I = a->GetIOStatus();
    tagKVOChannelStatus H = a->GetChannelStatus();
    tagKVOTemperature T = a->GetTemperature();
    tagKVOObdStatus O = a->GetObdStatus();
    tagKVOPeopleStatus P = a->GetPeopleStatus();

    uint8_t S[8];
    uint8_t ib[4];
    memcpy(ib, &I.word, 4);
    // Bits 0 and 7 are fixed and flags 0 to 5 land in bits 1 to 6. With flags 0 and 2 set the byte
    // is 0x81 | 0x02 | 0x08 = 0x8B.
    S[7] = 0x81;
    for (int i = 0; i < 6; ++i)
        if (V.flags[i]) S[7] |= uint8_t(1 << (i + 1));
    // Bits 1 and 4 are fixed. With M.present set, D.b0 = 2 and M.b1 = 3 the byte is 1 | 2 | 8 |
    // 0x10 | 0x60 = 0x7B. The masks keep a larger value from spilling into its neighbours.
    S[6] = uint8_t((M.present ? 1 : 0) | 0x02 | ((D.b0 & 3) << 2) | 0x10 | ((M.b1 & 7) << 5));
    S[5] = uint8_t((ib[2] & 0x0F) | (D.present ? 0x10 : 0) | (D.present ? ((D.b2 & 3) << 5) : 0) |
                   ((M.b5 & 1) << 7));
    // Bit 2 marks a block built while offline; UploadStatus sets it for reports that go to the
    // cache.
    S[4] = uint8_t((V.uValue ? 1 : 0) | (V.flags[6] ? 2 : 0) | (offline ? 4 : 0) | (V.flags[7] ? 8 : 0) |
                   (H.bytes[4] ? 0x10 : 0));
    S[3] = ib[0];
    S[2] = ib[1];
    S[1] = H.bytes[0];
    S[0] = H.bytes[2];
    mgr.SetStatusBytes(S);

    char valid = G.cValid ? G.cValid : 'V';
    char fix[32];
    // The remainders keep each number to its width: 'A' with 3, 1 and 7 gives "A3107".
    snprintf(fix, sizeof(fix), "%c%d%d%02d", valid, M.d2 % 10, M.d3 % 10, M.d4 % 100);
    std::string s;
    s.reserve(256);
    s += ",";
    s += fix;
    s += ",";
    // Any letter but 'E', an unset one included, gives a minus sign; latitude does the same with
    // 'N'.
    s += Coord(G.cEastWest != 'E', G.ucLonDeg, G.ucLonMin, G.nLonFraction);
    s += ",";
    s += Coord(G.cNorthSouth != 'N', G.ucLatDeg, G.ucLatMin, G.nLatFraction);
    char buf[128];
    // Speed is held in hundredths, so 1234 is written as "12.34".
    snprintf(buf, sizeof(buf), ",%d.%02d,%d,", G.usSpeed / 100, G.usSpeed % 100, int(G.usValue) * 100);
    s += buf;
    for (int i = 0; i < 8; ++i) {
        snprintf(buf, sizeof(buf), "%02X", S[i]);
        s += buf;
    }
    s += ",0000000000000000";
    s += "," + F2(T.t[0]) + "," + F2(T.t[1]) + "," + F2(T.t[2]);
    // Extension text (at most 127 characters).
    snprintf(buf, sizeof(buf), "%d|%u.%02u|%d|%d|%u|%d|%d|%d|%d|", O.nValue, O.uHundredths / 100,
             O.uHundredths % 100, P.nValue1, P.nValue2, unsigned(O.ucValue), int(O.cValue), int(O.sValue1),
             int(O.sValue2), int(G.sExtValue));
    // The fourth temperature travels at the end of the extension text, apart from the first three.
    std::string ext = std::string(buf) + F2(T.t[3]);
    if (ext.size() > 127) ext.resize(127);
    snprintf(buf, sizeof(buf), ",%d,", V.nValue);
    s += buf;
    s += F2(V.fValue);
    snprintf(buf, sizeof(buf), ",%d,", int32_t(V.uValue));  // signed on the wire
    s += buf;
    s += ext;
    s += ",";
    return s;
}

void CNvqStatus::WriteItem(const NvqStatusItem &item) {
    // A record keeps 300 - 8 bytes: the length and at most 288 characters.  A
    // longer report could only come back cut short (its length digits would
    // promise text that is not there), so it is not stored.
    int room = RecordLength() - 8 - 4;
    if (int(item.text.size()) > room) {
        KVO_WRN("CNvqStatus::WriteItem report of %d bytes does not fit the cache record, dropped",
                int(item.text.size()));
        return;
    }
    // The buffer starts zeroed, so the bytes after a short text are defined. The length goes into
    // bytes 0 to 3 and the text follows at byte 4, the layout ManageStatus reads back. Callers
    // follow up with SaveCacheData once all their records are written.
    std::vector<char> buf(size_t(kItemLength), 0);
    memcpy(buf.data(), &item.nLength, 4);
    memcpy(buf.data() + 4, item.text.data(), item.text.size());
    WriteCacheData(0, kItemLength, buf.data(), false);
}

// Logged in, the report is queued and kept in m_Sent until the server clears it; otherwise it goes
// to the cache.
void CNvqStatus::UploadStatus() {
    // Asked once, so the offline mark in the text and the route taken below agree even if the
    // login changes meanwhile.
    bool login = m_pOwner->IsLoginSuc();
    NvqStatusItem item;
    item.text = m_pOwner->BuildDeviceMessage(114, "", "1", 1, !login);
    item.nLength = int32_t(item.text.size());
    if (!item.text.empty()) {
        if (login) {
            CKvoAutoLock lock(m_ListMutex);
            m_pOwner->QueuePacket(114, item.text);
            m_Sent.push_back(item);
            // Without a clear command from the server the list would grow
            // without bound; the oldest uncleared report gives way.
            if (m_Sent.size() > kSentCap) {
                KVO_WRN("CNvqStatus::UploadStatus sent list full, oldest report dropped");
                m_Sent.pop_front();
            }
        } else {
            WriteItem(item);
            SaveCacheData();
        }
    }
    CKvoAutoLock lock(m_TimerMutex);
    // The timer restarts even when no text was built, so the next periodic try comes a full
    // interval later.
    m_lastReport = GetTick();
}

// Resends reports read back from the cache, oldest first, and returns true if any were queued. The
// 10 second timer restarts before the list is looked at, so a refused attempt also waits. With 15
// uncleared reports a full batch of 50 can still go out, leaving 65 in m_Sent.
bool CNvqStatus::ReadStatusInfo() {
    {
        CKvoAutoLock timer(m_TimerMutex);
        if (!kvoTIMEIsTimeOut(m_lastResend, 10000)) return false;
        m_lastResend = GetTick();
    }
    CKvoAutoLock lock(m_ListMutex);
    if (m_Sent.size() > 15) return false;
    int n = 0;
    while (n < 50 && !m_Pending.empty()) {
        NvqStatusItem item = m_Pending.front();
        m_Pending.pop_front();
        m_pOwner->QueuePacket(114, item.text);
        m_Sent.push_back(item);
        KVO_INF("CNvqStatus::ReadStatusInfo() Length:%d, Status:%s", item.nLength,
                nvq::PacketSummary(item.text.data(), int(item.text.size())).c_str());
        ++n;
    }
    return n > 0;
}

// The whole sent list is dropped at once; reports waiting in m_Pending are untouched.
void CNvqStatus::ClearSendPacket() {
    CKvoAutoLock lock(m_ListMutex);
    KVO_INF("CNvqStatus::ClearSendPacket() Count:%d", int(m_Sent.size()));
    m_Sent.clear();
}

// Moves uncleared reports back to the cache, from where ManageStatus reads them again after a
// login. This is what keeps a report that was sent but never confirmed.
void CNvqStatus::SaveStatus2File(bool close) {
    {
        CKvoAutoLock lock(m_ListMutex);
        for (const NvqStatusItem &it : m_Sent) WriteItem(it);
        m_Sent.clear();
        // At stop, items read back but not yet resent go back to the file as
        // well, so that a restart still sends them; while running they stay
        // in memory and are resent after the next login.
        if (close) {
            for (const NvqStatusItem &it : m_Pending) WriteItem(it);
            m_Pending.clear();
        }
    }
    SaveCacheData();
    if (close) CloseCacheFile();
}

void CNvqStatus::StatusStep() {
    CKVONetWork *a = m_pOwner->Kit().Adapter();
    if (a) {
        CKvoAutoLock lock(m_TimerMutex);
        int interval = a->GetGpsInterval();
        // The interval is in seconds, so 30 becomes 30000 ms; zero or less turns periodic reports
        // off.
        if (interval > 0 && kvoTIMEIsTimeOut(m_lastReport, uint32_t(interval) * 1000)) {
            // UploadStatus takes m_TimerMutex itself to restart the timer, so the lock is given up
            // first.
            lock.Unlock();
            UploadStatus();
        }
    }
    ManageStatus();
}

// Refills m_Pending from the cache, at most every 5 seconds and only while logged in. It waits
// until the previous batch is used up and no more than 10 sent reports are uncleared, so the
// backlog stays on disk instead of in memory.
void CNvqStatus::ManageStatus() {
    if (!m_pOwner->IsLoginSuc()) return;
    {
        CKvoAutoLock timer(m_TimerMutex);
        if (!kvoTIMEIsTimeOut(m_lastCacheRead, 5000)) return;
        m_lastCacheRead = GetTick();
    }
    CKvoAutoLock lock(m_ListMutex);
    if (!m_Pending.empty() || m_Sent.size() > 10) return;
    int n = 0;
    std::vector<char> buf(static_cast<size_t>(kItemLength));
    while (n < 200) {
        int type = 0, len = 0;
        if (!ReadCacheData(type, len, buf.data(), kItemLength, false)) break;
        // Skipped records count too, so a run of bad ones cannot stretch the round past 200, and
        // the cache is still saved after it.
        ++n;
        int32_t plen;
        memcpy(&plen, buf.data(), 4);
        int start, end;
        // The text must be exactly one packet: with plen 120 it has to start at 0 and end at 119.
        // The len test also rejects a length left in the buffer by an earlier record.
        if (len < 4 || plen <= 0 || plen > len - 4 ||
            !nvq::FindPacket(buf.data() + 4, plen, 0, start, end) || start != 0 || end != plen - 1) {
            KVO_WRN("CNvqStatus::ManageStatus cached record is not a whole report, skipped");
            continue;
        }
        NvqStatusItem item;
        item.nLength = plen;
        item.text.assign(buf.data() + 4, size_t(plen));
        KVO_INF("CNvqStatus::ManageStatus ReadCacheData Length:%d", plen);
        m_Pending.push_back(item);
    }
    if (n > 0) SaveCacheData();
}

size_t CNvqStatus::SentCount() {
    CKvoAutoLock lock(m_ListMutex);
    return m_Sent.size();
}

size_t CNvqStatus::PendingCount() {
    CKvoAutoLock lock(m_ListMutex);
    return m_Pending.size();
}

// With restartReport set, the next periodic report comes a full interval from now.
void CNvqStatus::ResetTimers(bool restartReport) {
    uint64_t now = GetTick();
    CKvoAutoLock lock(m_TimerMutex);
    if (restartReport) m_lastReport = now;
    // The cache may be read and resent at once after a login.
    m_lastCacheRead = now > 5000 ? now - 5000 : 0;
    m_lastResend = now > 10000 ? now - 10000 : 0;
}
