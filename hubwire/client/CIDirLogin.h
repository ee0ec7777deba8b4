// The login object: logs in to the directory server over UDP, follows a
// redirect, keeps the session alive, logs in again after a silence, answers
// the server's notifications and logs out. Every other request of the library
// goes to the login server it holds, with its session id.
//
// Its state is read by exports and workers on any thread while the login
// thread rewrites it on a re-login, so every field is read and written under
// m_stateLock (the login thread is still the only writer of the session).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hubwire/client/ClientBase.h"
#include "hubwire/netcommon/NetSock.h"
#include "platform/net/Socket.h"

struct HUBWIRE_LOGINEND;  // hubwire/client/HubwireApi.h

typedef void (*HUBWIRE_LOGINMSG_CB)(int message, void* user);
typedef void (*HUBWIRE_DEVCHANGE_CB)(int value, void* user);

// The device-change holder: passes notification 13 on.
class CIDirDev {
public:
    static CIDirDev& Instance();
    void SetCallback(void* user, HUBWIRE_DEVCHANGE_CB cb);
    void Notify(int value);
    void Reset();

private:
    CMutexLock m_lock;
    HUBWIRE_DEVCHANGE_CB m_cb = nullptr;
    void* m_user = nullptr;
};

class CIDirLogin {
public:
    static CIDirLogin& Instance();
    // Logs out, stops the login thread and frees the object: the library's
    // unload step, after HUBWIRE_UnInitialize (the object and its thread
    // would otherwise be lost with the unloaded library).
    static void ReleaseInstance();

    // Starts a login (log-out first). 0 started, 1 no UDP socket.
    int StartLogin(const char* address, int port, const char* company, const char* user, const char* password,
                   int loginType, bool passwordIsDigest);
    // Stops the login thread (it sends the log-out twice when logged in),
    // clears the logged-in mark and wipes the password digest.
    void Logout();
    // Log-out, then every value back to its start (HUBWIRE_UnInitialize).
    void Reset();

    void RegLoginMsg(void* user, HUBWIRE_LOGINMSG_CB cb);
    // Calls the host's login-message callback on the caller's thread (the
    // login thread, or a subscription's for its gap messages).
    void Report(int message);
    void SetUserSvrInfo(const char* address, int port);

    bool IsLogin();
    std::string Session();
    std::string LoginServer(uint16_t* port);
    // The login server's address and port, resolved once per server name.
    platform::net::Ipv4Address LoginServerAddress();
    int ServerVersion();
    int WorkMode();
    int Dispatch();
    int ModifyPwd();
    void SvrAddrInfo(netcommon::_tagSvrAddrInfo* out);
    std::string DirServer();
    uint16_t NextSequence();
    std::vector<int> LoginPorts();
    // How the last login attempt ended (HUBWIRE_GetLoginEnd).
    void LoginEnd(HUBWIRE_LOGINEND* out);

private:
    CIDirLogin() = default;
    static unsigned ThreadProc(void* self);
    void LoginProcess();
    // 0 success, else the host message of the failure.
    int LoginAttempt(bool* stopped);
    // Records how the attempt ends, and where its last request went.
    void SetLoginEnd(int reason, int result, const std::string& host, uint16_t port);
    void SendHead(uint16_t subType, int count);
    void AnalyRecvData(const uint8_t* data, int length);
    bool WaitDatagram(uint32_t ms, uint8_t* buffer, int size, int* length, sockaddr_in* from);
    bool FromServer(const sockaddr_in& from, const std::string& host, uint16_t port);
    // The server's address, resolved once per server name (again only after a
    // failed resolution); the port is the one given. Address 0 when it does not resolve.
    platform::net::Ipv4Address ServerAddress(const std::string& host, uint16_t port);
    int SendToServer(const void* data, int length, const std::string& host, uint16_t port, uint32_t ms);
    void ReadLoginPorts();

    CThreadBase m_thread;
    netcommon::CSockWaker m_waker;
    int m_sock = -1;          // owned by the login thread while it runs
    uint16_t m_sockPort = 0;  // destination port the socket was made for
    std::mutex m_resolveMutex;  // the two below
    std::string m_resolvedHost;
    platform::net::Ipv4Address m_resolved;

    CMutexLock m_stateLock;
    HUBWIRE_LOGINMSG_CB m_cb = nullptr;
    void* m_cbUser = nullptr;
    std::vector<int> m_ports;
    std::string m_dirAddr;
    uint16_t m_dirPort = 0;
    std::string m_loginAddr;
    uint16_t m_loginPort = 0;
    char m_company[128] = {};
    char m_user[128] = {};
    char m_digest[128] = {};
    std::vector<std::string> m_redirect;
    uint16_t m_redirectPort = 0;
    int m_loginType = 1;
    std::string m_session;
    bool m_loggedIn = false;
    bool m_allowed = true;
    uint32_t m_lastAttempt = platform::GetTickCount();
    bool m_loginNow = true;
    uint16_t m_sequence = 0;
    int m_svrVersion = 0;
    int m_workMode = 0;
    int m_dispatch = 0;
    netcommon::_tagSvrAddrInfo m_svrAddr{};
    int m_modifyPwd = 1;
    // How the last login attempt ended (HUBWIRE_LOGINEND_*), the result byte of
    // a refusal, and where its last request went.
    int m_endReason = 0;
    int m_endResult = 0;
    std::string m_endAddr;
    uint16_t m_endPort = 0;
};
