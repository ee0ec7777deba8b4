// The command manager: the one owner of management commands. It numbers each
// submitted command, sends it over UDP to the login server, resends it while no
// answer comes, matches replies by sequence number, delivers exactly one
// message per command and deletes each command once nobody refers to it.
//
// References: submission adds one that travels with the delivered message
// (dropped by HUBWIRE_MCReleaseMsg, or at once when nobody receives it); a
// handle adds one that HUBWIRE_MCReleaseHandle drops; a command is deleted when
// its count reaches 0, also after HUBWIRE_MCStopWork (which only drops the
// references of messages that will never come). Callbacks run outside the
// manager lock; only the per-command lock is held around a per-command
// callback, so that no callback follows HUBWIRE_MCReleaseHandle; StopWork
// returns after the callbacks in progress (the worker's and the TCP commands').
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

#include "hubwire/client/CIMngCmd.h"
#include "hubwire/netcommon/NetSock.h"

class CIMngCmdMgr {
public:
    static CIMngCmdMgr& Instance();

    int StartWork();
    int StopWork();
    void RegMsgCB(void* user, HUBWIRE_MNGCMD_CB cb);
    int ReleaseMsg(_tagMngCmdMsg* message);
    int ReleaseHandle(CIMngCmd* command);
    // 0 submitted, 101 not logged in (the command is deleted).
    int Submit(CIMngCmd* command, CIMngCmd** handle);

    // Drops one reference; deletes the command at 0.
    void Unref(CIMngCmd* command);
    // Delivers a message code; the caller holds a reference for the call and
    // has marked the command delivered under the manager lock.
    void Deliver(CIMngCmd* command, uint32_t code);
    CMutexLock& Lock() { return m_lock; }
    // A TCP command's worker delivers on its own thread: it begins under the
    // manager lock (where it saw the command alive) and ends after Deliver.
    // StopWork waits for the deliveries begun, so no callback follows it.
    void BeginTcpDelivery();
    void EndTcpDelivery();

    static bool IsAcceptedReply(uint8_t mainType, uint16_t subType);
    size_t PendingCount();

private:
    CIMngCmdMgr() = default;
    static unsigned ThreadProc(void* self);
    void Run();
    void OnReply(uint16_t seq, uint8_t result, const uint8_t* payload, int length);
    void Pass();
    void Send(CIMngCmd* command);  // under the manager lock
    bool FromLoginServer(const sockaddr_in& from);

    CThreadBase m_worker;
    CMutexLock m_lock;
    std::map<uint16_t, CIMngCmd*> m_table;
    std::unordered_set<CIMngCmd*> m_live;
    HUBWIRE_MNGCMD_CB m_cb = nullptr;
    void* m_user = nullptr;
    uint16_t m_seq = 0;
    int m_sock = -1;
    std::string m_hostText;  // cache of the login server's resolved address
    uint32_t m_hostAddr = 0;
    std::mutex m_deliveryMutex;
    std::condition_variable m_deliveryDone;
    int m_tcpDeliveries = 0;  // under m_deliveryMutex
};
