/*
 * Converts between the byte bodies of the transparent commands and the values or display texts of
 * the dialogs. Outgoing bodies are assembled byte by byte, with PutBE for the parameter ids and
 * values and Bcd for the time. Incoming ones are measured before their fields are read, then
 * either returned as structures or formatted directly. A terminal attribute answer takes two
 * steps: ParseDeviceAttributes fills the structure, and FormatDeviceAttributes turns it into text
 * through the bit-field functions. The functions share no mutable state.
 */
#include "termdesk/dialogs/control/TransparentBodies.h"

#include <cstring>

#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "termdesk/controls/Foundation.h"

namespace {

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// The widths here are the byte counts a set command needs: 4 up to 0x005A and 2 from 0x005B on.
// Keep kParamRowCount in step with the rows, because a missing row would compile as a zero-filled
// one with a null caption.
const ParamRow kRows[kParamRowCount] = {
    {4349, 4360, 0, 0x0050, 4, L"报警屏蔽字"},
    {4350, 4361, 0, 0x0051, 4, L"报警发送文本SMS开关"},
    {4351, 4362, 0, 0x0052, 4, L"报警拍摄开关"},
    {4352, 4363, 0, 0x0053, 4, L"报警拍摄存储标志"},
    {4353, 4364, 0, 0x0054, 4, L"报警关键标志"},
    {4354, 4365, 0, 0x0055, 4, L"最高速度"},
    {4355, 4366, 0, 0x0056, 4, L"超速持续时间"},
    {4356, 4367, 0, 0x0057, 4, L"连续驾驶时间门限"},
    {4357, 4368, 0, 0x0058, 4, L"当天累计驾驶时间门限"},
    {4358, 4369, 0, 0x0059, 4, L"最小休息时间"},
    {4359, 4370, 0, 0x005A, 4, L"最长停车时间"},
    {4371, 4372, 0, 0x005B, 2, L"超速报警预警差值"},
    {4373, 4374, 0, 0x005C, 2, L"疲劳驾驶预警差值"},
    {4375, 4376, 4378, 0x005D, 2, L"碰撞报警参数-碰撞时间"},
    {4379, 4380, 0, 0x005E, 2, L"侧翻报警参数配置"},
};

// Writes the highest of the kept bytes first: 0x1234 with width 2 shifts by 8, then 0, giving 12
// 34. Higher bytes are dropped. The width must not exceed 4, as a larger shift of a 32-bit value
// is undefined.
void PutBE(std::vector<uint8_t>* out, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
}

// Packs two decimal digits into one byte, so 37 becomes 3 * 16 + 7 = 0x37. Valid for 0 to 99.
uint8_t Bcd(int v) { return uint8_t((v / 10) * 16 + v % 10); }

// Bytes up to the first zero among them.
std::string FieldText(const uint8_t* p, int size) {
    // The length is bounded because a field filled to its full width has no terminating zero.
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, size_t(size)));
}

// Gives one text per listed bit, set or clear: column 1 when set, column 0 when clear. Entry i of
// which and row i of texts belong together, and both need at least count entries.
std::wstring BitTexts(unsigned bits, const int* which, const wchar_t* const (*texts)[2], int count) {
    std::wstring out;
    for (int i = 0; i < count; ++i) {
        if (!out.empty()) out += L",";
        out += texts[i][(bits >> which[i]) & 1];
    }
    return out;
}

}  // namespace

const ParamRow* ParamRows() { return kRows; }

std::vector<uint8_t> BuildParamQueryBody(const std::vector<uint32_t>& ids) {
    // The count is a single byte, so a list may hold at most 255 ids; 256 would be sent as 0. One
    // id 0x0055 gives 01 00 00 00 55.
    std::vector<uint8_t> out{uint8_t(ids.size())};
    for (uint32_t id : ids) PutBE(&out, id, 4);
    return out;
}

std::vector<uint8_t> BuildParamSetBody(const std::vector<ParamSetItem>& items) {
    std::vector<uint8_t> out{uint8_t(items.size())};
    for (const ParamSetItem& item : items) {
        PutBE(&out, item.paramId, 4);
        // The length byte and the value are both taken from item.width, which keeps them
        // consistent. Id 0x005B, width 2, value 100 gives 00 00 00 5B 02 00 64.
        out.push_back(uint8_t(item.width));
        PutBE(&out, item.value, item.width);
    }
    return out;
}

std::vector<ParamReplyItem> ParseParamReply(const uint8_t* data, int length) {
    std::vector<ParamReplyItem> items;
    if (!data || length < 1) return items;
    const int count = data[0];
    int at = 1;
    for (int i = 0; i < count; ++i) {
        // An item needs 4 id bytes and a length byte before p[4] may be read. Stopping here or at
        // the next check keeps the items already collected.
        if (length - at < 5) break;
        const uint8_t* p = data + at;
        const int valueLength = p[4];
        if (length - at - 5 < valueLength) break;
        ParamReplyItem item;
        item.paramId = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        item.value.assign(p + 5, p + 5 + valueLength);
        items.push_back(std::move(item));
        at += 5 + valueLength;
    }
    return items;
}

bool ParseDeviceAttributes(const uint8_t* d, int length, DeviceAttributes* out) {
    // 48 is the smallest layout A answer: 27 fixed bytes, a 7-byte id, 10 ICCID bytes, two length
    // bytes and two attribute bytes, with both version strings empty.
    if (!d || !out || length < 48) return false;
    int idSize = 0, n = 0, m = 0;
    bool imei = false;
    // Tests one id size by walking the two length bytes and comparing the total. Each length byte
    // is read only after the check that it lies inside the data. In layout A with n = 3 and m = 4
    // the base is 55, so 55 bytes means no IMEI, 70 means one, and other lengths fail. The
    // captured n, m, idSize and imei are used below, so the call that succeeds must be the last
    // one made.
    auto fits = [&](int idBytes) {
        const int nAt = 27 + idBytes + 10;  // 44 (A) or 52 (B)
        if (length <= nAt) return false;
        n = d[nAt];
        if (length <= nAt + 1 + n) return false;
        m = d[nAt + 1 + n];
        const int base = nAt + 4 + n + m;  // 48+n+m (A), 56+n+m (B)
        if (length == base) imei = false;
        else if (length == base + 15) imei = true;
        else return false;
        idSize = idBytes;
        return true;
    };
    if (!fits(7) && !fits(15)) return false;
    DeviceAttributes a;
    a.layoutB = idSize == 15;
    a.terminalType = uint16_t(d[0] << 8 | d[1]);
    a.manufacturer = FieldText(d + 2, 5);
    a.model = FieldText(d + 7, 20);
    a.terminalId = FieldText(d + 27, idSize);
    const int iccidAt = 27 + idSize;
    for (int i = 0; i < 10; ++i) a.iccid += platform::Format(L"%02X", d[iccidAt + i]);
    // Skips the 10 ICCID bytes and the length byte n. The firmware offset below likewise steps
    // over the length byte m.
    const int hwAt = iccidAt + 11;
    a.hardwareVersion = platform::DecodeText(FieldText(d + hwAt, n), "GBK");
    const int fwAt = hwAt + n + 1;
    a.firmwareVersion = platform::DecodeText(FieldText(d + fwAt, m), "GBK");
    a.gnss = d[fwAt + m];
    a.communication = d[fwAt + m + 1];
    a.hasImei = imei;
    // This offset equals the base computed in fits, so the 15 bytes are there exactly when imei
    // was set.
    if (imei) a.imei = FieldText(d + fwAt + m + 2, 15);
    *out = std::move(a);
    return true;
}

std::wstring TerminalTypeText(uint16_t type) {
    // Bits 4 and 5 are passed over, so row 4 of the texts belongs to bit 6 and row 5 to bit 7.
    static const int kBits[] = {0, 1, 2, 3, 6, 7};
    static const wchar_t* const kTexts[][2] = {
        {L"不适用客运车辆", L"适用客运车辆"},     {L"不适用危险品车辆", L"适用危险品车辆"},
        {L"不适用普通货运车辆", L"适用普通货运车辆"}, {L"不适用出租车辆", L"适用出租车辆"},
        {L"不支持硬盘录像", L"支持硬盘录像"},     {L"一体机", L"分体机"},
    };
    return BitTexts(type, kBits, kTexts, 6);
}

std::wstring GnssAttributeText(uint8_t bits) {
    static const int kBits[] = {0, 1, 2, 3};
    static const wchar_t* const kTexts[][2] = {
        {L"不支持 GPS 定位", L"支持 GPS 定位"},
        {L"不支持北斗定位", L"支持北斗定位"},
        {L"不支持 GLONASS 定位", L"支持 GLONASS 定位"},
        {L"不支持 Galileo 定位", L"支持 Galileo 定位"},
    };
    return BitTexts(bits, kBits, kTexts, 4);
}

std::wstring CommAttributeText(uint8_t bits) {
    // Bit 6 is skipped: the last row goes with bit 7.
    static const int kBits[] = {0, 1, 2, 3, 4, 5, 7};
    static const wchar_t* const kTexts[][2] = {
        {L"不支持GPRS通信", L"支持GPRS通信"},         {L"不支持CDMA通信", L"支持CDMA通信"},
        {L"不支持TD-SCDMA通信", L"支持TD-SCDMA通信"}, {L"不支持WCDMA通信", L"支持WCDMA通信"},
        {L"不支持CDMA2000通信", L"支持CDMA2000通信"}, {L"不支持TD-LTE通信", L"支持TD-LTE通信"},
        {L"不支持其他通信通信", L"支持其他通信通信"},
    };
    return BitTexts(bits, kBits, kTexts, 7);
}

std::wstring FormatDeviceAttributes(const DeviceAttributes& a, const std::wstring& vehicleName, bool showImei) {
    // The identification fields are still raw bytes and are widened here, while the versions were
    // decoded during parsing. The temporaries behind the c_str() pointers live until the Format
    // call ends.
    std::wstring text = platform::Format(
        L"%s: %s\r\n终端类型: %s\r\n制造商 ID: %s\r\n终端型号: %s\r\n终端 ID: %s\r\n终端 SIM 卡ICCID: %s\r\n"
        L"终端硬件版本号: %s\r\n终端固件版本号: %s\r\nGNSS 模块属性: %s\r\n通信模块属性: %s",
        Text(13421).c_str(), vehicleName.c_str(), TerminalTypeText(a.terminalType).c_str(),
        platform::AnsiToWide(a.manufacturer).c_str(), platform::AnsiToWide(a.model).c_str(),
        platform::AnsiToWide(a.terminalId).c_str(), a.iccid.c_str(), a.hardwareVersion.c_str(),
        a.firmwareVersion.c_str(), GnssAttributeText(a.gnss).c_str(), CommAttributeText(a.communication).c_str());
    if (showImei) text += platform::Format(L"\r\n终端IMEI: %s", platform::AnsiToWide(a.imei).c_str());
    return text;
}

std::wstring AvCodecName(int code) {
    static const wchar_t* const kAudio[] = {
        L"G.721",     L"G.722",        L"G.723",      L"G.728",     L"G.729", L"G.711A",    L"G.711U",
        L"G.726",     L"G.729A",       L"DVI4_3",     L"DVI4_4",    L"DVI4_8K", L"DVI4_16K", L"LPC",
        L"S16BE_STEREO", L"S16BE_MONO", L"MPEGAUDIO", L"LPCM",      L"AAC",   L"WMA9STD",   L"HEAAC",
        L"PCM_VOICE", L"PCM_AUDIO",    L"AACLC",      L"MP3",       L"ADPCMA", L"MP4AUDIO", L"AMR",
    };
    static const wchar_t* const kVideo[] = {L"H.264", L"H.265", L"AVS", L"SVAC"};
    if (code == 0) return {};
    // Codes are 1-based in the audio table and start at 98 in the video table: 19 gives "AAC" and
    // 99 gives "H.265", each followed by its media type text. The ranges must match the table
    // sizes.
    if (code >= 1 && code <= 28) return std::wstring(kAudio[code - 1]) + L" " + Text(13457);
    if (code == 91) return L"91";
    if (code >= 98 && code <= 101) return std::wstring(kVideo[code - 98]) + L" " + Text(13458);
    return platform::Format(L"Unknown:%d", code);
}

std::wstring AudioSampleRateName(int code) {
    static const wchar_t* const kNames[] = {L"8000 Hz", L"22050 Hz", L"44100 Hz", L"48000 Hz"};
    return code >= 0 && code <= 3 ? kNames[code] : L"";
}

std::wstring AudioSampleBitsName(int code) {
    static const wchar_t* const kNames[] = {L"8 ", L"16 ", L"32 "};
    // The names end in a space to separate the number from the unit text appended here.
    return code >= 0 && code <= 2 ? kNames[code] + Text(11013) : L"";
}

bool FormatAudioVideoAnswer(const uint8_t* d, int length, const std::wstring& vehicleName, std::wstring* out) {
    // The exact length covers the fixed indexes 0 to 9 used below. Bytes 4 and 5 form one
    // big-endian number, so 01 40 prints as 320. On failure the output string is left untouched.
    if (!d || !out || length != 10) return false;
    *out = platform::Format(
        L"%s: %s\r\n%s: %s\r\n%s: %d\r\n%s: %s\r\n%s: %s\r\n%s: %d\r\n%s: %s\r\n%s: %s\r\n%s: %d\r\n%s: %d\r\n",
        Text(13421).c_str(), vehicleName.c_str(), Text(15100).c_str(), AvCodecName(d[0]).c_str(),
        Text(15101).c_str(), int(d[1]), Text(15102).c_str(), AudioSampleRateName(d[2]).c_str(),
        Text(15103).c_str(), AudioSampleBitsName(d[3]).c_str(), Text(15104).c_str(), int(d[4] << 8 | d[5]),
        Text(15105).c_str(), Text(d[6] ? 15106 : 15107).c_str(), Text(15108).c_str(), AvCodecName(d[7]).c_str(),
        Text(15109).c_str(), int(d[8]), Text(15110).c_str(), int(d[9]));
    return true;
}

std::wstring TransparentFailureText(const std::wstring& vehicleName) {
    return platform::Format(L"%s: %s\r\n%s!!!", Text(13421).c_str(), vehicleName.c_str(), Text(11012).c_str());
}

std::vector<uint8_t> BuildOilElecBody(uint8_t control, const SYSTEMTIME& t) {
    // The remainder keeps each value within the two digits Bcd can hold; the year 2024 is sent as
    // 0x24.
    return {control,       Bcd(t.wYear % 100), Bcd(t.wMonth % 100),  Bcd(t.wDay % 100),
            Bcd(t.wHour % 100), Bcd(t.wMinute % 100), Bcd(t.wSecond % 100)};
}

// The length is tested before data[3] is read, and a null pointer also gives 6. The first three
// bytes do not affect the result.
int CheckRestrictionReply(const uint8_t* data, int length) { return data && length == 4 && data[3] == 0 ? 0 : 6; }
