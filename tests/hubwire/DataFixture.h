// Fixture of the data-server tests: the directory server with a data server
// attached, a query server helper, and recorders for the callback styles.
#pragma once

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "HubwireFixture.h"
#include "sim/platform/DataServer.h"
#include "tests/common/KeptLogs.h"

namespace hwtest {

struct Msg {
    int message;
    int parameter;
    bool operator==(const Msg& o) const { return message == o.message && parameter == o.parameter; }
};

inline void OnWorkerMsg(int m, int p, void* user) { static_cast<Recorder<Msg>*>(user)->Add({m, p}); }

// What a paged query's data and count callbacks got: the first four bytes of
// each record they were handed.
struct PagedGot {
    Recorder<std::string> data;
    Recorder<std::string> count;
};
inline std::string Four(const void* d) { return std::string(static_cast<const char*>(d), 4); }
inline void OnPagedData(const void* d, void* user) { static_cast<PagedGot*>(user)->data.Add(Four(d)); }
inline void OnPagedCount(const void* d, void* user) { static_cast<PagedGot*>(user)->count.Add(Four(d)); }

// One record of a download callback: message, index, length, first bytes.
struct DownRec {
    int message;
    int index;
    int length;
    std::string text;  // text at record offset 4 (companies, vehicles), when any
};

inline void OnDownPlain(int m, void* data, void* user) {
    static_cast<Recorder<DownRec>*>(user)->Add({m, -1, -1, ""});
    (void)data;
}
inline void OnDownIndex(int m, int index, void*, void* user) {
    static_cast<Recorder<DownRec>*>(user)->Add({m, index, -1, ""});
}
inline void OnDownLen(int m, void* data, int length, void* user) {
    std::string text;
    if ((m == 0 || m == 1) && length >= 36) text.assign(static_cast<const char*>(data) + 4, strnlen(static_cast<const char*>(data) + 4, 32));
    static_cast<Recorder<DownRec>*>(user)->Add({m, -1, length, text});
}

class DataSim : public HubwireSim {
protected:
    void SetUp() override {
        HubwireSim::SetUp();
        ASSERT_TRUE(data.Start());
        data.Attach(sim, 7);
        dir = std::string(::testing::TempDir()) + "/hw9_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string cmd = "mkdir -p '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void TearDown() override {
        data.Stop();
        fleettest::KeepLogs(dir);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)system(cmd.c_str());
        HubwireSim::TearDown();
    }
    void LoginVersion(uint16_t version) {
        fleetsim::LoginScript s;
        s.serverVersion = version;
        sim.SetLogin(s);
        Login();
    }
    std::string WriteFile(const std::string& name, const fleetsim::Bytes& bytes) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }
    // A download's reply for (main, sub): the reply payload and result byte.
    void Reply(uint8_t mainType, uint16_t subType, fleetsim::Bytes payload, uint8_t result = 0) {
        sim.SetTcpHandler(mainType, subType, [=](const fleetsim::Received&) {
            return std::optional<fleetsim::Bytes>(
                fleetsim::MakeMessage(mainType, uint16_t(subType + 1), 0, result, "", payload));
        });
    }

    fleetsim::DataServer data;
    std::string dir;
};


}  // namespace hwtest
