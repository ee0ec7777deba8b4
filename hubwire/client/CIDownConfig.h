// Configuration and list downloads: one request and one reply over TCP to the
// login server, parsed into records for the three callback styles (plain,
// indexed, length). One class carries the whole family; the kind fixes the
// request types, the payload and the parse.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "hubwire/workers/DataWorkers.h"

class CIDownConfig {
public:
    enum class Kind {
        AppInfo, ConfigDevEx, ConfigDevJT808, ConfigDevPtt, ArmShield, MapTab, AddMapLine, UserConfig,
        DataTransparent, SubUserInfo, UserInfoEx, DevOliResistance, SetDevOliResistance, DevSnapshotPlan,
        SetDevSnapshotPlan, DevIP, DevStatus, DevFence, SetDevFence, DelDevFence, OflFileInfo, DevOflTask,
        SetDevOflTask, SetMulDevOflTask, CopyDevOflTask, DelDevOflTask, SetDevDloadTask, DelDevDloadTask,
        VehiDriveStatus, UserOnline, BeachData, RemaindInfo,
    };

    explicit CIDownConfig(Kind kind);
    ~CIDownConfig();
    CIDownConfig(const CIDownConfig&) = delete;
    CIDownConfig& operator=(const CIDownConfig&) = delete;

    Kind DownKind() const { return m_kind; }
    // Setters take the callback lock that the parse holds, so a setter called
    // while the download runs waits for the parse and is never torn.
    void SetPlainCB(void* user, HUBWIRE_DOWN_CB cb) {
        platform::ScopedLock lock(m_cbLock);
        m_plainUser = user;
        m_plainCB = cb;
    }
    void SetIndexCB(void* user, HUBWIRE_DOWNINDEX_CB cb) {
        platform::ScopedLock lock(m_cbLock);
        m_indexUser = user;
        m_indexCB = cb;
    }
    void SetLengthCB(void* user, HUBWIRE_DOWNLEN_CB cb) {
        platform::ScopedLock lock(m_cbLock);
        m_lenUser = user;
        m_lenCB = cb;
    }

    // A new length frees the old buffer and allocates a zero-filled one; the
    // same length keeps it. Nothing for 0 or less.
    void SetPayloadLength(int length);
    uint8_t* Payload() { return m_payload.empty() ? nullptr : m_payload.data(); }
    int PayloadLength() const { return int(m_payload.size()); }
    void SetPayload(const void* data, int length);

    // Reminders: kind and time at Open, the ids later.
    void SetRemind(int kind, const void* time16);
    void SetRemindIds(const int* ids, int n);

    // 0 when the worker started; 1 when one is held or it could not start.
    int Start();
    // 1 when no worker is held; else stops it, 0.
    int Stop();

    // Parses one reply payload (also used by tests through the exports).
    void Parse(const uint8_t* data, size_t length);

    // Whether the last try's reply was cut: its head came, then the connection
    // ended before the whole reply (message 2 then carries code 110). received:
    // the reply's bytes that came, head included; expected: its total length.
    bool LastCut(uint32_t* received, uint32_t* expected) const;

private:
    static void ThreadBody(void* self);
    static void Wake(void* self);
    void Run();
    void RequestTypes(uint8_t* mainType, uint16_t* subType, uint16_t* replySub);
    int Exchange(uint8_t mainType, uint16_t subType, uint16_t replySub);
    void Notify(int message, int index, void* data, int length);
    void Records(const uint8_t* data, size_t length, size_t countOffset, size_t firstOffset, size_t size,
                 int message);
    void ParseDevJT808Plain(const uint8_t* data, size_t length);
    void ParseMapTabPlain(const uint8_t* data, size_t length);
    void ParseUserConfig(const uint8_t* data, size_t length);
    void ParseUserOnline(const uint8_t* data, size_t length);
    void ParseBeachData(const uint8_t* data, size_t length);
    void ParseRemaind(const uint8_t* data, size_t length);

    Kind m_kind;
    platform::RecursiveMutex m_cbLock;
    HUBWIRE_DOWN_CB m_plainCB = nullptr;
    void* m_plainUser = nullptr;
    HUBWIRE_DOWNINDEX_CB m_indexCB = nullptr;
    void* m_indexUser = nullptr;
    HUBWIRE_DOWNLEN_CB m_lenCB = nullptr;
    void* m_lenUser = nullptr;
    hubworkers::CLinkSock m_sock;
    std::vector<uint8_t> m_payload;
    uint32_t m_timeoutMs = 30000;
    bool m_reportSuccess = true;
    int m_remindKind = 0;
    uint8_t m_remindTime[16] = {};
    std::vector<int> m_remindIds;
    hubworkers::CWorkerThread m_worker;
    // The last try's cut reply (received 0: not cut); set on the worker thread,
    // read by the host after the end message.
    std::atomic<uint32_t> m_cutReceived{0};
    std::atomic<uint32_t> m_cutExpected{0};
};

namespace hubwire {
// Largest download reply taken (a 100,000-vehicle device list is about 182 MB).
constexpr uint32_t kMaxDownloadReply = 512u * 1024u * 1024u;
}
