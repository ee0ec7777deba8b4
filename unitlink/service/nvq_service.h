// The local service: clients on the device's own network find the device by
// a UDP search and send small direct commands; over TCP a client sends one
// request packet and the connection becomes a session without login.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "../link/nvq_command.h"
#include "../link/nvq_link.h"

class CNvqFileSess;
class CNvqSession;
class CNvqSessAlarm;

namespace nvqsvc {

// One request packet of a local client: a "$$dc" text packet whose header
// letter is "C".
struct Request {
    int start = 0, end = 0;   // the packet's marker and "#" in the data
    int command = 0;
    nvq::FieldList f;
};
// Finds and parses the first request in data; false when there is none or its
// sender letter is not "C".
bool ParseRequest(const char *data, int length, Request &r);

// The texts of the local requests (link/nvq_command.h).
using nvq::ConstantTimeEqual;
using nvq::ParseIPv4;
using nvq::ParseMac;

// Runs a UDP command through the command table: the reply text (the part
// after the reply header), or false when the command gets no reply.
// `lastNetText` is the text of the last handled network-setting request (721),
// updated there.
bool HandleUdp(CNvqContext &kit, const char *packet, const Request &r, std::string &replyText,
               std::string &lastNetText);

constexpr int kMaxPending = 62;
constexpr int kKindLimit = 16;

}  // namespace nvqsvc

// Set by KVONET_SetListenAddress.
void NvqSetListenAddress(const char *address, const char *broadcast);

class CNvqLocalService : public CNvqService {
public:
    explicit CNvqLocalService(CNvqContext &ctx);
    ~CNvqLocalService() override;
    bool StartListen(int port) override;
    void StopListen() override;
    void SendTransparentSerial(int type, const char *data, int length) override;
    void SendDirectAlarm(const _tagKVOAlarmInfo &a) override;

    bool IsRunning() const { return m_bRunning; }
    int PendingCount();

private:
    static int ListenProcess(void *self);
    void Loop();
    void OnUdp(int sock);
    class CConnectionReply;
    bool OnTcpRequest(int sock, const char *data, int n);
    // A start command on the connection (the command table's start handler
    // through CConnectionReply): true when a session took the socket.
    bool StartOnConnection(int sock, const char *data, const nvqsvc::Request &r, const nvq::SessionOrder &order,
                           bool readOk);
    bool OnLiveRequest(int sock, const char *data, const nvqsvc::Request &r, const nvq::SessionOrder &order);
    // Starts s (null: refused) in direct mode on the connection and keeps it in
    // its list (or the alarm list); the refusal answer otherwise.
    bool StartFileSession(int sock, const char *data, const nvqsvc::Request &r, std::list<CNvqFileSess *> *list,
                          CNvqFileSess *s, CNvqSessAlarm *alarm, const char *name);
    void Accept();
    void DropFinished();
    bool SendReply(int sock, const char *packet, const nvqsvc::Request &r, const std::string &text, uint32_t addr,
                   int port, bool udp);

    CNvqContext &m_Ctx;
    CKvoThread m_Thread;
    int m_udp = -1, m_bcast = -1, m_listen = -1;
    bool m_bRunning = false;
    std::vector<char> m_Recv;
    std::string m_LastNet;
    struct Pending {
        int sock;
        uint64_t at;
    };
    std::list<Pending> m_Pending;
    CKvoMutex m_PendingMutex;
    CKvoMutex m_AlarmMutex;
    std::list<CNvqSessAlarm *> m_Alarm;
    std::list<CNvqFileSess *> m_Find, m_Down, m_Play, m_Snap, m_Query;
    std::list<CNvqSession *> m_AV;
    CNvqSession *m_pTalk[4] = {};
    uint64_t m_lastManage = 0, m_lastDrop = 0;
};
