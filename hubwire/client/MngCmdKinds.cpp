/*
 * Builds the payload of one management command per class. Each constructor hands its kind and the
 * two message numbers to the base, takes a buffer from Body, writes fields at fixed byte offsets
 * and publishes the message values through SetValues. Those values are plain numbers or addresses
 * inside the command itself (payload, kept reply, device number), so the addresses are good only
 * while the command lives. Commands that expect data back reserve room with KeepReply before they
 * publish the address from Kept. Offsets and sizes form the wire layout and must change together.
 */
#include "hubwire/client/MngCmdKinds.h"

namespace {
// memcpy lets the number go to an address of any alignment; the bytes keep the host's order, low
// byte first on x86-64.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
// A null record leaves the target bytes as Body gave them. Otherwise the caller's record must hold
// at least size bytes, since nothing here can check it.
void CopyRecord(uint8_t* p, const void* record, size_t size) {
    if (record) std::memcpy(p, record, size);
}
uintptr_t Ptr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

using hubwire::PutField;

// The payload is 4 + 32 + 32 + 148 = 216 bytes, and its first four bytes are not written here. The
// ex form differs only in its sub-type, 62 instead of 3.
CIMngCmdSMS::CIMngCmdSMS(bool ex, const char* dev, int value, const char* textA, const char* textB)
    : CIMngCmd(1, 2, ex ? 62 : 3, dev) {
    uint8_t* p = Body(216);
    PutField(p + 4, 32, dev);
    PutField(p + 36, 32, textA);
    // Text B is cut to 140 bytes although its field has 148: a text of 200 bytes keeps its first
    // 140. The temporary string lives until PutField returns, so its pointer stays valid for the
    // copy.
    PutField(p + 68, 148, textB && std::strlen(textB) > 140 ? std::string(textB, 140).c_str() : textB);
    // Going through uint32_t stops sign extension into the 64-bit value: -1 is published as
    // 0xFFFFFFFF, with the upper half zero.
    SetValues({Ptr(p + 4), uintptr_t(uint32_t(value)), Ptr(p + 36), Ptr(p + 68)});
}

CIMngCmdText::CIMngCmdText(uint16_t subType, const char* dev, const char* text, int valueA, int valueB)
    : CIMngCmd(2, 2, subType, dev) {
    uint8_t* p;
    // Sub-type 68 has its own longer layout: the text area runs from 32 to 1060, then come two
    // 16-bit values and a byte set to 1. The other sub-types take the 288-byte form, in which
    // valueA and valueB are ignored.
    if (subType == 68) {
        p = Body(1068);
        PutField(p + 32, 1024, text);  // char[1028] holding at most 1023 characters
        PutU16(p + 1060, uint16_t(valueA));
        PutU16(p + 1062, uint16_t(valueB));
        p[1064] = 1;
    } else {
        p = Body(288);
        PutField(p + 32, 256, text);
    }
    PutField(p, 32, dev);
    SetValues({Ptr(p), Ptr(p + 32)});
}

CIMngCmdPtz::CIMngCmdPtz(const char* dev, int a, int b, int c, int d) : CIMngCmd(3, 2, 9, dev) {
    uint8_t* p = Body(48);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(a));
    PutU32(p + 36, uint32_t(b));
    PutU32(p + 40, uint32_t(c));
    PutU32(p + 44, uint32_t(d));
    // Only a, b and c are published; d travels in the payload alone.
    SetValues({Ptr(p), uintptr_t(uint32_t(a)), uintptr_t(uint32_t(b)), uintptr_t(uint32_t(c))});
}

CIMngCmdCtrl::CIMngCmdCtrl(const char* dev, int control, const char* text, const char* password)
    : CIMngCmd(4, 2, 7, dev) {
    uint8_t* p = Body(548);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(control));
    PutField(p + 36, 256, text);
    // Without a password no digest is written, but value 4 still points at that field.
    if (password && *password) {
        std::string hex = hubwire::Md5Hex(password, true);
        PutField(p + 292, 256, hex.c_str());
        // Clears the local copy of the digest before the string frees its memory; the payload
        // keeps its own.
        hubwire::WipeSecret(hex.data(), hex.size());
    }
    SetValues({Ptr(p), uintptr_t(uint32_t(control)), Ptr(p + 36), Ptr(p + 292)});
}

CIMngCmdReadStatus::CIMngCmdReadStatus(const char* dev) : CIMngCmd(5, 2, 11, dev) {
    uint8_t* p = Body(32);
    PutField(p, 32, dev);
    // The room for the reply is set up first, because the next line publishes its address.
    KeepReply(380);
    SetValues({Ptr(p), Ptr(Kept())});
}

CIMngCmdChangeUsrPwd::CIMngCmdChangeUsrPwd(const char* password1, const char* password2)
    : CIMngCmd(6, 1, 9, nullptr) {
    m_maxTries = 1;
    uint8_t* p = Body(512);
    // The digests have fixed places, the first at 0 and the second at 256. An empty or null
    // password skips its own place and does not shift the other.
    for (int i = 0; i < 2; ++i) {
        const char* pw = i == 0 ? password1 : password2;
        if (pw && *pw) {
            std::string hex = hubwire::Md5Hex(pw);
            PutField(p + 256 * i, 256, hex.c_str());
            hubwire::WipeSecret(hex.data(), hex.size());
        }
    }
    // The plain texts are not kept: values 1 and 2 are empty texts.
    SetValues({Ptr(m_devIdno), Ptr(m_devIdno)});
}

CIMngCmdGpsInterval::CIMngCmdGpsInterval(const char* dev, int a, int b, int c, int d) : CIMngCmd(7, 2, 15, dev) {
    uint8_t* p = Body(48);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(a));
    PutU32(p + 36, uint32_t(b));
    PutU32(p + 40, uint32_t(c));
    PutU32(p + 44, uint32_t(d));
    SetValues({Ptr(p), uintptr_t(uint32_t(a)), uintptr_t(uint32_t(b)), uintptr_t(uint32_t(c)),
               uintptr_t(uint32_t(d))});
}

CIMngCmdCheckCtrlUsr::CIMngCmdCheckCtrlUsr(const char* user, const char* password) : CIMngCmd(8, 2, 17, nullptr) {
    uint8_t* p = Body(288);
    PutField(p, 32, user);
    // Unlike the password change, a null password is hashed as an empty text, so the digest field
    // is filled in every case.
    std::string hex = hubwire::Md5Hex(password ? password : "");
    PutField(p + 32, 256, hex.c_str());
    hubwire::WipeSecret(hex.data(), hex.size());
    SetValues({Ptr(p), Ptr(p + 32)});
}

CIMngCmdReadMotionParam::CIMngCmdReadMotionParam(const char* dev, int value) : CIMngCmd(9, 2, 19, dev) {
    uint8_t* p = Body(36);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    KeepReply(44);
    // Value 1 is the caller's number, not the device number; value 2 points to the 44 reply bytes.
    SetValues({uintptr_t(uint32_t(value)), Ptr(Kept())});
}

CIMngCmdSetMotionParam::CIMngCmdSetMotionParam(const char* dev, int value, const void* record44)
    : CIMngCmd(10, 2, 21, dev) {
    uint8_t* p = Body(80);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    CopyRecord(p + 36, record44, 44);
    SetValues({uintptr_t(uint32_t(value)), Ptr(p + 36)});
}

CIMngCmdReadNetFlowStatistics::CIMngCmdReadNetFlowStatistics(const char* dev) : CIMngCmd(11, 6, 38, dev) {
    uint8_t* p = Body(32);
    PutField(p, 32, dev);
    KeepReply(108);
    SetValues({Ptr(Kept())});
}

CIMngCmdSetNetFlowParam::CIMngCmdSetNetFlowParam(const char* dev, const void* record108) : CIMngCmd(12, 6, 40, dev) {
    uint8_t* p = Body(140);
    PutField(p, 32, dev);
    CopyRecord(p + 32, record108, 108);
    SetValues({Ptr(p + 32)});
}

CIMngCmdClearNetFlowStatistics::CIMngCmdClearNetFlowStatistics(const char* dev) : CIMngCmd(13, 6, 27, dev) {
    uint8_t* p = Body(32);
    PutField(p, 32, dev);
    SetValues({Ptr(p)});
}

CIMngCmdAdjustNetFlowStatistics::CIMngCmdAdjustNetFlowStatistics(const char* dev, int value)
    : CIMngCmd(14, 2, 29, dev) {
    uint8_t* p = Body(36);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    SetValues({uintptr_t(uint32_t(value))});
}

CIMngCmdSetUsrAlarmShield::CIMngCmdSetUsrAlarmShield(const int* values, int count) : CIMngCmd(15, 6, 1, nullptr) {
    m_maxTries = 1;
    // The range check must precede the size calculation: a negative count turned into size_t would
    // ask for a huge buffer. Three values need 4 + 4 * 3 = 16 bytes.
    if (count < 0 || count > kMaxCount) count = 0;  // the export refuses such counts first
    uint8_t* p = Body(4 + 4 * size_t(count));
    PutU32(p, uint32_t(count));
    if (values && count) std::memcpy(p + 4, values, 4 * size_t(count));
    SetValues({Ptr(p + 4), uintptr_t(uint32_t(count))});
}

CIMngCmdAddMapMarker::CIMngCmdAddMapMarker(const void* record672) : CIMngCmd(16, 6, 19, nullptr) {
    uint8_t* p = Body(672);
    CopyRecord(p, record672, 672);
    KeepFirstU32(2);
    // Value 2 starts at 0 because the new marker's id is known only from the reply.
    SetValues({Ptr(p), 0});
}

CIMngCmdDelMapMarker::CIMngCmdDelMapMarker(int markerId) : CIMngCmd(17, 6, 23, nullptr) {
    // The id fills the first four of the eight bytes; the rest are not written here.
    uint8_t* p = Body(8);
    PutU32(p, uint32_t(markerId));
    SetValues({uintptr_t(uint32_t(markerId))});
}

CIMngCmdSendDispatchCommand::CIMngCmdSendDispatchCommand(const char* dev, const void* record308)
    : CIMngCmd(18, 2, 34, dev) {
    uint8_t* p = Body(340);
    PutField(p, 32, dev);
    CopyRecord(p + 32, record308, 308);
    SetValues({Ptr(p + 32)});
}

CIMngCmdAddMapMarkerInfo::CIMngCmdAddMapMarkerInfo(const void* record36) : CIMngCmd(19, 6, 29, nullptr) {
    uint8_t* p = Body(36);
    CopyRecord(p, record36, 36);
    KeepFirstU32(2);
    SetValues({Ptr(p), 0});
}

CIMngCmdSetUsrMapConfig::CIMngCmdSetUsrMapConfig(const void* record144) : CIMngCmd(20, 6, 34, nullptr) {
    m_maxTries = 1;
    uint8_t* p = Body(144);
    CopyRecord(p, record144, 144);
    SetValues({Ptr(p)});
}

CIMngCmdTransparentData::CIMngCmdTransparentData(const char* dev, int value, const void* data, int length)
    : CIMngCmd(24, 2, 36, dev) {
    uint8_t* p = Body(296);
    // Both limits apply before the copy and before the length is stored, so the stored length
    // matches the bytes copied: 300 becomes 256, and -5 or null data becomes 0.
    if (length > 256) length = 256;
    if (length < 0 || !data) length = 0;
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    if (length) std::memcpy(p + 36, data, size_t(length));
    PutU32(p + 292, uint32_t(length));
    SetValues({Ptr(p)});
}

CIMngCmdTransparentConfig::CIMngCmdTransparentConfig(const char* dev, int value, const void* record1028)
    : CIMngCmd(25, 2, 46, dev) {
    // The record ends at 36 + 1028 = 1064, which leaves four bytes of the payload unwritten here.
    uint8_t* p = Body(1068);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    CopyRecord(p + 36, record1028, 1028);
    KeepReply(1028);
    // Points to the reply's room, not to the record that was sent.
    SetValues({Ptr(Kept())});
}

CIMngCmdTransparentConfigEx::CIMngCmdTransparentConfigEx(const char* dev, int value, const void* record2052)
    : CIMngCmdTcp(25, 2, 83, dev) {
    // Same layout as the smaller form with a 2052-byte record, again with four bytes after it: 36
    // + 2052 + 4 = 2092.
    uint8_t* p = Body(2092);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    CopyRecord(p + 36, record2052, 2052);
    KeepReply(2052);
    SetValues({Ptr(Kept())});
}

CIMngCmdFreePresetGet::CIMngCmdFreePresetGet(const char* dev, int value) : CIMngCmd(26, 2, 48, dev) {
    uint8_t* p = Body(36);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    // The value is the address of a member, so the object must not move once this is published. It
    // reads 0 until a fitting reply arrives.
    SetValues({Ptr(&m_answer)});
}

void CIMngCmdFreePresetGet::TakeReply(const uint8_t* payload, int length) {
    // Only a reply of exactly 36 bytes is accepted, and its first four bytes become the answer. At
    // any other length the previous answer stays.
    if (length == 36) std::memcpy(&m_answer, payload, 4);
}

CIMngCmdSetVideoColor::CIMngCmdSetVideoColor(const char* dev, int value, const int* five) : CIMngCmd(27, 2, 50, dev) {
    uint8_t* p = Body(56);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    CopyRecord(p + 36, five, 20);
    SetValues({Ptr(p)});
}

CIMngCmdGetVideoColor::CIMngCmdGetVideoColor(const char* dev, int value) : CIMngCmd(28, 2, 52, dev) {
    uint8_t* p = Body(36);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    KeepReply(20);
    SetValues({Ptr(Kept())});
}

// Shares kind 28 with the video colour read, so the kind alone does not tell whether value 1
// points to 20 or 328 bytes; the sub-types 52 and 54 differ.
CIMngCmdGetLastestSnapshot::CIMngCmdGetLastestSnapshot(const char* dev, int value) : CIMngCmd(28, 2, 54, dev) {
    uint8_t* p = Body(36);
    PutField(p, 32, dev);
    PutU32(p + 32, uint32_t(value));
    KeepReply(328);
    SetValues({Ptr(Kept())});
}

CIMngCmdSetDevFixGPS::CIMngCmdSetDevFixGPS(const void* record44) : CIMngCmd(29, 2, 56, nullptr) {
    uint8_t* p = Body(44);
    CopyRecord(p, record44, 44);
    // The base was given no device number, so it is taken from the start of the copied record.
    // strnlen stops at 31 bytes, so a field without a terminator is not read past its end.
    hubwire::PutField(m_devIdno, sizeof(m_devIdno), std::string(reinterpret_cast<char*>(p), strnlen(reinterpret_cast<char*>(p), 31)).c_str());
    SetValues({Ptr(m_devIdno)});
}

CIMngCmdDevHandleAlarm::CIMngCmdDevHandleAlarm(const void* record464) : CIMngCmd(31, 6, 70, nullptr) {
    CopyRecord(Body(464), record464, 464);
    SetValues({Ptr(m_devIdno)});
}

CIMngCmdAck809Platform::CIMngCmdAck809Platform(const void* record596) : CIMngCmd(32, 7, 2, nullptr) {
    CopyRecord(Body(596), record596, 596);
    SetValues({Ptr(m_devIdno)});
}

CIMngCmdJT809Business::CIMngCmdJT809Business(const void* record580) : CIMngCmd(33, 7, 4, nullptr) {
    CopyRecord(Body(580), record580, 580);
    SetValues({Ptr(m_devIdno)});
}

CIMngCmdUserText::CIMngCmdUserText(int value, const char* text, int valueA, int valueB)
    : CIMngCmd(34, 6, 94, nullptr) {
    uint8_t* p = Body(280);
    PutU32(p, uint32_t(value));
    PutField(p + 4, 256, text);
    // Only the low 16 bits are sent: 65537 would arrive as 1. The two numbers end at 264, and the
    // remaining 16 bytes are not written here.
    PutU16(p + 260, uint16_t(valueA));
    PutU16(p + 262, uint16_t(valueB));
    SetValues({Ptr(m_devIdno), Ptr(p + 4)});
}

CIMngCmdSendFtpTaskCtrl::CIMngCmdSendFtpTaskCtrl(const char* dev, const void* record444) : CIMngCmd(35, 2, 85, dev) {
    uint8_t* p = Body(480);
    // As in the SMS payload, the device number starts at 4 and the first four bytes are not
    // written here; 36 + 444 gives the 480 bytes.
    PutField(p + 4, 32, dev);
    CopyRecord(p + 36, record444, 444);
    SetValues({Ptr(p + 4), Ptr(p + 36)});
}
