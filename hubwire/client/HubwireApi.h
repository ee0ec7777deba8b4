// hubwire: the server client library. Exported functions are plain C names
// with the prefix HUBWIRE_ (names that carry a calling-convention decoration
// elsewhere are published under their plain names here); nothing throws across
// the boundary. Families follow Open (handle out), setters (handle, user value,
// callback), Start, Stop, Close. Results: 0 success, 1 bad handle, bad
// argument or failure, 101 not logged in or not sent, 110 server silent.
// Callbacks run on the library's worker threads (or relaywire's threads for
// subscriptions), never on the caller's thread. See docs/hubwire.md.
#pragma once

#include <cstdint>

#include "hubwire/client/HubwireRecords.h"

#if defined(HUBWIRE_BUILDING)
#define HUBWIRE_API extern "C" __attribute__((visibility("default")))
#else
#define HUBWIRE_API extern "C"
#endif

class CIHttpCmd;
class CIMngCmd;
class CIVRVehiRun;
class CIVAVehiAlarm;
class CIVSVehiStatus;

typedef void (*HUBWIRE_LOGINMSG_CB)(int message, void* user);
// Login messages that a subscription sends (on relaywire's thread) when its
// link came back and the server no longer held every record pushed meanwhile;
// the count is in the log (docs/hubwire.md).
#define HUBWIRE_LOGINMSG_RUNNING_GAP 30
#define HUBWIRE_LOGINMSG_ALARM_GAP 31
typedef void (*HUBWIRE_DEVCHANGE_CB)(int value, void* user);
typedef void (*HUBWIRE_NORMALCMD_CB)(int message, const char* content, void* user);
typedef void (*HUBWIRE_MNGCMD_CB)(_tagMngCmdMsg* message, void* user);
typedef void (*HUBWIRE_RUNNING_CB)(const _GPSVehicleState* record, void* user);
typedef void (*HUBWIRE_STATEEX_CB)(const void* record552, void* user);
typedef void (*HUBWIRE_ALARM_CB)(const _GPSVehicleAlarm* record, int length, void* user);
typedef void (*HUBWIRE_STATUS_CB)(const _GPSVehicleState* records, const void* block, int count, void* user);

// Frame.
HUBWIRE_API int HUBWIRE_Initialize(int reserved);
HUBWIRE_API int HUBWIRE_UnInitialize();
HUBWIRE_API int HUBWIRE_SetRecntCount(int count);
// Copies are always terminated within the given lengths.
HUBWIRE_API int HUBWIRE_GetDirSvr(char* address, int addressLength, unsigned short* port, char* session,
                                  int sessionLength);
HUBWIRE_API int HUBWIRE_SetUserSvrInfo(const char* address, int port);
HUBWIRE_API int HUBWIRE_GetSvrVersion();
HUBWIRE_API int HUBWIRE_GetSvrWorkMode();
HUBWIRE_API int HUBWIRE_GetGWaySvrAddr(char* address, int length, unsigned short* port);
HUBWIRE_API int HUBWIRE_IsDispatch();
HUBWIRE_API int HUBWIRE_IsModifyPwd();
HUBWIRE_API int HUBWIRE_GetSession(char* buffer, int length);
HUBWIRE_API int HUBWIRE_Md5Encrypt(const char* text, char* out, int outLength);

// Login and notifications.
HUBWIRE_API int HUBWIRE_RegLoginMsg(void* user, HUBWIRE_LOGINMSG_CB cb);
HUBWIRE_API int HUBWIRE_LoginDirSvr(const char* address, int port, const char* company, const char* user,
                                    const char* password, int loginType);
HUBWIRE_API int HUBWIRE_LoginDirSvrMD5(const char* address, int port, const char* company, const char* user,
                                       const char* passwordDigest, int loginType);
HUBWIRE_API int HUBWIRE_LogoutDirSvr();
HUBWIRE_API int HUBWIRE_CheckLogin(const char* user, const char* password, const char* address, int port);
HUBWIRE_API int HUBWIRE_CheckOnline(const char* text, const char* address, int port);
HUBWIRE_API int HUBWIRE_FreePresetGet(const char* devIdno, int value, const char* address, int port, int* answer);
HUBWIRE_API int HUBWIRE_DEVDeviceChangeCB(void* user, HUBWIRE_DEVCHANGE_CB cb);
// How the last login attempt ended, so that a host can say more than login
// message 1 does: reason HUBWIRE_LOGINEND_NONE (logged in, or no attempt yet),
// _NO_ANSWER (no login reply came), _ANSWERED (the server refused with the
// result byte in `result`; message 1 for the bytes the client has no message
// for) or _UNRESOLVED (the server name did not resolve to an IPv4 address; no
// request was sent). `server` and `port` name where the last request went
// (after a redirect the address and port the directory server sent the client
// to), `dirPort` the directory server's port. Returns 1 for a null argument.
#define HUBWIRE_LOGINEND_NONE 0
#define HUBWIRE_LOGINEND_NO_ANSWER 1
#define HUBWIRE_LOGINEND_ANSWERED 2
#define HUBWIRE_LOGINEND_UNRESOLVED 3
struct HUBWIRE_LOGINEND {
    int reason;
    int result;
    char server[80];
    unsigned short port;
    unsigned short dirPort;
};
HUBWIRE_API int HUBWIRE_GetLoginEnd(HUBWIRE_LOGINEND* out);

// Normal commands (HTTP-style, main type 2 / sub type 74). Open returns 1 and
// writes no handle for a query with a CR, or an LF anywhere but at its end.
HUBWIRE_API int HUBWIRE_MNOpenNormalCmd(CIHttpCmd** handle, const char* devIdno, const char* query,
                                        const char* body);
HUBWIRE_API int HUBWIRE_MNSetNormalCmdCB(CIHttpCmd* handle, void* user, HUBWIRE_NORMALCMD_CB cb);
HUBWIRE_API int HUBWIRE_MNStartNormalCmd(CIHttpCmd* handle);
HUBWIRE_API int HUBWIRE_MNStopNormalCmd(CIHttpCmd* handle);
HUBWIRE_API int HUBWIRE_MNCloseNormalCmd(CIHttpCmd* handle);

// Command manager.
HUBWIRE_API int HUBWIRE_MCStartWork();
HUBWIRE_API int HUBWIRE_MCStopWork();
HUBWIRE_API int HUBWIRE_MCRegMsgCB(void* user, HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCReleaseMsg(_tagMngCmdMsg* message);
HUBWIRE_API int HUBWIRE_MCReleaseHandle(CIMngCmd* handle);

// Management commands: 0 submitted, 101 not logged in; 1 for an argument that
// cannot be sent (alarm shield count outside 0..717, negative data length).
HUBWIRE_API int HUBWIRE_MCSendSMS(const char* dev, int value, const char* textA, const char* textB);
HUBWIRE_API int HUBWIRE_MCSendSMSEx(const char* dev, int value, const char* textA, const char* textB);
HUBWIRE_API int HUBWIRE_MCSendText(const char* dev, const char* text, void* user, HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCSendTextEx(const char* dev, const char* text, void* user, HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCSendTextMoreEx(const char* dev, const char* text, void* user, HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCSendTextMoreEx2(const char* dev, const char* text, int valueA, int valueB, void* user,
                                          HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCSendPtz(const char* dev, int a, int b, int c, int d, void* user, HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCSendCtrl(const char* dev, int control, const char* text, const char* password);
HUBWIRE_API int HUBWIRE_MCReadDevStatus(const char* dev, void* user, HUBWIRE_MNGCMD_CB cb);
HUBWIRE_API int HUBWIRE_MCChangeUsrPwd(const char* password1, const char* password2, void* user,
                                       HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetGpsInterval(const char* dev, int a, int b, int c, int d);
HUBWIRE_API int HUBWIRE_MCCheckCtrlUsr(const char* user, const char* password);
HUBWIRE_API int HUBWIRE_MCReadMotionParam(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                          CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetMotionParam(const char* dev, int value, const void* record44, void* user,
                                         HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCReadNetFlowStatistics(const char* dev, void* user, HUBWIRE_MNGCMD_CB cb,
                                                CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetNetFlowParam(const char* dev, const void* record108, void* user, HUBWIRE_MNGCMD_CB cb,
                                          CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCClearNetFlowStatistics(const char* dev, void* user, HUBWIRE_MNGCMD_CB cb,
                                                 CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCAdjustNetFlowStatistics(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                                  CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetUsrAlarmShield(const int* values, int count, void* user, HUBWIRE_MNGCMD_CB cb,
                                            CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCAddMapMarker(const void* record672, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCDelMapMarker(int markerId, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSendDispatchCommand(const char* dev, const void* record308, void* user,
                                              HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCAddMapMarkerInfo(const void* record36, void* user, HUBWIRE_MNGCMD_CB cb,
                                           CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetUsrMapConfig(const void* record144, void* user, HUBWIRE_MNGCMD_CB cb,
                                          CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCTransparentPortData(const char* dev, int value, const void* data, int length, void* user,
                                              HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCTransparentConfig(const char* dev, int value, const void* record1028, void* user,
                                            HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCTransparentConfigEx(const char* dev, int value, const void* record2052, void* user,
                                              HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCFreePresetGet(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                        CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetVideoColor(const char* dev, int value, const int* five, void* user,
                                        HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCGetVideoColor(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                        CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCGetLastestSnapshot(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                             CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetDevFixGPS(const void* record44, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSetDevHandleAlarm(const void* record464, void* user, HUBWIRE_MNGCMD_CB cb,
                                            CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCAck809Platform(const void* record596, void* user, HUBWIRE_MNGCMD_CB cb,
                                         CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCJT809Business(const void* record580, void* user, HUBWIRE_MNGCMD_CB cb,
                                        CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSendUserText(int value, const char* text, int valueA, int valueB, void* user,
                                       HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);
HUBWIRE_API int HUBWIRE_MCSendFtpTaskCtrl(const char* dev, int unused, const void* record444, void* user,
                                          HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);

// Running-state and alarm subscriptions.
HUBWIRE_API int HUBWIRE_VROpenVehiRun(CIVRVehiRun** handle);
HUBWIRE_API int HUBWIRE_VRSetRunningCB(CIVRVehiRun* handle, void* user, HUBWIRE_RUNNING_CB cb);
HUBWIRE_API int HUBWIRE_VRSetStateExDataCB(CIVRVehiRun* handle, void* user, HUBWIRE_STATEEX_CB cb);
HUBWIRE_API int HUBWIRE_VRAddDevice(CIVRVehiRun* handle, int key, const char* devIdno);
HUBWIRE_API int HUBWIRE_VRDelDevice(CIVRVehiRun* handle, int key);
HUBWIRE_API int HUBWIRE_VRStartVRChan(CIVRVehiRun* handle);
HUBWIRE_API int HUBWIRE_VRStopVRChan(CIVRVehiRun* handle);
HUBWIRE_API int HUBWIRE_VRCloseVehiRun(CIVRVehiRun* handle);
HUBWIRE_API int HUBWIRE_VAOpenVehiAlarm(CIVAVehiAlarm** handle);
HUBWIRE_API int HUBWIRE_VASetAlarmDevice(CIVAVehiAlarm* handle, const char* devices, int count);
HUBWIRE_API int HUBWIRE_VASetAlarmInfoCB(CIVAVehiAlarm* handle, void* user, HUBWIRE_ALARM_CB cb);
HUBWIRE_API int HUBWIRE_VAStartVAChan(CIVAVehiAlarm* handle);
HUBWIRE_API int HUBWIRE_VAStopVAChan(CIVAVehiAlarm* handle);
HUBWIRE_API int HUBWIRE_VACloseVehiAlarm(CIVAVehiAlarm* handle);

// Status poll.
HUBWIRE_API int HUBWIRE_VSOpenVehiStatus(CIVSVehiStatus** handle);
HUBWIRE_API int HUBWIRE_VSSetStatusCB(CIVSVehiStatus* handle, void* user, HUBWIRE_STATUS_CB cb);
HUBWIRE_API int HUBWIRE_VSSetStatusDevice(CIVSVehiStatus* handle, const char* devices, int count);
HUBWIRE_API int HUBWIRE_VSStartVSChan(CIVSVehiStatus* handle);
HUBWIRE_API int HUBWIRE_VSStopVSChan(CIVSVehiStatus* handle);
HUBWIRE_API int HUBWIRE_VSCloseVehiStatus(CIVSVehiStatus* handle);
#include "hubwire/client/HubwireDataApi.h"
