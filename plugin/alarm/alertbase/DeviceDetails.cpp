// Detail texts of the terminal's own state: axes and faults, video channels,
// storage, recorded and uploaded files, channel states and counters.
#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/foundation/core/ListUtils.h"
#include "basekit/model/MgrJTT.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "plugin/alarm/alertbase/DetailTexts.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace alertbase {

using alarmplugin::Text;
using platform::Format;

namespace {

// Only the low 16 bits of AlarmInfo count. Bits 0 to 2 become axis letters that share one trailing
// word, and bits 3 to 12 each add a text of their own: 0x000B gives "XY" with text 84157, then
// text 84158.
std::wstring AxisAndFaults(const _tagAlarmRecord& r) {
    const unsigned flags = static_cast<uint16_t>(r.AlarmInfo);
    if (flags == 0) return L"";
    std::wstring text;
    if (flags & 0x7) {
        if (flags & 0x1) text += L"X";
        if (flags & 0x2) text += L"Y";
        if (flags & 0x4) text += L"Z";
        text += L" " + Text(84157);
    }
    // Entry 0 belongs to bit 3, so the ten entries and the loop bounds 3 to 12 must change
    // together. Bits 13 to 15 have no entry; a value with just those set yields an empty text.
    static const int kBitTexts[] = {84158, 84159, 84162, 84163, 84164, 84165, 84166, 84167, 84168, 84169};
    for (int bit = 3; bit <= 12; ++bit)
        if (flags & (1u << bit)) AddStringStatus(text, Text(kBitTexts[bit - 3]), L",");
    return text;
}

// The channel bits are the 16 bits of AlarmInfo and the 32 of Param1; AlarmInfo is
// taken as unsigned, so its bit 15 names channel 15 alone.
std::wstring ChannelList(const _tagAlarmFormatContext& c) {
    const _tagAlarmRecord& r = *c.record;
    uint32_t mask = static_cast<uint16_t>(r.AlarmInfo) | static_cast<uint32_t>(r.Param1);
    std::wstring text;
    // Stops as soon as no higher bit is left: mask 0x5 lists channels 0 and 2 and ends at i = 3.
    // The test against 32 must come first, since shifting a 32-bit value by 32 is undefined.
    for (int i = 0; i < 32 && (mask >> i) != 0; ++i)
        if (mask & (1u << i)) AddStringStatus(text, c.device.GetDevStr(3, i), L",");
    return text;
}

// Joins a fault kind chosen by AlarmInfo with two decodings of the same Param1, one for main and
// one for disaster recovery storage. An unknown kind drops the first part together with Param2,
// but the storage texts are still asked for.
std::wstring StorageFault(const _tagAlarmRecord& r) {
    std::wstring kind;
    if (r.AlarmInfo == 1) kind = Text(63033);
    else if (r.AlarmInfo == 2) kind = Text(63028);
    else if (r.AlarmInfo == 3) kind = Text(63034);
    std::wstring text;
    if (!kind.empty())
        text = Text(31146) + (r.Param2 != 0 ? Format(L"(%s %d)", kind.c_str(), r.Param2) : Format(L"(%s)", kind.c_str()));
    CMgrJTT* jtt = CMgrJTT::GetInstance();
    AddStringStatus(text, jtt->GetMainStorage(static_cast<uint32_t>(r.Param1)), L"   ");
    AddStringStatus(text, jtt->GetDisasterRecoveryStorage(static_cast<uint32_t>(r.Param1)), L"   ");
    return text;
}

// Codes 109 and 130 carry the same facts in different fields, and DeviceDetail maps them onto
// these parameters. Channel, size, recType and fileType are all ints, so a swapped argument would
// compile unnoticed.
std::wstring FileEvent(const _tagAlarmFormatContext& c, const std::wstring& file, int channel, int size, int recType,
                       int fileType) {
    // The size is read as unsigned, so a value above 2147483647 that shows as negative in the int
    // field prints as the large number it was.
    return Format(L"%s:%s(%s),%s:%s,%s:%s,%s:%s", Text(27064).c_str(), GetGpsFileTypeStr(fileType).c_str(),
                  GetRecTypeStr(recType).c_str(), Text(27022).c_str(), GetFileSize(static_cast<unsigned>(size)).c_str(),
                  Text(10004).c_str(), c.device.GetDevStr(3, channel).c_str(), Text(39772).c_str(), file.c_str());
}

std::wstring FourPieces(const _tagAlarmRecord& r) {
    std::wstring prefix;
    // A prefix is considered only for Param1 6 with Param2 2; Param4 then chooses between the two
    // texts.
    if (r.Param1 == 6 && r.Param2 == 2) {
        if (r.Param4 == 1) prefix = Text(84219);
        else if (r.Param4 == 2) prefix = Text(84220);
        AddSeparator(prefix, L";");
    }
    std::vector<std::wstring> pieces;
    SplitStringW(alarmplugin::AnsiField(r.Text1), L";", pieces);
    // Pads the list to at least four entries so that the indexes 0 to 3 below exist. A text with
    // two pieces leaves the last two brackets empty; pieces beyond the fourth are kept but not
    // printed.
    pieces.resize(std::max<std::size_t>(pieces.size(), 4));
    // The third piece goes with text 84212 and the fourth with 84211, so the ids are not in
    // numeric order here.
    return Format(L"%s%s(%s);%s(%s);%s(%s);%s(%s)", prefix.c_str(), Text(84209).c_str(), pieces[0].c_str(),
                  Text(84210).c_str(), pieces[1].c_str(), Text(84212).c_str(), pieces[2].c_str(), Text(84211).c_str(),
                  pieces[3].c_str());
}

// The channel name is asked from the vehicle that owns the device, not from the device as in
// ChannelList. If no vehicle is found the name stays empty and the state is still printed.
std::wstring ChannelState(const _tagAlarmFormatContext& c) {
    const _tagAlarmRecord& r = *c.record;
    std::wstring channel;
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(c.device.GetDevInt(1));
    if (vehicle.IsValid()) channel = vehicle.GetDevStr(3, r.Param1);
    return Format(L"%s: %s, %s: %s", Text(10004).c_str(), channel.c_str(), Text(32205).c_str(),
                  Text(r.Param2 == 1 ? 10005 : 10006).c_str());
}

// The disk state part of 157 and 162 (without its leading separator).
std::wstring DiskState(const _tagAlarmRecord& r) {
    // As unsigned, a negative Param1 becomes a large number and gets no text, instead of falling
    // under the "<= 1" case. Both 0 and 1 select text 63033.
    const unsigned state = static_cast<unsigned>(r.Param1);
    int id = 0;
    if (state <= 1) id = 63033;
    else if (state == 2) id = 63028;
    else if (state == 3) id = 63034;
    return id ? Format(L"%s(%s)", Text(31146).c_str(), Text(id).c_str()) : std::wstring();
}

std::wstring FaultBits(const _tagAlarmRecord& r) {
    const uint32_t flags = static_cast<uint32_t>(r.Param1);
    // Known bits win: if one of the low three is set, the higher bits are not shown. Otherwise the
    // whole word is printed in hex, so 0x30 ends in (30) and 0 in (0).
    if (flags & 0x7) {
        std::wstring list;
        if (flags & 0x1) AddStringStatus(list, Text(32201), L",");
        if (flags & 0x2) AddStringStatus(list, Text(32202), L",");
        if (flags & 0x4) AddStringStatus(list, Text(32203), L",");
        return Format(L"%s:%s", Text(32200).c_str(), list.c_str());
    }
    return Format(L"%s:%s(%X)", Text(32200).c_str(), Text(32204).c_str(), flags);
}

}  // namespace

// Follows the same contract as AreaDetail: handled goes false only in the default case, and an
// empty text is a valid answer for a known code, as for 161 outside 1 to 6.
std::wstring DeviceDetail(const _tagAlarmFormatContext& c, int code, bool& handled) {
    const _tagAlarmRecord& r = *c.record;
    handled = true;
    switch (code) {
    case 3: return AxisAndFaults(r);
    case 4: case 5: case 15: return ChannelList(c);
    case 10: return StorageFault(r);
    // The code alone cannot decide here, so the record's own AlarmType is compared: 16 gives
    // 31019, another type mapped to this code gives 31020.
    case 16: return Text(r.AlarmType == 16 ? 31019 : 31020);
    case 109: return FileEvent(c, alarmplugin::AnsiField(r.Text1), r.Param4, r.Param1, r.Param2, r.AlarmInfo);
    case 130: return FileEvent(c, alarmplugin::AnsiField(r.Text2), r.Param1, r.Param2, r.Param3, r.Value);
    case 116: return FourPieces(r);
    case 119: return ChannelState(c);
    // The test runs the other way round from ChannelState: a nonzero Param2 means 10006 here,
    // while there the value 1 means 10005.
    case 134: return Text(r.Param2 != 0 ? 10006 : 10005);
    case 137:
        return Format(L"%s:%d,%s:%s,%s:%d (MB)", Text(31209).c_str(), static_cast<int>(r.AlarmInfo), Text(31210).c_str(),
                      alarmplugin::AnsiField(r.Text1).c_str(), Text(31211).c_str(), r.Param1);
    // Listed on purpose-free grounds of control flow: without this case the code would reach the
    // default and be reported as not handled.
    case 145: return L"";
    case 157: {
        const std::wstring state = DiskState(r);
        // The disk index counts from 0 and is shown from 1. The inner c_str() pointers belong to
        // temporaries that live until this whole statement ends, so moving one into a pointer
        // variable would leave it dangling.
        return Format(L"%s %s %s", Format(L"%s %d", Text(63028).c_str(), r.AlarmInfo + 1).c_str(),
                      state.empty() ? L"" : (L", " + state).c_str(),
                      Format(L"%s(%d %s)", Text(31147).c_str(), r.Param2, Text(63036).c_str()).c_str());
    }
    case 161: {
        // Maps 1 to 6 onto the consecutive texts 63100 to 63105; 4 gives 63103.
        if (r.AlarmInfo >= 1 && r.AlarmInfo <= 6) return Text(63100 + r.AlarmInfo - 1);
        return L"";
    }
    case 162:
        // An empty disk state leaves an empty place between two commas here, while 157 drops its
        // separator with it.
        return Format(L"%s,%s,%s,%s", Format(L"%s%d", Text(63028).c_str(), r.AlarmInfo + 1).c_str(), DiskState(r).c_str(),
                      Format(L"%s(%dMB)", Text(39799).c_str(), r.Param2).c_str(),
                      Format(L"%s(%dMB)", Text(39800).c_str(), r.Param3).c_str());
    case 196: return FaultBits(r);
    case 436: return r.Param1 != 0 ? Format(L"%s %d", Text(32310).c_str(), r.Param1) : L"";
    case 438: return r.Param1 != 0 ? Format(L"%s %d", Text(32311).c_str(), r.Param1) : L"";
    default:
        handled = false;
        return L"";
    }
}

}  // namespace alertbase
