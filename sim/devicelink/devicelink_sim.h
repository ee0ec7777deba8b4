// The device side of the platform simulator: a login server that device
// programs (through unitlink) connect to.  Tests start it in-process on
// 127.0.0.1 with an ephemeral port and script it: it accepts "$$dc" and
// "tkvo" links, answers logins, records every packet, acknowledges alarms and
// time requests, and can go silent, close, refuse, split or garble replies.
//
// Its packet reader is written on its own, independently of the kit's codec,
// so that one fault cannot pass both sides.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_net.h"

namespace devsim {

struct Packet {
    std::string raw;                  // the whole packet as received
    std::string marker;               // "$$dc" or "tkvo"
    std::vector<std::string> fields;  // the text between the length digits and "#", split at ","
    int64_t at = 0;                   // arrival time by the simulator's clock (ms)
    int conn = 0;                     // connection number, from 1
    std::string f(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
    char letter() const { return fields.size() > 1 && !fields[1].empty() ? fields[1][0] : 0; }
    int number() const;               // the number after the letter of field 1
};

// Splits a stream into packets: returns the packets found and removes their
// bytes (and garbage before them) from `buffer`.
std::vector<Packet> ExtractPackets(std::string &buffer);
// Builds "$$dc" + four digits + text + "#" from fields (the text is "," + fields joined by ",").
std::string BuildPacket(const std::vector<std::string> &fields, const char *marker = "$$dc");
std::string NowText();   // YYMMDD HHMMSS, local time

class DeviceLinkSim {
public:
    struct Options {
        bool answerLogin = true;
        int loginResult = 1;
        int existFlag = 1;          // field 9 of the login answer; 2 = device unknown
        std::string challenge;      // field 10, for the authenticated login
        bool ackAlarms = true;      // answer alarm messages with their GUID
        bool answerTimeSync = true; // answer 140 with syncTime
        std::string syncTime = "20250102 030405";
        bool answerHeartbeat = false;
        int clearStatusEvery = 0;   // send 501 after every N status reports (0: never)
        bool splitReplies = false;  // every reply in two writes
        int splitDelayMs = 20;
        int splitLastBytes = 0;     // the second write: the last N bytes (0: the second half)
        bool garbageBeforeReplies = false;
        bool twoPacketsInOneWrite = false;  // a heartbeat answer put before each reply
    };

    DeviceLinkSim();
    ~DeviceLinkSim();
    DeviceLinkSim(const DeviceLinkSim &) = delete;
    DeviceLinkSim &operator=(const DeviceLinkSim &) = delete;

    bool Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }

    void SetOptions(const Options &o);
    Options GetOptions();
    // Clock for arrival times (default: steady clock in ms).
    void SetClock(std::function<int64_t()> clock);

    // Silent: receive and record, answer nothing.
    void SetSilent(bool silent) { m_silent = silent; }
    // Refuse: accept and close at once.
    void SetRefuse(bool refuse) { m_refuse = refuse; }
    // Drops every connection: shuts it down, waits for its reader, closes the
    // socket and forgets it. Connections the peer closed are forgotten by the
    // accept thread on its own.
    void CloseClients();
    void StopListening();
    bool ResumeListening();

    // Writes raw bytes to the newest connection.
    bool Send(const std::string &bytes);
    bool SendSplit(const std::string &bytes, size_t at, int delayMs);
    bool SendCommand(int command, const std::vector<std::string> &args, const std::string &deviceId = "ID1");
    bool SendAck(int message, const std::string &value, const std::string &deviceId = "ID1");

    std::vector<Packet> Packets();
    std::vector<Packet> PacketsOf(int message);
    size_t Count(int message);
    void ClearPackets();
    std::vector<int64_t> AcceptTimes();
    int Connections();       // accepted so far
    int OpenConnections();   // accepted and not yet closed
    std::string LoginAnswer(const Packet &request);

    bool WaitFor(const std::function<bool()> &pred, int timeoutMs);

private:
    using Conn = SimConn;
    void AcceptLoop();
    // Frees the connections whose reader has ended (accept thread).
    void ForgetFinished();
    void ReadLoop(Conn *c);
    void OnPacket(Conn *c, const Packet &p);
    bool Reply(Conn *c, const std::string &bytes);
    int64_t Now();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    Options m_opt;
    std::function<int64_t()> m_clock;
    std::vector<Packet> m_packets;
    std::vector<int64_t> m_acceptTimes;
    std::vector<Conn *> m_conns;
    int m_nextConn = 1;
    int m_listen = -1;
    int m_portHold = -1;  // holds the port while not listening
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_listening{false};
    std::thread m_acceptThread;
    std::atomic<int> m_seq{0};
    int m_statusSince = 0;
    std::mutex m_sendMutex;
};

}  // namespace devsim
