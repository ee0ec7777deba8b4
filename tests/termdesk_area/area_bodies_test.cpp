/*
 * Checks how area settings turn into the attribute word and the JSON bodies of the area commands.
 * Whole words and whole JSON texts are compared, so a changed key, unit or default shows up. Day
 * and Common supply the same one-day window to the body tests. The circle, rectangle and polygon
 * builders can refuse their input, so their results are tested before use; the route builder
 * shortens a list that is too long and reports how many points it dropped.
 */
#include <gtest/gtest.h>

#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/frame/JsonText.h"

namespace {

// A fixed date keeps the expected texts constant: Day(23, 59, 59) appears in the bodies as
// "261228235959", two digits each from year to second.
SYSTEMTIME Day(int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 28;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// Fields not set here keep their defaults, which show up in the bodies as MSPD 0, OSTM 0 and Setup
// 0.
AreaItemCommon Common(uint16_t attr, int areaId) {
    AreaItemCommon c;
    c.areaId = areaId;
    c.attr = attr;
    c.begin = Day(0, 0, 0);
    c.end = Day(23, 59, 59);
    return c;
}

TEST(AreaAttrTest, WordFromFormAndSwitches) {
    struct Case {
        const char* name;
        AreaAttrInputs in;
        AreaRegionFlags sw;
        uint16_t word;
        bool transportBanKeys;
    };
    // The first word is 0xFF from the boxes, level 2 in bits 9-11 (2 << 9 = 0x400) and 0x1000 for
    // overspeed control: 0x14FF. The scrapyard word is type 3 at bit 9 (0x600) plus unload 1 at
    // bit 12 (0x1000). Bit 12 thus depends on the switches, and where several are on, the first
    // switch wins over the ban, and the ban over the scrapyard.
    const Case cases[] = {
        {"xinjiang level 2 with overspeed control", {0xFF, 2, true, false, 0, 0}, {true, false, false}, 0x14FF, false},
        {"xinjiang level -1 leaves 9-11", {0x01, -1, false, false, 0, 0}, {true, false, false}, 0x0001, false},
        {"xinjiang ignores ban and scrapyard", {0, 0, false, true, 6, 3}, {true, true, true}, 0x0000, false},
        {"scrapyard type 3 unload 1", {0, -1, false, false, 3, 1}, {false, false, true}, 0x1600, false},
        {"chuan ban ticked", {0, -1, false, true, 0, 0}, {false, true, false}, 0x1000, true},
        {"chuan ban unticked", {0, -1, false, false, 0, 0}, {false, true, false}, 0x0000, false},
        {"ban ticked wins over scrapyard", {0, -1, false, true, 3, 1}, {false, true, true}, 0x1000, true},
        {"bits above 7 of the boxes dropped", {0x1FF, -1, false, false, 0, 0}, {}, 0x00FF, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeAreaAttr(c.in, c.sw), c.word) << c.name;
        EXPECT_EQ(AreaSendsTransportBan(c.in, c.sw), c.transportBanKeys) << c.name;
    }
}

TEST(AreaAttrTest, DescriptionOfComputedWord) {
    // ChuanStandard with the ban unticked: no SPEEDEX/TIMEEX, yet the description
    // still names the driving speed and time.
    const AreaRegionFlags chuan{false, true, false};
    const AreaAttrInputs unticked{0x01, -1, false, false, 0, 0};
    const uint16_t word = ComputeAreaAttr(unticked, chuan);
    EXPECT_FALSE(AreaSendsTransportBan(unticked, chuan));
    const std::wstring text = AreaAttrToText(word, -1, L"60", L"30", chuan);
    EXPECT_NE(text.find(L"行车速度=60"), std::wstring::npos);
}

TEST(AreaBodiesTest, ExactBodies) {
    AreaItemCommon circle = Common(64, 5);
    // Coordinates go out as absolute millionths of a degree: -22.5 becomes 22500000, and the south
    // is told by bit 6 (64) of ATTR.
    auto south = BuildCircleBody(circle, {1, L"-22.5", L"113.25"}, 0, 0);
    ASSERT_TRUE(south);
    EXPECT_EQ(JsonWrite(*south),
              "{\"Count\":1,\"Item\":[{\"ATTR\":64,\"BTM\":\"261228000000\",\"ETM\":\"261228235959\",\"ID\":5,"
              "\"JD\":113250000,\"MSPD\":0,\"OSTM\":0,\"Radius\":0,\"WD\":22500000}],\"Setup\":0}\n");

    // A second centre in the north gets its own hemisphere bits, and the id of its packet.
    AreaItemCommon ban = Common(64 | 0x1000, 5);
    ban.setupKind = 1;
    ban.withTransportBan = true;
    ban.drivingSpeed = 60;
    ban.drivingTime = 30;
    // The 64 passed in is not kept: 30.12 is north, so bit 6 is cleared, and -0.5 is west, which
    // sets bit 7. 4096 + 128 = 4224. ID is area id 5 plus packet index 1. The latitude's digits
    // past the sixth are cut and not rounded, giving 30123456.
    auto north = BuildCircleBody(ban, {2, L"30.123456789", L"-0.5"}, 800, 1);
    ASSERT_TRUE(north);
    EXPECT_EQ(JsonWrite(*north),
              "{\"Count\":1,\"Item\":[{\"ATTR\":4224,\"BTM\":\"261228000000\",\"ETM\":\"261228235959\",\"ID\":6,"
              "\"JD\":500000,\"MSPD\":0,\"OSTM\":0,\"Radius\":800,\"SPEEDEX\":60,\"TIMEEX\":30,\"WD\":30123456}],"
              "\"Setup\":1}\n");

    AreaItemCommon rect = Common(1, 9);
    // The first corner fills LWD and LJD, the second RWD and RJD. Both longitudes are west, so
    // ATTR is 1 + 128 = 129.
    auto r = BuildRectBody(rect, {3, L"10.5", L"-100", L"11", L"-101.25"}, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(JsonWrite(*r),
              "{\"Count\":1,\"Item\":[{\"ATTR\":129,\"BTM\":\"261228000000\",\"ETM\":\"261228235959\",\"ID\":9,"
              "\"LJD\":100000000,\"LWD\":10500000,\"MSPD\":0,\"OSTM\":0,\"RJD\":101250000,\"RWD\":11000000}],"
              "\"Setup\":0}\n");

    AreaItemCommon poly = Common(0, 2);
    poly.maxSpeed = 80;
    poly.overspeedSeconds = 10;
    // A polygon goes out as one flat object without the Count and Item wrapper; PCT is its number
    // of vertices. Both latitudes are south, so attribute 0 becomes 64.
    auto p = BuildPolygonBody(poly, {4, {{L"-1", L"2"}, {L"-3.5", L"4"}}}, 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(JsonWrite(*p),
              "{\"ATTR\":64,\"BTM\":\"261228000000\",\"ETM\":\"261228235959\",\"ID\":4,\"MSPD\":80,\"OSTM\":10,"
              "\"PAR\":[{\"JD\":2000000,\"WD\":1000000},{\"JD\":4000000,\"WD\":3500000}],\"PCT\":2}\n");
}

TEST(AreaBodiesTest, RefusesBadCoordinates) {
    const AreaItemCommon c = Common(0, 1);
    EXPECT_FALSE(BuildCircleBody(c, {1, L"90.5", L"0"}, 0, 0)) << "latitude out of range";
    EXPECT_FALSE(BuildCircleBody(c, {1, L"0", L"-180.01"}, 0, 0)) << "longitude out of range";
    EXPECT_FALSE(BuildCircleBody(c, {1, L"", L"1"}, 0, 0)) << "empty text";
    EXPECT_FALSE(BuildCircleBody(c, {1, L"12x", L"1"}, 0, 0)) << "not a number";
    // Standard number parsing accepts "nan", and it compares false with both limits, so it needs a
    // check of its own.
    EXPECT_FALSE(BuildCircleBody(c, {1, L"nan", L"1"}, 0, 0)) << "not finite";
    // One ATTR word carries the hemisphere bits for the whole shape, so 10 north and 5 south
    // cannot be sent together.
    EXPECT_FALSE(BuildRectBody(c, {1, L"10.0", L"1", L"-5.0", L"2"}, 0)) << "corners in two hemispheres";
    EXPECT_FALSE(BuildPolygonBody(c, {1, {}}, 0)) << "no vertices";
    EXPECT_FALSE(BuildPolygonBody(c, {1, {{L"1", L"1"}, {L"2", L"-1"}}}, 0)) << "mixed hemispheres";
    // Blanks around the number are allowed, and 90 and 180 are still in range.
    EXPECT_TRUE(BuildCircleBody(c, {1, L" -90 ", L"180"}, 0, 0)) << "limits themselves";
}

TEST(AreaBodiesTest, RouteKeepsPointLimitAndSaysWhatWasLeftOut) {
    CoordinatePairs pairs;
    for (int i = 0; i < 40; ++i) pairs.emplace_back(std::to_wstring(22 + i * 0.01), L"113.5");
    RoutePointList points;
    BuildRoutePoints(&pairs, &points);

    // Starts at -1, a count the builder cannot give, so a value that was never written would show.
    int dropped = -1;
    // Of the 40 points the plain limit keeps 15, leaving 40 - 15 = 25 dropped. With the flag set
    // the limit is 1,000 and all 40 stay.
    Json::Value plain = BuildRouteBody(7, 1, Day(0, 0, 0), Day(23, 59, 59), points, false, &dropped);
    EXPECT_EQ(plain["PCT"].asInt(), 15);
    EXPECT_EQ(plain["PAR"].size(), 15u);
    EXPECT_EQ(dropped, 25);
    Json::Value all = BuildRouteBody(7, 1, Day(0, 0, 0), Day(23, 59, 59), points, true, &dropped);
    EXPECT_EQ(all["PCT"].asInt(), 40);
    EXPECT_EQ(all["PAR"].size(), 40u);
    EXPECT_EQ(dropped, 0);

    // Each limit at its last kept and first dropped point: 15 of 16, 1,000 of 1,001.
    struct Limit {
        bool xinJiang;
        int points, kept;
    } const limits[] = {{false, 15, 15}, {false, 16, 15}, {true, 1000, 1000}, {true, 1001, 1000}};
    for (const Limit& l : limits) {
        CoordinatePairs many;
        // Steps of 0.001 keep even the 1,001st longitude at 101, well within range.
        for (int i = 0; i < l.points; ++i) many.emplace_back(L"22.5", std::to_wstring(100 + i * 0.001));
        RoutePointList list;
        BuildRoutePoints(&many, &list);
        Json::Value body = BuildRouteBody(7, 1, Day(0, 0, 0), Day(23, 59, 59), list, l.xinJiang, &dropped);
        EXPECT_EQ(body["PCT"].asInt(), l.kept) << l.points;
        EXPECT_EQ(body["PAR"].size(), Json::ArrayIndex(l.kept)) << l.points;
        EXPECT_EQ(dropped, l.points - l.kept) << l.points;
        // BuildRoutePoints numbers the points from 1, so the last kept PID equals the count only
        // if the points were cut from the end.
        EXPECT_EQ(body["PAR"][Json::ArrayIndex(l.kept - 1)]["PID"].asInt(), l.kept) << "the last kept point";
    }

    // Filled by hand and not through BuildRoutePoints, so PID stays 0 and the coordinates are
    // given in millionths already. `count` is separate from the vector's size, and both have to be
    // set.
    RoutePointList two;
    two.count = 1;
    two.points.resize(1);
    two.points[0].latitude = 22500000;
    two.points[0].longitude = 113250000;
    two.points[0].attribute = 7;
    // Called without the last argument: the dropped count is optional.
    EXPECT_EQ(JsonWrite(BuildRouteBody(3, 4, Day(0, 0, 0), Day(23, 59, 59), two, false)),
              "{\"ATTR\":4,\"BTM\":\"261228000000\",\"ETM\":\"261228235959\",\"ID\":3,\"PAR\":[{\"DLS\":600,"
              "\"DOR\":1200,\"JD\":113250000,\"LDA\":7,\"LID\":0,\"LST\":20,\"LW\":100,\"MSPD\":100,\"PID\":0,"
              "\"WD\":22500000}],\"PCT\":1}\n");
}

}  // namespace
