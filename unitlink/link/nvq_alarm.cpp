// Alarm reports: built from the device's alarm record, kept until the server
// acknowledges their GUID, cached while the link is down.
#include <atomic>
#include <cstring>

#include "../session/nvq_sess_file.h"
#include "nvq_link.h"

namespace {
// The kit's formatter (at most 1023 characters: an alarm's texts are 256 and
// 64 bytes at most, its numbers a few digits each).
using nvqs::Fmt;
// A text that fills its field may lack a terminator; strnlen stops at the field's size, and the
// string adds the zero byte that %s needs.
std::string CutText(const char *t, size_t n) { return std::string(t, strnlen(t, n)); }
}  // namespace

// The owner is borrowed, not owned: it supplies the kit for the cache and later the login state
// and the send queue, so it must outlive this object.
CNvqAlarm::CNvqAlarm(CNvqLogin *owner) : CNvqCacheData(owner->Kit(), "cache_alarm"), m_pOwner(owner) {}

CNvqAlarm::~CNvqAlarm() = default;

// Types 1 to 13 and 51 to 63 just add 200, so 3 gives 203 and 53 gives 253; the others need the
// table. An unknown type gives 0.
int CNvqAlarm::MessageOf(int t) {
    switch (t) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
        return 200 + t;
    case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58: case 59: case 60: case 61: case 62:
    case 63:
        return 200 + t;
    case 14: return 216;
    case 64: return 266;
    case 15: return 217;
    case 65: return 267;
    // Types 16 and 66 get neighbouring numbers, not numbers 50 apart as 14 and 64 do.
    case 16: return 214;
    case 66: return 215;
    case 18: return 218;
    case 68: return 268;
    case 49: return 219;
    case 99: return 269;
    case 109: return 232;
    case 113: return 233;
    case 114: return 234;
    case 155: return 220;
    case 156: return 270;
    case 157: return 221;
    case 158: return 271;
    case 159: return 222;
    case 160: return 272;
    case 161: return 223;
    case 162: return 224;
    case 163: return 274;
    case 164: return 225;
    case 165: return 275;
    case 166: return 226;
    case 167: return 276;
    case 48: return 231;
    default: return 0;
    }
}

// Makes a key of 16 hexadecimal digits from the tick, the date and time and a counter that runs
// from 0 to 99. The year is added on top of the tick's bits, so the parts cannot be read back:
// treat it as opaque.
std::string CNvqAlarm::MakeGuid() {
    static std::atomic<int> counter{0};
    int c;
    int expected = counter.load();
    // A failed exchange reloads expected and c is worked out again, so two threads cannot take the
    // same step.
    do {
        c = expected >= 99 ? 0 : expected + 1;
    } while (!counter.compare_exchange_weak(expected, c));
    struct tm t = LocalNow();
    uint64_t tick = GetTick();
    // The 32-bit terms wrap as 32-bit values and are then sign-extended, so
    // a day of the year of 128 or more gives a defined result.
    auto term = [](uint32_t v) { return int64_t(int32_t(v)); };
    int64_t sum = (int64_t(t.tm_year + 1900) << 40) + int64_t((tick & 0xFFFFFFFFull) << 32);
    // Seconds start at bit 7 because the counter, at most 99, fills the seven bits below.
    sum += term(uint32_t(t.tm_sec) << 7);
    sum += term(uint32_t(t.tm_min) << 13);
    sum += term(uint32_t(t.tm_hour) << 19);
    sum += term(uint32_t(t.tm_yday) << 24);
    sum += term(uint32_t(c));
    char buf[40];
    snprintf(buf, sizeof(buf), "%016llX", (unsigned long long)sum);
    return buf;
}

// Joins a common head and a text that depends on the alarm type. On false the item may be partly
// filled and must not be used.
bool CNvqAlarm::BuildAlarmPacket(CNvqLogin &link, const _tagKVOAlarmInfo &a, const uint8_t *raw, int rawLen,
                                 int sequence, NvqAlarmItem &item) {
    (void)sequence;
    const int I = a.AlarmInfo, P1 = a.Param1, P2 = a.Param2, P3 = a.Param3, P4 = a.Param4;
    std::string type;
    switch (a.AlarmType) {
    case 1: case 51: case 10: case 60:
        // Types 10 and 60 carry Param2 where 1 and 51 carry Param1.
        type = Fmt(",%d,%d,", I, (a.AlarmType == 10 || a.AlarmType == 60) ? P2 : P1);
        break;
    case 2: case 52: case 14: case 64:
        type = Fmt(",%d,%d", I, P1);
        break;
    case 3: case 53:
        // The first number tells the two types apart: 1 for type 3, 0 for type 53.
        type = Fmt(",%d,%d,%d", a.AlarmType == 3 ? 1 : 0, I, P1);
        break;
    case 4: case 5: case 6: case 54: case 55: case 56: case 12: case 62: case 15: case 65: case 49: case 99:
    case 161:
        type = Fmt(",%d", I);
        break;
    case 9: case 59:
        type = Fmt(",%d,%d,%d.%d,0,0", I, P1, P2 / 100, P2 % 100);
        break;
    case 11: case 61:
        type = Fmt(",%d,%d.%d,%d.%d,%d,%d", P1, P2 / 100, P2 % 100, P3 / 100, P3 % 100, P4, I);
        break;
    case 13: case 63: case 157: case 158:
        type = Fmt(",%d,%d,%d", I, P1, P2);
        break;
    case 109:
        type = Fmt(",%d,%s,%d,%d,%s,%d,%d,%d,%d,%d,%d,", I, CutText(a.Text1, sizeof(a.Text1)).c_str(), P1, P2,
                   CutText(a.Text2, sizeof(a.Text2)).c_str(), P3, P4, a.Param5, a.Param6, a.Param7, a.Param8);
        break;
    case 113: {
        std::string t1 = CutText(a.Text1, sizeof(a.Text1));
        // The text's length goes ahead of it, so a reader can take the text by count even if it
        // contains commas.
        type = Fmt(",%d,%d,%d,%d,%d,%d,%s", I, P1, P2, P3, P4, int(t1.size()), t1.c_str());
        break;
    }
    case 114:
        type = Fmt(",%d,%d,%d", P1, P2, P3);
        break;
    case 162: case 163:
        type = Fmt(",%d,%d,%d,%d", I, P1, P2, P3);
        break;
    case 166: case 167:
        type = Fmt(",%d,%d,%d,%d,%d", I, P1, P2, P3, P4);
        break;
    case 48:
        if (rawLen < 0 || (rawLen > 0 && !raw)) return false;
        type = Fmt(",%d,%d,", P1, rawLen);
        // Appended by count, since the bytes may include zeros, at which a %s would stop.
        type.append(reinterpret_cast<const char *>(raw), size_t(rawLen));
        break;
    default:
        break;  // no type text
    }
    // Each build gets a new GUID, so an alarm that is sent again must reuse its stored text.
    std::string guid = MakeGuid();
    struct tm t = LocalNow();
    // The fixed values put "0,,0," behind the GUID; the type text then brings its own leading
    // comma.
    std::string body = Fmt(",%02d%02d%02d %02d%02d%02d,%s,%d,%s,%d,%s", (t.tm_year + 1900) % 100, t.tm_mon + 1,
                           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, guid.c_str(), 0, "", 0, "");
    body += type;
    item.text = link.BuildDeviceMessage(MessageOf(a.AlarmType), "", body.data(),
                                                                   int(body.size()), false);
    // An alarm must fit its queued and cached item.
    if (item.text.empty() || int(item.text.size()) > kTextMax) return false;
    item.nLength = int32_t(item.text.size());
    memset(item.szGuid, 0, sizeof(item.szGuid));
    snprintf(item.szGuid, sizeof(item.szGuid), "%s", guid.c_str());
    return true;
}

void CNvqAlarm::WriteItem(const NvqAlarmItem &item) {
    // A 1400-byte record keeps 4 + 40 bytes of item head and 1348 characters;
    // a longer packet could only come back cut short, so it is not cached.
    if (int(item.text.size()) > RecordLength() - 8 - 44) {
        KVO_WRN("CNvqAlarm::WriteItem alarm of %d bytes does not fit the cache record, dropped",
                int(item.text.size()));
        return;
    }
    // The record is always written at its full length, so the zeros keep stray bytes out of the
    // space after a short text.
    std::vector<char> buf(size_t(kItemLength), 0);
    // The layout is 4 bytes of length in the machine's byte order, 40 of GUID, then the text at
    // 44. ManageAlarmData reads the same offsets, so change both together.
    memcpy(buf.data(), &item.nLength, 4);
    memcpy(buf.data() + 4, item.szGuid, 40);
    memcpy(buf.data() + 44, item.text.data(), item.text.size());
    WriteCacheData(0, kItemLength, buf.data(), false);
}

// Sends, queues or caches the alarm, depending on the login and on how many are unacknowledged. It
// returns -1 when no packet could be built; 0 does not mean that the server has the alarm. A
// guidOut buffer needs 17 bytes.
int CNvqAlarm::AddAlarmInfo(const _tagKVOAlarmInfo &info, const uint8_t *raw, int rawLen, char *guidOut) {
    NvqAlarmItem item;
    if (!BuildAlarmPacket(*m_pOwner, info, raw, rawLen, 0, item)) {
        KVO_WRN("CNvqAlarm::AddAlarmInfo alarm type %d does not fit a packet, refused", info.AlarmType);
        return -1;
    }
    if (guidOut) {
        memcpy(guidOut, item.szGuid, 16);  // 16 hexadecimal digits and a terminator
        guidOut[16] = 0;
    }
    bool login = m_pOwner->IsLoginSuc();
    KVO_INF("CNvqLogin::AddAlarmInfo login(%d) (%d) %s", login ? 1 : 0, item.nLength,
            nvq::PacketSummary(item.text.data(), item.nLength).c_str());
    // Without a login the alarm goes to the cache, from which ManageAlarmData fetches it after a
    // login.
    if (!login) {
        WriteItem(item);
        SaveCacheData();
        return 0;
    }
    CKvoAutoLock lock(m_Mutex);
    // With 30 alarms unacknowledged, new ones wait in m_Pending.
    if (m_Sent.size() >= 30) {
        KVO_INF("CNvqAlarm::AddAlarmInfo SendPacket Full");
        // With 51 waiting, the oldest moves to the cache and the new one makes it 51 again, so the
        // queue stops growing there.
        if (m_Pending.size() > 50) {
            KVO_INF("CNvqAlarm::AddAlarmInfo AlarmPacket Full");
            WriteItem(m_Pending.front());
            SaveCacheData();
            m_Pending.pop_front();
        }
        m_Pending.push_back(item);
    } else {
        // Queued and recorded under one lock, so that DoAlarmResponse cannot look for the GUID
        // before it is in m_Sent.
        m_pOwner->QueuePacket(201, item.text);
        m_Sent[item.szGuid] = item;
    }
    return 0;
}

void CNvqAlarm::DoAlarmResponse(const char *guid) {
    KVO_INF("CNvqAlarm::DoAlarmResponse Guid(%s)", guid);
    CKvoAutoLock lock(m_Mutex);
    auto it = m_Sent.find(guid);
    // An unknown GUID, such as one acknowledged twice, is ignored.
    if (it == m_Sent.end()) return;
    m_Sent.erase(it);
    KVO_INF("CNvqAlarm::DoAlarmResponse erase(%s)", guid);
}

// Sends up to 20 waiting alarms, but only once everything sent before is acknowledged. The timer
// restarts before that check, so a batch still open costs another full interval.
bool CNvqAlarm::ReadHistoryAlarm() {
    if (!kvoTIMEIsTimeOut(m_lastHistory, 10000)) return false;
    m_lastHistory = GetTick();
    CKvoAutoLock lock(m_Mutex);
    if (!m_Sent.empty()) return false;
    int n = 0;
    while (n < 20 && !m_Pending.empty()) {
        NvqAlarmItem item = m_Pending.front();
        m_Pending.pop_front();
        m_pOwner->QueuePacket(201, item.text);
        m_Sent[item.szGuid] = item;
        ++n;
    }
    if (n > 0) KVO_INF("CNvqAlarm::ReadHistoryAlarm Count(%d)", n);
    return n > 0;
}

// Refills m_Pending from the cache when both queues are empty; ReadHistoryAlarm then does the
// sending.
void CNvqAlarm::ManageAlarmData() {
    if (!m_pOwner->IsLoginSuc()) return;
    if (!kvoTIMEIsTimeOut(m_lastCacheRead, 10000)) return;
    m_lastCacheRead = GetTick();
    CKvoAutoLock lock(m_Mutex);
    if (!m_Pending.empty() || !m_Sent.empty()) return;
    int n = 0;
    std::vector<char> buf(static_cast<size_t>(kItemLength));
    while (n < 20) {
        int type = 0, len = 0;
        if (!ReadCacheData(type, len, buf.data(), kItemLength, false)) break;
        // Counted before the checks, so skipped records also use up the 20 of this round and still
        // lead to SaveCacheData.
        ++n;
        NvqAlarmItem item;
        memcpy(&item.nLength, buf.data(), 4);
        memcpy(item.szGuid, buf.data() + 4, 40);
        // These bytes come from the cache, so the terminator is set here before the GUID is used
        // as a string.
        item.szGuid[39] = 0;
        int start, end;
        // The text must be exactly one packet: with a length of 100 it starts at 0 and has its "#"
        // at 99.
        if (len < 44 || item.nLength <= 0 || item.nLength > len - 44 ||
            !nvq::FindPacket(buf.data() + 44, item.nLength, 0, start, end) || start != 0 ||
            end != item.nLength - 1) {
            KVO_WRN("CNvqAlarm::ManageAlarmData cached record is not a whole alarm, skipped");
            continue;
        }
        item.text.assign(buf.data() + 44, size_t(item.nLength));
        KVO_INF("CNvqAlarm::ManageAlarmData ReadCacheData Length:%d, Guid:%s", item.nLength, item.szGuid);
        m_Pending.push_back(item);
    }
    if (n > 0) SaveCacheData();
}

// Moves both queues into the cache. An alarm that was sent but not acknowledged is thus sent again
// later under its old GUID.
void CNvqAlarm::SaveAlarm2File(bool close) {
    KVO_INF("CNvqAlarm::SaveAlarm2File Close(%d)", close ? 1 : 0);
    {
        CKvoAutoLock lock(m_Mutex);
        // Unacknowledged alarms were sent before the pending ones were made.
        for (auto &kv : m_Sent) WriteItem(kv.second);
        for (const NvqAlarmItem &it : m_Pending) WriteItem(it);
        m_Sent.clear();
        m_Pending.clear();
    }
    SaveCacheData();
    if (close) CloseCacheFile();
}

size_t CNvqAlarm::SentCount() {
    CKvoAutoLock lock(m_Mutex);
    return m_Sent.size();
}

size_t CNvqAlarm::PendingCount() {
    CKvoAutoLock lock(m_Mutex);
    return m_Pending.size();
}

// Sets both times back so that the next ReadHistoryAlarm and ManageAlarmData need not wait out
// their interval. A tick of 4000 gives 0, where the unsigned subtraction would wrap.
void CNvqAlarm::ResetTimers() {
    uint64_t now = GetTick();
    CKvoAutoLock lock(m_Mutex);
    m_lastHistory = now > 10000 ? now - 10000 : 0;
    m_lastCacheRead = now > 10000 ? now - 10000 : 0;
}
