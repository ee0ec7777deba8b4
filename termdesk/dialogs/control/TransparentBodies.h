// The binary bodies of the transparent setting commands and their answers: the
// JT/T 808 terminal parameter list (query and set bodies, the reply's items),
// the terminal attribute answer 0x0107 (layouts A and B, optional IMEI), the
// audio and video attribute answer 0x1003, the oil and electricity control
// body 0xA006 and the vehicle restriction answer 0x8F00. Bodies are big-endian.
//
// Every parser takes the reply's data and length and reads nothing outside
// them: an item or field that would run past the end ends the parse. Pure
// functions, any thread (the texts come from the plug-in's language table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"

// One row of the parameter list: its check box, its edit (and for 0x005D the
// acceleration edit), the parameter id and the value width in bytes.
struct ParamRow {
    int boxId;
    int editId;
    int secondEditId;  // 0 unless the row packs two edits
    uint32_t paramId;
    int width;
    const wchar_t* caption;
};
constexpr int kParamRowCount = 15;
TERMDESK_API const ParamRow* ParamRows();  // kParamRowCount rows in table order

// Count byte, then each id as 4 bytes.
TERMDESK_API std::vector<uint8_t> BuildParamQueryBody(const std::vector<uint32_t>& ids);
struct ParamSetItem {
    uint32_t paramId;
    int width;       // 4 or 2
    uint32_t value;  // the low `width` bytes are sent
};
// Count byte, then per item id (4), length (1), value (width bytes).
TERMDESK_API std::vector<uint8_t> BuildParamSetBody(const std::vector<ParamSetItem>& items);
struct ParamReplyItem {
    uint32_t paramId;
    std::vector<uint8_t> value;
};
// The counted items of a reply (count byte, then id, length L, L bytes each),
// as far as they lie within length bytes; at most 255 items.
TERMDESK_API std::vector<ParamReplyItem> ParseParamReply(const uint8_t* data, int length);

// 0x0107 answer.
struct DeviceAttributes {
    uint16_t terminalType = 0;
    std::string manufacturer, model, terminalId;  // up to the first zero byte
    std::wstring iccid;                            // 20 upper-case hex digits
    std::wstring hardwareVersion, firmwareVersion; // from code page 936
    uint8_t gnss = 0, communication = 0;
    bool layoutB = false;
    bool hasImei = false;
    std::string imei;
};
// False when neither layout fits the length (layout A is tried first).
TERMDESK_API bool ParseDeviceAttributes(const uint8_t* data, int length, DeviceAttributes* out);
TERMDESK_API std::wstring TerminalTypeText(uint16_t type);
TERMDESK_API std::wstring GnssAttributeText(uint8_t bits);
TERMDESK_API std::wstring CommAttributeText(uint8_t bits);
// The answer text: the vehicle line, the nine fields, and with showImei the
// IMEI line (empty without an IMEI in the answer).
TERMDESK_API std::wstring FormatDeviceAttributes(const DeviceAttributes& a, const std::wstring& vehicleName,
                                                 bool showImei);

// 0x1003 answer.
TERMDESK_API std::wstring AvCodecName(int code);
TERMDESK_API std::wstring AudioSampleRateName(int code);
TERMDESK_API std::wstring AudioSampleBitsName(int code);
// The ten lines of a 10-byte answer; false for any other length.
TERMDESK_API bool FormatAudioVideoAnswer(const uint8_t* data, int length, const std::wstring& vehicleName,
                                         std::wstring* out);
// "%s: %s\r\n%s!!!" of text 13421, the vehicle and text 11012.
TERMDESK_API std::wstring TransparentFailureText(const std::wstring& vehicleName);

// 0xA006: control byte (0x00 restore, 0x01 normal cut-off, 0x55 immediate
// cut-off), then BCD year % 100, month, day, hour, minute, second.
TERMDESK_API std::vector<uint8_t> BuildOilElecBody(uint8_t control, const SYSTEMTIME& validUntil);
// 0x8F00: 0 for exactly 4 bytes with the fourth 0, else 6.
TERMDESK_API int CheckRestrictionReply(const uint8_t* data, int length);
