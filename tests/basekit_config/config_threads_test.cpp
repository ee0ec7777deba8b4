// Reads from eight threads while another thread writes, updates and saves.
#include <atomic>
#include <thread>
#include <vector>

#include "ConfigFixture.h"

namespace {

class ConfigThreadsTest : public ConfigFixture {};

TEST_F(ConfigThreadsTest, EightReadersAndAWriter) {
    Write(ConfigIni(), "[CONFIG]\r\nDELAYMINSEC=500\r\n");
    Write(AppIni(), "[Alarm]\r\nShield=" + std::string(1000, 's') + "\r\n");
    store()->Init();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            while (!stop.load()) {
                int v = store()->ReadIniInt(27);
                if (v != 500 && v != 600) bad.fetch_add(1);
                std::wstring shield = store()->ReadIniStr(417);
                if (shield.size() != 1000 && shield != L"1,2") bad.fetch_add(1);
                if (t % 2 == 0 && store()->ReadIniInt(31 + t % 3) < 0) bad.fetch_add(1);
                // Indexed reads parse the file: fewer of them keep the writer moving.
                if (reads.fetch_add(1) % 16 == 0) {
                    std::wstring ev = store()->ReadIniStrEx(125, t);
                    if (!ev.empty() && ev != L"e") bad.fetch_add(1);
                }
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(store()->WriteIniInt(27, i % 2 ? 600 : 500), 1);
        store()->UpdateIniStr(417, i % 2 ? L"1,2" : std::wstring(1000, 's'));
        store()->WriteIniStrEx(125, i % 8, i % 3 ? L"e" : L"");
        if (i % 25 == 0) store()->SaveINIToFile(nullptr);
    }
    // Let every reader see the final state at least once before stopping.
    long seen = reads.load();
    while (reads.load() < seen + 64) std::this_thread::yield();
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(store()->ReadIniInt(27), 600);
    EXPECT_EQ(Value(ConfigIni(), L"CONFIG", L"DELAYMINSEC"), L"600");
}

// Saves into another file while Init replaces the records: a save keeps the
// names it writes until its file is stored.
TEST_F(ConfigThreadsTest, SavesWhileInitReplacesTheRecords) {
    Write(ConfigIni(), "[CONFIG]\r\nDELAYMINSEC=600\r\n");
    store()->Init();
    const std::string out = dir.file("export.ini");
    std::atomic<bool> stop{false};
    std::thread init([&] {
        while (!stop.load()) store()->Init();
    });
    for (int i = 0; i < 200; ++i) {
        store()->ReadIniInt(27);
        store()->SaveINIToFile(W(out).c_str());
    }
    stop = true;
    init.join();
    ASSERT_EQ(store()->ReadIniInt(27), 600);
    platform::DeleteFileAt(out);
    store()->SaveINIToFile(W(out).c_str());
    EXPECT_EQ(Value(out, L"CONFIG", L"DELAYMINSEC"), L"600");
}

// First reads racing on cold items fill each cache once and agree.
TEST_F(ConfigThreadsTest, ConcurrentFirstReads) {
    Write(ConfigIni(), "[CONFIG]\r\nDELAYMAXSEC=7000\r\nDirSvr=dir.example\r\n");
    for (int round = 0; round < 20; ++round) {
        store()->Init();
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                if (store()->ReadIniInt(28) != 7000) bad.fetch_add(1);
                if (store()->ReadIniStr(12) != L"dir.example") bad.fetch_add(1);
            });
        for (auto& t : threads) t.join();
        ASSERT_EQ(bad.load(), 0) << "round " << round;
    }
}

}  // namespace
