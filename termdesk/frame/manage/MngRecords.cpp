/*
 * Copies fields out of a host's raw record into zero-filled command records. The hostrec readers
 * check the offset themselves and give an empty text or 0 for a null record or a read out of
 * range, so the builders use their results unchecked. The two Put functions then cut each text to
 * its field. No state is kept, and each builder returns its record by value.
 */
#include "termdesk/frame/manage/MngRecords.h"

#include <algorithm>
#include <cstring>

namespace hostrec {
std::string Text(const uint8_t* record, int offset, int maxBytes) {
    if (!record || offset < 0 || offset >= kHostRecordSize || maxBytes <= 0) return {};
    const char* p = reinterpret_cast<const char*>(record + offset);
    // Near the end the record sets the limit, not maxBytes: at offset 164 the default 748 shrinks
    // to 748 - 164 = 584 bytes.
    size_t limit = std::min<size_t>(size_t(maxBytes), size_t(kHostRecordSize - offset));
    return std::string(p, strnlen(p, limit));
}
uint16_t U16(const uint8_t* record, int offset) {
    uint16_t v = 0;
    if (record && offset >= 0 && offset + 2 <= kHostRecordSize) std::memcpy(&v, record + offset, 2);
    return v;
}
uint32_t U32(const uint8_t* record, int offset) {
    uint32_t v = 0;
    // All four bytes must fit: offset 744 is the last one read, 745 gives 0. memcpy needs no
    // aligned address.
    if (record && offset >= 0 && offset + 4 <= kHostRecordSize) std::memcpy(&v, record + offset, 4);
    return v;
}
}  // namespace hostrec

void PutTerminated(char* field, size_t size, const std::string& text) {
    // With size 0, size - 1 below would wrap around to a huge limit.
    if (size == 0) return;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

void PutFixed(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

_tagDevHandleAlarm BuildDevHandleAlarm(const uint8_t* record, const std::string& userAnsi,
                                       const std::string& textGbk, int handleKind) {
    _tagDevHandleAlarm a;
    std::memset(&a, 0, sizeof(a));
    a.nHandleKind = handleKind;
    if (!record) return a;
    PutTerminated(a.szGuid, sizeof(a.szGuid), hostrec::Text(record, hostrec::kGuid));
    PutTerminated(a.szUser, sizeof(a.szUser), userAnsi);
    PutTerminated(a.szHandleText, sizeof(a.szHandleText), textGbk);
    // Up to 32 bytes are read, but the 20-byte field keeps 19 and its NUL.
    PutTerminated(a.szDevIDNO, sizeof(a.szDevIDNO), hostrec::Text(record, hostrec::kDevice, 32));
    a.tStart = hostrec::U32(record, hostrec::kStartTime);
    uint32_t alarmTime = hostrec::U32(record, hostrec::kAlarmTime);
    // A value of 0x40 is not zero, yet its low six bits are, so the start time is taken.
    a.tAlarm = (alarmTime & 0x3F) != 0 ? alarmTime : a.tStart;  // the year is the low 6 bits
    a.nAlarmType = hostrec::U16(record, hostrec::kAlarmType);
    a.nValue = hostrec::U16(record, hostrec::kValue);
    return a;
}

namespace {
_tag809PlatformAck EmptyAck(int kind) {
    _tag809PlatformAck a;
    std::memset(&a, 0, sizeof(a));
    a.nKind = kind;
    return a;
}
}  // namespace

_tag809PlatformAck BuildSupervisionAck(const uint8_t* record, int result) {
    _tag809PlatformAck a = EmptyAck(2);
    a.nResult = result;
    if (!record) return a;
    // Passing 32 leaves the last 8 of the field's 40 bytes zero, so even a full-length number is
    // followed by a NUL.
    PutFixed(a.szText, 32, hostrec::Text(record, hostrec::kDevice, 32));
    a.nId = int32_t(hostrec::U32(record, hostrec::kId));
    return a;
}

_tag809PlatformAck BuildHandleReportAck(const std::string& devIdno, int messageId, int result) {
    _tag809PlatformAck a = EmptyAck(3);
    a.nResult = result;
    a.nId = messageId;
    PutFixed(a.szText, 32, std::string(devIdno.c_str()));  // up to a NUL
    return a;
}

_tag809PlatformAck BuildCheckPostAck(const uint8_t* record, const std::string& answerGbk) {
    _tag809PlatformAck a = EmptyAck(1);
    // Filled before the record check, so the answer is kept with a null record too.
    PutTerminated(a.szAnswer, sizeof(a.szAnswer), answerGbk);
    if (!record) return a;
    // One text goes into two fields of different size: of 20 bytes, szText takes all and szObject
    // the first 14.
    const std::string object = hostrec::Text(record, hostrec::kText);
    a.cObjectKind = uint8_t(hostrec::U32(record, hostrec::kObjectKind) & 0xFF);
    a.nId = int32_t(hostrec::U32(record, hostrec::kId));
    PutFixed(a.szText, sizeof(a.szText), object);
    PutFixed(a.szObject, sizeof(a.szObject), object);
    a.nValue = int32_t(hostrec::U32(record, hostrec::kWarnSource));
    PutFixed(a.szInfo, sizeof(a.szInfo), hostrec::Text(record, hostrec::kGuid));
    return a;
}
