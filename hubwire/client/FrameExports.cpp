// Frame, login and notification exports, and the library's load and unload.
#include <atomic>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/client/HubwireApi.h"
#include "hubwire/netcommon/NetSock.h"
#include "outside/relaywire/relaywire.h"
#include "streamio/StreamioApi.h"

namespace {
// Wraps the login object, the streamio and relaywire libraries and a few one-shot requests in
// plain C functions. The login calls, setters and getters forward to the CIDirLogin singleton, so
// login state is shared by the whole process, while the check and preset calls send their own
// request to the address the caller gives. Loading prepares logging and sockets, and
// HUBWIRE_Initialize then starts the two libraries. The flag below records that an uninitialize is
// still owed, so that unloading performs it at most once.
std::atomic<bool> g_needUninit{false};

constexpr const char* kVersionText = "V3.0.1.2 120109";

// Runs at load time, so socket set-up does not depend on the host calling HUBWIRE_Initialize.
__attribute__((constructor)) void HubwireLoad() {
    netcommon::GetLogWriter().SetModuleName("hubwire");
    netcommon::InitWinSock();
}

__attribute__((destructor)) void HubwireUnload() {
    // A host that left without HUBWIRE_UnInitialize still sends its log-out.
    if (g_needUninit.exchange(false)) HUBWIRE_UnInitialize();
    // Comes after the uninitialize, which still resets this instance; sockets go last because the
    // log-out needs them.
    CIDirLogin::ReleaseInstance();
    netcommon::UnInitWinSock();
}
}  // namespace

HUBWIRE_API int HUBWIRE_Initialize(int) {
    STREAMIO_Initialize(0, 128, 2000, 2);
    RELAYWIRE_Initialize(1);
    g_needUninit = true;
    return 0;
}

// The flag is cleared first, so the unload handler does not repeat an explicit call. Login and
// device state are reset before the libraries stop.
HUBWIRE_API int HUBWIRE_UnInitialize() {
    g_needUninit = false;
    CIDirLogin::Instance().Reset();
    CIDirDev::Instance().Reset();
    STREAMIO_UnInitialize();
    return RELAYWIRE_UnInitialize();
}

// Returns the count itself, not a 0 or 1 status.
HUBWIRE_API int HUBWIRE_SetRecntCount(int count) {
    hubwire::SetTryCount(count);
    return count;
}

HUBWIRE_API int HUBWIRE_GetDirSvr(char* address, int addressLength, unsigned short* port, char* session,
                                  int sessionLength) {
    CIDirLogin& login = CIDirLogin::Instance();
    // Checked before any write, so the caller's buffers stay untouched when 1 is returned.
    if (!address || !port || !session || !login.IsLogin()) return 1;
    uint16_t p;
    std::string host = login.LoginServer(&p);
    hubwire::CopyTerminated(address, addressLength, host.c_str());
    *port = p;
    hubwire::CopyTerminated(session, sessionLength, login.Session().c_str());
    return 0;
}

HUBWIRE_API int HUBWIRE_SetUserSvrInfo(const char* address, int port) {
    CIDirLogin::Instance().SetUserSvrInfo(address, port);
    return 0;
}

// This getter and the three below return the stored value directly, so 1 is not an error here.
HUBWIRE_API int HUBWIRE_GetSvrVersion() { return CIDirLogin::Instance().ServerVersion(); }
HUBWIRE_API int HUBWIRE_GetSvrWorkMode() { return CIDirLogin::Instance().WorkMode(); }
HUBWIRE_API int HUBWIRE_IsDispatch() { return CIDirLogin::Instance().Dispatch(); }
HUBWIRE_API int HUBWIRE_IsModifyPwd() { return CIDirLogin::Instance().ModifyPwd(); }

HUBWIRE_API int HUBWIRE_GetGWaySvrAddr(char* address, int length, unsigned short* port) {
    netcommon::_tagSvrAddrInfo record;
    CIDirLogin::Instance().SvrAddrInfo(&record);
    std::vector<std::string> list;
    std::string dir = CIDirLogin::Instance().DirServer();
    // The list is read from byte 4 of the record, with the directory server as further input. The
    // first entry is returned, or an empty text when there is none.
    netcommon::BuildSvrAddrList(list, reinterpret_cast<const uint8_t*>(&record) + 4, dir.c_str());
    hubwire::CopyTerminated(address, length, list.empty() ? "" : list[0].c_str());
    if (port) *port = record.port;
    return 0;
}

HUBWIRE_API int HUBWIRE_GetSession(char* buffer, int length) {
    hubwire::CopyTerminated(buffer, length, CIDirLogin::Instance().Session().c_str());
    return 0;
}

HUBWIRE_API int HUBWIRE_Md5Encrypt(const char* text, char* out, int outLength) {
    // An MD5 text is 32 hex digits plus the terminator, hence 33.
    if (!out || outLength < 33) return 1;
    std::string hex = hubwire::Md5Hex(text);
    std::memcpy(out, hex.c_str(), 33);
    return 0;
}

HUBWIRE_API int HUBWIRE_RegLoginMsg(void* user, HUBWIRE_LOGINMSG_CB cb) {
    CIDirLogin::Instance().RegLoginMsg(user, cb);
    return 0;
}

HUBWIRE_API int HUBWIRE_LoginDirSvr(const char* address, int port, const char* company, const char* user,
                                    const char* password, int loginType) {
    return CIDirLogin::Instance().StartLogin(address, port, company, user, password, loginType, false);
}

HUBWIRE_API int HUBWIRE_GetLoginEnd(HUBWIRE_LOGINEND* out) {
    if (!out) return 1;
    CIDirLogin::Instance().LoginEnd(out);
    return 0;
}

HUBWIRE_API int HUBWIRE_LoginDirSvrMD5(const char* address, int port, const char* company, const char* user,
                                       const char* passwordDigest, int loginType) {
    // The last argument tells StartLogin that the password is a digest already.
    return CIDirLogin::Instance().StartLogin(address, port, company, user, passwordDigest, loginType, true);
}

HUBWIRE_API int HUBWIRE_LogoutDirSvr() {
    CIDirLogin::Instance().Logout();
    return 0;
}

// Payload layout: version text at 0, user at 96, password digest at 128, two 32-bit values at 384
// and 388, and zeros up to 420.
HUBWIRE_API int HUBWIRE_CheckLogin(const char* user, const char* password, const char* address, int port) {
    if (!address) return 1;
    uint8_t payload[420] = {};
    std::memcpy(payload, kVersionText, std::strlen(kVersionText) + 1);
    hubwire::PutField(payload + 96, 32, user);
    std::string hex = hubwire::Md5Hex(password ? password : "");
    hubwire::PutField(payload + 128, 256, hex.c_str());
    // The digest is wiped as soon as the payload holds it; the payload itself can be wiped only
    // after the request.
    hubwire::WipeSecret(hex.data(), hex.size());
    // v2 is 1 for server version 2 and 0 for any other.
    uint32_t one = 1, v2 = CIDirLogin::Instance().ServerVersion() == 2 ? 1 : 0;
    std::memcpy(payload + 384, &one, 4);
    std::memcpy(payload + 388, &v2, 4);
    uint8_t result = 1;
    uint8_t* reply = nullptr;
    int length = 0;
    int r = netcommon::TcpRequestHost("", 1, 19, payload, sizeof(payload), 20, &result, &reply, &length, address,
                                      uint16_t(port));
    hubwire::WipeSecret(payload, sizeof(payload));
    delete[] reply;
    // A failed request also gives 1, so the caller cannot tell it from a server that answers 1.
    return r == 0 ? result : 1;
}

HUBWIRE_API int HUBWIRE_CheckOnline(const char* text, const char* address, int port) {
    if (!address) return 1;
    char payload[40] = {};
    hubwire::PutField(payload, sizeof(payload), text);
    uint8_t result = 1;
    uint8_t* reply = nullptr;
    int length = 0;
    int r = netcommon::TcpRequestHost("", 1, 21, payload, sizeof(payload), 22, &result, &reply, &length, address,
                                      uint16_t(port));
    delete[] reply;
    return r == 0 ? result : 1;
}

HUBWIRE_API int HUBWIRE_FreePresetGet(const char* devIdno, int value, const char* address, int port, int* answer) {
    if (!address || !answer) return 1;
    uint8_t payload[36] = {};
    hubwire::PutField(payload, 32, devIdno);
    uint32_t v = uint32_t(value);
    std::memcpy(payload + 32, &v, 4);
    uint8_t* reply = nullptr;
    int length = 0;
    int r = netcommon::UdpRequestHostOnce("", 2, 48, CIDirLogin::Instance().NextSequence(), payload, sizeof(payload),
                                          49, nullptr, &reply, &length, address, uint16_t(port));
    int result = 1;
    // A reply shorter than the 4-byte answer counts as a failure and leaves *answer unwritten.
    if (r == 0 && length >= 4) {
        std::memcpy(answer, reply, 4);
        result = 0;
    }
    delete[] reply;
    return result;
}

HUBWIRE_API int HUBWIRE_DEVDeviceChangeCB(void* user, HUBWIRE_DEVCHANGE_CB cb) {
    CIDirDev::Instance().SetCallback(user, cb);
    return 0;
}
