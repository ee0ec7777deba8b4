// The records termdesk hands to hubwire's management commands, and the reading
// of the host's request records they are built from.
//
//   _tagDevHandleAlarm  464 bytes, alarm handling (6/70);
//   _tag809PlatformAck  596 bytes, answers to the upper platform (7/2) of kind
//                       1 (check post), 2 (supervision) and 3 (handling report).
// Both are built zero-filled; hubwire copies them. The host's records are 748
// bytes each (the vehicle-alarm layout; the upper platform's requests reuse it
// with other meanings); every read stays inside its record. Texts are cut to
// their field: a terminated field keeps its NUL, a fixed field is filled up to
// its size (no NUL when full) and zero after the text.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "termdesk/controls/TermdeskExport.h"

constexpr int kHostRecordSize = 748;

#pragma pack(push, 1)
struct _tagDevHandleAlarm {
    char szGuid[40];          // 0: the alarm's guid, terminated
    char szUser[40];          // 40: the login user, system code page, terminated
    char szHandleText[256];   // 80: the handling text, GBK, terminated
    int32_t nHandleKind;      // 336
    uint8_t reserve1[12];     // 340
    char szDevIDNO[20];       // 352: the device number, terminated
    uint32_t tStart;          // 372: alarm start, _tagGPSTime bits
    uint32_t tAlarm;          // 376: alarm time, _tagGPSTime bits
    uint16_t nAlarmType;      // 380
    uint16_t nValue;          // 382
    uint8_t reserve2[80];     // 384
};
struct _tag809PlatformAck {
    char szText[40];          // 0: kind 1 the object text (fixed), kinds 2 and 3 the device number
    int32_t nId;              // 40
    char szAnswer[475];       // 44: kind 1 the answer, GBK, terminated
    uint8_t reserve1;         // 519
    char szInfo[35];          // 520: kind 1, fixed
    uint8_t reserve2;         // 555
    int32_t nKind;            // 556: 1, 2 or 3
    int32_t nResult;          // 560: kinds 2 and 3
    uint8_t cObjectKind;      // 564: kind 1
    char szObject[14];        // 565: kind 1, fixed
    uint8_t reserve3[5];      // 579
    int32_t nValue;           // 584: kind 1
    uint8_t reserve4[8];      // 588
};
#pragma pack(pop)
static_assert(sizeof(_tagDevHandleAlarm) == 464);
static_assert(offsetof(_tagDevHandleAlarm, nHandleKind) == 336);
static_assert(offsetof(_tagDevHandleAlarm, szDevIDNO) == 352);
static_assert(offsetof(_tagDevHandleAlarm, nAlarmType) == 380);
static_assert(sizeof(_tag809PlatformAck) == 596);
static_assert(offsetof(_tag809PlatformAck, szInfo) == 520);
static_assert(offsetof(_tag809PlatformAck, nKind) == 556);
static_assert(offsetof(_tag809PlatformAck, cObjectKind) == 564);
static_assert(offsetof(_tag809PlatformAck, nValue) == 584);

namespace hostrec {
// Offsets read in a host record.
constexpr int kDevice = 0;         // device number, 32 bytes
constexpr int kGuid = 32;          // the alarm's guid; check post: a text
constexpr int kSecondTime = 68;    // supervision: a time
constexpr int kMessageId = 106;    // handling report: signed 16 bits
constexpr int kStartTime = 140;
constexpr int kAlarmType = 144;
constexpr int kObjectKind = 148;   // check post: 32 bits
constexpr int kId = 152;           // 32 bits
constexpr int kWarnSource = 156;   // supervision: 16 bits; check post: the 32-bit value
constexpr int kWarnType = 158;
constexpr int kWarnClass = 160;    // supervision: 32 bits; check post: the group id
constexpr int kText = 164;         // object text / supervision text
constexpr int kQuestionTail = 264; // check post: the question's second part
constexpr int kAlarmTime = 424;    // alarm time; check post: the question's first 256 bytes start at 428
constexpr int kQuestionHead = 428;
constexpr int kValue = 684;        // alarm handling: 16 bits

// Record `index` of the host's records.
inline const uint8_t* Record(const void* records, int index) {
    return static_cast<const uint8_t*>(records) + size_t(index) * kHostRecordSize;
}
// The 8-bit text at offset, up to its NUL, at most maxBytes and never past the record.
TERMDESK_API std::string Text(const uint8_t* record, int offset, int maxBytes = kHostRecordSize);
TERMDESK_API uint16_t U16(const uint8_t* record, int offset);
TERMDESK_API uint32_t U32(const uint8_t* record, int offset);
}  // namespace hostrec

// A terminated field: at most size - 1 bytes of text, zeros after.
TERMDESK_API void PutTerminated(char* field, size_t size, const std::string& text);
// A fixed field: at most size bytes of text, zeros after (no NUL when full).
TERMDESK_API void PutFixed(char* field, size_t size, const std::string& text);

// Alarm handling of one host record (null: only the kind is set). The alarm
// time is the record's time at 424, or its start time when that year is 0.
TERMDESK_API _tagDevHandleAlarm BuildDevHandleAlarm(const uint8_t* record, const std::string& userAnsi,
                                                    const std::string& textGbk, int handleKind);
// Kind 2: the record's device number (at most 32 bytes), its id at 152 and the result.
TERMDESK_API _tag809PlatformAck BuildSupervisionAck(const uint8_t* record, int result);
// Kind 3: a device number (at most 32 bytes), the message id and the result.
TERMDESK_API _tag809PlatformAck BuildHandleReportAck(const std::string& devIdno, int messageId, int result);
// Kind 1: the GBK answer (at most 474 bytes) and, with a record, its fields.
TERMDESK_API _tag809PlatformAck BuildCheckPostAck(const uint8_t* record, const std::string& answerGbk);
