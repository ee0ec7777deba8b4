// Hostile alarm records: every type code, out-of-range sub-types and parameters,
// 8-bit texts that fill their field without a NUL or are no valid UTF-8 or GBK,
// tiny buffers, and plug-ins without any language file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "AlarmFixture.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "fuzz/FormatHarness.h"

using namespace alarmtest;

namespace {
alarmfuzz::Exports ExportsOf(Plugin& p) { return {p.PA_IsShowAlarm, p.PA_FormatAlarmString, p.PA_GetAlarmHandle}; }
}  // namespace

class BadInputTest : public AlarmFixture {};

TEST_F(BadInputTest, EveryTypeCodeWithExtremeFieldsAndFullTexts) {
    Vehicles fleet;
    fleet.Add(7, 12);
    Base().Start();
    Plus().Start();
    const alarmfuzz::Exports plugins[] = {ExportsOf(Base()), ExportsOf(Plus())};
    // Full 256-byte texts without NUL: invalid UTF-8 and GBK lead bytes.
    std::vector<uint8_t> bytes(4 + sizeof(_GPSVehicleAlarm));
    for (int type = -32768; type <= 32767; type += (type > -200 && type < 1000) ? 1 : 97) {
        for (int variant = 0; variant < 3; ++variant) {
            _GPSVehicleAlarm item;
            std::memset(&item, variant == 0 ? 0xFF : variant == 1 ? 0x81 : 0x00, sizeof(item));
            item.AlarmType = static_cast<int16_t>(type);
            if (variant == 2) {
                item.AlarmInfo = -32768;
                for (int& p : item.Param) p = INT32_MIN;
            }
            bytes[0] = static_cast<uint8_t>(variant);
            bytes[1] = 0;
            bytes[2] = variant == 1 ? 0 : 1;   // 256 or 257 units: the cut lands inside a text
            bytes[3] = variant == 1 ? 1 : 0;
            std::memcpy(bytes.data() + 4, &item, sizeof(item));
            alarmfuzz::RunOnce(plugins, 2, bytes.data(), bytes.size());
        }
    }
}

TEST_F(BadInputTest, RandomItemsReplayThroughTheFuzzHarness) {
    Vehicles fleet;
    fleet.Add(7, 12);
    const std::string alias = dir.file("alias.ini");
    WriteFile(alias, "[TestServer]\nEnable=1\nCount=1\nWord1=lab\n");
    CMgrAppInfo::GetInstance()->SetAliasFile(W(alias));
    CMgrAppInfo::GetInstance()->SetLoginInfo(L"10.0.0.5", 6605, L"", L"u", L"pw", L"lab");
    Base().Start();
    Plus().Start();
    const alarmfuzz::Exports plugins[] = {ExportsOf(Base()), ExportsOf(Plus())};
    std::mt19937 rng(20261227);
    std::vector<uint8_t> bytes(4 + sizeof(_GPSVehicleAlarm));
    for (int run = 0; run < 20000; ++run) {
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        // Mostly codes the plug-ins know, so that their formatters run.
        const int16_t type = static_cast<int16_t>(run % 4 == 0 ? 113 : rng() % 700 - 100);
        std::memcpy(bytes.data() + 4 + offsetof(_GPSVehicleAlarm, AlarmType), &type, sizeof(type));
        const int16_t sub = static_cast<int16_t>(rng() % 120 - 10);
        if (type == 113) std::memcpy(bytes.data() + 4 + offsetof(_GPSVehicleAlarm, AlarmInfo), &sub, sizeof(sub));
        bytes[1] = run % 2 ? 7 : 0;  // device 70 or none
        const size_t size = run % 7 == 0 ? rng() % bytes.size() : bytes.size();
        alarmfuzz::RunOnce(plugins, 2, bytes.data(), size);
    }
    CMgrAppInfo::GetInstance()->SetAliasFile(L"");
}

// The seed corpus of the libFuzzer target (tests/alarm/fuzz/corpus) holds the
// harness's invariants under both plug-ins.
TEST_F(BadInputTest, SeedCorpusRunsThroughTheFuzzHarness) {
    Vehicles fleet;
    fleet.Add(7, 12);
    Base().Start();
    Plus().Start();
    const alarmfuzz::Exports plugins[] = {ExportsOf(Base()), ExportsOf(Plus())};
    int seeds = 0;
    for (const auto& e : std::filesystem::directory_iterator(FLEET_SOURCE_DIR "/tests/alarm/fuzz/corpus")) {
        std::ifstream f(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        alarmfuzz::RunOnce(plugins, 2, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 8);
}

TEST_F(BadInputTest, TextsAreReadWithinTheirFields) {
    Plus().Start();
    Base().Start();
    Item item(113, 17);
    std::memset(item.a.Text1, 'a', sizeof(item.a.Text1));
    std::memset(item.a.Text2, 'b', sizeof(item.a.Text2));
    // The fields after each text are not zero: a read past the text would show them.
    item.a.AlarmValue = 0x6363;
    item.a.AlarmValue2 = 0x6464;
    EXPECT_EQ(std::string(256, 'a') + std::string(256, 'b'), Format(Plus(), item, 0, 0, 600).detail);
    Item utf8 = Item(113, 99).P(1);
    std::memset(utf8.a.Text1, 'u', sizeof(utf8.a.Text1));
    utf8.a.AlarmValue = 0x6363;
    EXPECT_EQ("P84216(" + std::string(256, 'u') + ")", Format(Plus(), utf8, 0, 0, 600).detail);
    // Invalid UTF-8 in an area name and invalid GBK in a file name become U+FFFD, never more bytes.
    const std::string area = Format(Base(), Item(221).P(1, 2, 3).Text1("\xff\xfe"), 0).detail;
    EXPECT_NE(std::string::npos, area.find("T84152(\xef\xbf\xbd")) << area;
    Item storage = Item(137, 1);
    std::memset(storage.a.Text1, 0x81, sizeof(storage.a.Text1));
    const std::string text = Format(Base(), storage, 0, 0, 2000).detail;
    EXPECT_EQ(0u, text.find("T31209:1,T31210:"));
    EXPECT_LT(text.size(), 256u * 3 + 40);
}

TEST_F(BadInputTest, WithoutAnyLanguageFile) {
    Plugin& p = Base();
    std::filesystem::remove_all(platform::FolderOf(p.path()) + "language");
    EXPECT_EQ(0, p.PA_SetModule(p.handle()));
    EXPECT_EQ(0, p.PA_SetLangPath(L"english"));
    EXPECT_EQ(0, p.PA_Initialize());
    // Empty texts: a paired type is a blank between two empty words, literals stay.
    EXPECT_EQ(" ", Format(p, Item(1)).name);
    EXPECT_EQ("(9999)", Format(p, Item(9999)).name);
    EXPECT_EQ("(113)", Format(p, Item(113)).name);
    EXPECT_EQ("(X )", "(" + Format(p, Item(3, 0x0009)).detail + ")");  // empty fault texts add nothing
    std::vector<std::string> names;
    p.PA_GetAlarmShield(&names, [](void* c, const _tagAlarmShieldInfo* s) {
        static_cast<std::vector<std::string>*>(c)->push_back(Utf16Name(s->szName));
    });
    ASSERT_EQ(215u, names.size());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "IO_1"));
    // Nothing has a name of the plug-in's own, so the all-types link list holds the literal
    // IO names and basekit's term only.
    std::vector<int> links;
    p.PA_GetAlarmLinkInfo(0, &links, [](void* c, const _tagAlarmLinkInfo* l) {
        static_cast<std::vector<int>*>(c)->push_back(l->nAlarmType);
    });
    EXPECT_EQ(std::vector<int>({19, 20, 21, 22, 23, 24, 25, 26, 41, 42, 43, 44, 249}), links);  // 249: basekit's term
    Plugin& plus = Plus();
    std::filesystem::remove_all(platform::FolderOf(plus.path()) + "language");
    plus.Start();
    EXPECT_EQ("Unknow(1)", Format(plus, Item(113, 1)).name);
    EXPECT_EQ(0, plus.PA_FindAlarmShield((1 << 16) | 113, nullptr));  // no name, no entry
}
