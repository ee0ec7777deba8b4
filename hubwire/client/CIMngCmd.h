// Management commands: one short UDP request to the login server, answered by
// one reply. CIMngCmd is the base of every kind (MngCmdKinds.h); the command
// manager (CIMngCmdMgr.h) numbers, sends, resends and answers them.
//
// A kind builds its payload at construction from copies of the export's
// arguments; the message values point into that copy (texts stay terminated)
// or into the kept reply, and stay valid while the command lives.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "hubwire/client/ClientBase.h"
#include "hubwire/client/HubwireRecords.h"

typedef void (*HUBWIRE_MNGCMD_CB)(_tagMngCmdMsg* message, void* user);

class CRefCount {
public:
    virtual ~CRefCount() = default;
    long AddRef() { return ++m_ref; }
    long Release() { return --m_ref; }
    long RefCount() const { return m_ref.load(); }

private:
    std::atomic<long> m_ref{0};
};

class CIMngCmd : public CRefCount {
public:
    static constexpr int kMessageBuffer = 2920;
    static constexpr int kMaxPayload = kMessageBuffer - 48;

    CIMngCmd(uint32_t kind, uint8_t mainType, uint16_t subType, const char* devIdno);
    ~CIMngCmd() override;

    uint32_t Kind() const { return m_kind; }
    uint8_t MainType() const { return m_main; }
    uint16_t SubType() const { return m_sub; }
    virtual int UsesTcp() { return 0; }
    // Values 1..6 of the delivered message.
    uintptr_t Value(int index) const { return index >= 1 && index <= 6 ? m_values[index - 1] : 0; }
    // Keeps what the kind needs of a reply.
    virtual void TakeReply(const uint8_t* payload, int length);
    // Writes the head in front of the payload; returns the total length.
    int BuildMessage(const char* session);
    const uint8_t* Message() const { return m_message; }
    int MessageLength() const { return m_messageLength; }
    const std::vector<uint8_t>& Payload() const { return m_payload; }

    void SetCallback(void* user, HUBWIRE_MNGCMD_CB cb);

    // Live command objects of the process (tests check lifetimes with it, also
    // tests of the libraries that call hubwire: the counter is visible outside).
    static int LiveCount() { return s_live.load(); }

    // Manager state, guarded by the manager lock.
    uint16_t m_seq = 0;
    int m_tries = 0;
    uint32_t m_lastSend = 0;
    int m_maxTries;
    bool m_answered = false;
    bool m_delivered = false;
    bool m_dead = false;  // the manager stopped; nothing more is sent or delivered

    // The per-command callback, guarded by m_cbLock.
    CMutexLock m_cbLock;
    HUBWIRE_MNGCMD_CB m_cb = nullptr;
    void* m_user = nullptr;

protected:
    uint8_t* Body(size_t size);  // the payload, zeroed, of `size` bytes
    void SetValues(std::initializer_list<uintptr_t> values);
    void KeepReply(size_t exactSize);  // kept when a reply has exactly this length
    // The first u32 of a reply of at least 4 bytes becomes message value
    // `valueIndex` (a number such as a new id; 0 until a reply).
    void KeepFirstU32(int valueIndex);
    uint8_t* Kept() { return m_kept.data(); }

    char m_devIdno[32] = {};
    std::vector<uint8_t> m_payload;

private:
    uint32_t m_kind;
    uint8_t m_main;
    uint16_t m_sub;
    uintptr_t m_values[6] = {};
    std::vector<uint8_t> m_kept;
    size_t m_keepSize = 0;
    int m_keepFirstU32 = 0;  // the value index the kept u32 goes to; 0: none
    uint8_t m_message[kMessageBuffer] = {};
    int m_messageLength = 0;
    __attribute__((visibility("default"))) static std::atomic<int> s_live;
};

// A command exchanged over TCP by its own worker (kind 25, Ex form).
class CIMngCmdTcp : public CIMngCmd {
public:
    using CIMngCmd::CIMngCmd;
    ~CIMngCmdTcp() override;
    int UsesTcp() override { return 1; }
    // Starts the worker; it holds a reference of its own until it ends.
    void StartWorker();
    void StopWorker();

private:
    void Run();
    std::thread m_worker;
    platform::ManualResetEvent m_stop;
};
