// Record layouts read back from byte images written at the documented offsets.
#include <cstring>
#include <vector>

#include "basekit/model/DevGroup.h"
#include "basekit/model/DevInfoConvert.h"
#include "ModelFixture.h"

using namespace modeltest;

namespace {

// Copies the image into a real Record, since reading the vector through a cast pointer would break
// the aliasing rules. The vector must hold at least sizeof(Record) bytes: the copy does not check.
template <class Record>
Record FromBytes(const std::vector<uint8_t>& bytes) {
    Record r;
    std::memcpy(&r, bytes.data(), sizeof(Record));
    return r;
}

void Put32(std::vector<uint8_t>& b, std::size_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }
void Put16(std::vector<uint8_t>& b, std::size_t off, uint16_t v) { std::memcpy(&b[off], &v, 2); }
// The NUL is left out; the text ends at the zeros the image was filled with, or runs on if the
// next field has no zero at its start.
void PutText(std::vector<uint8_t>& b, std::size_t off, const char* t) { std::memcpy(&b[off], t, std::strlen(t)); }

}  // namespace

TEST(RecordLayout, GpsTimeBitsAndOrder) {
    // 2026-12-27 15:04:05: year 26, month 12, day 27, hour 15, minute 4, second 5.
    const uint32_t word = 26u | (12u << 6) | (27u << 10) | (15u << 15) | (4u << 20) | (5u << 26);
    // The shifts leave 6 bits for the year, 4 for the month, 5 each for day and hour and 6 each
    // for minute and second, 32 in all. The year counts from 2000, so 26 is printed as 2026.
    _tagGPSTime t;
    std::memcpy(&t, &word, 4);
    EXPECT_EQ(t.Year, 26u);
    EXPECT_EQ(t.Month, 12u);
    EXPECT_EQ(t.Day, 27u);
    EXPECT_EQ(t.Hour, 15u);
    EXPECT_EQ(t.Minute, 4u);
    EXPECT_EQ(t.Second, 5u);
    EXPECT_EQ(gpsrec::TimeWord(gpsrec::MakeTime(2026, 12, 27, 15, 4, 5)), word);
    EXPECT_EQ(model::FormatGpsTimeText(t), L"2026-12-27 15:04:05");

    const _tagGPSTime zero{};
    EXPECT_EQ(model::FormatGpsTimeText(zero), L"");
    // Packed words cannot be compared as plain integers, because the second sits in the highest
    // bits: 23:59:59 on one day gives a larger word than 00:00:00 on the next. CompareTime goes by
    // the fields, and a zero time sorts before 2000-01-01.
    EXPECT_EQ(gpsrec::CompareTime(zero, gpsrec::MakeTime(2000, 1, 1, 0, 0, 0)), -1);
    EXPECT_EQ(gpsrec::CompareTime(t, t), 0);
    // Seconds decide only after every larger field is equal.
    EXPECT_EQ(gpsrec::CompareTime(gpsrec::MakeTime(2026, 1, 2, 0, 0, 0), gpsrec::MakeTime(2026, 1, 1, 23, 59, 59)), 1);
}

// The id takes 32 bytes and the position block the other 72, so the offsets written as 32 + n are
// n bytes into that block.
TEST(RecordLayout, GpsAndStateFields) {
    std::vector<uint8_t> b(104, 0);
    PutText(b, 0, "DEV0001");
    Put32(b, 32 + 4, 1234u | (5000u << 14));
    Put32(b, 32 + 8, 987654u);
    // Three values share this word: 270 under the mask 0x1FF, the network type 3 from bit 12 and
    // the recorder speed 655 in the upper half.
    Put32(b, 32 + 12, 270u | (3u << 12) | (655u << 16));
    Put32(b, 48, 0x1u);
    Put32(b, 52, 1u << 18);
    Put32(b, 56, 0xA5u);
    Put32(b, 60, 0x5Au);
    // The cast to unsigned keeps the bit pattern of -55 (0xFFC9); the field has to be signed for
    // it to come back negative. Latitude and height are checked the same way.
    Put16(b, 64, static_cast<uint16_t>(-55));
    Put32(b, 72, static_cast<uint32_t>(113987654));
    Put32(b, 76, static_cast<uint32_t>(-22543210));
    Put16(b, 80, static_cast<uint16_t>(-12));
    Put16(b, 82, 0xB007u);
    Put32(b, 84, 77u);
    // The first and last byte of ExtBlock, at 88 and 103. The second is also the last byte of the
    // image, so a field before them with the wrong size would move one of the two.
    b[88] = 0x11;
    b[103] = 0x22;
    const auto s = FromBytes<_GPSVehicleState>(b);
    EXPECT_EQ(gpsrec::FieldText(s.DevIDNO), "DEV0001");
    EXPECT_EQ(s.Gps.SpeedFuel & 0x3FFFu, 1234u);
    EXPECT_EQ(s.Gps.SpeedFuel >> 14, 5000u);
    EXPECT_EQ(s.Gps.Mileage, 987654u);
    EXPECT_EQ(s.Gps.NetWord & 0x1FFu, 270u);
    EXPECT_EQ(gpsrec::NetworkType(s.Gps), 3);
    EXPECT_EQ(gpsrec::RecorderSpeed(s.Gps), 655);
    EXPECT_TRUE(gpsrec::IsValidGps(s.Gps));
    EXPECT_TRUE(gpsrec::IsLastValidGps(s.Gps));
    EXPECT_EQ(s.Gps.ChnWord, 0xA5u);
    EXPECT_EQ(s.Gps.AlarmWord, 0x5Au);
    EXPECT_EQ(s.Gps.Temperature[0], -55);
    EXPECT_EQ(s.Gps.Longitude, 113987654);
    EXPECT_EQ(s.Gps.Latitude, -22543210);
    EXPECT_EQ(s.Gps.Height, -12);
    EXPECT_EQ(s.Gps.ExtWord, 0xB007u);
    EXPECT_EQ(s.Gps.AuxValue, 77u);
    EXPECT_EQ(s.Gps.ExtBlock[0], 0x11);
    EXPECT_EQ(s.Gps.ExtBlock[15], 0x22);
}

TEST(RecordLayout, AlarmItemFields) {
    std::vector<uint8_t> b(748, 0);
    PutText(b, 0, "DEV9");
    PutText(b, 32, "0f8fad5b-d9cb-469f-a165-70867728950e");  // 36 bytes, no NUL
    // The position block starts at 68, and longitude is 40 bytes into it, as in the state image
    // (72 - 32). The block's 72 bytes end at 140, where the alarm time follows.
    Put32(b, 68 + 40, 1000);
    Put32(b, 140, gpsrec::TimeWord(T(2026, 3, 4, 5, 6, 7)));
    Put16(b, 144, 17);
    Put16(b, 146, static_cast<uint16_t>(-2));
    Put32(b, 148, 1);
    Put32(b, 160, 4);
    PutText(b, 164, "860000000000001");
    // 65535 must come back as it is, so this value is read unsigned, unlike AlarmInfo at 146,
    // which gives -2.
    Put16(b, 420, 65535);
    PutText(b, 428, "460001234567890");
    b[687] = 0xFF;
    const auto a = FromBytes<_GPSVehicleAlarm>(b);
    EXPECT_EQ(gpsrec::FieldText(a.DevIDNO), "DEV9");
    EXPECT_EQ(gpsrec::FieldText(a.Guid).size(), 36u);  // a full field is read to its end, not beyond
    EXPECT_EQ(a.Gps.Longitude, 1000);
    EXPECT_EQ(a.AlarmTime.Second, 7u);
    EXPECT_EQ(a.AlarmType, 17);
    EXPECT_EQ(a.AlarmInfo, -2);
    EXPECT_EQ(a.Param[0], 1);
    EXPECT_EQ(a.Param[3], 4);
    EXPECT_EQ(gpsrec::FieldText(a.Text1), "860000000000001");
    EXPECT_EQ(a.AlarmValue, 65535);
    EXPECT_EQ(gpsrec::FieldText(a.Text2), "460001234567890");
    EXPECT_EQ(a.AlarmStatus, -1);
}

TEST(RecordLayout, DeviceRecordFields) {
    std::vector<uint8_t> b(960, 0);
    Put32(b, 0, 42);
    PutText(b, 36, "ABC12345");
    PutText(b, 68, "13800000000");
    PutText(b, 84, "1,2,3,4");
    PutText(b, 124, "1,2");
    PutText(b, 164, "3");
    Put32(b, 244, 0x4001u);
    Put32(b, 248, 3);
    Put32(b, 252, 252);
    b[256] = 1;
    b[257] = 6;
    b[258] = 0xFE;
    // Bytes above 127 check the signed fields: 0xFE gives -2, 0xF0 gives -16, and 200 at offset
    // 953 gives -56.
    b[260] = 0xF0;
    b[261] = 3;
    Put32(b, 264, 1);
    PutText(b, 900, "text900");
    b[953] = 200;
    b[954] = 2;
    b[955] = 1;
    Put16(b, 956, 0x8001u);
    Put16(b, 958, 0x0002u);
    const auto r = FromBytes<_tagGPSVehiDevRelation>(b);
    EXPECT_EQ(r.DevID, 42);
    EXPECT_EQ(gpsrec::FieldText(r.DevIDNO), "ABC12345");
    EXPECT_EQ(gpsrec::FieldText(r.Sim), "13800000000");
    EXPECT_EQ(r.Capability, 0x4001u);
    EXPECT_EQ(r.DevKind, 3);
    EXPECT_EQ(r.DevWord252, 252);
    EXPECT_EQ(r.MainFlag, 1);
    EXPECT_EQ(r.Protocol, 6);
    EXPECT_EQ(r.DevByte258, -2);
    EXPECT_EQ(r.FactoryType, -16);
    EXPECT_EQ(r.FactoryDevType, 3);
    EXPECT_EQ(r.Online, 1);
    EXPECT_EQ(gpsrec::FieldText(r.Text900), "text900");
    EXPECT_EQ(r.ExtProtocol, -56);
    EXPECT_EQ(r.LoginType, 2);
    EXPECT_EQ(r.DevByte955, 1);
    EXPECT_EQ(r.ChnStatus, static_cast<int16_t>(0x8001));
    EXPECT_EQ(r.ChnPtzStatus, 2);
}

TEST(RecordLayout, VehicleAndGroupRecordFields) {
    std::vector<uint8_t> b(856, 0);
    Put32(b, 0, 7);
    PutText(b, 4, "V-7");
    PutText(b, 36, "Truck 7");
    Put32(b, 84, 1);
    Put32(b, 92, 55);
    b[104] = 8;
    b[105] = 3;
    PutText(b, 106, "long name");
    b[216] = 1;
    b[217] = 14;
    b[218] = 2;
    b[219] = 0xFF;
    Put32(b, 220, 1700000000u);
    b[224] = 3;
    b[232] = 12;
    b[233] = 6;
    b[234] = 2;
    const auto v = FromBytes<_tagGPSDevInfo>(b);
    EXPECT_EQ(v.VehiID, 7);
    EXPECT_EQ(gpsrec::FieldText(v.VehiIDNO), "V-7");
    EXPECT_EQ(gpsrec::FieldText(v.VehiName), "Truck 7");
    EXPECT_EQ(v.LayoutKind, 1);
    EXPECT_EQ(v.GroupID, 55);
    EXPECT_EQ(v.ChnCount, 8);
    EXPECT_EQ(v.Byte105, 3);
    EXPECT_EQ(gpsrec::FieldText(v.LongName), "long name");
    EXPECT_EQ(v.ServiceFlag, 1);
    EXPECT_EQ(v.PeriodMonths, 14);
    EXPECT_EQ(v.ServiceDays, -1);
    EXPECT_EQ(v.ServiceStart, 1700000000u);
    EXPECT_EQ(v.ServiceEnded, 3);
    EXPECT_EQ(gpsrec::ReadAt<uint8_t>(v, vehirec::kIOCount), 12);
    EXPECT_EQ(gpsrec::ReadAt<uint8_t>(v, vehirec::kSensorCount), 6);
    EXPECT_EQ(gpsrec::ReadAt<uint8_t>(v, vehirec::kColorIndex), 2);

    std::vector<uint8_t> g(104, 0);
    Put32(g, 0, 9);
    PutText(g, 4, "Fleet");
    Put32(g, 36, 1);
    g[88] = 0xFF;
    const auto grp = FromBytes<_tagGPSDEVGroup>(g);
    EXPECT_EQ(grp.GroupID, 9);
    EXPECT_EQ(grp.ParentID, 1);
    EXPECT_EQ(grp.Level, -1);
}

TEST(RecordLayout, TextReadersStayInsideFieldAndRecord) {
    char field[4] = {'a', 'b', 'c', 'd'};  // no NUL
    EXPECT_EQ(gpsrec::FieldText(field), "abcd");
    _tagGPSDEVGroup g{};
    // No byte of the record is NUL, so only the bounds can end a read: at offset 100 of 104 bytes
    // a width of 50 leaves 4. ReadAt needs its whole value inside, and 102 + 4 is 106, so it
    // returns 0 and not the x bytes.
    std::memset(&g, 'x', sizeof(g));
    // An offset or width past the record is cut to the bytes held.
    EXPECT_EQ(gpsrec::RecordText(&g, sizeof(g), 100, 50).size(), 4u);
    EXPECT_EQ(gpsrec::RecordText(&g, sizeof(g), 104, 8), "");
    EXPECT_EQ(gpsrec::RecordText(nullptr, 10, 0, 8), "");
    EXPECT_EQ((gpsrec::ReadAt<uint32_t>(g, 102)), 0u);  // would cross the end: not read
}

class GroupNameTest : public ModelTest {};

TEST_F(GroupNameTest, NamingRuleByServerAndVariant) {
    _tagGPSDEVGroup g{};
    std::memset(g.GroupName, 'N', sizeof(g.GroupName));  // 32 bytes, no NUL
    g.ParentID = 0x00004241;                               // "AB" then NUL
    CDevGroup* grp = CFactory::GetInstance()->CreateGroupObject();
    grp->SetGroupInfo(&g);
    // GetUTFGroupName takes no buffer size, so the caller must bring enough room; the longest text
    // written in this test is 34 bytes plus the NUL.
    char buf[40];

    // New server, no variant bit 15: the name runs on into the parent id up to a NUL.
    EXPECT_EQ(grp->GetGroupName(), std::wstring(32, L'N') + L"AB");
    grp->GetUTFGroupName(buf);
    EXPECT_EQ(std::string(buf), std::string(32, 'N') + "AB");

    // Legacy naming (variant bit 15, or an old server): up to the first NUL as
    // well (LegacyNamesReadToTheRecordEnd), 31 bytes for the 8-bit form.
    modelsettings::SetVersionBit(15, true);
    EXPECT_EQ(grp->GetGroupName(), std::wstring(32, L'N') + L"AB");
    grp->GetUTFGroupName(buf);
    EXPECT_EQ(std::string(buf), std::string(31, 'N'));
    modelsettings::SetVersionBit(15, false);
    SetServer(true, false);
    grp->GetUTFGroupName(buf);
    EXPECT_EQ(std::strlen(buf), 31u);

    // Without any NUL up to offset 40 the name stops at 40.
    SetServer(false, true);
    // The four bytes are A, B, C, D from the low end and fill offsets 36 to 39. The Z at 40 would
    // show up if the name ran one byte further; 32 + 4 = 36 characters are expected.
    g.ParentID = 0x44434241;
    g.Reserved40[0] = 'Z';
    grp->SetGroupInfo(&g);
    EXPECT_EQ(grp->GetGroupName(), std::wstring(32, L'N') + L"ABCD");
    EXPECT_EQ(grp->IsGroupName((std::wstring(32, L'n') + L"abcd").c_str()), 1);

    // UTF-8 names decode; invalid bytes give replacement characters, never a crash.
    _tagGPSDEVGroup u{};
    std::memcpy(u.GroupName, "\xE8\xBD\xA6\xE9\x98\x9F", 6);
    grp->SetGroupInfo(&u);
    EXPECT_EQ(grp->GetGroupName(), L"\u8F66\u961F");
    // Three bytes include the literal's own NUL, which cuts off what is left of the previous name
    // behind it.
    std::memcpy(u.GroupName, "\xFF\xFE", 3);
    grp->SetGroupInfo(&u);
    EXPECT_FALSE(grp->GetGroupName().empty());
    CFactory::GetInstance()->DeleteGroupObject(grp);
    EXPECT_EQ(grp, nullptr);
}

TEST_F(GroupNameTest, LegacyNamesReadToTheFirstNulOrTheRecordEnd) {
    CDevGroup* grp = CFactory::GetInstance()->CreateGroupObject();
    struct Row {
        const char* what;
        std::size_t filled;  // bytes from offset 4 that are not NUL
        std::size_t shown;
    };
    // The record is 104 bytes and the name starts at 4, so 100 is the most that can be filled.
    // With 31 bytes the first NUL is at offset 35, with 32 it is at 36 in the parent id, and with
    // 99 at 103.
    const Row rows[] = {
        {"NUL at the last byte of the field", 31, 31},
        {"field full, NUL right after it", 32, 32},
        {"NUL at the last byte of the record", 99, 99},
        {"no NUL up to the record end", 100, 100},
    };
    for (bool oldServer : {false, true}) {
        SetServer(oldServer, !oldServer);
        // An old server names the legacy way by itself; a new one does so only with bit 15, so
        // exactly one of the two reasons holds in each pass.
        modelsettings::SetVersionBit(15, !oldServer);  // legacy naming either way
        for (const Row& r : rows) {
            _tagGPSDEVGroup g{};
            std::memset(reinterpret_cast<char*>(&g) + 4, 'N', r.filled);
            grp->SetGroupInfo(&g);
            EXPECT_EQ(grp->GetGroupName(), std::wstring(r.shown, L'N')) << r.what << " old=" << oldServer;
            char buf[40];
            grp->GetUTFGroupName(buf);
            EXPECT_EQ(std::string(buf), std::string(std::min<std::size_t>(r.filled, 31), 'N')) << r.what;
        }
    }
    // The bytes after the field are read as the same 8-bit text.
    _tagGPSDEVGroup g{};
    std::memset(g.GroupName, 'N', sizeof(g.GroupName));
    g.ParentID = 0xD0D6;  // the GBK bytes D6 D0 of U+4E2D, then NUL
    grp->SetGroupInfo(&g);
    EXPECT_EQ(grp->GetGroupName(), std::wstring(32, L'N') + L"\u4E2D");
    CFactory::GetInstance()->DeleteGroupObject(grp);
}

TEST_F(GroupNameTest, LevelsImagesAndExports) {
    CDevGroup* grp = CFactory::GetInstance()->CreateGroupObject();
    struct Row { int8_t level; int company; int image; };
    // Levels 2 and 3 are the ones here that are not companies; -1 and 9 are treated like 0 and 1.
    // Image 2 belongs to level 2 alone, so level 3 shares image 1 with the companies.
    for (const Row& r : {Row{0, 1, 1}, Row{1, 1, 1}, Row{2, 0, 2}, Row{3, 0, 1}, Row{-1, 1, 1}, Row{9, 1, 1}}) {
        _tagGPSDEVGroup g{};
        g.Level = r.level;
        COMMONGROUP_SetGroupInfo(grp, &g);
        EXPECT_EQ(grp->IsCompanyGroup(), r.company) << int(r.level);
        EXPECT_EQ(COMMONGROUP_GetGroupImage(grp), r.image) << int(r.level);
        EXPECT_EQ(COMMONGROUP_GetGroupLevel(grp), r.level);
    }
    EXPECT_EQ(COMMONGROUP_GetGroupImage(nullptr), 1);
    EXPECT_EQ(COMMONGROUP_GetGroupID(nullptr), 0);
    EXPECT_EQ(COMMONGROUP_GetGroupName(nullptr), L"");
    EXPECT_EQ(COMMONGROUP_GetGroupInfo(nullptr), nullptr);
    CFactory::GetInstance()->DeleteGroupObject(grp);
}

TEST(RecordLayout, VehicleRecordToAnsi) {
    _tagGPSDevInfo src{};
    src.LayoutKind = 1;
    // The literal is split after \xA4 because a hex escape takes in every hex digit that follows,
    // and B12345 would be read as part of it. The 9 bytes are one three-byte character and six
    // ASCII ones.
    std::memcpy(src.VehiIDNO, "\xE7\xB2\xA4" "B12345", 9);       // U+7CA4 "B12345"
    std::memcpy(src.VehiName, "\xE8\xBD\xA6\xE9\x98\x9F", 6);    // U+8F66 U+961F
    std::memset(reinterpret_cast<char*>(&src) + 236, 'C', 16);   // a full field without NUL
    std::memcpy(reinterpret_cast<char*>(&src) + 816, "\x01\x02", 2);  // unit bytes stay
    src.ChnCount = 4;
    _tagGPSDevInfo dst{};
    ChangeDevInfoFromUTF8ToAsic(&dst, &src);
    EXPECT_EQ(gpsrec::FieldText(dst.VehiIDNO), "\xD4\xC1" "B12345");  // GBK
    EXPECT_EQ(gpsrec::FieldText(dst.VehiName), "\xB3\xB5\xB6\xD3");
    EXPECT_EQ(gpsrec::FieldText(dst, 236, 16), std::string(15, 'C'));  // cut to size - 1
    EXPECT_EQ(dst.ChnCount, 4);
    EXPECT_EQ(gpsrec::ReadAt<uint16_t>(dst, 816), 0x0201);
    ChangeDevInfoFromUTF8ToAsic(nullptr, &src);  // harmless

    // A name running on past its 32 bytes is converted from the whole run (cut to 31).
    _tagGPSDevInfo longName{};
    std::memset(longName.VehiName, 'n', 32);
    std::memset(longName.Text68, 'm', 8);
    // Source and target are the same record here. VehiName ends at 68, where Text68 begins, so the
    // run is 32 + 8 = 40 bytes; the name is cut to 31, yet Text68 must still hold its own 8.
    ChangeDevInfoFromUTF8ToAsic(&longName, &longName);
    EXPECT_EQ(gpsrec::FieldText(longName.VehiName), std::string(31, 'n'));
    EXPECT_EQ(gpsrec::FieldText(longName.Text68), std::string(8, 'm'));
}
