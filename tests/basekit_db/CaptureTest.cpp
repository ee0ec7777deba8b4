// Captures (TableClientImage) and downloaded files (TableServerImage).
#include "DbFixture.h"
#include "basekit/foundation/records/GPSFile.h"

using namespace dbtest;

namespace {

// Builds a capture taken on 31 July at 10:20:30 with the note "note". A year of 0 stands for a
// capture without a time: the month then becomes 0, which makes the date invalid whatever the year
// bits hold.
_tagCaptureImage_S Capture(int vehicle, const std::wstring& path, int channel = 1, int unionType = 7,
                           int year = 2013) {
    _tagCaptureImage_S c;
    std::memset(&c, 0, sizeof(c));
    c.VehiID = vehicle;
    c.Channel = channel;
    c.Union_Type = unionType;
    // The year is kept as an offset from 2000 in six bits: 2013 gives 13.
    c.Time.Year = static_cast<uint32_t>(year - 2000) & 0x3F;
    c.Time.Month = year ? 7 : 0;
    c.Time.Day = 31;
    c.Time.Hour = 10;
    c.Time.Minute = 20;
    c.Time.Second = 30;
    std::u16string p = platform::WideToUtf16(path);
    // At most 259 units are copied, so the zeroed last unit still ends the text.
    std::memcpy(c.Path, p.data(), std::min<size_t>(p.size(), 259) * 2);
    std::u16string n = u"note";
    std::memcpy(c.NOTE, n.data(), n.size() * 2);
    return c;
}

// Runs a search and returns the rows as a vector, so that tests need not handle the array. The
// rows are copied out before the array is released. The call returns 1 even when nothing matches
// or the condition is too short; in the latter case count stays -1, and the vector is empty either
// way.
std::vector<_tagCaptureImage_S> Search(const std::wstring& condition) {
    _tagCaptureImage_S* out = nullptr;
    int count = -1;
    EXPECT_EQ(1, CLocalDatabaseMgr::GetInstance()->CI_SearchData(condition, &out, &count));
    std::vector<_tagCaptureImage_S> rows;
    if (count > 0 && out) rows.assign(out, out + count);
    BASEKIT_Release(out);
    return rows;
}

}  // namespace

class CaptureTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Login();
    }
};

TEST_F(CaptureTest, RowCapKeepsTheNewest) {
    // One transaction around all the inserts avoids a commit for each of the 10001 rows. The
    // linkage transaction covers captures too, as both tables are in user.db.
    ASSERT_EQ(0, db()->LAL_Begin());
    // The loop runs from 0 to 10000, one row more than the cap, so exactly the oldest, /p/0.jpg,
    // has to go.
    for (int i = 0; i <= 10000; ++i)
        ASSERT_EQ(0, db()->CI_InsertData(Capture(1, L"/p/" + std::to_wstring(i) + L".jpg"))) << i;
    ASSERT_EQ(0, db()->LAL_Commit());
    Sql user(UserDb());
    EXPECT_EQ(10000, user.Count("TableClientImage"));
    EXPECT_EQ("0", user.One("SELECT count(*) FROM TableClientImage WHERE Path = '/p/0.jpg';"));
    EXPECT_EQ("1", user.One("SELECT count(*) FROM TableClientImage WHERE Path = '/p/10000.jpg';"));
}

// A path that fills its 260 units (no NUL) is stored whole; a note fills 1,024.
TEST_F(CaptureTest, FullPathAndNoteAreStoredWhole) {
    _tagCaptureImage_S c = Capture(5, L"");
    // Overwrites every unit, the terminator included, so the length of the array is the only limit
    // a reader has.
    for (char16_t& u : c.Path) u = u'p';
    for (char16_t& u : c.NOTE) u = u'n';
    ASSERT_EQ(0, db()->CI_InsertData(c));
    Sql user(UserDb());
    EXPECT_EQ("260", user.One("SELECT length(Path) FROM TableClientImage WHERE VehiID = 5;"));
    EXPECT_EQ("1024", user.One("SELECT length(NOTE) FROM TableClientImage WHERE VehiID = 5;"));
}

TEST_F(CaptureTest, DuplicatePathAndQuotesInPathsAndNotes) {
    // Quotes, a percent sign and a complete SQL statement must all be stored as plain text.
    const std::wstring path = L"/pics/it's 100% \"x\"; DROP TABLE TableClientImage;--.jpg";
    ASSERT_EQ(0, db()->CI_InsertData(Capture(1, path, 1)));
    // The path identifies a capture: the second insert replaces the first, and the row then holds
    // vehicle 2 and channel 3.
    ASSERT_EQ(0, db()->CI_InsertData(Capture(2, path, 3)));
    Sql user(UserDb());
    EXPECT_EQ(Rows({{"2", "3", "2013-07-31 10:20:30", N(path), "note"}}),
              user.Query("SELECT VehiID, Channel, Time, Path, NOTE FROM TableClientImage;"));
    ASSERT_EQ(0, db()->CI_UpdateData(path, L"o'clock"));
    EXPECT_EQ("o'clock", user.One("SELECT NOTE FROM TableClientImage;"));
    EXPECT_EQ(0, db()->CI_UpdateData(L"/missing", L"n"));  // no row is no error
    ASSERT_EQ(0, db()->CI_DeleteData(path));
    EXPECT_EQ(0, user.Count("TableClientImage"));
}

TEST_F(CaptureTest, SearchByDeviceChannelTimeAndType) {
    Fleet fleet;
    fleet.Group(5);
    fleet.Vehicle(101, 5, "dev101");
    fleet.Vehicle(102, 5, "dev102");
    // The search turns device numbers and groups into vehicles through the registry, so the fleet
    // must be merged before searching.
    fleet.Merge();
    ASSERT_EQ(0, db()->CI_InsertData(Capture(101, L"/a", 1, 7)));
    ASSERT_EQ(0, db()->CI_InsertData(Capture(101, L"/b", 2, (5 << 16) | 7)));  // Union_Type stored whole
    ASSERT_EQ(0, db()->CI_InsertData(Capture(101, L"/c", 3, 8)));
    ASSERT_EQ(0, db()->CI_InsertData(Capture(102, L"/d", 1, 7)));
    ASSERT_EQ(0, db()->CI_InsertData(Capture(101, L"/e", 1, 7, 0)));  // no time
    // Differs from /a only in path and media type; that alone must keep it out of the results.
    _tagCaptureImage_S video = Capture(101, L"/f", 1, 7);
    video.MediaType = 1;
    ASSERT_EQ(0, db()->CI_InsertData(video));

    // The fields are group (0 for none), device, channel, mode, day, first and last second, and
    // type. The type counts by its low 16 bits: 327687 is 5 * 65536 + 7, so 7 is searched. That
    // finds /a but not /b, whose stored value is the whole 327687.
    std::vector<_tagCaptureImage_S> rows = Search(L"0|dev101|98|1|2013-07-31|0|86399|327687");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(101, rows[0].VehiID);
    EXPECT_EQ(7, rows[0].Union_Type);
    EXPECT_EQ(std::u16string(u"/a"), std::u16string(rows[0].Path));
    EXPECT_EQ(std::u16string(u"note"), std::u16string(rows[0].NOTE));
    EXPECT_EQ(13u, rows[0].Time.Year);
    EXPECT_EQ(30u, rows[0].Time.Second);

    // Channels 98 and -1 both stand for every channel. The captures were taken at 10:20:30, second
    // 36000 + 1200 + 30 = 37230 of the day, so a window of 37230 to 37230 finds them and one from
    // 37231 does not. Mode 2 for dev101 gives /a, /b and /c; /e has no time and /f is a video.
    struct Case {
        const wchar_t* condition;
        size_t found;
    } cases[] = {
        {L"0|dev101|98|2|2013-07-31|0|86399|0", 3},   // mode 2: no type condition
        {L"0|dev101|2|2|2013-07-31|0|86399|0", 1},    // channel 2 only
        {L"0|dev101|-1|2|2013-07-31|37230|37230|0", 3},  // the window's ends are included
        {L"0|dev101|98|2|2013-07-31|37231|86399|0", 0},
        {L"0||98|1|2013-07-31|0|86399|7", 2},         // no device: every vehicle
        {L"0|nobody|98|2|2013-07-31|0|86399|0", 0},   // an unknown device matches nothing
        {L"5|x|98|1|2013-07-31|0|86399|7", 2},        // the group's vehicles
        {L"6|x|98|1|2013-07-31|0|86399|7", 0},        // an empty group
        {L"0|dev101|98|0|2013-07-31|0|86399|0", 0},   // mode 0: Union_Type -1 or 0
        {L"0|dev101|98|1|2013-07-31", 0},             // fewer than 8 fields
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, Search(c.condition).size()) << N(c.condition);
}

TEST_F(CaptureTest, SearchLeavesOutputsUntouchedWhenNothingIsFound) {
    // A marker address that is only compared, never read through; it shows whether the search
    // wrote to the pointer.
    _tagCaptureImage_S* out = reinterpret_cast<_tagCaptureImage_S*>(0x1);
    int count = 5;
    EXPECT_EQ(1, db()->CI_SearchData(L"0||98|1|2013-07-31|0|86399|7", &out, &count));
    // A valid search without matches sets the count to 0 but leaves the pointer alone, so callers
    // have to go by the count.
    EXPECT_EQ(0, count);
    EXPECT_EQ(reinterpret_cast<_tagCaptureImage_S*>(0x1), out);
    count = 5;
    EXPECT_EQ(1, db()->CI_SearchData(L"short|x", &out, &count));
    // With too few fields not even the count is written, although the result is still 1.
    EXPECT_EQ(5, count);
}

TEST_F(CaptureTest, DownloadedFilesNeedTheVehicleOfTheDevice) {
    Fleet fleet;
    fleet.Vehicle(201, 0, "dev201");
    fleet.Merge();
    _tagGPSFile file;
    std::memset(&file, 0, sizeof(file));
    file.AlarmInfo = 9;
    // The year is given in full here, unlike the offset from 2000 in a capture.
    file.nYear = 2024;
    file.nMonth = 2;
    file.nDay = 29;
    // Seconds since midnight: 3661 is 01:01:01.
    file.nBegTime = 3661;
    file.nChn = 2;
    file.nFileType = 1;
    SetText(file.szDevIDNO, sizeof(file.szDevIDNO), "nobody");
    // No vehicle has this device, so the insert is refused with 1; the query at the end finds only
    // the second file.
    EXPECT_EQ(1, db()->SI_InsertData(file, L"/dl/a.mp4"));
    SetText(file.szDevIDNO, sizeof(file.szDevIDNO), "dev201");
    ASSERT_EQ(0, db()->SI_InsertData(file, L"/dl/it's.mp4"));
    Sql user(UserDb());
    EXPECT_EQ(Rows({{"201", "2", "1", "9", "2024-02-29 01:01:01", "/dl/it's.mp4"}}),
              user.Query("SELECT VehiID, Channel, FileType, AlarmInfo, Time, Path FROM TableServerImage;"));
}
