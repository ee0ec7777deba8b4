// Sections of the status texts: video alarms, storage and disks, active safety,
// body and load states, IO inputs, video loss, recording, signal, flow, motion,
// and the alarm word with its details.
#include <cstring>
#include <string_view>

#include "basekit/model/AlarmCodes.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/MgrJTT.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/StatusParseInternal.h"
#include "basekit/model/VESKAbnormalIO.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Text.h"

using namespace alarmcode;
using statusparse::Text;
using model::AddSeparator;
using model::AddStringStatus;
using platform::Format;

namespace {

// Bits count from 0 at the low end, and bit must stay within 0 to 31, since a larger shift of a
// 32-bit word is undefined. Bytes and 16-bit words passed in are widened first, so their upper
// bits read as 0.
bool Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }

// Reads a 32-bit value at a byte offset into the extra block, in the machine's own byte order.
// memcpy makes unaligned offsets legal, and an offset whose four bytes would run past the block
// gives 0, which callers can't tell from a stored 0.
int32_t ExInt(const _tagGPSVehicleStateExDataAlarm& d, std::size_t offset) {
    int32_t v = 0;
    if (offset + sizeof(v) <= sizeof(d.Bytes)) std::memcpy(&v, d.Bytes + offset, sizeof(v));
    return v;
}

// The vehicle's extra block into d when its flags word has the part `bit`. The
// flags word is read first, so a record without that part copies nothing; the
// copy is tested again, as the block may change between the two reads.
bool ExDataWith(CVehicleBase* v, int32_t bit, _tagGPSVehicleStateExDataAlarm& d) {
    // On a false return here d has not been written, and the callers declare it without a value,
    // so they must test the result before reading a field from it.
    if (!v || !(v->GetGPSVehicleStateExFlags() & bit)) return false;
    d = v->GetGPSVehicleStateExData();
    // Offset 0 of the block holds its own flags word. Testing the copy rather than the vehicle
    // again ties the answer to the very bytes the caller will read.
    return (ExInt(d, 0) & bit) != 0;
}

// The disk type's name (text 63033, 63028 or 63034), empty for other types.
const std::wstring& DiskTypeText(int type) {
    // The result is a reference, so the empty case needs a string that outlives the call, hence
    // the static.
    static const std::wstring kNone;
    switch (type) {
    case 1: return Text(63033);
    case 2: return Text(63028);
    case 3: return Text(63034);
    default: return kNone;
    }
}

// The text of a disk's state: 63029 none, 63030 normal, 63031 fault (no
// brackets); state 3 counts as normal on a two-disk device; 0 for no item.
int DiskStateWord(int state, bool twoDisk) {
    // State 3 gives 63030 with twoDisk and 0 without it; states above 3 give 0 in both cases.
    // Callers that write a separator before the item must rule out the 0 case first.
    return state == 0 ? 63029 : state == 1 || (state == 3 && twoDisk) ? 63030 : state == 2 ? 63031 : 0;
}

// Appends a disk's item (its name and number with the state's word); nothing
// without a word.
void AppendDiskItem(std::wstring& out, std::wstring_view name, std::wstring_view number, int state, bool twoDisk) {
    // The word is looked up before anything is written, so a state without one leaves out exactly
    // as it was.
    const int word = DiskStateWord(state, twoDisk);
    if (word == 0) return;
    const bool bracket = state != 2;
    const std::wstring& w = Text(word);
    // The 2 covers the pair of brackets, so the appends below need at most one allocation.
    out.reserve(out.size() + name.size() + number.size() + w.size() + 2);
    out += name;
    out += number;
    if (bracket) out += L'(';
    out += w;
    if (bracket) out += L')';
}

// Builds the item as a string of its own for callers that pass it to InsertAlarmStatus or
// AddStringStatus. The result is empty when the state has no word.
std::wstring DiskStateItem(std::wstring_view name, std::wstring_view number, int state, bool twoDisk) {
    std::wstring item;
    AppendDiskItem(item, name, number, state, twoDisk);
    return item;
}

// Appends a formatted item (never empty) after the separator, in place.
template <class... Args>
void AddFormatted(std::wstring& text, std::wstring_view sep, const wchar_t* fmt, Args... args) {
    // The separator goes in before the item is formatted, so a format that gave no text would
    // leave a separator with nothing after it. The arguments end up in a printf-style call, which
    // is why callers pass c_str() and not the string.
    AddSeparator(text, sep);
    platform::AppendFormat(text, fmt, args...);
}

}  // namespace

// ---- video alarms, storage and disks ---------------------------------------------

void CGPSStatusParse::GetVideo1078Status(std::wstring& status, std::wstring& alarm, int alarmOnly) {
    // Walks bits 0 to 5 of S2 in order and adds one item for each set bit. Block kinds 1 and 3
    // carry masks that name the channels or storage units concerned; for other kinds the items
    // appear without that detail.
    const int kind = BlockKind();
    const bool block = kind == 1 || kind == 3;
    // With alarmOnly set, the scan ends once alarm holds text. Since alarm belongs to the caller,
    // text already in it on entry ends the scan right after the first set bit.
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    // The same two offsets, 56 and 60, hold 32-bit masks in kind 1 but 16-bit masks in kind 3.
    // Reading 32 bits for kind 3 would pull the neighbouring field into the mask.
    auto mask = [&](std::size_t offset) -> uint32_t { return kind == 1 ? U32(offset) : U16(offset); };
    auto bracket = [](const std::wstring& t) { return t.empty() ? t : L"(" + t + L")"; };
    CMgrJTT* jtt = CMgrJTT::GetInstance();
    if (Bit(S2(), 0)) {
        AddAlarmStatus(status, alarm, GPS_ALARM_TYPE_VIDEO_LOST,
                       block ? bracket(jtt->GetVideoLostString(mask(56))) : std::wstring(), 0);
        if (stop()) return;
    }
    if (Bit(S2(), 1)) {
        AddAlarmStatus(status, alarm, GPS_ALARM_TYPE_VIDEO_MASK,
                       block ? bracket(jtt->GetVideoMaskString(mask(60))) : std::wstring(), 0);
        if (stop()) return;
    }
    // Storage faults are split by shielding: shielded units go into the status text and the rest
    // into the alarm text. With bits 3 and disk 1 shielded, unit bit 1 is listed in status, bits
    // becomes 2, and the alarm item is rebuilt from that remainder.
    if (Bit(S2(), 2)) {
        std::wstring item = Text(63043);
        if (block) {
            uint32_t bits = U16(64);
            if (bits & 3u) {
                uint32_t shielded = 0;
                if (status::IsAlarmShielded(GPS_ALARM_TYPE_DISK_1)) shielded |= 1u;
                if (status::IsAlarmShielded(GPS_ALARM_TYPE_DISK_2)) shielded |= 2u;
                // Keeps just the shielded units that are also in fault, so a healthy shielded disk
                // is not listed.
                shielded &= bits;
                if (shielded) {
                    const std::wstring units = jtt->GetMainStorage(shielded);
                    bits &= ~shielded;
                    if (!units.empty()) {
                        AddFormatted(status, L",", L"%s(%s)", Text(63043).c_str(), units.c_str());
                        // The shielded units are now in the status text. Without this clear, a
                        // record whose faults are all shielded would still put the bare text 63043
                        // into alarm.
                        item.clear();
                    }
                }
            }
            // The remaining bits give two lists, main and backup storage, which are joined inside
            // one pair of brackets. When both are empty, item keeps what it held before: the bare
            // text, or nothing after shielding.
            std::wstring main = jtt->GetMainStorage(bits);
            const std::wstring backup = jtt->GetDisasterRecoveryStorage(bits);
            if (!main.empty() || !backup.empty()) {
                AddStringStatus(main, backup, L",");
                item = Format(L"%s(%s)", Text(63043).c_str(), main.c_str());
            }
        }
        AddStringStatus(alarm, item, L",");
        if (stop()) return;
    }
    if (Bit(S2(), 3)) {
        AddAlarmStatus(status, alarm, GPS_ALARM_TYPE_VIDEO_OTHER, 0);
        if (stop()) return;
    }
    if (Bit(S2(), 4)) {
        std::wstring detail;
        // Kind 1 alone is read for the detail here. Kind 3 uses offsets 66 and 68 for its active
        // safety words, as GetSB1078Status shows, so reading them as drive data would give false
        // details.
        if (kind == 1) {
            const std::wstring t = jtt->GetAbnormalDrive(U16(66), B8(68));
            if (!t.empty()) detail = Format(L"(%s)", t.c_str());
        }
        AddAlarmStatus(status, alarm, GPS_ALARM_TYPE_ABNORMAL_DRIVE_END, detail, 0);
        if (stop()) return;
    }
    if (Bit(S2(), 5)) AddAlarmStatus(status, alarm, GPS_ALARM_TYPE_VIDEO_295, 0);
}

int CGPSStatusParse::IsVideo1078Lost() const { return Bit(S2(), 0) ? 1 : 0; }
int CGPSStatusParse::IsVideo1078Mask() const { return Bit(S2(), 1) ? 1 : 0; }
int CGPSStatusParse::IsVideo1078OtherAlarm() const { return Bit(S2(), 3) ? 1 : 0; }

// Answers 1 for a storage fault that is not fully shielded. When neither of the low two unit bits
// is set there is no disk to shield, so the S2 bit alone is enough. Bits 1 with disk 1 shielded
// gives 0, while bits 5 leaves 4 and gives 1.
int CGPSStatusParse::IsVideo1078DiskError() const {
    if (!Bit(S2(), 2)) return 0;
    const int kind = BlockKind();
    uint32_t bits = (kind == 1 || kind == 3) ? U16(64) : 0;
    if ((bits & 3u) == 0) return 1;
    if (status::IsAlarmShielded(GPS_ALARM_TYPE_DISK_1)) bits &= ~1u;
    if (status::IsAlarmShielded(GPS_ALARM_TYPE_DISK_2)) bits &= ~2u;
    return bits != 0 ? 1 : 0;
}

// Relies on IsVideo1078DiskError for the decision, so a fault whose units are all shielded gives
// an empty string. Without unit names the result is the bare text 63043.
std::wstring CGPSStatusParse::GetVideo1078DiskError() const {
    if (!IsVideo1078DiskError()) return std::wstring();
    std::wstring item = Text(63043);
    const int kind = BlockKind();
    if (kind == 1 || kind == 3) {
        const uint32_t bits = U16(64);
        std::wstring main = CMgrJTT::GetInstance()->GetMainStorage(bits);
        const std::wstring backup = CMgrJTT::GetInstance()->GetDisasterRecoveryStorage(bits);
        if (!main.empty() || !backup.empty()) {
            AddStringStatus(main, backup, L",");
            item = Format(L"%s(%s)", Text(63043).c_str(), main.c_str());
        }
    }
    return item;
}

std::wstring CGPSStatusParse::GetDiskTypeString(int type) { return DiskTypeText(type); }

std::wstring CGPSStatusParse::DiskItem(const std::wstring& name, int state, bool twoDisk) {
    return DiskStateItem(name, L"", state, twoDisk);
}

// Builds the disk items from S1 and, for block kind 2, two further disks from the block. flag is
// raised to 1 for a disk problem and is not reset here, so the caller must set it to 0 beforehand.
void CGPSStatusParse::GetHDDStatus(std::wstring& status, std::wstring& alarm, wchar_t diskType, CVehicleBase* vehicle,
                                   int& flag) {
    const uint32_t s1 = S1();
    const int type = static_cast<int>(diskType);
    // A zero word or a set bit 31 ends the whole method, including the part for disks 3 and 4
    // further down.
    if (s1 == 0 || Bit(s1, 31)) return;
    if (Bit(s1, 28)) {
        // On a two-disk record the first state sits in bits 8 and 9 and the second in bits 29 and
        // 30, around bit 28, which marks the record as two-disk.
        const int d1 = (s1 >> 8) & 3, d2 = (s1 >> 29) & 3;
        bool good1 = d1 == 1, good2 = d2 == 1;
        // For type 2 a first disk that isn't in state 1 is a problem whatever the second one
        // reports. Setting flag here also skips the leniency below, so the second disk can't make
        // up for the first.
        if (type == 2 && !good1) flag = 1;
        if (flag == 0) {
            // With item 72 set, one good disk is enough and both are then passed on as good;
            // otherwise both must be good. For states 1 and 2 and type 1, item 72 non-zero leaves
            // flag at 0, while item 72 zero sets it to 1.
            if (model::ReadIniInt(72) != 0 || type == 2) {
                if (good1 || good2) good1 = good2 = true;
                else flag = 1;
            } else if (!good1 || !good2) {
                flag = 1;
            }
        }
        // Type 2 names its two units by type, the others by number.
        const std::wstring item1 =
            type == 2 ? DiskStateItem(DiskTypeText(2), L"", d1, true) : DiskStateItem(DiskTypeText(type), L"1", d1, true);
        const std::wstring item2 =
            type == 2 ? DiskStateItem(DiskTypeText(1), L"", d2, true) : DiskStateItem(DiskTypeText(type), L"2", d2, true);
        InsertAlarmStatus(GPS_ALARM_TYPE_DISK_1, status, alarm, item1, good1 ? 1 : 0, 0);
        InsertAlarmStatus(GPS_ALARM_TYPE_DISK_2, status, alarm, item2, good2 ? 1 : 0, 0);
    } else {
        // A single disk has its state in bits 8 and 9. State 3 matches no branch below and adds
        // nothing.
        const int state = (s1 >> 8) & 3;
        if (state == 1) {  // normal: straight into the status text
            AddSeparator(status, L", ");
            AppendDiskItem(status, DiskTypeText(type), L"", state, false);
        } else if (state == 0) {
            const std::wstring item = DiskStateItem(DiskTypeText(type), L"", state, false);
            // A missing disk becomes an alarm when the vehicle says it is due, or when there is no
            // vehicle to ask. Until then it is plain status text and flag stays as it was.
            if (!vehicle || vehicle->IsDiskAlarmDue()) {
                flag = 1;
                InsertAlarmStatus(GPS_ALARM_TYPE_DISK_1, status, alarm, item, 0, 0);
            } else {
                AddStringStatus(status, item, L", ");
            }
        } else if (state == 2) {
            flag = 1;
            InsertAlarmStatus(GPS_ALARM_TYPE_DISK_1, status, alarm, DiskStateItem(DiskTypeText(type), L"", state, false),
                              0, 0);
        }
    }
    if (BlockKind() == 2) {
        // Each disk takes six bits: three for the state, then three for the type. For 0x489, disk
        // 3 has state 1 and type 1, and disk 4 has state 2 and type 2. These two disks reach the
        // status text alone, not alarm or flag.
        const uint32_t w = U16(56);
        for (int disk = 0; disk < 2; ++disk) {
            const int state = (w >> (disk * 6)) & 7;
            const int dtype = (w >> (disk * 6 + 3)) & 7;
            // This test must come before the separator, because states from 3 up give no item and
            // would leave a separator with nothing behind it.
            if (state == 3 || state > 2) continue;
            AddSeparator(status, L", ");  // states 0 to 2 always give an item
            AppendDiskItem(status, DiskTypeText(dtype), disk == 0 ? L"3" : L"4", state, false);
        }
    }
}

void CGPSStatusParse::Format3GAndHDDStatus2Str(const _tagGPSVehicleGps*, CVehicleBase* vehicle, std::wstring& status,
                                               std::wstring& alarm) {
    if (!vehicle) return;
    // The disk type comes from this device, so without a valid one neither the disk items nor the
    // signal text is added.
    CDevFunc media = vehicle->GetDevWithCap0();
    if (!media.IsValid()) return;
    if (!vehicle->IsPeople()) {
        // GetHDDStatus needs a flag that starts at 0; this caller has no use for the result and
        // drops it.
        int flag = 0;
        GetHDDStatus(status, alarm, static_cast<wchar_t>(media.GetData()->GetDiskType()), vehicle, flag);
    }
    Get3GSingal(status);
}

// ---- active safety -------------------------------------------------------------

void CGPSStatusParse::GetSB1078Status(std::wstring& status, std::wstring& alarm, int alarmOnly) {
    // Words 66 and 68 have the layout used below in block kind 3 alone, so other kinds return
    // before any of them is read.
    if (BlockKind() != 3) return;
    // A row ties one warning to two alarm codes: first for the bit itself, second for the same bit
    // moved up by the shift given to raise.
    struct Row {
        int bit, first, second;
    };
    static const Row kAdas[7] = {{0, 600, 601}, {1, 602, 603}, {2, 604, 605}, {3, 606, 607},
                                 {4, 608, 609}, {5, 610, 611}, {6, 612, 613}};
    static const Row kDsm[5] = {{0, 618, 619}, {1, 620, 621}, {2, 622, 623}, {3, 624, 625}, {4, 626, 627}};
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    const uint32_t adas = U16(66), dsm = U16(68);
    // The first bit wins when both are set, so one warning adds at most one alarm. For the adas
    // word, 0x0080 raises 601, while 0x0081 raises 600 and leaves 601 out.
    auto raise = [&](uint32_t word, const Row& r, int secondShift) {
        if (Bit(word, r.bit)) AddAlarmStatus(status, alarm, r.first, 0);
        else if (Bit(word, r.bit + secondShift)) AddAlarmStatus(status, alarm, r.second, 0);
    };
    for (const Row& r : kAdas) {
        raise(adas, r, 7);
        if (stop()) return;
    }
    auto adasActive = [&](int k) { return Bit(adas, k) || Bit(adas, k + 7); };
    // 0x3FFF covers the seven warnings at both of their positions. Bits 14 and 15 are left out
    // because they hold the sign number read below and are no warning in themselves.
    if (!alarmOnly && (adas & 0x3FFFu) != 0) {
        AddFormatted(status, L",", L"%s:%d", Text(32401).c_str(), static_cast<int>(B8(62)));
        if (adasActive(0) || adasActive(1))
            AddFormatted(status, L",", L"%s:%d (km/h)", Text(32402).c_str(), static_cast<int>(B8(58)));
        // The byte at 59 is shared: its low seven bits count steps of 100 ms and its top bit
        // chooses between texts 32414 and 32415. 0x8F gives 1500 ms here and selects 32415 for
        // warning 1.
        if (adasActive(0) || adasActive(1) || adasActive(3))
            AddFormatted(status, L",", L"%s:%d (ms)", Text(32403).c_str(), static_cast<int>(B8(59) & 0x7F) * 100);
        if (adasActive(1)) AddStringStatus(status, Text((B8(59) & 0x80) ? 32415 : 32414), L",");
        if (adasActive(5)) {
            // A two-bit value from 0 to 2 picks text 35220 to 35222; 3 has no text and is skipped.
            const int sign = (adas >> 14) & 3;
            if (sign < 3) AddStringStatus(status, Text(35220 + sign), L",");
        }
    }
    for (const Row& r : kDsm) {
        raise(dsm, r, 5);
        if (stop()) return;
    }
    // Bits 0 and 5 are the two positions of the first dsm warning, and the number shown is the
    // four-bit field at bits 11 to 14, so 0 to 15.
    if (!alarmOnly && (Bit(dsm, 0) || Bit(dsm, 5)))
        AddFormatted(status, L",", L"%s:%d", Text(63181).c_str(), static_cast<int>((dsm >> 11) & 0xF));
    const uint8_t b71 = B8(71);
    // These four have a single position each and so don't fit the two-code rows: bit 10 of the dsm
    // word, just above its ten paired bits, and three bits of the byte at 71.
    const std::pair<bool, int> more[4] = {
        {Bit(dsm, 10), 637}, {Bit(b71, 0), 633}, {Bit(b71, 1), 634}, {Bit(b71, 2), 635}};
    for (const auto& [on, code] : more) {
        if (!on) continue;
        AddAlarmStatus(status, alarm, code, 0);
        if (stop()) return;
    }
}

// ---- body, load and special devices ---------------------------------------------

void CGPSStatusParse::GetRunStatus(std::wstring& s) { AddStringStatus(s, Text(Bit(S2(), 20) ? 84142 : 84141), L", "); }
void CGPSStatusParse::GetEncipherStatus(std::wstring& s) {
    AddStringStatus(s, Text(Bit(S2(), 21) ? 84144 : 84143), L", ");
}
void CGPSStatusParse::GetOilStatus(std::wstring& s) { AddStringStatus(s, Text(Bit(S2(), 22) ? 84146 : 84145), L", "); }
void CGPSStatusParse::GetElectricStatus(std::wstring& s) {
    AddStringStatus(s, Text(Bit(S2(), 23) ? 84148 : 84147), L", ");
}
void CGPSStatusParse::GetVehiDoorStatus(std::wstring& s) {
    AddStringStatus(s, Text(Bit(S2(), 24) ? 84150 : 84149), L", ");
}

// Bits of Ext say which blocks the record carries and so how Aux is to be read: the same 32 bits
// mean weight, sensor flags or control state depending on the block. The blocks are tested
// independently, in this order.
void CGPSStatusParse::ExtBlocks(std::wstring& status, std::wstring& alarm, int alarmOnly) {
    const uint16_t ext = Ext();
    const uint32_t aux = Aux();
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    if (Bit(ext, 11)) {  // load weight
        // The upper half of Aux is the weight in tenths of a ton and the lowest two bits are load
        // states. 0x007B0001 shows 12.3(T) and raises load state 1.
        AddFormatted(status, L",", L"%s: %.1lf(T)", Text(39563).c_str(), (aux >> 16) / 10.0);
        if (aux & 1u) InsertAlarmStatus(GPS_ALARM_TYPE_LOAD_STATE_1, status, alarm, Text(39560), 0, 0);
        else AddStringStatus(status, Text(39561), L",");
        if (aux & 2u) InsertAlarmStatus(GPS_ALARM_TYPE_LOAD_STATE_2, status, alarm, Text(39562), 0, 0);
        if (stop()) return;
    }
    if (Bit(ext, 7)) {  // parking alarms
        // Bits 4, 5 and 6 of Ext map to three consecutive alarm codes starting at 411, so those
        // codes must stay next to each other.
        for (int i = 0; i < 3; ++i) {
            if (!Bit(ext, 4 + i)) continue;
            AddAlarmStatus(status, alarm, GPS_ALARM_TYPE_PARKING_411 + i, 0);
            if (stop()) return;
        }
    }
    if (Bit(ext, 8)) {  // load sensor
        static const wchar_t* const kSet[14] = {L"锁车", L"限速",   L"限举",       L"重车",          L"箱盖开",
                                                L"举升", L"维护模式", L"越界",       L"闯禁",          L"偷运",
                                                L"无证", L"核准证无效", L"重车核准证无效", L"违规"};
        static const wchar_t* const kClear[14] = {L"未锁车", L"未限速", L"未限举", L"空车", L"箱盖关",
                                                  L"平放",   L"正常模式", L"",      L"",     L"",
                                                  L"",       L"",       L"",      L"未违规"};
        // Both tables are indexed by the flag's bit number and must keep 14 entries in the same
        // order. An empty kClear entry marks a flag that has wording for its set state alone. All
        // of this goes to status, so no stop test is needed.
        for (int i = 0; i < 14; ++i) AddStringStatus(status, Bit(aux, i) ? kSet[i] : kClear[i], L",");
        AddFormatted(status, L",", L"载重:%.1lf T", (aux >> 16) / 10.0);
    }
    if (Bit(ext, 9)) {  // control
        static const wchar_t* const kReason[8] = {L"",
                                                  L"平台管制",
                                                  L"超速管制",
                                                  L"一级围栏内超速管制",
                                                  L"进入二级围栏管制",
                                                  L"进入三级围栏管制",
                                                  L"SIM 卡异常管制",
                                                  L"人脸抓拍摄像头异常管制"};
        static const wchar_t* const kAlarm[11] = {L"SIM 卡异常",     L"主机强拆报警",       L"管制控制器强拆报警",
                                                  L"人脸抓拍摄像头异常报警", L"非法启动报警", L"频繁地不打转向灯变道预警",
                                                  L"撞击行人报警",   L"撞击车辆报警",       L"有意撞击报警",
                                                  L"无意撞击报警",   L"燃油异常报警"};
        // The low half holds the control state: bit 0 is on or off and bits 1 to 3 the reason. The
        // mask 7 keeps the index inside the eight reasons. State 5 means on with reason 2, 超速管制.
        const uint32_t state = aux & 0xFFFFu;
        if (state & 1u) AddStringStatus(alarm, std::wstring(L"管制开启:") + kReason[(state >> 1) & 7], L",");
        else AddStringStatus(status, L"管制关闭", L",");
        // Alarm flags start at bit 16, in the order of kAlarm. They are added to alarm as plain
        // text, with no alarm code passed along.
        for (int j = 0; j < 11; ++j)
            if (Bit(aux, 16 + j)) AddStringStatus(alarm, kAlarm[j], L",");
        if (stop()) return;
    }
    if (Bit(ext, 10)) {  // long standby
        // One 16-bit word holds the battery percentage in its low byte and the report mode in its
        // high byte: 0x0150 is 80% in mode 1. Modes other than 1 and 2 add no mode text.
        const uint16_t w32 = U16(32);
        const int battery = w32 & 0xFF, mode = (w32 >> 8) & 0xFF;
        AddFormatted(status, L",", L"超长待机设备电池剩余电量:%d%%", battery);
        if (mode == 1) AddStringStatus(status, L"超长待机设备上报模式:震动检测模式", L",");
        else if (mode == 2) AddStringStatus(status, L"超长待机设备上报模式:固定上报模式", L",");
        AddStringStatus(status,
                        Format(L"MCC:%d,LAC:%d,CELL ID:%d", static_cast<int>(U16(34)), static_cast<int>(U16(36)),
                               static_cast<int>(U16(38))),
                        L",");
    }
}

std::wstring CGPSStatusParse::FormatDevOtherStatus(CDevBase* dev) {
    // GetMDVROtherStatus uses its pointer without a test, so the null check has to happen here.
    if (!dev || !statusparse::IsRecorder(dev)) return std::wstring();
    return GetMDVROtherStatus(dev);
}

std::wstring CGPSStatusParse::GetMDVROtherStatus(CDevBase* recorder) {
    std::wstring text = recorder->GetExtraTextA();
    const std::wstring second = recorder->GetExtraTextB();
    // The second text is an addition in brackets to the first one, so it is dropped when the first
    // is empty.
    if (!text.empty() && !second.empty()) text += Format(L"(%s: %s)", Text(39791).c_str(), second.c_str());
    std::wstring line = text.empty() ? std::wstring() : Format(L"%s:%s", Text(26019).c_str(), text.c_str());
    if (recorder->IsCap7()) {
        const std::wstring fuel = FormatYouliang2String(recorder->IsExistMoudleOilExpand100());
        if (!fuel.empty()) line += Format(L"%s:%s", Text(39665).c_str(), fuel.c_str());
    }
    return line;
}

// ---- IO, video lost, recording --------------------------------------------------

void CGPSStatusParse::GetIOStatus(CVehicleBase* vehicle, std::wstring& target, std::wstring& alarm) {
    if (!vehicle) return;
    const int count = vehicle->GetIOCount();
    // The stuck-input watch (item 200) is asked once per record: while it is off
    // no input is stuck.
    const bool watched = count > 0 && model::ReadIniInt(200) != 0;
    std::wstring list;
    for (int i = 0; i < count && i < 16; ++i) {
        // The name is made only for an input that is shown.
        const bool on = i < 8 ? Bit(S1(), 20 + i) : Bit(Chn(), 16 + (i - 8));
        if (on) {
            // An input that is on is listed and not checked for being stuck; the check applies to
            // inputs that are off. A code of 0 means the input has no stuck alarm, and such an
            // input is passed over.
            AddStringStatus(list, vehicle->GetIOName(static_cast<unsigned>(i)), L",");
        } else if (const int code = StuckInputAlarmCode(static_cast<unsigned>(i));
                   watched && code != 0 && CVESKAbnormalIO::GetInstance()->IsAlarmStatusAbnormal(
                                    static_cast<unsigned>(vehicle->GetID()), static_cast<unsigned>(i))) {
            InsertAlarmStatus(code, target, alarm, vehicle->GetIOName(static_cast<unsigned>(i)) + L"故障", 0, 0);
        }
    }
    if (!list.empty()) {
        AddSeparator(target, L",");
        target += Text(31077);
        target += L':';
        target += list;
        vehicle->SetIOStatusAlarm(1);
    } else {
        // A stuck input does not enter list, so a record with stuck inputs alone still stores 0
        // here.
        vehicle->SetIOStatusAlarm(0);
    }
}

void CGPSStatusParse::GetVideoLostStatus(CVehicleBase* vehicle, std::wstring& target) {
    if (!vehicle) return;
    // The low byte of Chn holds the lost flags. Channel 8 would read bit 8, which GetRecordStatus
    // uses as the recording flag of channel 0, so the count must be capped at 8.
    const int n = std::min(vehicle->GetChnCount(), 8);
    std::wstring names;
    for (int i = 0; i < n; ++i)
        if (Bit(Chn(), i)) AddStringStatus(names, vehicle->GetChnName(static_cast<unsigned>(i)), L",");
    if (names.empty()) return;
    AddSeparator(target, L",");
    target += Text(39814);
    target += L':';
    target += names;
}

// Gives a yes or no from the same bits and the same channel limit as GetVideoLostStatus; the two
// should be changed together.
int CGPSStatusParse::IsVideoLost(CVehicleBase* vehicle) {
    if (!vehicle) return 0;
    const int n = std::min(vehicle->GetChnCount(), 8);
    for (int i = 0; i < n; ++i)
        if (Bit(Chn(), i)) return 1;
    return 0;
}

// Sorts the channels into recording and missing. A channel without its recording bit counts as
// missing only when S2 bit 14 is set. With four channels, Chn 0x0300 and bit 14 set, the first two
// are recording and the last two missing.
void CGPSStatusParse::GetRecordStatus(CVehicleBase* vehicle, std::wstring& target, std::wstring& alarm,
                                      int listOnly) {
    if (!vehicle) return;
    const int n = std::min(vehicle->GetChnCount(), 8);
    std::wstring recording, missing;
    for (int i = 0; i < n; ++i) {
        if (Bit(Chn(), 8 + i)) AddStringStatus(recording, vehicle->GetChnName(static_cast<unsigned>(i)), L",");
        else if (Bit(S2(), 14)) AddStringStatus(missing, vehicle->GetChnName(static_cast<unsigned>(i)), L",");
    }
    // In this mode the bare names of the missing channels go to alarm, without the heading 39851
    // and without an alarm code, and target is left alone.
    if (listOnly) {
        AddStringStatus(alarm, missing, L",");
        return;
    }
    if (!recording.empty()) {
        AddSeparator(target, L",");
        target += Text(39816);
        target += L':';
        target += recording;
    }
    if (!missing.empty())
        InsertAlarmStatus(GPS_ALARM_TYPE_RECORD_STATE, target, alarm, Text(39851) + L":" + missing, 0, 0);
}

int CGPSStatusParse::ParseIsNoRecord(CVehicleBase* vehicle, std::wstring& alarm) {
    std::wstring scratch;
    GetRecordStatus(vehicle, scratch, alarm, 0);
    // The answer depends on whether alarm holds text after the call, so text already there on
    // entry also gives 1. Pass an empty string to learn about this record alone.
    return alarm.empty() ? 0 : 1;
}

// ---- signal, flow, motion ------------------------------------------------------

void CGPSStatusParse::Get3GSingal(std::wstring& status) {
    // The three-bit level from bits 10 to 12 of S1 is always a valid index into these eight
    // entries. Levels 0 and 1 share text 63032; level 2 gives 63017.
    static const int kText[8] = {63032, 63032, 63017, 63018, 63019, 63020, 63015, 63026};
    AddStringStatus(status, Text(kText[(S1() >> 10) & 7]), L", ");
}

// Handles two pairs of bits, 8 with 9 and 10 with 11. The higher bit of a pair goes to alarm and
// hides the lower one, which is mere status text. The result is 1 when at least one of the higher
// bits is set.
int CGPSStatusParse::FormatFlowStatusEx(std::wstring& status, std::wstring& alarm) {
    int flowAlarm = 0;
    if (Bit(S2(), 9)) {
        AddStringStatus(alarm, Text(31042), L",");
        flowAlarm = 1;
    } else if (Bit(S2(), 8)) {
        AddStringStatus(status, Text(31041), L",");
    }
    if (Bit(S2(), 11)) {
        AddStringStatus(alarm, Text(31044), L",");
        flowAlarm = 1;
    } else if (Bit(S2(), 10)) {
        AddStringStatus(status, Text(31043), L",");
    }
    return flowAlarm;
}
// Both parameters refer to the same string here, so status and alarm items end up in one text in
// the order they are found. This works because FormatFlowStatusEx just appends; the return value
// still tells whether there was an alarm.
int CGPSStatusParse::FormatFlowStatus(std::wstring& text) { return FormatFlowStatusEx(text, text); }

void CGPSStatusParse::GetACCStatus(int, std::wstring& status) {
    if (model::IsOnlySupportSvrPeople() || model::ReadIniInt(641) != 0) return;
    AddStringStatus(status, Text(Bit(S1(), 1) ? 62006 : 62007), L", ");
}

void CGPSStatusParse::GetGPSStatus(std::wstring& status) {
    // The pointers avoid copying the texts and need the strings returned by Text to stay in place
    // across the later call.
    const std::wstring* first = (!Bit(S1(), 0) || Bit(S2(), 18)) ? &Text(19984) : nullptr;
    // An empty text counts as absent. This must be settled before second is chosen, since 19806 is
    // the wording that follows first and 19807 the one that stands alone.
    if (first && first->empty()) first = nullptr;
    const std::wstring* second = Bit(S1(), 15) ? &Text(first ? 19806 : 19807) : nullptr;
    if (!first && !second) return;
    if (!first) {
        AddStringStatus(status, *second, L", ");
        return;
    }
    if (!second || second->empty()) {
        AddStringStatus(status, *first, L", ");
        return;
    }
    // The two parts form one item, so a separator goes before the pair and none between them.
    AddSeparator(status, L", ");
    status += *first;
    status += *second;
}

void CGPSStatusParse::GetSpeedStatus(std::wstring& status, std::wstring& alarm) {
    // Ext bits 8 to 11 announce the blocks handled in ExtBlocks, where Aux can hold weight, sensor
    // flags or control state. Reading it as a duration in seconds would then show nonsense, so the
    // whole method is skipped.
    if (!IsValidGPS() || (Ext() & 0x0F00u) != 0) return;
    // Read as signed, a value with its top bit set becomes negative and fails the tests for aux >
    // 0, so no duration is shown for it.
    const int aux = static_cast<int32_t>(Aux());
    // Turns seconds into hours, minutes and seconds: 3725 becomes (01:02:05). It is called for
    // positive values alone, which keeps the parts from turning negative.
    auto hms = [](std::wstring& out, int s) {
        platform::AppendFormat(out, L"(%02d:%02d:%02d)", s / 3600, s % 3600 / 60, s % 60);
    };
    // The branches exclude each other and their order sets the priority. With Ext bit 7 set, a
    // record without a positive duration adds nothing, and the S1 bits 13, 14 and 16 are not
    // looked at.
    if (Bit(Ext(), 7)) {
        if (aux > 0) {
            AddSeparator(status, L", ");
            platform::AppendFormat(status, L"%s(", Text(63052).c_str());
            status::AppendSecondEx(status, static_cast<unsigned>(aux), nullptr);
            status += L')';
        }
    } else if (Bit(S1(), 13)) {
        // S1 bit 1, the same bit GetACCStatus reports, chooses between the two terms for a vehicle
        // in this state.
        std::wstring item = model::LanguageTerm(Bit(S1(), 1) ? 16 : 13);
        if (aux > 0) hms(item, aux);
        AddStringStatus(status, item, L", ");
    } else if (Bit(S1(), 14)) {
        std::wstring item;
        if (model::ReadIniInt(168) != 0) {
            const bool q = Bit(S1(), 17);
            // Four texts from two choices: S1 bit 17 and whether a duration is known. With bit 17
            // clear and 90 seconds, the item is text 63038 followed by (00:01:30).
            item = Text(aux <= 0 ? (q ? 63039 : 63037) : (q ? 63040 : 63038));
            if (aux > 0) hms(item, aux);
        } else {
            item = Text(63025);
        }
        InsertAlarmStatus(GPS_ALARM_TYPE_OVERSPEED, status, alarm, item, 0, 0);
    } else if (Bit(S1(), 16)) {
        InsertAlarmStatus(GPS_ALARM_TYPE_OVERSPEED, status, alarm, Text(63035), 0, 0);
    }
}

void CGPSStatusParse::GetDirectionStatus(std::wstring& status) {
    // The text numbers don't follow the bit order (bit 4 has 63000), so each pair is written out.
    // The flags are independent, and several texts can be added.
    static const std::pair<int, int> kFlags[5] = {{2, 63001}, {3, 63002}, {4, 63000}, {5, 63003}, {6, 63004}};
    for (const auto& [bit, id] : kFlags)
        if (Bit(S1(), bit)) AddStringStatus(status, Text(id), L", ");
}

// ---- alarm word and details ------------------------------------------------------

void CGPSStatusParse::AnalyseAlarmStatus(CDevBase* dev, std::wstring& status, std::wstring& alarm, int alarmOnly) {
    if (!dev) return;
    Ctx c(dev);
    AnalyseAlarm(c, status, alarm, alarmOnly);
}

// Works through S2 first and the alarm word second. With alarmOnly set, the first item that puts
// text into alarm ends the search, so the order of the two parts and of the bits decides which
// alarm is reported.
void CGPSStatusParse::AnalyseAlarm(Ctx& c, std::wstring& status, std::wstring& alarm, int alarmOnly) {
    CVehicleBase* v = c.vehicle();
    const int q = Bit(S1(), 17) ? 1 : 0;
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    // Status word 2.
    struct S2Row {
        int bit, code, suffixQ;
    };
    // Plain bits that need nothing but a code. The third number says whether S1 bit 17 is passed
    // on as the suffix, which applies to bit 25 alone. Bits 15, 27 and 29 are missing because the
    // loop below treats them itself.
    static const S2Row kS2[] = {{6, 296, 0}, {7, 297, 0}, {16, 206, 0}, {25, 300, 1}, {26, 301, 0},
                                {28, 303, 0}, {30, 305, 0}, {31, 306, 0}};
    auto s2Raise = [&](int bit) {
        for (const S2Row& r : kS2)
            if (r.bit == bit) AddAlarmStatus(status, alarm, r.code, r.suffixQ ? q : 0);
    };
    // A new bit must be entered here as well as in kS2: the loop visits just these bits, and
    // s2Raise silently ignores one that has no row.
    static const int kS2Order[] = {6, 7, 15, 16, 25, 26, 27, 28, 29, 30, 31};
    for (int bit : kS2Order) {
        if (!Bit(S2(), bit)) continue;
        if (bit == 15) {
            // Bit 15 adds a text without an alarm code, and only when this support is switched on;
            // otherwise the bit has no effect.
            if (model::IsSupportSvrPeople()) AddStringStatus(alarm, Text(31176), L",");
        } else if (bit == 27) {
            InsertAlarmStatus(302, status, alarm, Text(31150), 0, 0);
        } else if (bit == 29) {
            // Here S1 bit 17 selects a different alarm code instead of a suffix.
            AddAlarmStatus(status, alarm, q ? 314 : 304, 0);
        } else {
            s2Raise(bit);
        }
        if (stop()) return;
    }
    // Alarm word.
    enum Detail { kNone, kOverSpeed, kArea, kDrive, kDeviate, kInsert };
    struct Row {
        int code;
        Detail detail;
        int suffixQ;
        int text;  // inserted item text (kInsert)
    };
    // The position in the table is the bit number, so entries must not be moved or removed. The
    // first three are fillers, as the loop starts at bit 3. The kInsert rows carry their own text
    // because codes are shared: bits 26 and 31 both use 308, with texts 31164 and 31167.
    static const Row kWord[32] = {
        {0, kNone, 0, 0},     {0, kNone, 0, 0},      {0, kNone, 0, 0},      {2, kNone, 0, 0},
        {200, kOverSpeed, 1, 0}, {49, kNone, 0, 0},  {201, kNone, 0, 0},    {202, kNone, 0, 0},
        {203, kNone, 0, 0},   {204, kNone, 0, 0},    {207, kNone, 0, 0},    {208, kNone, 0, 0},
        {209, kNone, 0, 0},   {210, kNone, 0, 0},    {14, kNone, 0, 0},     {211, kArea, 0, 0},
        {212, kArea, 0, 0},   {213, kDrive, 0, 0},   {214, kDeviate, 0, 0}, {215, kNone, 0, 0},
        {216, kNone, 0, 0},   {217, kNone, 0, 0},    {8, kNone, 0, 0},      {218, kNone, 0, 0},
        {219, kNone, 0, 0},   {307, kNone, 0, 0},    {308, kInsert, 0, 31164}, {309, kNone, 1, 0},
        {310, kNone, 0, 0},   {311, kNone, 1, 0},    {302, kInsert, 0, 31166}, {308, kInsert, 0, 31167}};
    const uint32_t word = m_gps->AlarmWord;
    for (int bit = 3; bit < 32; ++bit) {
        if (!Bit(word, bit)) continue;
        const Row& r = kWord[bit];
        const int suffix = r.suffixQ ? q : 0;
        switch (r.detail) {
        case kNone: AddAlarmStatus(status, alarm, r.code, suffix); break;
        // The four detail methods return an empty string when the vehicle or its extra data is
        // absent, so the alarm itself is still added, without the bracketed part.
        case kOverSpeed: AddAlarmStatus(status, alarm, r.code, GetExternDataForOverSpeed(v), suffix); break;
        case kArea: AddAlarmStatus(status, alarm, r.code, GetExternDataForArea(v), suffix); break;
        case kDrive: AddAlarmStatus(status, alarm, r.code, GetExternDataForDerive(v), suffix); break;
        case kDeviate: AddAlarmStatus(status, alarm, r.code, GetExternDataForLineDeviate(v), suffix); break;
        case kInsert: InsertAlarmStatus(r.code, status, alarm, Text(r.text), 0, 0); break;
        }
        if (stop()) return;
    }
}

namespace {
// Kinds 1 to 4 map to texts 84124 to 84127. Another value is shown as its number, so an unexpected
// kind stays visible.
std::wstring KindText(int kind) {
    if (kind >= 1 && kind <= 4) return Text(84123 + kind);
    return Format(L"%d", kind);
}
}  // namespace

// Uses part 1 of the extra block, with the kind at offset 4 and the number shown after it at
// offset 8.
std::wstring CGPSStatusParse::GetExternDataForOverSpeed(CVehicleBase* v) {
    _tagGPSVehicleStateExDataAlarm d;
    if (!ExDataWith(v, 1, d)) return std::wstring();
    return Format(L"(%s:%s, %s:%d)", Text(84120).c_str(), KindText(ExInt(d, 4)).c_str(), Text(84121).c_str(),
                  ExInt(d, 8));
}

// Uses part 2 of the extra block: the kind at offset 20, a number at 24 and a direction value at
// 28, where 0 selects text 84131 and all other values 84132.
std::wstring CGPSStatusParse::GetExternDataForArea(CVehicleBase* v) {
    _tagGPSVehicleStateExDataAlarm d;
    if (!ExDataWith(v, 2, d)) return std::wstring();
    std::wstring items;
    AddFormatted(items, L", ", L"%s:%s", Text(84120).c_str(), KindText(ExInt(d, 20)).c_str());
    AddFormatted(items, L", ", L"%s:%d", Text(84121).c_str(), ExInt(d, 24));
    AddStringStatus(items,
                    Format(L"%s:%s", Text(84130).c_str(), Text(ExInt(d, 28) == 0 ? 84131 : 84132).c_str()), L", ");
    return Format(L"(%s)", items.c_str());
}

std::wstring CGPSStatusParse::GetExternDataForDerive(CVehicleBase* v) {
    _tagGPSVehicleStateExDataAlarm d;
    if (!ExDataWith(v, 4, d)) return std::wstring();
    const int result = ExInt(d, 44);
    // Results other than 0 and 1 have no text, so the whole detail is dropped, including the
    // number at offset 36 and the seconds at 40.
    if (result != 0 && result != 1) return std::wstring();
    return Format(L"(%s:%d, %s:%ds)", Text(84122).c_str(), ExInt(d, 36), Text(result == 0 ? 84133 : 84113).c_str(),
                  ExInt(d, 40));
}

std::wstring CGPSStatusParse::GetExternDataForLineDeviate(CVehicleBase* v) {
    _tagGPSVehicleStateExDataAlarm d;
    // The order matters: ExDataWith has to fill d before ExInt reads offset 84, and the short
    // circuit ensures that. A value of 299 gives no detail, 300 does. Item 168 at 0 turns the
    // detail off.
    if (!v || model::ReadIniInt(168) == 0 || !ExDataWith(v, 0x20, d) || ExInt(d, 84) < 300) return std::wstring();
    return Text(84154);
}

std::wstring CGPSStatusParse::GetExternDataForUpgradeInfo(CVehicleBase* v) {
    _tagGPSVehicleStateExDataAlarm d;
    if (!ExDataWith(v, 0x40, d)) return std::wstring();
    // Offset 100 holds the upgrade state. States 1 and 2 also show the number at offset 104; state
    // 0 has a text alone, and unknown states give an empty string.
    switch (ExInt(d, 100)) {
    case 0: return Text(84159);
    case 1: return Format(L"%s(%s:%d)", Text(84160).c_str(), Text(40046).c_str(), ExInt(d, 104));
    case 2: return Format(L"%s(%s:%d)", Text(84161).c_str(), Text(40046).c_str(), ExInt(d, 104));
    default: return std::wstring();
    }
}
