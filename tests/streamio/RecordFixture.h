// Fixture of the record search and download tests: the directory server with
// a data server attached, recordings generated per device, and recorders of
// the messages and files the exports report.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/records/GPSFile.h"
#include "platform/core/Tick.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/Recordings.h"
#include "streamio/StreamioApi.h"

namespace records_test {

using fleetsim::Bytes;

// The tick is read from the scaled test clock at delivery, so differences between messages are in
// simulated time: at scale 20, 100 real milliseconds show as about 2000 ticks.
struct Msg {
    int code;
    int value;
    uint32_t tick;
};

// Messages and files as the callbacks deliver them (worker threads).
class Sink {
public:
    // The user pointer must be the Sink itself, and the Sink must outlive the callbacks. The
    // notification is sent under the lock, so a waiter rechecks the list once this message is in
    // it.
    static void OnMsg(int code, int value, void* user) {
        auto* s = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> l(s->m_mutex);
        s->m_msgs.push_back({code, value, platform::GetTickCount()});
        s->m_cond.notify_all();
    }
    // The record is copied, so the pointer is used only during the call.
    static void OnFile(_tagGPSFile* file, void* user) {
        auto* s = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> l(s->m_mutex);
        s->m_files.push_back(*file);
        s->m_cond.notify_all();
    }
    // Waits (real time) for a message with this code.
    bool WaitCode(int code, int realMs = 10000) {
        std::unique_lock<std::mutex> l(m_mutex);
        // The predicate runs before the first wait, so a code that has already arrived returns at
        // once. Messages are not consumed: a second wait for the same code is satisfied by the
        // first message.
        return m_cond.wait_for(l, std::chrono::milliseconds(realMs), [&] {
            for (const Msg& m : m_msgs)
                if (m.code == code) return true;
            return false;
        });
    }
    // Returns a copy, which a test can walk while worker threads go on appending.
    std::vector<Msg> Msgs() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_msgs;
    }
    std::vector<_tagGPSFile> Files() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_files;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Msg> m_msgs;
    std::vector<_tagGPSFile> m_files;
};

// Copies the bytes because the address may be unaligned. The value is in host byte order, and the
// caller makes sure that 4 bytes are readable.
inline uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The record a search reports for a recording of the simulator.
inline _tagGPSFile RecordOf(const fleetsim::Recording& r) {
    // Zeroed first, so members not set below compare as 0.
    _tagGPSFile f{};
    std::strncpy(f.szFile, r.name.c_str(), 227);
    std::strncpy(f.szDevIDNO, r.device.c_str(), 31);
    f.BaseOffset = r.baseOffset;
    f.nYear = r.year;
    f.nMonth = r.month;
    f.nDay = r.day;
    f.nBegTime = r.begin;
    f.nEndTime = r.end;
    f.nChn = r.channel;
    f.nFileLen = r.size;
    f.nFileType = r.fileType;
    f.nRecordKind = r.recordKind;
    return f;
}

class RecordSim : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::SetScale(20.0);
        ASSERT_TRUE(dir.Start());
        ASSERT_TRUE(data.Start());
        // Both servers are already running when they are joined, and the port passed to the
        // library below is read after the start.
        data.Attach(dir, 7);
        store->Generate("D1", 2026, 5, 4, 6, 50000, 11);
        store->Generate("D1", 2026, 5, 5, 2, 50000, 12);
        store->Generate("D2", 2026, 5, 4, 3, 70000, 13);
        fleetsim::InstallDirSearch(dir, store);
        STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
        STREAMIO_SetSession("S-1");
        // Process id and test name keep the folders of parallel runs and of different tests apart.
        folder = std::string(::testing::TempDir()) + "/rec_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::mkdir(folder.c_str(), 0755);
    }
    void TearDown() override {
        // The attached data server stops before the directory, and the clock is reset only once
        // both are down.
        data.Stop();
        dir.Stop();
        std::string cmd = "rm -rf '" + folder + "'";
        (void)system(cmd.c_str());
        platform::testclock::Reset();
    }
    // The index counts this device's recordings only, in store order. An index past the end throws
    // from at(), and so does a negative one, since it converts to a huge size_t.
    fleetsim::Recording Rec(const std::string& device, int index) {
        std::vector<fleetsim::Recording> all;
        for (const auto& r : store->All())
            if (r.device == device) all.push_back(r);
        return all.at(size_t(index));
    }

    fleetsim::PlatformServer dir;
    fleetsim::DataServer data;
    std::shared_ptr<fleetsim::RecordStore> store = std::make_shared<fleetsim::RecordStore>();
    std::string folder;
};

}  // namespace records_test
