// The configuration store over real INI files in a temporary application folder.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ConfigFixture.h"

namespace {

// Checks the configuration store from both ends: what its reads answer, and what its writes and
// saves leave on disk. A test writes INI files, calls Init or Start so that the store makes new
// records, reads through the store and then looks at the files with Value, HasKey or Read. The
// Init matters because a plain item keeps the value it has loaded, while indexed items and the
// no-cache item look at the file again. Items of the local table and of the host profile accept
// writes once SetConfigLocalSettings or SetRegistryCB has connected them.
class ConfigStoreTest : public ConfigFixture {};

TEST_F(ConfigStoreTest, BackupRestoreAndRanges) {
    const std::string backup = "[CONFIG]\r\nDELAYMINSEC=50\r\n";
    // The backup has to be in place before Start, which copies it to config.ini when that file is
    // absent.
    Write(app + "config.ini.bak", backup);
    Start();
    EXPECT_EQ(Read(ConfigIni()), backup) << "config.ini restored byte for byte";
    // An out-of-range number is not moved to the nearest limit: 50 becomes the default 4000, not
    // the minimum 100.
    EXPECT_EQ(store()->ReadIniInt(CFGID_DELAYMINSEC), 4000) << "50 is below 100..9000";
    EXPECT_EQ(store()->ReadMinInt(27), 100);
    EXPECT_EQ(store()->ReadMaxInt(27), 9000);
    EXPECT_EQ(store()->IsCheckNumRange(27), 1);
    // Ids without a range check answer 0 to all three queries, so a minimum or maximum of 0 means
    // something only after IsCheckNumRange has returned 1.
    for (int id : {11, 1043, 480, 99999}) {
        EXPECT_EQ(store()->IsCheckNumRange(id), 0) << id;
        EXPECT_EQ(store()->ReadMinInt(id), 0) << id;
        EXPECT_EQ(store()->ReadMaxInt(id), 0) << id;
    }

    // An existing config.ini is never replaced by the backup.
    Write(ConfigIni(), "[CONFIG]\r\nDELAYMINSEC=700\r\n");
    Start();
    EXPECT_EQ(store()->ReadIniInt(27), 700);

    // Each row stores one text and gives the number that must come back. The replacement for a bad
    // number belongs to the item: 1000 for 302 reads 10, while 999 is accepted. Text is parsed up
    // to the first character that is no digit, so "8080x" gives 8080 and "abc" gives 0. For item
    // 27 that 0 is then below 100 and turns into 4000, while item 67 keeps it.
    struct Case {
        int id;
        // File name without ".ini", relative to the application folder, except for "config".
        const char* file;
        const char* section;
        const char* key;
        const char* stored;
        int expected;
    } cases[] = {
        {29, "config", "CONFIG", "ALARMCOLSESEC", "0", 1},
        {29, "config", "CONFIG", "ALARMCOLSESEC", "1800", 1800},
        {296, "app", "PelkOCX", "Type", "125", 124},
        {296, "app", "PelkOCX", "Type", "123", 123},
        {188, "app", "CONFIG", "DiskAlarmTime", "-5", 180},
        {416, "app", "CONFIG", "AlarmSnapshotMaxCount", "5", 30},
        {416, "app", "CONFIG", "AlarmSnapshotMaxCount", "100", 100},
        {302, "config", "CONFIG", "InspectionTime", "1000", 10},
        {302, "config", "CONFIG", "InspectionTime", "999", 999},
        {217, "UIStyle", "CONFIG", "DlgLoginStyle", "5", 0},
        {1043, "Theme/Common/CommImg", "DEV_TYPE", "COUNT", "200", 200},
        {480, "app", "HIKOCX", "COUNT", "50", 50},
        {67, "config", "CONFIG", "DevLostTime", "abc", 0},
        {27, "config", "CONFIG", "DELAYMINSEC", "abc", 4000},
        {14, "config", "CONFIG", "WebPort", "8080x", 8080},
    };
    for (const Case& c : cases) {
        // config.ini has its own location, given by ConfigIni(), and so cannot be built from the
        // application folder like the others.
        std::string file = std::string(c.file) == "config" ? ConfigIni() : app + c.file + ".ini";
        Write(file, std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        // Some ids occur in two rows. Without new records the second row would read the number
        // cached by the first.
        store()->Init();
        EXPECT_EQ(store()->ReadIniInt(c.id), c.expected) << c.id << " stored " << c.stored;
        EXPECT_EQ(store()->ReadIniStr(c.id), W(c.stored)) << "the text keeps the bad value";
    }
}

// The number and the text of an item have separate defaults, so each id is read both ways. Item
// 302 answers 10 as a number but an empty text, and item 11 answers 0 as a number although its
// text is "1", because it is a text item.
TEST_F(ConfigStoreTest, DefaultsNothingStored) {
    struct Case {
        int id;
        int value;
        const wchar_t* text;
    } cases[] = {
        {8, 3, L"3"},   {41, 14, L"14"}, {9, 0, L""},       {171, 9015, L"9015"}, {174, 6000, L"6000"},
        {382, 4505, L"4505"}, {582, 9000, L"9000"}, {302, 10, L""}, {304, 1, L""}, {303, 0, L""},
        {11, 0, L"1"},  {238, 1, L"1"},  {203, -1, L"-1"},  {465, 0, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store()->ReadIniInt(c.id), c.value) << c.id;
        EXPECT_EQ(store()->ReadIniStr(c.id), c.text) << c.id;
    }
    EXPECT_EQ(store()->ReadIniStr(39), L"113.93428055555556");
    EXPECT_EQ(store()->ReadIniStr(207), L"100,120,140,170,200,240,290,340,400");
    // Default texts may hold characters outside ASCII and must come back unchanged.
    EXPECT_EQ(store()->ReadIniStr(177), L"Orvan\u89c6\u9891");
    EXPECT_EQ(store()->ReadIniInt(99999), 0);
    EXPECT_EQ(store()->ReadIniStr(99999), L"");
    EXPECT_EQ(store()->WriteIniInt(99999, 1), 0);
    // Ids that name no item and items that are not integers read 0, the answer
    // integer reads give them without the lock, also after Init builds new records;
    // an integer item keeps its own value through the same reads.
    std::vector<int> unknown;
    const CConfigInfo* info = nullptr;
    // Walks down from 10015 and collects up to three ids that have no record, so the test does not
    // depend on which ids are free.
    for (int id = 10015; id > 0 && unknown.size() < 3; --id)
        if (!store()->GetConfigInfo(id, info)) unknown.push_back(id);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(unknown.empty());
    ASSERT_TRUE(store()->GetConfigInfo(39, info));
    // Makes sure that 39 still stands for an item that is not an integer; otherwise the 0 expected
    // below would prove nothing.
    ASSERT_FALSE(info->m_dwFlags & CFG_INT);
    for (int round = 0; round < 2; ++round) {
        for (int id : unknown) EXPECT_EQ(store()->ReadIniInt(id), 0) << id;
        EXPECT_EQ(store()->ReadIniInt(39), 0);
        EXPECT_EQ(store()->ReadIniInt(171), 9015);
        store()->Init();
    }
}

TEST_F(ConfigStoreTest, WrittenDefaultIsRemovedOnDisk) {
    EXPECT_EQ(store()->WriteIniInt(CFGID_SPEEDUNIT, 2), 1);
    EXPECT_EQ(Value(ConfigIni(), L"CONFIG", L"SPEEDUNIT"), L"2");
    // 0 is the default of item 31, so this successful write erases the key that the write of 2 had
    // made.
    EXPECT_EQ(store()->WriteIniInt(31, 0), 1);
    EXPECT_FALSE(HasKey(ConfigIni(), L"CONFIG", L"SPEEDUNIT"));
    EXPECT_EQ(store()->ReadIniInt(31), 0);

    Write(AppIni(), "[TorvaOCX]\r\nPort=1234\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniInt(171), 1234);
    // Item 171 has 0 as its integer default but "9015" as its default text. Writing 0 therefore
    // erases Port, and the answers go from 1234 to 0 from the cache, then to 9015 once Init has
    // dropped the cache.
    EXPECT_EQ(store()->WriteIniInt(171, 0), 1);
    EXPECT_FALSE(HasKey(AppIni(), L"TorvaOCX", L"Port"));
    EXPECT_EQ(store()->ReadIniInt(171), 0) << "the cache holds the written value";
    store()->Init();
    EXPECT_EQ(store()->ReadIniInt(171), 9015) << "after a rebuild the default text";

    Write(ConfigIni(), "[CONFIG]\r\nDevStatusChangeTime=5\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniInt(108), 10000) << "preset loaded: never read from config.ini";
    // The file is not consulted for this item, but a write still replaces the preset value in the
    // cache.
    EXPECT_EQ(store()->WriteIniInt(108, 5000), 1);
    EXPECT_EQ(store()->ReadIniInt(108), 5000);

    // Automatic-close items: 0 is the integer default (removed), 304's default is 1.
    EXPECT_EQ(store()->WriteIniInt(280, 0), 1);
    EXPECT_FALSE(HasKey(ConfigIni(), L"CONFIG", L"TimeLogout"));
    EXPECT_EQ(store()->WriteIniInt(304, 0), 1);
    EXPECT_EQ(Value(ConfigIni(), L"CONFIG", L"RecShowMapWnd"), L"0");

    // Text items: the value equal to the default text is removed, a text "0" is kept.
    EXPECT_EQ(store()->WriteIniStr(11, L"1"), 1);
    EXPECT_FALSE(HasKey(ConfigIni(), L"CONFIG", L"QLV_LONGINNAME"));
    EXPECT_EQ(store()->ReadIniStr(11), L"1");
    EXPECT_EQ(store()->WriteIniStr(47, L"0"), 1);
    EXPECT_EQ(Value(ConfigIni(), L"TULMTALKBACK", L"Port"), L"0");
    // New records force the next read to take the "0" from the file instead of the cache.
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(47), L"0");
}

TEST_F(ConfigStoreTest, DuplicatesNoCacheAndRunTimeItems) {
    Write(app + "ver.ini", "[CLIENT_TYPE]\r\nType=1\r\n");
    // The keys hold different numbers so that the answer tells which one was read: 7 can come from
    // VideoProtocol alone, while 9 would point to one of the other two.
    Write(ConfigIni(), "[CONFIG]\r\nVideoProtocol=7\r\nTIP_TACKBACKMONITOR=9\r\nTIME_TACKBACKMONITOR=9\r\n"
                       "[MAP]\r\nMAPTYPE=4\r\nGPSFIX=0\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniInt(238), 1);
    Write(app + "ver.ini", "[CLIENT_TYPE]\r\nType=2\r\n");
    EXPECT_EQ(store()->ReadIniInt(238), 2) << "no-cache item reads the file every time";
    EXPECT_EQ(store()->ReadIniInt(231), 7) << "first definition wins: VideoProtocol";
    EXPECT_EQ(store()->ReadIniInt(9), 4);
    EXPECT_EQ(store()->ReadIniInt(10), 0);

    // A run-time item refuses WriteIniInt and keeps its value. UpdateIniInt is the call that
    // changes it.
    EXPECT_EQ(store()->WriteIniInt(PandrelMode, 1), 0);
    EXPECT_EQ(store()->ReadIniInt(641), 0);
    EXPECT_EQ(store()->UpdateIniInt(641, 1), 1);
    EXPECT_EQ(store()->ReadIniInt(641), 1);
    EXPECT_EQ(store()->UpdateIniInt(125, 1), 0) << "indexed ids are not plain items";
    EXPECT_EQ(store()->UpdateIniInt(99999, 1), 0);
    // An update of a no-cache item holds only while the storage yields nothing.
    EXPECT_EQ(store()->UpdateIniInt(238, 5), 1);
    EXPECT_EQ(store()->ReadIniInt(238), 2);

    // Read-only lists: a write is refused and the file unchanged.
    Write(AppIni(), "[Alarm]\r\nWhitelist=1,2,3\r\n");
    store()->Init();
    EXPECT_EQ(store()->WriteIniStr(418, L"9"), 0);
    EXPECT_EQ(store()->ReadIniStr(418), L"1,2,3");
    EXPECT_EQ(Value(AppIni(), L"Alarm", L"Whitelist"), L"1,2,3");

    // Every id of the tables, and the records handed out.
    int found = 0;
    const CConfigInfo* info = nullptr;
    // GetConfigInfo returns 1 or 0, so the sum counts the ids that have a record. Adding or
    // removing an item changes the total, and the expected number has to follow.
    for (int id = 0; id < 20000; ++id) found += store()->GetConfigInfo(id, info);
    EXPECT_EQ(found, 297 + 45);
    ASSERT_EQ(store()->GetConfigInfo(460, info), 1);
    // The index goes into the section name here, not into the key: index 2 reads [ADDITIONAL_2].
    EXPECT_EQ(info->m_strSection, L"ADDITIONAL_%d");
    EXPECT_EQ(info->m_dwFlags, unsigned(CFG_LONGTEXT | CFG_INDEX_IN_SECTION));
    ASSERT_EQ(store()->GetConfigInfo(1043, info), 1);
    // The record carries limits, yet the store does not apply them to this id:
    // IsCheckNumRange(1043) is 0 and a stored 200 reads as 200.
    EXPECT_EQ(info->m_nMin, 13);
    EXPECT_EQ(info->m_nMax, 99);
    // A failed lookup leaves the caller's pointer as it was. It then still points to the previous
    // record, so the return value has to be checked before the pointer is used.
    const CConfigInfo* before = info;
    EXPECT_EQ(store()->GetConfigInfo(99999, info), 0);
    EXPECT_EQ(info, before);
}

TEST_F(ConfigStoreTest, PathItemsAndTreeFile) {
    // These ids answer with the full path of a store file rather than a value kept in one, and a
    // write to them is refused.
    EXPECT_EQ(store()->ReadIniStr(10000), W(ConfigIni()));
    EXPECT_EQ(store()->ReadIniStr(10005), W(AppIni()));
    EXPECT_EQ(store()->ReadIniStr(10009), W(app + "Map/map.ini"));
    EXPECT_EQ(store()->ReadIniStr(10011), W(app + "Theme/Common/CommImg.ini"));
    EXPECT_EQ(store()->ReadIniStr(10008), L"");
    EXPECT_EQ(store()->WriteIniStr(10000, L"x"), 0);

    // Both folder names end in a slash, and the store adds TreeInfo.ini to the folder it is given.
    std::string first = dir.file("login1/"), second = dir.file("login2/");
    Write(first + "TreeInfo.ini", "[ADDITIONAL_2]\r\nVehiID=1,2\r\n");
    Write(second + "TreeInfo.ini", "[ADDITIONAL_2]\r\nVehiID=" + std::string(60000, '7') + "\r\n");
    store()->SetTreeAttentionCfg(W(first));
    EXPECT_EQ(store()->ReadIniStr(10006), W(first + "TreeInfo.ini"));
    EXPECT_EQ(store()->ReadIniStrEx(460, 2), L"1,2");
    // After a second call the two answers differ: item 10006 still names the first file, while the
    // indexed list is read from the second. The path item is therefore no guide to where the list
    // comes from.
    store()->SetTreeAttentionCfg(W(second));
    EXPECT_EQ(store()->ReadIniStr(10006), W(first + "TreeInfo.ini")) << "the first path stays";
    EXPECT_EQ(store()->ReadIniStrEx(460, 2).size(), 51199u) << "the list follows the new login";
}

TEST_F(ConfigStoreTest, BufferLimitsAndIndexedItems) {
    // 300 lies between the two limits, so one text shows both: item 12 is cut to 255 characters,
    // item 417 returns all 300 and is cut at 51199 only by the longer text below.
    const std::string text300(300, 'a');
    Write(ConfigIni(), "[CONFIG]\r\nDirSvr=" + text300 + "\r\n[EVENT]\r\n2=old\r\n300=far\r\n");
    Write(AppIni(), "[Alarm]\r\nShield=" + text300 + "\r\n[HIKOCX]\r\nMenuLangID1=[LANGID=84318] x\r\nServerIP0=10.0.0.1\r\n");
    Write(app + "Language/english", "[STRING]\r\n84318=Servers\r\n");
    Write(app + "customsetmenu.ini", "[MENU4]\r\nUrl=https://example.test/a\r\n");
    // Two captions with different texts, so that a wrong choice of language key would show up as
    // "Other".
    Write(app + "MapType.ini", "[MAP_2]\r\nCaption_0=Road\r\nCaption_1=Other\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(12).size(), 255u);
    EXPECT_EQ(store()->ReadIniStr(417).size(), 300u);
    Write(AppIni(), "[Alarm]\r\nShield=" + std::string(60000, 'b') + "\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(417).size(), 51199u);

    // app.ini holds nothing but [Alarm] at this point, so index 2 falls back to the default text.
    // Its placeholder is replaced through 84318=Servers.
    EXPECT_EQ(store()->ReadIniStrEx(491, 2), L"Servers") << "default text through the language table";
    // No Init follows: indexed reads must see the new file by themselves. A stored text goes
    // through the language table too, so "[LANGID=84318] x" becomes "Servers x".
    Write(AppIni(), "[HIKOCX]\r\nMenuLangID1=[LANGID=84318] x\r\nServerIP0=10.0.0.1\r\n");
    EXPECT_EQ(store()->ReadIniStrEx(491, 1), L"Servers x");
    EXPECT_EQ(store()->ReadIniStrEx(483, 0), L"10.0.0.1");
    EXPECT_EQ(store()->ReadIniStrEx(363, 4), L"https://example.test/a");
    // Section MENU4 exists but has no key for this item, so the default text answers.
    EXPECT_EQ(store()->ReadIniStrEx(364, 4), L"800");
    EXPECT_EQ(store()->ReadIniStrEx(123, 2), L"Road") << "caption key of language type 0";
    // The test stores nothing for these indexes. Each item falls back to its own default text,
    // which for 1044 is empty.
    EXPECT_EQ(store()->ReadIniStrEx(602, 1), L"6605");
    EXPECT_EQ(store()->ReadIniStrEx(463, 7), L"5000");
    EXPECT_EQ(store()->ReadIniStrEx(1044, 1), L"");
    // The index is the key name itself here and may be as large as 300.
    EXPECT_EQ(store()->ReadIniStrEx(125, 300), L"far");
    // An item without an index ignores the second argument and reads like ReadIniStr.
    EXPECT_EQ(store()->ReadIniStrEx(9, 5), store()->ReadIniStr(9));

    EXPECT_EQ(store()->WriteIniStrEx(125, 2, L"new"), 1);
    EXPECT_EQ(Value(ConfigIni(), L"EVENT", L"2"), L"new");
    // For an indexed item an empty text means removal, so the key disappears instead of staying
    // with an empty value.
    EXPECT_EQ(store()->WriteIniStrEx(125, 2, L""), 1);
    EXPECT_FALSE(HasKey(ConfigIni(), L"EVENT", L"2"));
    EXPECT_EQ(store()->ReadIniStrEx(125, 2), L"");
    // A negative index is not refused but printed into the key name as it is, giving "tts-1".
    EXPECT_EQ(store()->WriteIniStrEx(121, -1, L"neg"), 1);
    EXPECT_EQ(Value(ConfigIni(), L"TTS", L"tts-1"), L"neg");
    // Text0 was not stored before. Removing a key that is not there still counts as success.
    EXPECT_EQ(store()->WriteIniStrEx(564, 0, L""), 1);
    EXPECT_FALSE(HasKey(AppIni(), L"LoginText", L"Text0"));
}

TEST_F(ConfigStoreTest, LineBreaksCannotAddKeysOrSections) {
    // Written unchanged, this text would end its own line and start a section with a key in it.
    // The next write tries the same with a bare line feed and through an indexed item.
    EXPECT_EQ(store()->WriteIniStr(12, L"a\r\n[EVIL]\r\nDirPort=1"), 1);
    EXPECT_EQ(store()->WriteIniStrEx(125, 1, L"b\n[EVIL2]\nx=y"), 1);
    // The reads below have to parse the file again; the cache would not show what the breaks did
    // to it.
    store()->Init();
    EXPECT_EQ(store()->ReadIniInt(13), 6605);
    std::string bytes = Read(ConfigIni());
    // The search includes the line feed because the characters may remain inside the value. What
    // must not happen is that they begin a line, where they would be parsed as a section or key.
    EXPECT_EQ(bytes.find("\n[EVIL"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\nDirPort"), std::string::npos) << bytes;
    EXPECT_EQ(store()->ReadIniStr(12).find(L'\n'), std::wstring::npos);
}

TEST_F(ConfigStoreTest, SaveKeepsUnreadValuesAndWritesCachedOnes) {
    Write(ConfigIni(), "[CONFIG]\r\nDELAYMAXSEC=7000\r\n");
    store()->Init();
    EXPECT_EQ(store()->WriteIniInt(8, 5), 1);
    // Reading is enough to load an item, so the save below stores the default text of 39 although
    // nothing wrote it.
    store()->ReadIniStr(39);
    // UpdateIniInt sets the cached value, and the save then carries it to the file.
    store()->UpdateIniInt(86, 1);
    store()->SaveINIToFile(nullptr);
    EXPECT_EQ(Value(ConfigIni(), L"MAP", L"VEHICOUNT"), L"5");
    EXPECT_EQ(Value(ConfigIni(), L"MAP", L"LONGITUDE"), L"113.93428055555556");
    EXPECT_EQ(Value(ConfigIni(), L"CONFIG", L"EVENT_MENU"), L"1");
    EXPECT_EQ(Value(ConfigIni(), L"CONFIG", L"DELAYMAXSEC"), L"7000") << "never read: left alone";
    // 3 is the default of item 8, so the write erases VEHICOUNT. The save that follows must not
    // bring it back from the cache.
    EXPECT_EQ(store()->WriteIniInt(8, 3), 1);
    store()->SaveINIToFile(nullptr);
    EXPECT_FALSE(HasKey(ConfigIni(), L"MAP", L"VEHICOUNT"));

    // Into one file: INI items of every store file, no profile or table items.
    SetConfigLocalSettings(FakeLocalTable::Table());
    store()->WriteIniStr(624, L"question?");
    // Item 416 belongs to app.ini and item 39 to config.ini. Both have to turn up in the single
    // exported file.
    store()->WriteIniInt(416, 50);
    std::string out = dir.file("export.ini");
    store()->SaveINIToFile(W(out).c_str());
    EXPECT_EQ(Value(out, L"CONFIG", L"AlarmSnapshotMaxCount"), L"50");
    EXPECT_EQ(Value(out, L"MAP", L"LONGITUDE"), L"113.93428055555556");
    EXPECT_EQ(Read(out).find("question"), std::string::npos);
    // The write above had already stored the entry. It is deleted here so that finding it again
    // proves that the save wrote it.
    FakeLocalTable::Set(L"CheckPostQuestion", nullptr);
    store()->SaveINIToFile(nullptr);
    EXPECT_EQ(FakeLocalTable::Get(L"CheckPostQuestion", L""), L"question?") << "null path writes the table";
}

// A save writes what each item holds at that moment: a value changed after a
// save, an item put back to its default, a local item forgotten at logout, and
// the records Init makes anew (none loaded yet).
TEST_F(ConfigStoreTest, SaveFollowsEveryChangeOfTheCache) {
    store()->Init();
    SetConfigLocalSettings(FakeLocalTable::Table());
    const std::string out = dir.file("export.ini");
    auto save = [&] {
        // Each save starts without a file; a VEHICOUNT left by the previous one would spoil the
        // checks for a missing key.
        std::filesystem::remove(out);
        store()->SaveINIToFile(W(out).c_str());
    };
    EXPECT_EQ(store()->WriteIniInt(8, 5), 1);
    save();
    EXPECT_EQ(Value(out, L"MAP", L"VEHICOUNT"), L"5");
    store()->UpdateIniInt(8, 6);
    save();
    EXPECT_EQ(Value(out, L"MAP", L"VEHICOUNT"), L"6");
    store()->UpdateIniInt(8, 3);
    save();
    EXPECT_FALSE(HasKey(out, L"MAP", L"VEHICOUNT")) << "back at its default";

    EXPECT_EQ(store()->WriteIniStr(624, L"question?"), 1);
    store()->ForgetLocalItems();
    // WriteIniStr had stored the entry at once, so it is deleted by hand. If it came back, the
    // save would have used a value that should be forgotten.
    FakeLocalTable::Set(L"CheckPostQuestion", nullptr);
    store()->SaveINIToFile(nullptr);
    EXPECT_EQ(FakeLocalTable::Get(L"CheckPostQuestion", L"<none>"), L"<none>") << "forgotten: not saved";

    // The 7 exists in the cache alone and Init drops it. config.ini still has the 5 written
    // earlier, but an item that is not loaded is not exported.
    store()->UpdateIniInt(8, 7);
    store()->Init();
    save();
    EXPECT_FALSE(HasKey(out, L"MAP", L"VEHICOUNT")) << "new records: nothing loaded";
}

TEST_F(ConfigStoreTest, LocalTableItemsWaitForTheDatabase) {
    EXPECT_EQ(store()->ReadIniInt(647), 0);
    EXPECT_EQ(store()->WriteIniInt(647, 1), 0) << "closed: refused";
    EXPECT_EQ(store()->ReadIniInt(647), 0);
    EXPECT_EQ(store()->ReadIniStrEx(442, 3), L"15");
    EXPECT_EQ(store()->WriteIniStrEx(413, 1, L"x"), 0);

    // The entry is set while the store is not yet connected to the table, so the first read
    // answers 0. That 0 must not be cached, or the 3 would stay hidden after the connection.
    FakeLocalTable::Set(L"TachographProtocol", L"3");
    EXPECT_EQ(store()->ReadIniInt(1042), 0);
    SetConfigLocalSettings(FakeLocalTable::Table());
    EXPECT_EQ(store()->ReadIniInt(1042), 3) << "a read before login does not stick";
    EXPECT_EQ(store()->WriteIniInt(647, 1), 1);
    EXPECT_EQ(FakeLocalTable::Get(L"MeltraAlarmLinkFinish", L""), L"1");
    EXPECT_EQ(store()->WriteIniInt(414, 0), 1);
    EXPECT_EQ(FakeLocalTable::Get(L"DealSendTTS", L"<none>"), L"0") << "table writes never remove";
    // The index is appended to the key name, here giving AlarmDeal_text12.
    EXPECT_EQ(store()->WriteIniStrEx(413, 12, L"handled"), 1);
    EXPECT_EQ(FakeLocalTable::Get(L"AlarmDeal_text12", L""), L"handled");
    EXPECT_EQ(store()->WriteIniStrEx(442, 3, L"40"), 1);
    EXPECT_EQ(store()->ReadIniStrEx(442, 3), L"40");
    // Unlike the integer 0 above, an empty indexed text does remove the entry, and the next read
    // returns the default 15.
    EXPECT_EQ(store()->WriteIniStrEx(442, 3, L""), 1);
    EXPECT_EQ(FakeLocalTable::Get(L"Subtitle_Left3", L"<none>"), L"<none>");
    EXPECT_EQ(store()->ReadIniStrEx(442, 3), L"15");
    EXPECT_EQ(store()->ReadIniStrEx(441, 0), L"");
}

// Stands in for the host's profile, with "section/key" as the map key. It is global because the
// callbacks are plain functions that carry no state, and it must be cleared before a test relies
// on it.
std::map<std::wstring, std::wstring> g_profile;
// A missing entry returns the caller's default, so the store decides what an absent value means.
std::wstring ProfileRead(const wchar_t* s, const wchar_t* k, const wchar_t* def) {
    auto it = g_profile.find(std::wstring(s) + L"/" + k);
    return it == g_profile.end() ? def : it->second;
}
int ProfileWrite(const wchar_t* s, const wchar_t* k, const wchar_t* v) {
    // A null value is the request to delete the entry.
    if (v) g_profile[std::wstring(s) + L"/" + k] = v;
    else g_profile.erase(std::wstring(s) + L"/" + k);
    return 1;
}

TEST_F(ConfigStoreTest, HostProfileItems) {
    EXPECT_EQ(store()->WriteIniInt(390, 2), 0) << "no callbacks: refused";
    EXPECT_EQ(store()->ReadIniInt(390), 0);
    g_profile.clear();
    SetRegistryCB(&ProfileRead, &ProfileWrite);
    // New records make sure that nothing read before the callbacks were set is carried over.
    store()->Init();
    EXPECT_EQ(store()->WriteIniInt(390, 2), 1);
    EXPECT_EQ(g_profile[L"Account/Version"], L"2");
    EXPECT_EQ(store()->WriteIniInt(390, 0), 1);
    EXPECT_EQ(g_profile.count(L"Account/Version"), 0u) << "the default passes a removal";
    EXPECT_EQ(store()->WriteIniStrEx(392, 0, L"user"), 1);
    EXPECT_EQ(g_profile[L"user-account/#0"], L"user");
    // The saved logins hold passwords: the host keeps them protected.
    EXPECT_EQ(store()->WriteIniStrEx(391, 1, L"u:secret-391:1.2.3.4"), 1);
    // The map shows what the host receives, which is the protected form. The store turns it back
    // into plain text on reading.
    EXPECT_TRUE(configprotect::IsProtected(g_profile[L"user-psw-ip/#1"]));
    EXPECT_EQ(store()->ReadIniStrEx(391, 1), L"u:secret-391:1.2.3.4");
    store()->SaveINIToFile(W(dir.file("export.ini")).c_str());
    EXPECT_EQ(Read(dir.file("export.ini")).find("Version"), std::string::npos);
}

TEST_F(ConfigStoreTest, MissingDownloadFolderIsReplaced) {
    // DOWNPATH names a folder that is not created, IMGPATH one that exists, so one Init covers
    // both outcomes.
    Write(ConfigIni(), "[CONFIG]\r\nDOWNPATH=" + dir.file("nowhere/") + "\r\nIMGPATH=" + dir.path() + "\r\n");
    store()->Init();
    std::wstring down = store()->ReadIniStr(22);
    EXPECT_EQ(down, W(data + "/GPS_DOWNLOAD/DOWNLOAD_FILE/"));
    // The replacement is more than a path: the folder exists on disk by the time the caller has
    // its name.
    EXPECT_TRUE(platform::PathIsFolder(platform::PathFromWide(down)));
    EXPECT_EQ(store()->ReadIniStr(23), W(dir.path())) << "an existing folder stays";
    EXPECT_EQ(Value(ConfigIni(), L"CONFIG", L"DOWNPATH"), W(dir.file("nowhere/"))) << "not written back";
}

// Every file below the temporary folder, and the shared log folder.
bool AnyFileHolds(const std::string& root, const std::string& needle) {
    // With an error code the walk does not throw when the root is missing; the loop ends at once
    // and the answer is false.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        // The whole file is held in one string, so a match cannot be missed by falling across two
        // reads.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
}

TEST_F(ConfigStoreTest, PasswordsAtRest) {
    // The name of the temporary folder, without its closing slash, becomes part of the secret.
    // That ties a match in the shared log folder to this folder's run.
    const std::string secret = "p@ss-" + platform::FileNameOf(dir.path().substr(0, dir.path().size() - 1));
    EXPECT_EQ(store()->WriteIniStr(226, W(secret)), 1);
    EXPECT_EQ(Read(AppIni()).find(secret), std::string::npos);
    // The shorter search also catches a password that was stored in part.
    EXPECT_EQ(Read(AppIni()).find("p@ss"), std::string::npos);
    EXPECT_TRUE(configprotect::IsProtected(Value(AppIni(), L"SavekOCX", L"TscPassWord")));
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(226), W(secret));

    struct stat st {};
    ASSERT_EQ(::stat((data + "/config.key").c_str(), &st), 0);
    // The key file may be read and written by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Plain values of older files still read, and are protected at once.
    Write(AppIni(), "[SavekOCX]\r\nTscPassWord=123\r\n[HIKOCX]\r\nPassword2=hik-" + secret + "\r\n");
    Write(ConfigIni(), "[TULMTALKBACK]\r\nMSPsw=" + std::string(200, 'm') + "\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(226), L"123");
    EXPECT_EQ(store()->ReadIniStrEx(486, 2), W("hik-" + secret));
    EXPECT_EQ(store()->ReadIniStr(51).size(), 200u);
    // The equals sign ties the search to the start of a value, since the digits 123 alone could
    // occur by chance in encoded text.
    EXPECT_EQ(Read(AppIni()).find("=123"), std::string::npos);
    EXPECT_EQ(Read(AppIni()).find(secret), std::string::npos);
    // From here on the reads work on the protected forms that replaced the plain values. Such a
    // form is longer than its text, and one that was cut short could not be decoded.
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(51), W(std::string(200, 'm'))) << "a long password still fits its item";
    EXPECT_EQ(store()->ReadIniStrEx(486, 2), W("hik-" + secret));

    // Saving writes the protected form only, to the own files and to another file.
    EXPECT_EQ(store()->WriteIniStr(584, W(secret)), 1);
    EXPECT_EQ(store()->WriteIniStrEx(486, 3, W(secret)), 1);
    store()->SaveINIToFile(nullptr);
    std::string out = dir.file("export.ini");
    store()->SaveINIToFile(W(out).c_str());
    // Covers the store's own files and the export together, as all of them lie below the temporary
    // folder.
    EXPECT_FALSE(AnyFileHolds(dir.path(), secret));
    EXPECT_FALSE(AnyFileHolds(platform::PathFromWide(GetModuleFolderPath()) + "Log", secret));
    EXPECT_TRUE(configprotect::IsProtected(Value(out, L"DHOCX", L"Password")));

    // A damaged protected value, or one of another key, never reads as cipher text.
    Write(AppIni(), "[DHOCX]\r\nPassword={AES-GCM}AAAA\r\n");
    store()->Init();
    EXPECT_EQ(store()->ReadIniStr(584), L"");
}

TEST_F(ConfigStoreTest, UnsafeKeyFileRefusesPasswordWrites) {
    Write(data + "/config.key", std::string(32, 'k'));
    // The mode is set explicitly because the one given to a new file depends on the process umask.
    // 0644 lets other users read the key, and the store then refuses to protect anything with it.
    ASSERT_EQ(::chmod((data + "/config.key").c_str(), 0644), 0);
    EXPECT_EQ(store()->WriteIniStr(292, L"pelk-secret"), 0) << "never stored in the clear instead";
    EXPECT_FALSE(HasKey(AppIni(), L"PelkOCX", L"PSW"));
    EXPECT_EQ(store()->WriteIniStr(291, L"user"), 1) << "other items are not affected";
}

}  // namespace
