// Normal-command and management-command exports.
#include "hubwire/client/CIHttpCmd.h"
#include "hubwire/client/CIMngCmdMgr.h"
#include "hubwire/client/HubwireApi.h"
#include "hubwire/client/MngCmdKinds.h"

// --- normal commands --------------------------------------------------------------

HUBWIRE_API int HUBWIRE_MNOpenNormalCmd(CIHttpCmd** handle, const char* devIdno, const char* query,
                                        const char* body) {
    if (!handle) return 1;
    if (!CIHttpCmd::IsQueryAcceptable(query)) {
        hubwire::Log().Log(2, "HUBWIRE_MNOpenNormalCmd refused a query with a line break");
        return 1;
    }
    auto* cmd = new (std::nothrow) CIHttpCmd(devIdno, query, body);
    if (cmd) *handle = cmd;
    return 0;
}

HUBWIRE_API int HUBWIRE_MNSetNormalCmdCB(CIHttpCmd* handle, void* user, HUBWIRE_NORMALCMD_CB cb) {
    if (!handle) return 1;
    handle->SetCallback(user, cb);
    return 0;
}

HUBWIRE_API int HUBWIRE_MNStartNormalCmd(CIHttpCmd* handle) { return handle ? handle->Start() : 1; }

HUBWIRE_API int HUBWIRE_MNStopNormalCmd(CIHttpCmd* handle) {
    if (!handle) return 1;
    handle->Stop();
    return 0;
}

HUBWIRE_API int HUBWIRE_MNCloseNormalCmd(CIHttpCmd* handle) {
    if (!handle) return 1;
    delete handle;
    return 0;
}

// --- command manager ------------------------------------------------------------------

HUBWIRE_API int HUBWIRE_MCStartWork() { return CIMngCmdMgr::Instance().StartWork(); }
HUBWIRE_API int HUBWIRE_MCStopWork() { return CIMngCmdMgr::Instance().StopWork(); }
HUBWIRE_API int HUBWIRE_MCRegMsgCB(void* user, HUBWIRE_MNGCMD_CB cb) {
    CIMngCmdMgr::Instance().RegMsgCB(user, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_MCReleaseMsg(_tagMngCmdMsg* message) { return CIMngCmdMgr::Instance().ReleaseMsg(message); }
HUBWIRE_API int HUBWIRE_MCReleaseHandle(CIMngCmd* handle) { return CIMngCmdMgr::Instance().ReleaseHandle(handle); }

namespace {
int Submit(CIMngCmd* cmd, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    if (!cmd) return 1;
    if (cb) cmd->SetCallback(user, cb);
    return CIMngCmdMgr::Instance().Submit(cmd, handle);
}
}  // namespace

HUBWIRE_API int HUBWIRE_MCSendSMS(const char* dev, int value, const char* a, const char* b) {
    return Submit(new CIMngCmdSMS(false, dev, value, a, b), nullptr, nullptr, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendSMSEx(const char* dev, int value, const char* a, const char* b) {
    return Submit(new CIMngCmdSMS(true, dev, value, a, b), nullptr, nullptr, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendText(const char* dev, const char* text, void* user, HUBWIRE_MNGCMD_CB cb) {
    return Submit(new CIMngCmdText(5, dev, text), user, cb, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendTextEx(const char* dev, const char* text, void* user, HUBWIRE_MNGCMD_CB cb) {
    return Submit(new CIMngCmdText(64, dev, text), user, cb, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendTextMoreEx(const char* dev, const char* text, void* user, HUBWIRE_MNGCMD_CB cb) {
    return Submit(new CIMngCmdText(68, dev, text, 0, 0), user, cb, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendTextMoreEx2(const char* dev, const char* text, int a, int b, void* user,
                                          HUBWIRE_MNGCMD_CB cb) {
    return Submit(new CIMngCmdText(68, dev, text, a, b), user, cb, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendPtz(const char* dev, int a, int b, int c, int d, void* user, HUBWIRE_MNGCMD_CB cb) {
    return Submit(new CIMngCmdPtz(dev, a, b, c, d), user, cb, nullptr);
}
HUBWIRE_API int HUBWIRE_MCSendCtrl(const char* dev, int control, const char* text, const char* password) {
    return Submit(new CIMngCmdCtrl(dev, control, text, password), nullptr, nullptr, nullptr);
}
HUBWIRE_API int HUBWIRE_MCReadDevStatus(const char* dev, void* user, HUBWIRE_MNGCMD_CB cb) {
    return Submit(new CIMngCmdReadStatus(dev), user, cb, nullptr);
}
HUBWIRE_API int HUBWIRE_MCChangeUsrPwd(const char* p1, const char* p2, void* user, HUBWIRE_MNGCMD_CB cb,
                                       CIMngCmd** handle) {
    return Submit(new CIMngCmdChangeUsrPwd(p1, p2), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetGpsInterval(const char* dev, int a, int b, int c, int d) {
    return Submit(new CIMngCmdGpsInterval(dev, a, b, c, d), nullptr, nullptr, nullptr);
}
HUBWIRE_API int HUBWIRE_MCCheckCtrlUsr(const char* user, const char* password) {
    return Submit(new CIMngCmdCheckCtrlUsr(user, password), nullptr, nullptr, nullptr);
}
HUBWIRE_API int HUBWIRE_MCReadMotionParam(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                          CIMngCmd** handle) {
    return Submit(new CIMngCmdReadMotionParam(dev, value), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetMotionParam(const char* dev, int value, const void* rec, void* user,
                                         HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdSetMotionParam(dev, value, rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCReadNetFlowStatistics(const char* dev, void* user, HUBWIRE_MNGCMD_CB cb,
                                                CIMngCmd** handle) {
    return Submit(new CIMngCmdReadNetFlowStatistics(dev), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetNetFlowParam(const char* dev, const void* rec, void* user, HUBWIRE_MNGCMD_CB cb,
                                          CIMngCmd** handle) {
    return Submit(new CIMngCmdSetNetFlowParam(dev, rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCClearNetFlowStatistics(const char* dev, void* user, HUBWIRE_MNGCMD_CB cb,
                                                 CIMngCmd** handle) {
    return Submit(new CIMngCmdClearNetFlowStatistics(dev), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCAdjustNetFlowStatistics(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                                  CIMngCmd** handle) {
    return Submit(new CIMngCmdAdjustNetFlowStatistics(dev, value), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetUsrAlarmShield(const int* values, int count, void* user, HUBWIRE_MNGCMD_CB cb,
                                            CIMngCmd** handle) {
    if (count < 0 || count > CIMngCmdSetUsrAlarmShield::kMaxCount || (count > 0 && !values)) return 1;
    return Submit(new CIMngCmdSetUsrAlarmShield(values, count), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCAddMapMarker(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdAddMapMarker(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCDelMapMarker(int id, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdDelMapMarker(id), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSendDispatchCommand(const char* dev, const void* rec, void* user, HUBWIRE_MNGCMD_CB cb,
                                              CIMngCmd** handle) {
    return Submit(new CIMngCmdSendDispatchCommand(dev, rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCAddMapMarkerInfo(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdAddMapMarkerInfo(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetUsrMapConfig(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdSetUsrMapConfig(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCTransparentPortData(const char* dev, int value, const void* data, int length, void* user,
                                              HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    if (length < 0 || (length > 0 && !data)) return 1;
    return Submit(new CIMngCmdTransparentData(dev, value, data, length), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCTransparentConfig(const char* dev, int value, const void* rec, void* user,
                                            HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdTransparentConfig(dev, value, rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCTransparentConfigEx(const char* dev, int value, const void* rec, void* user,
                                              HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdTransparentConfigEx(dev, value, rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCFreePresetGet(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                        CIMngCmd** handle) {
    return Submit(new CIMngCmdFreePresetGet(dev, value), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetVideoColor(const char* dev, int value, const int* five, void* user,
                                        HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdSetVideoColor(dev, value, five), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCGetVideoColor(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                        CIMngCmd** handle) {
    return Submit(new CIMngCmdGetVideoColor(dev, value), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCGetLastestSnapshot(const char* dev, int value, void* user, HUBWIRE_MNGCMD_CB cb,
                                             CIMngCmd** handle) {
    return Submit(new CIMngCmdGetLastestSnapshot(dev, value), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetDevFixGPS(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdSetDevFixGPS(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSetDevHandleAlarm(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdDevHandleAlarm(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCAck809Platform(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdAck809Platform(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCJT809Business(const void* rec, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle) {
    return Submit(new CIMngCmdJT809Business(rec), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSendUserText(int value, const char* text, int a, int b, void* user, HUBWIRE_MNGCMD_CB cb,
                                       CIMngCmd** handle) {
    return Submit(new CIMngCmdUserText(value, text, a, b), user, cb, handle);
}
HUBWIRE_API int HUBWIRE_MCSendFtpTaskCtrl(const char* dev, int, const void* rec, void* user, HUBWIRE_MNGCMD_CB cb,
                                          CIMngCmd** handle) {
    return Submit(new CIMngCmdSendFtpTaskCtrl(dev, rec), user, cb, handle);
}
