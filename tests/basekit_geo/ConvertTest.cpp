// CGpsConvert: map types to coordinate systems, integer and list conversions, and
// markers moved into the current map's system (through geokit's real formulas).
#include <cmath>
#include <cstring>

#include "GeoFixture.h"
#include "basekit/model/GpsConvert.h"
#include "basekit/model/MapMarkerRecords.h"
#include "outside/geokit/geokit.h"

namespace {
CGpsConvert* gc() { return CGpsConvert::GetInstance(); }
}

class ConvertTest : public GeoFixture {};

TEST_F(ConvertTest, MapTypesAndComparisons) {
    const std::pair<int, int> systems[] = {{3, 2}, {0, 1}, {9, 1}, {12, 1}, {1, 0}, {2, 0}, {4, 0}, {-1, 0}};
    for (auto [type, system] : systems) EXPECT_EQ(system, gc()->MapType2MapGPSType(type)) << type;
    EXPECT_EQ(1, gc()->CompareMapType(0, 12));
    EXPECT_EQ(0, gc()->CompareMapType(0, 3));
    EXPECT_EQ(1, gc()->CompareMapType(-1, 3));
    EXPECT_EQ(1, gc()->CompareMapType(4, 5));  // both system 0
    modelsettings::SetConfigItem(9, 3);
    modelsettings::SetConfigItem(203, -1);
    EXPECT_EQ(1, gc()->CompareDefautlMapType());
    modelsettings::SetConfigItem(203, 0);
    EXPECT_EQ(0, gc()->CompareDefautlMapType());
    EXPECT_EQ(2, gc()->GetCurMapGPSType());
}

TEST_F(ConvertTest, IntegerFormsTruncateAndFailuresLeaveValues) {
    int lng = 116404000, lat = 39915000;
    ASSERT_EQ(0, gc()->Convert(0, 1, lng, lat));
    double x, y;
    ASSERT_EQ(0, MAP_ConvertGps(0, 116.404, 39.915, 1, &x, &y));
    EXPECT_EQ(static_cast<int>(std::trunc(x * 1e6)), lng);
    EXPECT_EQ(static_cast<int>(std::trunc(y * 1e6)), lat);
    EXPECT_EQ(116410244, lng);  // 116.41024449916938 truncated toward zero
    // An unknown system fails and leaves the values alone.
    lng = 5;
    lat = 6;
    EXPECT_NE(0, gc()->Convert(0, 7, lng, lat));
    EXPECT_EQ(5, lng);
    EXPECT_EQ(6, lat);
    // A record into the current map's system (item 9 = 3: BD-09); map type 5 is system 0.
    modelsettings::SetConfigItem(9, 3);
    _tagGPSVehicleGps gps{};
    gps.Longitude = 116404000;
    gps.Latitude = 39915000;
    ASSERT_EQ(0, gc()->GPSConvert(0, &gps));
    ASSERT_EQ(0, MAP_ConvertGps(0, 116.404, 39.915, 2, &x, &y));
    EXPECT_EQ(static_cast<int>(std::trunc(x * 1e6)), gps.Longitude);
    gps.Longitude = 116404000;
    gps.Latitude = 39915000;
    ASSERT_EQ(0, gc()->GPSConvert(0, &gps, 5));
    EXPECT_EQ(116404000, gps.Longitude);
    // A device number the registry does not know leaves the record as it is.
    EXPECT_NE(0, gc()->GPSConvert("nobody", &gps));
    EXPECT_EQ(116404000, gps.Longitude);
}

TEST_F(ConvertTest, CommaListsKeepPairsAndDropEmptyOrFailedOnes) {
    struct Case {
        int from, to;
        const char *lngs, *lats, *wantLng, *wantLat;
    };
    const Case cases[] = {
        {1, 1, "1,2,3", "4,5", "1,2", "4,5"},              // unequal lists: the shorter count
        {1, 1, "1,,3", "4,5,6", "1,,3", "4,5,6"},          // one system, equal counts: unchanged
        {0, 1, "2.2945,,3", "48.8584,5,6", "2.2945,3.0", "48.8584,6.0"},  // empty item: pair skipped
        {1, 1, "1.50,2", "4,5", "1.50,2", "4,5"},          // equal counts: unchanged texts
        {0, 1, "2.2945,7", "48.8584,", "2.2945", "48.8584"},  // outside China: no offset
        {0, 5, "1,2", "3,4", "", ""},                      // unknown system: every pair dropped
    };
    for (const auto& c : cases) {
        CStringSTL x, y;
        EXPECT_EQ(0, gc()->ConvertStrSTL(c.from, c.lngs, c.lats, c.to, x, y));
        EXPECT_STREQ(c.wantLng, x.GetString()) << c.lngs;
        EXPECT_STREQ(c.wantLat, y.GetString()) << c.lats;
    }
    std::wstring wx, wy;
    gc()->ConvertStr(0, "116.404", "39.915", 1, wx, wy);
    EXPECT_EQ(L"116.410244", wx.substr(0, 10));
}

TEST_F(ConvertTest, MarkersMoveIntoTheCurrentMapSystemWithinTheirFields) {
    modelsettings::SetConfigItem(9, 3);  // BD-09
    _tagGPSMapMarker m{};
    m.MapType = 0;               // drawn in GCJ-02
    std::strcpy(m.Longitude, "116.404,116.5");
    std::strcpy(m.Latitude, "39.915,40");
    ASSERT_EQ(0, gc()->MarkerConvert(&m));
    EXPECT_STREQ("116.410369,116.506456", m.Longitude);
    EXPECT_EQ(0, std::strncmp(m.Latitude, "39.921337,", 10));
    // Drawn on map type 9 (GCJ-02 too) and shown on map 0: nothing to convert.
    modelsettings::SetConfigItem(9, 0);
    _tagGPSMapMarker n{};
    n.MapType = 9;
    std::strcpy(n.Longitude, "116.404");
    std::strcpy(n.Latitude, "39.915");
    ASSERT_EQ(0, gc()->MarkerConvert(&n));
    EXPECT_STREQ("116.404", n.Longitude);
    // Lists whose converted values would overflow the 256-byte fields stop at the
    // last whole pair that fits.
    modelsettings::SetConfigItem(9, 3);
    _tagGPSMapMarker w{};
    w.MapType = 0;
    std::string lngs, lats;
    for (int i = 0; i < 60; ++i) {
        lngs += (i ? "," : "") + std::string("116.4");
        lats += (i ? "," : "") + std::string("39.9");
    }
    std::strcpy(w.Longitude, lngs.c_str());
    std::strcpy(w.Latitude, lats.c_str());
    ASSERT_EQ(0, gc()->MarkerConvert(&w));
    const std::string out(w.Longitude);
    EXPECT_LE(out.size(), 255u);
    EXPECT_EQ(std::count(out.begin(), out.end(), ','), std::count(w.Latitude, w.Latitude + 256, ','));
    EXPECT_EQ(out.size() % 11, 10u);  // whole "116.406..." values of 10 characters
}
