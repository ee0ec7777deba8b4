// The management command kinds. Each class only lays out its payload, its
// message values and what it keeps of the reply; sending and answering are the
// manager's. "dev" is the device number (char[32], at most 31 characters).
#pragma once

#include "hubwire/client/CIMngCmd.h"

// 1: SMS (2/3; 2/62 for the Ex form).
class CIMngCmdSMS : public CIMngCmd {
public:
    CIMngCmdSMS(bool ex, const char* dev, int value, const char* textA, const char* textB);
};
// 2: text to a device (2/5; 2/64 Ex; 2/68 MoreEx with values A and B).
class CIMngCmdText : public CIMngCmd {
public:
    CIMngCmdText(uint16_t subType, const char* dev, const char* text, int valueA = 0, int valueB = 0);
};
// 3: camera steering (2/9).
class CIMngCmdPtz : public CIMngCmd {
public:
    CIMngCmdPtz(const char* dev, int a, int b, int c, int d);
};
// 4: device control with a password digest (2/7).
class CIMngCmdCtrl : public CIMngCmd {
public:
    CIMngCmdCtrl(const char* dev, int control, const char* text, const char* password);
};
// 5: read the device status (2/11), keeps 380 bytes.
class CIMngCmdReadStatus : public CIMngCmd {
public:
    explicit CIMngCmdReadStatus(const char* dev);
};
// 6: change the user's password (1/9). Only the digests are kept; the plain
// texts never stay in the command.
class CIMngCmdChangeUsrPwd : public CIMngCmd {
public:
    CIMngCmdChangeUsrPwd(const char* password1, const char* password2);
};
// 7: GPS report interval (2/15).
class CIMngCmdGpsInterval : public CIMngCmd {
public:
    CIMngCmdGpsInterval(const char* dev, int a, int b, int c, int d);
};
// 8: check a control user (2/17).
class CIMngCmdCheckCtrlUsr : public CIMngCmd {
public:
    CIMngCmdCheckCtrlUsr(const char* user, const char* password);
};
// 9: read motion parameters (2/19), keeps 44 bytes.
class CIMngCmdReadMotionParam : public CIMngCmd {
public:
    CIMngCmdReadMotionParam(const char* dev, int value);
};
// 10: set motion parameters (2/21).
class CIMngCmdSetMotionParam : public CIMngCmd {
public:
    CIMngCmdSetMotionParam(const char* dev, int value, const void* record44);
};
// 11: read the network flow statistics (6/38), keeps 108 bytes.
class CIMngCmdReadNetFlowStatistics : public CIMngCmd {
public:
    explicit CIMngCmdReadNetFlowStatistics(const char* dev);
};
// 12: set the network flow parameters (6/40).
class CIMngCmdSetNetFlowParam : public CIMngCmd {
public:
    CIMngCmdSetNetFlowParam(const char* dev, const void* record108);
};
// 13: clear the network flow statistics (6/27).
class CIMngCmdClearNetFlowStatistics : public CIMngCmd {
public:
    explicit CIMngCmdClearNetFlowStatistics(const char* dev);
};
// 14: adjust the network flow statistics (2/29).
class CIMngCmdAdjustNetFlowStatistics : public CIMngCmd {
public:
    CIMngCmdAdjustNetFlowStatistics(const char* dev, int value);
};
// 15: the user's alarm shield (6/1): count and values, count 0..717.
class CIMngCmdSetUsrAlarmShield : public CIMngCmd {
public:
    static constexpr int kMaxCount = (kMaxPayload - 4) / 4;
    CIMngCmdSetUsrAlarmShield(const int* values, int count);
};
// 16: add a map marker (6/19), keeps the new marker id.
class CIMngCmdAddMapMarker : public CIMngCmd {
public:
    explicit CIMngCmdAddMapMarker(const void* record672);
};
// 17: delete a map marker (6/23).
class CIMngCmdDelMapMarker : public CIMngCmd {
public:
    explicit CIMngCmdDelMapMarker(int markerId);
};
// 18: dispatch command (2/34).
class CIMngCmdSendDispatchCommand : public CIMngCmd {
public:
    CIMngCmdSendDispatchCommand(const char* dev, const void* record308);
};
// 19: map marker information (6/29), keeps the new id.
class CIMngCmdAddMapMarkerInfo : public CIMngCmd {
public:
    explicit CIMngCmdAddMapMarkerInfo(const void* record36);
};
// 20: the user's map configuration (6/34).
class CIMngCmdSetUsrMapConfig : public CIMngCmd {
public:
    explicit CIMngCmdSetUsrMapConfig(const void* record144);
};
// 24: transparent serial data (2/36), at most 256 bytes.
class CIMngCmdTransparentData : public CIMngCmd {
public:
    CIMngCmdTransparentData(const char* dev, int value, const void* data, int length);
};
// 25: transparent configuration (2/46), keeps 1028 bytes.
class CIMngCmdTransparentConfig : public CIMngCmd {
public:
    CIMngCmdTransparentConfig(const char* dev, int value, const void* record1028);
};
// 25: transparent configuration over TCP (2/83, reply 2/84), keeps 2052 bytes.
class CIMngCmdTransparentConfigEx : public CIMngCmdTcp {
public:
    CIMngCmdTransparentConfigEx(const char* dev, int value, const void* record2052);
};
// 26: free preset (2/48), keeps the answer of a 36-byte reply.
class CIMngCmdFreePresetGet : public CIMngCmd {
public:
    CIMngCmdFreePresetGet(const char* dev, int value);
    void TakeReply(const uint8_t* payload, int length) override;

private:
    uint32_t m_answer = 0;
};
// 27: set video colours (2/50).
class CIMngCmdSetVideoColor : public CIMngCmd {
public:
    CIMngCmdSetVideoColor(const char* dev, int value, const int* five);
};
// 28: read video colours (2/52), keeps five u32.
class CIMngCmdGetVideoColor : public CIMngCmd {
public:
    CIMngCmdGetVideoColor(const char* dev, int value);
};
// 28: the latest snapshot (2/54), keeps 328 bytes.
class CIMngCmdGetLastestSnapshot : public CIMngCmd {
public:
    CIMngCmdGetLastestSnapshot(const char* dev, int value);
};
// 29: fixed GPS position (2/56); the record begins with the device number.
class CIMngCmdSetDevFixGPS : public CIMngCmd {
public:
    explicit CIMngCmdSetDevFixGPS(const void* record44);
};
// 31: alarm handling (6/70).
class CIMngCmdDevHandleAlarm : public CIMngCmd {
public:
    explicit CIMngCmdDevHandleAlarm(const void* record464);
};
// 32: inter-platform acknowledgement (7/2).
class CIMngCmdAck809Platform : public CIMngCmd {
public:
    explicit CIMngCmdAck809Platform(const void* record596);
};
// 33: inter-platform business (7/4).
class CIMngCmdJT809Business : public CIMngCmd {
public:
    explicit CIMngCmdJT809Business(const void* record580);
};
// 34: user text (6/94).
class CIMngCmdUserText : public CIMngCmd {
public:
    CIMngCmdUserText(int value, const char* text, int valueA, int valueB);
};
// 35: FTP task control (2/85).
class CIMngCmdSendFtpTaskCtrl : public CIMngCmd {
public:
    CIMngCmdSendFtpTaskCtrl(const char* dev, const void* record444);
};
