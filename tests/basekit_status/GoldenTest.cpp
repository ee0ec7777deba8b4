// Golden table of live records: each row gives a 72-byte record in hex, the
// server generation, the device and the configuration, and the exact status,
// alarm and extra texts (data/status_golden.txt).
#include <fstream>
#include <sstream>

#include "StatusFixture.h"

namespace statustest {
namespace {

// Replays recorded rows through the status formatter and compares the three resulting texts
// exactly. LoadRows splits the data file into Row values; for each one the test rebuilds the
// fixture, applies the options, makes a vehicle with one device and copies the hex bytes into its
// state. The state goes to the vehicle before formatting, so record and device agree. Options must
// be applied first, because they set both global settings and the fields of the device record.
struct Row {
    std::string name, options, hex;
    std::wstring status, alarm, extra;
};

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<Row> LoadRows(const std::string& path) {
    std::vector<Row> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t start = 0;
        for (;;) {
            // An empty column needs two spaces between its bars: the search resumes after the
            // whole separator, so bars with one space between them do not split.
            const std::size_t bar = line.find(" | ", start);
            f.push_back(Trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos) break;
            start = bar + 3;
        }
        while (f.size() < 6) f.emplace_back();
        // Missing trailing columns were filled with empty strings, so a row may leave out texts it
        // expects to be empty.
        rows.push_back({f[0], f[1], f[2], platform::Utf8ToWide(f[3]), platform::Utf8ToWide(f[4]),
                        platform::Utf8ToWide(f[5])});
    }
    return rows;
}

// Takes exactly two digits per byte, in memory order; another length returns false and leaves g
// untouched. std::stoi throws on a pair that does not start with a number.
bool FromHex(const std::string& hex, _tagGPSVehicleGps& g) {
    if (hex.size() != 2 * sizeof(g)) return false;
    auto* p = reinterpret_cast<uint8_t*>(&g);
    for (std::size_t i = 0; i < sizeof(g); ++i) p[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return true;
}

class GoldenTest : public StatusTest {};

TEST_F(GoldenTest, RecordsGiveExactTexts) {
    const std::vector<Row> rows = LoadRows(modeltest::SourceDir() + "/tests/basekit_status/data/status_golden.txt");
    // A file that cannot be opened yields no rows, and the loop would then pass without checking
    // anything.
    ASSERT_GE(rows.size(), 30u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh settings and vehicle for each row.
        TearDown();
        // The pairs stay balanced: the first TearDown ends the set-up made by the framework, and
        // the framework tears down the last one.
        SetUp();
        int kind = 2, proto = 0, disk = 1, cap = 0;
        bool v6 = false;
        _tagGPSVehicleStateExDataAlarm ex{};
        bool hasEx = false;
        // -1 means the row does not say, and the expected value is then taken from the alarm text.
        int inAlarm = -1;
        std::istringstream tokens(row.options);
        std::string t;
        while (tokens >> t) {
            if (t == "v6") v6 = true;
            else if (t == "peoplesvr") modelsettings::SetPeopleMode(true, false);
            else if (t.rfind("inalarm=", 0) == 0) inAlarm = std::stoi(t.substr(8));
            else if (t.rfind("kind=", 0) == 0) kind = std::stoi(t.substr(5));
            else if (t.rfind("proto=", 0) == 0) proto = std::stoi(t.substr(6));
            else if (t.rfind("disk=", 0) == 0) disk = std::stoi(t.substr(5));
            else if (t.rfind("cap=", 0) == 0) cap = std::stoi(t.substr(4), nullptr, 0);
            else if (t.rfind("shield=", 0) == 0) modelsettings::SetAlarmShielded(std::stoi(t.substr(7)), true);
            else if (t.rfind("ver=", 0) == 0) modelsettings::SetVersionBit(std::stoi(t.substr(4)), true);
            else if (t.rfind("item:", 0) == 0) {
                // For item:147=1, eq is 8, so the id is the three characters from 5 and the value
                // starts at 9.
                const auto eq = t.find('=');
                modelsettings::SetConfigItem(std::stoi(t.substr(5, eq - 5)), std::stoi(t.substr(eq + 1)));
            } else if (t.rfind("ex=", 0) == 0) {
                hasEx = true;
                std::istringstream pairs(t.substr(3));
                std::string pair;
                while (std::getline(pairs, pair, ',')) {
                    const auto colon = pair.find(':');
                    const int32_t value = std::stoi(pair.substr(colon + 1));
                    // Each pair is byte offset:value and writes four bytes, so the offset must
                    // leave room for them in Bytes.
                    std::memcpy(ex.Bytes + std::stoi(pair.substr(0, colon)), &value, sizeof(value));
                }
            } else {
                ADD_FAILURE() << "unknown option " << t;
            }
        }
        // Waits until the options are read, since v6 may stand anywhere among them.
        modelsettings::SetServer(false, !v6);
        _tagGPSVehiDevRelation r = modeltest::DevRecord("D1", 1);
        r.DevKind = kind;
        r.Protocol = static_cast<int8_t>(proto);
        r.DiskType = static_cast<int8_t>(disk);
        // cap= is parsed with base 0, so 0x81 and 129 are the same. std::stoi throws above
        // 0x7FFFFFFF.
        r.Capability = static_cast<uint32_t>(cap);
        r.Online = 1;
        CVehicleBase* v = MakeVehicle("V1", {r}, kind == 3 ? 3 : 1);
        if (hasEx) v->SetGPSVehicleStateExData(ex);
        _GPSVehicleState state = modeltest::State("D1", modeltest::T(2026, 6, 15, 11, 59, 0));
        ASSERT_TRUE(FromHex(row.hex, state.Gps)) << row.hex;
        // FromHex overwrote the time as well; setting it again makes the time bytes in the row
        // irrelevant.
        state.Gps.Time = modeltest::T(2026, 6, 15, 11, 59, 0);
        v->UpdateVehiRunning(&state, 0);
        CDevBase* dev = v->GetDevList().front();
        const Texts got = Format(state.Gps, dev);
        EXPECT_EQ(Narrow(got.status), Narrow(row.status));
        EXPECT_EQ(Narrow(got.alarm), Narrow(row.alarm));
        EXPECT_EQ(Narrow(got.extra), Narrow(row.extra));
        // The alarm test agrees with the alarm text unless the row says otherwise.
        if (inAlarm < 0) inAlarm = got.alarm.empty() ? 0 : 1;
        EXPECT_EQ(CGPSStatusParse(state.Gps).IsAlarmStatus(dev), inAlarm);
    }
}

}  // namespace
}  // namespace statustest
