// Loading the plug-ins, their exports, the language look-up beside the module,
// the registry's shield list, and the separate language tables of one process.
#include <elf.h>
#include <link.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "AlarmFixture.h"
#include "basekit/foundation/core/UserNotices.h"
#include "basekit/foundation/switches/LanguageTerm.h"

using namespace alarmtest;

namespace {

std::vector<_tagAlarmShieldInfo> Shields(Plugin& p) {
    std::vector<_tagAlarmShieldInfo> out;
    EXPECT_EQ(0, p.PA_GetAlarmShield(&out, [](void* c, const _tagAlarmShieldInfo* info) {
        static_cast<std::vector<_tagAlarmShieldInfo>*>(c)->push_back(*info);
    }));
    return out;
}

std::string Name(const char16_t* field) { return Utf16Name(field); }

// The names of the dynamic symbols a loaded library defines.
std::set<std::string> DefinedSymbols(void* handle) {
    struct link_map* map = nullptr;
    std::set<std::string> names;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return names;
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    const ElfW(Word)* hash = nullptr;
    const ElfW(Word)* gnuHash = nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB) symtab = reinterpret_cast<const ElfW(Sym)*>(d->d_un.d_ptr);
        if (d->d_tag == DT_STRTAB) strtab = reinterpret_cast<const char*>(d->d_un.d_ptr);
        if (d->d_tag == DT_HASH) hash = reinterpret_cast<const ElfW(Word)*>(d->d_un.d_ptr);
        if (d->d_tag == DT_GNU_HASH) gnuHash = reinterpret_cast<const ElfW(Word)*>(d->d_un.d_ptr);
    }
    if (!symtab || !strtab) return names;
    size_t count = 0;
    if (hash) {
        count = hash[1];
    } else if (gnuHash) {
        const uint32_t buckets = gnuHash[0], base = gnuHash[1], bloom = gnuHash[2];
        const uint32_t* bucket = gnuHash + 4 + bloom * (sizeof(ElfW(Addr)) / 4);
        const uint32_t* chain = bucket + buckets;
        uint32_t last = 0;
        for (uint32_t i = 0; i < buckets; ++i) last = std::max(last, bucket[i]);
        if (last >= base) {
            while ((chain[last - base] & 1) == 0) ++last;
            count = last + 1;
        }
    }
    // Local entries (the linker may keep some in the table, as under the
    // sanitizers) cannot be looked up from outside: only global and weak ones
    // are exports.
    for (size_t i = 0; i < count; ++i)
        if (symtab[i].st_shndx != SHN_UNDEF && symtab[i].st_name != 0 &&
            ELF64_ST_BIND(symtab[i].st_info) != STB_LOCAL)
            names.insert(strtab + symtab[i].st_name);
    return names;
}

const std::set<std::string> kCommonExports = {
    "PA_SetModule",       "PA_SetLangPath",    "PA_Initialize",      "PA_UnInitialize",    "PA_SendMsg",
    "PA_IsShowAlarm",     "PA_FormatAlarmString", "PA_GetAlarmLinkInfo", "PA_SetAlarmActionFilePath",
    "PA_GetDevAction",    "PA_SetDevAction",   "PA_GetDefultAction", "PA_SetDefultAction", "PA_UpdateAction",
    "PA_GetAlarmShield",  "PA_FindAlarmShield", "PA_GetAlarmHandle"};

}  // namespace

class LoadTest : public AlarmFixture {};

TEST_F(LoadTest, EachPluginExportsExactlyItsPaNames) {
    std::set<std::string> base = kCommonExports;
    base.insert("PA_AnalyMultiAlarm");
    EXPECT_EQ(base, DefinedSymbols(Base().handle()));
    EXPECT_EQ(kCommonExports, DefinedSymbols(Plus().handle()));
    EXPECT_EQ(nullptr, Plus().PA_AnalyMultiAlarm);
    EXPECT_EQ(0, Base().PA_SendMsg(1, 2, 3));
    EXPECT_EQ(1, Plus().PA_SendMsg(1, 2, 3));
}

TEST_F(LoadTest, LanguageComesFromTheFolderBesideTheModule) {
    Plugin& p = Base();
    // Without a module handle nothing loads.
    EXPECT_EQ(1, p.PA_SetLangPath(L"english"));
    ASSERT_EQ(0, p.PA_SetModule(p.handle()));
    // An unknown name falls back to "english" from the same folder.
    EXPECT_EQ(0, p.PA_SetLangPath(L"nosuch"));
    ASSERT_EQ(0, p.PA_Initialize());
    EXPECT_EQ("T31003 T31019", Format(p, Item(1)).name);

    // Another language of the folder, then a rebuild names in it.
    WriteLanguageFile(platform::FolderOf(p.path()) + "language/second", "S");
    EXPECT_EQ(0, p.PA_SetLangPath(L"second"));
    // Texts change at once, registry names at the next build.
    EXPECT_EQ("T31003 S31019", Format(p, Item(1)).name);
    ASSERT_EQ(0, p.PA_Initialize());
    EXPECT_EQ("S31003 S31019", Format(p, Item(1)).name);

    // Names that reach outside the folder count as missing: "english" is taken.
    for (const wchar_t* bad : {L"../second", L"/etc/passwd", L"language/second", L"..", L""}) {
        EXPECT_EQ(0, p.PA_SetLangPath(bad));
        EXPECT_EQ("T31206", Format(p, Item(196)).name) << platform::WideToUtf8(bad);
        EXPECT_EQ(0, p.PA_SetLangPath(L"second"));
        EXPECT_EQ("S31206", Format(p, Item(196)).name);
    }

    // With no english file either, the current language stays.
    std::filesystem::remove(platform::FolderOf(p.path()) + "language/english");
    EXPECT_EQ(0, p.PA_SetLangPath(L"nosuch"));
    EXPECT_EQ("S31206", Format(p, Item(196)).name);
}

// A language file that is missing or holds no texts is told once, with the
// plug-in, the file and what the names fall back to; a name the folder lacks is
// told with the file taken instead. (What the names are then is
// BadInputTest.WithoutAnyLanguageFile.)
TEST_F(LoadTest, MissingOrUnreadableLanguageFilesAreToldOnce) {
    Plugin& p = Base();
    ASSERT_EQ(0, p.PA_SetModule(p.handle()));
    const std::string folder = platform::FolderOf(p.path()) + "language";
    const std::string english = folder + "/english";
    const std::string lost = "; alarm names and details are shown without its texts (some names are empty)";
    std::string random;
    for (int i = 0; i < 4096; ++i) random.push_back(static_cast<char>((i * 7919) >> 3));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const wchar_t* language;
        std::vector<std::string> told;
    } cases[] = {
        {"a file that is there", [] {}, L"english", {}},
        {"a language the folder lacks", [] {}, L"french",
         {"alertbase: language file \"french\" is not in " + folder + "; english is used"}},
        {"random bytes", [&] { ASSERT_TRUE(platform::WriteWholeFile(english, random)); }, L"english",
         {"alertbase: language file " + english + " holds no texts in section STRING" + lost}},
        {"no file", [&] { std::filesystem::remove(english); }, L"english",
         {"alertbase: language file " + english + " is missing" + lost}},
    };
    TakeUserNotices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        platform::FlushProfileCache();
        EXPECT_EQ(0, p.PA_SetLangPath(c.language));
        EXPECT_EQ(0, p.PA_SetLangPath(c.language));  // told once however often it is loaded
        std::vector<std::string> told;
        for (const std::wstring& t : TakeUserNotices()) told.push_back(platform::WideToUtf8(t));
        EXPECT_EQ(c.told, told);
    }
}

TEST_F(LoadTest, ShieldListHoldsEveryTypeOnceInSignedOrder) {
    Plugin& p = Base();
    p.Start();
    const auto shields = Shields(p);
    ASSERT_EQ(215u, shields.size());
    EXPECT_EQ(-100, shields.front().nAlarmType);
    EXPECT_EQ("T31297", Name(shields.front().szName));
    for (size_t i = 1; i < shields.size(); ++i) EXPECT_LT(shields[i - 1].nAlarmType, shields[i].nAlarmType);

    _tagAlarmShieldInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    ASSERT_EQ(1, p.PA_FindAlarmShield(85, &info));
    EXPECT_EQ(45, info.nAlarmType);
    EXPECT_EQ(85, info.nEndType);
    EXPECT_EQ("T30052", Name(info.szName));
    EXPECT_EQ(1, p.PA_FindAlarmShield(45, nullptr));
    // 95 is 45 + 50 but no code of the table; 414 and 428-435 lie between registered neighbours.
    for (int code : {95, 113, 414, 428, 435, 9999, 232}) {
        std::memset(&info, 0xAB, sizeof(info));
        EXPECT_EQ(0, p.PA_FindAlarmShield(code, &info)) << code;
        EXPECT_EQ(static_cast<int32_t>(0xABABABAB), info.nAlarmType);
    }
    // Pairs and singles: 17 and 67 stand alone, 151 ends with 152, 130 has no end.
    const std::vector<std::array<int, 2>> pairs = {{17, -1}, {67, -1}, {151, 152}, {196, 197}, {130, -1}, {1, 51}};
    for (const auto& [start, end] : pairs) {
        ASSERT_EQ(1, p.PA_FindAlarmShield(start, &info));
        EXPECT_EQ(start, info.nAlarmType);
        EXPECT_EQ(end, info.nEndType) << start;
    }
}

TEST_F(LoadTest, BeforeInitialiseTheRegistryIsEmpty) {
    Plugin& p = Base();
    ASSERT_EQ(0, p.PA_SetModule(p.handle()));
    ASSERT_EQ(0, p.PA_SetLangPath(L"english"));
    EXPECT_EQ(0, p.PA_IsShowAlarm(Item(1).body()));
    EXPECT_TRUE(Shields(p).empty());
    EXPECT_EQ(0, p.PA_FindAlarmShield(1, nullptr));
    _tagAlarmBaseAction action{};
    action.AlarmType = 1;
    EXPECT_EQ(1, p.PA_GetDevAction(&action));
    // Names fall back; special names still work.
    EXPECT_EQ("T31001(1)", Format(p, Item(1)).name);
    EXPECT_EQ("T31206", Format(p, Item(196)).name);
    // After UnInitialize everything keeps working.
    ASSERT_EQ(0, p.PA_Initialize());
    EXPECT_EQ(0, p.PA_UnInitialize());
    EXPECT_EQ(1, p.PA_IsShowAlarm(Item(1).body()));
}

TEST_F(LoadTest, PersonOnlyServerRegistersThePeopleTypes) {
    CSvrVer::GetInstance()->SetSvrMode(1001);
    Plugin& p = Base();
    p.Start();
    std::vector<int> codes;
    for (const auto& s : Shields(p)) codes.push_back(s.nAlarmType);
    EXPECT_EQ(std::vector<int>({2, 17, 67, 211, 302}), codes);
    // alertplus still claims its sub-types there, but offers none.
    Plugin& plus = Plus();
    plus.Start();
    EXPECT_EQ(1, plus.PA_IsShowAlarm(Item(113, 2).body()));
    EXPECT_TRUE(Shields(plus).empty());
}

TEST_F(LoadTest, HiddenTypesAreLeftOutAndTheirMarkDoesNotPassOn) {
    // 2 carries the people mark; hidden, it must not lend it to 3.
    HideTypes("2,11");
    Plugin& p = Base();
    p.Start();
    EXPECT_EQ(0, p.PA_IsShowAlarm(Item(2).body()));
    EXPECT_EQ(0, p.PA_IsShowAlarm(Item(61).body()));  // the end code goes with its type
    EXPECT_EQ(213u, Shields(p).size());
    CSvrVer::GetInstance()->SetSvrMode(1001);
    ASSERT_EQ(0, p.PA_Initialize());
    std::vector<int> codes;
    for (const auto& s : Shields(p)) codes.push_back(s.nAlarmType);
    EXPECT_EQ(std::vector<int>({17, 67, 211, 302}), codes);
}

// Both plug-ins and basekit in one process: three language tables, each with its
// own file and texts.
TEST_F(LoadTest, ThreeLanguageTablesStayThree) {
    Plugin& base = Base();
    Plugin& plus = Plus();
    base.Start();
    plus.Start();
    EXPECT_EQ(L"B1000", CLanguage::GetInstance()->GetString(1000));
    EXPECT_EQ("P1000", Format(plus, Item(113, 1)).name);
    EXPECT_EQ("T31003 T31019", Format(base, Item(1)).name);
    // Switching one plug-in's language leaves the others alone.
    WriteLanguageFile(platform::FolderOf(plus.path()) + "language/second", "Q");
    ASSERT_EQ(0, plus.PA_SetLangPath(L"second"));
    EXPECT_EQ("Q1000", Format(plus, Item(113, 1)).name);
    EXPECT_EQ("T31003 T31019", Format(base, Item(1)).name);
    EXPECT_EQ(L"B1000", CLanguage::GetInstance()->GetString(1000));
    EXPECT_EQ(platform::Utf8ToWide(dir.file("basekit-lang/english")), CLanguage::GetInstance()->GetCurrentFile());
    // basekit's own texts inside a plug-in text come from basekit's table (term 14).
    EXPECT_EQ(platform::WideToUtf8(GetLanguageStr(14)), Format(base, Item(49, 1078)).name);
}

// A new language or login rebuilds the registry while the host's other threads
// name alarms: every name comes whole from the old or the new table.
TEST_F(LoadTest, RebuildWhileOtherThreadsFormat) {
    Plugin& p = Base();
    p.Start();
    WriteLanguageFile(platform::FolderOf(p.path()) + "language/second", "S");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, done{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string name = Format(p, Item(152), -1).name;
                if (name != "T30048" && name != "S30048") bad++;
                if (p.PA_IsShowAlarm(Item(152).body()) != 1) bad++;
                done++;
            }
        });
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(0, p.PA_SetLangPath(i % 2 ? L"english" : L"second"));
        ASSERT_EQ(0, p.PA_Initialize());
    }
    while (done.load() < 200) std::this_thread::yield();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(0, bad.load());
}
