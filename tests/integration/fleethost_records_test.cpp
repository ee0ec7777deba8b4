// The host's record commands in-process against the built-in simulator:
// --search prints the day's recordings, --download writes one into a folder
// with a progress line and resumes a cut-short copy to the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "host/HostApp.h"
#include "host/RecordCommands.h"

namespace {

std::string Today(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof(text), format, &t);
    return text;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HostRecords : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/fleethost_records.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        ::mkdir((m_dir + "/out").c_str(), 0755);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)!std::system(cmd.c_str());
    }
    // Runs the host with the command; its printed output.
    std::string Run(const fleethost::RecordCommand& c, int* code) {
        fleethost::Options o;
        o.dataDir = m_dir;
        o.password = "records-secret";
        o.vehicles = 3;
        o.quiet = true;
        o.records = c;
        std::FILE* out = std::tmpfile();
        fleethost::Summary s;
        *code = fleethost::Run(o, out, &s);
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), out)) > 0) text.append(buf, n);
        std::fclose(out);
        return text;
    }
    std::string m_dir;
};

TEST_F(HostRecords, SearchPrintsTheDayAndDownloadResumesACutCopy) {
    fleethost::RecordCommand search;
    search.kind = fleethost::RecordCommand::Search;
    search.vehicle = "FV-00002";
    search.date = Today("%Y-%m-%d");
    int code = -1;
    std::string text = Run(search, &code);
    ASSERT_EQ(code, 0) << text;
    const std::string name = "/mnt/sd/rec/" + Today("%Y%m%d") + "/CH1_081000_00001.264";
    EXPECT_NE(text.find("on " + search.date + ": 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  " + name + "  " + search.date + " 08:10:00-08:19:59  channel 2  200037 bytes\n"),
              std::string::npos)
        << text;

    fleethost::RecordCommand down;
    down.kind = fleethost::RecordCommand::Download;
    down.vehicle = "FV-00002";
    down.file = name;
    down.to = m_dir + "/out";
    text = Run(down, &code);
    ASSERT_EQ(code, 0) << text;
    EXPECT_NE(text.find("progress: 200037 of 200037 bytes (100%)\n"), std::string::npos) << text;
    const std::string local = m_dir + "/out/CH1_081000_00001.264";
    const std::string whole = ReadAll(local);
    ASSERT_EQ(whole.size(), 200037u);

    // A copy cut short is resumed to the same bytes.
    ASSERT_EQ(::truncate(local.c_str(), 70001), 0);
    down.date = search.date;
    text = Run(down, &code);
    ASSERT_EQ(code, 0) << text;
    EXPECT_EQ(ReadAll(local), whole);

    down.file = "/mnt/sd/rec/none.264";
    text = Run(down, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(text.find("holds no recording /mnt/sd/rec/none.264"), std::string::npos) << text;
}

TEST(HostRecordArgs, ServerNamesStayInsideTheFolderAndDatesAreReal) {
    const std::pair<const char*, const char*> names[] = {
        {"/mnt/sd/a.264", "a.264"}, {"..\\..\\etc\\x", "x"}, {"b.264", "b.264"},
        {"a/..", ""},              {"a/.", ""},             {"x/", ""},
        {"", ""},                  {"..", ""}};
    for (const auto& [server, local] : names) EXPECT_EQ(fleethost::LocalNameInFolder(server), local) << server;
    int y, m, d;
    EXPECT_TRUE(fleethost::ParseDate("2024-02-29", &y, &m, &d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    for (const char* bad : {"2023-02-29", "2026-13-01", "2026-04-31", "26-01-01", "2026-01-01x", "1999-12-31"})
        EXPECT_FALSE(fleethost::ParseDate(bad, &y, &m, &d)) << bad;
    std::string v, rest;
    EXPECT_TRUE(fleethost::SplitVehicleArg("FV-1:/a:b", &v, &rest));
    EXPECT_EQ(v, "FV-1");
    EXPECT_EQ(rest, "/a:b");
    EXPECT_FALSE(fleethost::SplitVehicleArg(":x", &v, &rest));
    EXPECT_FALSE(fleethost::SplitVehicleArg("x:", &v, &rest));
}

}  // namespace
