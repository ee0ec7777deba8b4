// The host's record commands in-process against the built-in simulator:
// --search prints the day's recordings, --download writes one into a folder
// with a progress line through a partial file of its own (resumed when it
// is of the same recording, refused when PATH is not its own),
// --playback plays one back with its track and --save keeps the frames the
// simulator served.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/BuiltInSimulator.h"
#include "host/HostApp.h"
#include "host/PlaybackCommand.h"
#include "host/RecordCommands.h"
#include "host/ShownText.h"
#include "sim/media/PlaybackRecording.h"
#include "tests/common/HostRunDir.h"
#include "tests/common/Today.h"

namespace {

using fleettest::FileBytes;

// Asks lstat, so a symlink counts as present even if its target is missing. A failed call of
// whatever cause reads as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Binary and truncating, with the length taken from the string, so embedded zero bytes such as
// those in the unrelated file below reach the disk unchanged.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}
using fleettest::Today;

// Gives a test its own run directory with an empty out folder in it, and runs the host in-process
// against it. The directory lives from SetUp to TearDown, so several runs within one test share
// the same data directory and output.
class HostRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test works with an m_dir that
        // was not made.
        ASSERT_TRUE(m_run.Make("fleethost_records"));
        m_dir = m_run.Dir();
        ::mkdir((m_dir + "/out").c_str(), 0755);
    }
    void TearDown() override { m_run.Remove(); }
    // Runs the host with the command; its printed output.
    // onServed: the simulator hands it the recording it served a playback.
    std::string Run(const fleethost::RecordCommand& c, int* code,
                    fleethost::BuiltInSimulator::ServedHook onServed = nullptr) {
        // The remaining options keep their defaults until the overload below fills in what the
        // runs have in common.
        fleethost::Options o;
        o.records = c;
        return Run(o, code, onServed);
    }
    // Takes the options by value: the settings forced below stay out of the caller's copy, which
    // can be reused or changed for the next run. A caller that wants the summary must pass the
    // hook as well, nullptr for none.
    std::string Run(fleethost::Options o, int* code, fleethost::BuiltInSimulator::ServedHook onServed = nullptr,
                    fleethost::Summary* summary = nullptr) {
        // The lambda holds onServed by reference. That works because the parameter outlives the
        // fleethost::Run call below; the options must not be kept beyond this function.
        if (onServed)
            o.onSimulator = [&](fleethost::BuiltInSimulator& sim) { sim.SetServedHook(onServed); };
        o.dataDir = m_dir;
        o.password = "records-secret";
        o.vehicles = 3;
        o.quiet = true;
        // The output of earlier runs in the same test stays in m_run. Returning only what follows
        // this length keeps a search for a message from matching text of a previous run.
        const size_t before = m_run.Output().size();
        fleethost::Summary local;
        fleethost::Summary& s = summary ? *summary : local;
        *code = fleethost::Run(o, m_run.Out(), &s);
        return m_run.Output().substr(before);
    }
    fleettest::HostRunDir m_run;
    std::string m_dir;
};

TEST_F(HostRecords, SearchPrintsTheDayAndDownloadWritesTheRecording) {
    fleethost::RecordCommand search;
    search.kind = fleethost::RecordCommand::Search;
    search.vehicle = "FV-00002";
    search.date = Today("%Y-%m-%d");
    int code = -1;
    std::string text = Run(search, &code);
    ASSERT_EQ(code, 0) << text;
    // The same recording is numbered in two ways: CH1 in its name and channel 1 in a playback
    // argument, but channel 2 in the search listing checked below.
    const std::string name = "/mnt/sd/rec/" + Today("%Y%m%d") + "/CH1_081000_00001.264";
    // The newline is part of the match, so a count of 40 or more would not pass for 4.
    EXPECT_NE(text.find("on " + search.date + ": 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  " + name + "  " + search.date + " 08:10:00-08:19:59  channel 2  200037 bytes\n"),
              std::string::npos)
        << text;

    fleethost::RecordCommand down;
    down.kind = fleethost::RecordCommand::Download;
    down.vehicle = "FV-00002";
    down.file = name;
    // An existing folder given without a trailing slash. The local name is then the last component
    // of the server's path, which is where the file is looked for below.
    down.to = m_dir + "/out";
    text = Run(down, &code);
    ASSERT_EQ(code, 0) << text;
    EXPECT_NE(text.find("progress: 200037 of 200037 bytes (100%)\n"), std::string::npos) << text;
    const std::string local = m_dir + "/out/CH1_081000_00001.264";
    const std::string whole = FileBytes(local);
    ASSERT_EQ(whole.size(), 200037u);

    EXPECT_FALSE(Exists(local + ".part"));
    EXPECT_FALSE(Exists(local + ".part.info"));

    down.file = "/mnt/sd/rec/none.264";
    text = Run(down, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(text.find("holds no recording /mnt/sd/rec/none.264"), std::string::npos) << text;

    // A folder that does not exist is named as such, with a file name or a folder's '/'.
    down.file = name;
    // Both forms must name the same missing folder without its slash: nope/x.264 and nope/ each
    // give nope, while the message still quotes the argument as it was typed.
    for (const std::string& to : {m_dir + "/nope/x.264", m_dir + "/nope/"}) {
        down.to = to;
        text = Run(down, &code);
        EXPECT_EQ(code, 1);
        EXPECT_NE(text.find("cannot download to " + to + ": the folder " + m_dir + "/nope"), std::string::npos)
            << text;
        EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
    }
}

// A download goes into PATH.part, described by PATH.part.info, and becomes PATH
// when complete: a partial of the same recording is resumed, one of another
// recording started afresh, and a file that is not such a partial is refused
// unless --overwrite is given.
TEST_F(HostRecords, DownloadGoesThroughAPartialOfItsOwn) {
    const std::string name = "/mnt/sd/rec/" + Today("%Y%m%d") + "/CH1_081000_00001.264";
    // Same day but another channel and start time. Its info is written with the size of the wanted
    // recording, so the recording line alone tells the two apart.
    const std::string other = "/mnt/sd/rec/" + Today("%Y%m%d") + "/CH0_080000_00000.264";
    // Builds the text of a .part.info file. It names the device, SIM00001, and not the vehicle
    // number FV-00002 that the command is given.
    auto info = [](const std::string& recording, const char* size) {
        return "fleethost partial download\ndevice SIM00001\nrecording " + recording + "\nsize " + size + "\n";
    };
    fleethost::RecordCommand down;
    down.kind = fleethost::RecordCommand::Download;
    down.vehicle = "FV-00002";
    down.file = name;
    down.to = m_dir + "/out/first.264";
    int code = -1;
    std::string text = Run(down, &code);
    ASSERT_EQ(code, 0) << text;
    // The bytes of an undisturbed download serve as the reference for the cases below.
    const std::string whole = FileBytes(down.to);
    ASSERT_EQ(whole.size(), 200037u);
    // 15 characters and 100 zero bytes, 115 in all. The zeros are appended by count because a
    // string built from a literal would end at the first one.
    const std::string unrelated = "SQLite format 3" + std::string(100, '\0');

    // One starting state and its expected outcome. The resumed partial is a true prefix of 70001
    // bytes, so appending the other 130036 gives the whole file. The stale partials are filled
    // with 'x' instead, so if any of their bytes were kept, the comparison with the whole would
    // fail.
    struct Case {
        const char* name;
        std::string path, part, info;  // what is there before (empty: nothing)
        bool overwrite;
        int code;
        const char* says;
        // Empty means that PATH must not exist afterwards, as when a foreign partial is refused.
        std::string pathAfter;  // the file at PATH after the run
    } cases[] = {
        {"fresh", "", "", "", false, 0, "downloaded ", whole},
        {"own partial resumed", "", whole.substr(0, 70001), info(name, "200037"), false, 0,
         "resuming from 70001 of 200037 bytes in ", whole},
        {"partial of another recording", "", std::string(70001, 'x'), info(other, "200037"), false, 0,
         "held part of another recording; starting afresh", whole},
        {"partial of another size", "", std::string(70001, 'x'), info(name, "70001"), false, 0,
         "held part of another recording; starting afresh", whole},
        {"unrelated file refused", unrelated, "", "", false, 1, "is there already; it is not replaced", unrelated},
        {"unrelated file overwritten", unrelated, "", "", true, 0, "downloaded ", whole},
        {"unrelated partial refused", "", unrelated, "", false, 1, "is not a partial download of fleethost's", ""},
        {"unrelated partial overwritten", "", unrelated, "", true, 0, "downloaded ", whole},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number of its own for each case, case0.264 to case7.264, so that no case finds files
        // left by an earlier one.
        const std::string path = m_dir + "/out/case" + std::to_string(n++) + ".264";
        if (!c.path.empty()) WriteFile(path, c.path);
        if (!c.part.empty()) WriteFile(path + ".part", c.part);
        if (!c.info.empty()) WriteFile(path + ".part.info", c.info);
        down.to = path;
        // The command is reused from case to case, so the flag is set both ways; otherwise an
        // overwrite would carry over into the refusal that follows it.
        down.overwrite = c.overwrite;
        text = Run(down, &code);
        EXPECT_EQ(code, c.code) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(Exists(path), !c.pathAfter.empty());
        if (!c.pathAfter.empty()) {
            // Compared inside EXPECT_TRUE so that a mismatch reports a size and does not print
            // 200037 binary bytes.
            EXPECT_TRUE(FileBytes(path) == c.pathAfter) << FileBytes(path).size() << " bytes";
        }
        if (c.code == 0) {
            EXPECT_FALSE(Exists(path + ".part"));
            EXPECT_FALSE(Exists(path + ".part.info"));
        } else if (!c.part.empty()) {
            EXPECT_TRUE(FileBytes(path + ".part") == c.part) << "a refused partial is left as it was";
        }
    }
}

// A command for a vehicle the registry does not hold ends with that said,
// whatever the command.
TEST_F(HostRecords, CommandsForAnUnknownVehicleSaySoAndFail) {
    // Today's date, needed for the last search, which must find recordings.
    const std::string day = Today("%Y-%m-%d");
    std::vector<std::pair<const char*, fleethost::Options>> cases;
    fleethost::Options o;
    o.records.kind = fleethost::RecordCommand::Search;
    o.records.vehicle = "NOPE";
    o.records.date = "2026-01-01";
    // The options are copied into the list, so o can go on being changed for the next case.
    cases.emplace_back("search", o);
    o.records.kind = fleethost::RecordCommand::Download;
    o.records.file = "/mnt/sd/rec/a.264";
    o.records.to = m_dir + "/out/a.264";
    cases.emplace_back("download", o);
    o.records = {};
    // Parsing checks the form of the argument, not the registry, so NOPE is accepted here and has
    // to fail in the run.
    ASSERT_TRUE(fleethost::ParsePlaybackArg("NOPE:1:" + day, &o.records));
    cases.emplace_back("playback", o);
    // Clears the playback command so that the media command is the one left in the options.
    o.records = {};
    o.media.kind = fleethost::MediaCommand::Snapshot;
    o.media.vehicle = "NOPE";
    o.media.to = m_dir + "/out/a.jpg";
    cases.emplace_back("snapshot", o);
    o.media.kind = fleethost::MediaCommand::Talk;
    // The test creates no in.wav, so the expected error also shows that the unknown vehicle is
    // what gets reported, not the missing input.
    o.media.from = m_dir + "/out/in.wav";
    cases.emplace_back("talk", o);
    for (const auto& [name, options] : cases) {
        SCOPED_TRACE(name);
        int code = -1;
        fleethost::Summary s;
        const std::string text = Run(options, &code, nullptr, &s);
        EXPECT_EQ(code, 1) << text;
        // Compared whole: the five commands must end with the same words.
        EXPECT_EQ(s.error, "no vehicle or device NOPE in the registry");
        EXPECT_EQ(text.find("recordings of"), std::string::npos) << text;
        // The download must fail before it leaves a partial behind.
        EXPECT_FALSE(Exists(m_dir + "/out/a.264.part"));
    }
    // The device number of a vehicle is known as well as its vehicle number.
    o = {};
    o.records.kind = fleethost::RecordCommand::Search;
    o.records.vehicle = "SIM00001";
    o.records.date = day;
    int code = -1;
    const std::string text = Run(o, &code);
    EXPECT_EQ(code, 0) << text;
    // The heading repeats the number that was typed, so here the device number stands in both
    // places.
    EXPECT_NE(text.find("recordings of SIM00001 (device SIM00001) on " + day + ": 4\n"), std::string::npos) << text;
}

TEST(HostRecordArgs, ServerNamesStayInsideTheFolderAndDatesAreReal) {
    // Either kind of slash ends a folder part, and what follows the last one is the name. Control
    // characters and leading dots become underscores one for one, so ...x gives ___x, while inner
    // dots stay. An empty result means that the server's name offers no usable file name, as with
    // a/.. or x/.
    const std::pair<const char*, const char*> names[] = {
        {"/mnt/sd/a.264", "a.264"}, {"..\\..\\etc\\x", "x"}, {"b.264", "b.264"},
        {"a/..", ""},              {"a/.", ""},             {"x/", ""},
        {"", ""},                  {"..", ""},
        // No control characters, no hidden files.
        {"/rec/\x1b[2Jx.264", "_[2Jx.264"}, {"a\nb\r.264", "a_b_.264"}, {".bashrc", "_bashrc"},
        {"/rec/...x", "___x"},           {"x\x7f", "x_"},                {"a.b.264", "a.b.264"}};
    for (const auto& [server, local] : names) EXPECT_EQ(fleethost::LocalNameInFolder(server), local) << server;
    // Printed names carry no control characters to the terminal.
    const std::pair<const char*, const char*> printed[] = {
        {"/rec/\x1b]0;owned\x07" "a.264", "/rec/\\x1b]0;owned\\x07a.264"},
        {"a\nb", "a\\x0ab"},
        {"D:\\rec\\a.264", "D:\\rec\\a.264"},
        {"caf\xc3\xa9.264", "caf\xc3\xa9.264"}};
    // Unlike local names, printed ones keep the information: a control byte becomes \x and two hex
    // digits, so a newline shows as \x0a. Backslashes and UTF-8 bytes pass unchanged.
    for (const auto& [server, shown] : printed) EXPECT_EQ(fleethost::Shown(server), shown) << shown;
    int y, m, d;
    EXPECT_TRUE(fleethost::ParseDate("2024-02-29", &y, &m, &d));
    // 2024 * 10000 + 2 * 100 + 29 = 20240229 checks the three parts at once.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    // Besides impossible days, a short year and trailing text, this refuses 1999-12-31, a real
    // day, so the accepted years start later than 1999.
    for (const char* bad : {"2023-02-29", "2026-13-01", "2026-04-31", "26-01-01", "2026-01-01x", "1999-12-31"})
        EXPECT_FALSE(fleethost::ParseDate(bad, &y, &m, &d)) << bad;
    std::string v, rest;
    // The split is at the first colon, so a file name may hold colons itself. Both halves must be
    // non-empty.
    EXPECT_TRUE(fleethost::SplitVehicleArg("FV-1:/a:b", &v, &rest));
    EXPECT_EQ(v, "FV-1");
    EXPECT_EQ(rest, "/a:b");
    EXPECT_FALSE(fleethost::SplitVehicleArg(":x", &v, &rest));
    EXPECT_FALSE(fleethost::SplitVehicleArg("x:", &v, &rest));
}

TEST_F(HostRecords, PlaybackSavesTheServedFramesAndPlaysTheTrack) {
    fleethost::RecordCommand c;
    ASSERT_TRUE(fleethost::ParsePlaybackArg("FV-00002:1:" + Today("%Y-%m-%d"), &c));
    c.save = m_dir + "/out/playback.rec";
    std::shared_ptr<const sim::PlaybackRecording> served;
    int code = -1;
    // Copying the shared pointer keeps the recording alive after the run has ended, for the
    // comparison with the saved file.
    std::string text =
        Run(c, &code, [&](const _tagGPSFile&, std::shared_ptr<const sim::PlaybackRecording> r) { served = r; });
    ASSERT_EQ(code, 0) << text;
    const std::string name = "/mnt/sd/rec/" + Today("%Y%m%d") + "/CH1_081000_00001.264";
    // The figures agree with each other: 5990 frames in 599 s are 10 a second, and the 5989 gaps
    // of 0.1 s between them make 598.9 s. 300 key frames fit one in every 20, counted from the
    // first.
    EXPECT_NE(text.find("saved " + name + " of FV-00002 channel 1: 5990 video frames (300 key), 598.9 s, 599 GPS "
                        "points"),
              std::string::npos)
        << text;
    ASSERT_TRUE(served);
    // The saved file: the 284-byte head, then every served frame with its type and stamp.
    const std::string file = FileBytes(c.save);
    ASSERT_GE(file.size(), 284u);
    uint32_t magic;
    std::memcpy(&magic, file.data(), 4);
    EXPECT_EQ(magic, 0x40000001u);
    // A frame is a 16-byte header, with type at 0, length at 4 and stamp at 8, followed by its
    // payload, so the first payload starts at 300. The loop condition keeps the header reads
    // within the file.
    size_t at = 284, i = 0;
    for (; at + 16 <= file.size() && i < served->Frames().size(); ++i) {
        const auto& f = served->Frames()[i];
        uint32_t type, length;
        uint64_t stamp;
        std::memcpy(&type, &file[at], 4);
        std::memcpy(&length, &file[at + 4], 4);
        std::memcpy(&stamp, &file[at + 8], 8);
        ASSERT_EQ(type, f.code) << i;
        ASSERT_EQ(stamp, f.stamp) << i;
        // compare stops at the end of the file, so a payload cut short differs from the served
        // bytes and does not cause a read past the end.
        ASSERT_EQ(file.compare(at + 16, length, served->Bytes(f)), 0) << i;
        at += 16 + length;
    }
    // The loop ends when either side runs out. Together the two checks show that no served frame
    // is missing and that nothing follows the last one.
    EXPECT_EQ(i, served->Frames().size());
    EXPECT_EQ(at, file.size());

    // Played without a window: the frames and the track.
    c.save.clear();
    // With no save path the same command reports played in place of saved, with the same counts.
    text = Run(c, &code);
    ASSERT_EQ(code, 0) << text;
    EXPECT_NE(text.find("played " + name + " of FV-00002 channel 1: 5990 video frames (300 key), 598.9 s, 599 GPS "
                        "points"),
              std::string::npos)
        << text;
    double lat0, lng0;
    served->Position(0, &lat0, &lng0);
    char track[64];
    // Formatted to six decimals like the printed line. The match ends at the word to, so the start
    // of the track is checked and its end is not.
    std::snprintf(track, sizeof(track), "track: %.6f,%.6f to ", lat0, lng0);
    EXPECT_NE(text.find(track), std::string::npos) << text;

    // A channel without recordings, and arguments that are not VEHICLE:CHANNEL:DATE.
    ASSERT_TRUE(fleethost::ParsePlaybackArg("FV-00002:7:" + Today("%Y-%m-%d"), &c));
    // Channel 7 is a valid argument, so this failure comes from the run and not from parsing.
    text = Run(c, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(text.find("holds no recording of channel 7"), std::string::npos) << text;
    // In turn: no date, a channel too high, a channel that is no number, no vehicle, a day that
    // does not exist and an empty channel.
    for (const char* bad : {"FV-1:0", "FV-1:16:2026-01-01", "FV-1:x:2026-01-01", ":0:2026-01-01", "FV-1:0:2026-02-30",
                            "FV-1::2026-01-01"})
        EXPECT_FALSE(fleethost::ParsePlaybackArg(bad, &c)) << bad;
}

}  // namespace
