// What the host prints of texts that came from outside: the output filter's
// rules character class by character class (the last character kept and the
// first escaped at each edge, in every place of the eight-byte scan), and a
// run against a server whose plates, device numbers, group and mark names carry
// a terminal's escape sequences, C1 controls and bidirectional overrides, and
// whose geocoding service sends them in addresses: every live, ALARM and
// ADDRESS line shows them escaped, and nothing raw reaches the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/model/GPSAddreeParseManager.h"
#include "host/HostApp.h"
#include "host/ShownText.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/geocode/GeocodeServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/common/HostRunDir.h"

namespace {

TEST(ShownText, EscapesWhatATerminalActsOnAndNothingElse) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "FV-00001 SIM00001", "FV-00001 SIM00001"},
        {"empty", "", ""},
        {"title sequence", "\x1b]0;PWN\x07", "\\x1b]0;PWN\\x07"},
        {"C0 and DEL", std::string("a\0b\tc\nd\x1f" "e\x7f", 10), "a\\x00b\\x09c\\x0ad\\x1fe\\x7f"},
        {"space and tilde kept", " ~", " ~"},
        {"backslash kept", "D:\\rec\\a.264", "D:\\rec\\a.264"},
        // C1: U+0080 and U+009F escaped, U+00A0 kept.
        {"C1 first", "\xc2\x80", "\\u0080"},
        {"C1 CSI", "x\xc2\x9b" "2J", "x\\u009b2J"},
        {"C1 last", "\xc2\x9f", "\\u009f"},
        {"after C1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
        // Bidirectional marks, embeddings, overrides and isolates, and their neighbours.
        {"arabic letter mark", "\xd8\x9c", "\\u061c"},
        {"before it", "\xd8\x9b", "\xd8\x9b"},
        {"zero width joiner kept", "\xe2\x80\x8d", "\xe2\x80\x8d"},
        {"LRM", "\xe2\x80\x8e", "\\u200e"},
        {"RLM", "\xe2\x80\x8f", "\\u200f"},
        {"paragraph separator kept", "\xe2\x80\xa9", "\xe2\x80\xa9"},
        {"LRE", "\xe2\x80\xaa", "\\u202a"},
        {"RLO", "abc\xe2\x80\xae" "fed", "abc\\u202efed"},
        {"narrow space kept", "\xe2\x80\xaf", "\xe2\x80\xaf"},
        {"before isolates kept", "\xe2\x81\xa5", "\xe2\x81\xa5"},
        {"LRI", "\xe2\x81\xa6", "\\u2066"},
        {"PDI", "\xe2\x81\xa9", "\\u2069"},
        {"after isolates kept", "\xe2\x81\xaa", "\xe2\x81\xaa"},
        // Other UTF-8 passes: Chinese, a four-byte character.
        {"chinese", "\xe7\xb2\xa4" "B12345 \xe6\xb7\xb1\xe5\x9c\xb3\xe5\xb8\x82",
         "\xe7\xb2\xa4" "B12345 \xe6\xb7\xb1\xe5\x9c\xb3\xe5\xb8\x82"},
        {"four bytes", "\xf0\x9f\x9a\x9a", "\xf0\x9f\x9a\x9a"},
        // Bytes that are not UTF-8, each escaped on its own.
        {"lone C1 byte", "\x9b" "2J", "\\x9b2J"},
        {"cut sequence", "\xe4\xb8", "\\xe4\\xb8"},
        {"cut then ascii", "\xe4\xb8Z", "\\xe4\\xb8Z"},
        {"overlong", "\xc0\x9b", "\\xc0\\x9b"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // Every place of the eight-byte scan: the last lane of one word, the first of the next.
        {"lane 7", "abcdefg\x1b", "abcdefg\\x1b"},
        {"lane 8", "abcdefgh\x1b", "abcdefgh\\x1b"},
        {"lane 15 DEL", "abcdefghijklmno\x7f", "abcdefghijklmno\\x7f"},
        {"lane 16 C1", "abcdefghijklmnop\xc2\x85", "abcdefghijklmnop\\u0085"},
        {"long clean", std::string(40, 'x'), std::string(40, 'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fleethost::Shown(c.text), c.shown) << c.name;
        EXPECT_EQ(fleethost::ShownAsIs(c.text), c.text == c.shown) << c.name;
        std::string appended = "<";
        fleethost::AppendShown(appended, c.text);
        EXPECT_EQ(appended, "<" + c.shown) << c.name;
    }
}

// The raw bytes that must not reach the output.
bool HoldsRaw(const std::string& text) {
    for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x81\xa7"})
        if (text.find(raw) != std::string::npos) return true;
    return false;
}

TEST(HostPrinting, OutsideTextsAreShownEscapedInEveryLine) {
    fleettest::HostRunDir run;
    ASSERT_TRUE(run.Make("fleethost_text"));
    // The mark goes after every plate, device number, group and mark name.
    const std::string mark = "\x1b]0;PWN\x07\xc2\x9b\xe2\x80\xae";
    const std::string shownMark = "\\x1b]0;PWN\\x07\\u009b\\u202e";
    fleetsim::PlatformServer server;
    ASSERT_TRUE(server.Start());
    char digest[64] = {};
    HUBWIRE_Md5Encrypt("text-pass", digest, sizeof(digest));
    fleetsim::FleetOptions fo;
    fo.vehicles = 3;
    fo.alarmEverySteps = 1;
    fo.passwordDigest = digest;
    fo.nameMark = mark;
    fleetsim::SimFleet fleet(server, fo);
    fleet.Install();
    fleetsim::GeocodeServer geocoder;
    ASSERT_TRUE(geocoder.Start());
    geocoder.SetAddressPrefix("\\u202e\\u2067");
    GeocoderServiceConfig service;
    service.url = geocoder.Url();
    service.requestsPerSecond = 0;
    CGPSAddreeParseManager::GetInstance()->SetGeocoderService(service);

    fleethost::Options o;
    o.simulate = false;
    o.port = server.Port();
    o.password = "text-pass";
    o.dataDir = run.Dir();
    o.durationSeconds = 60;
    o.onLive = [&fleet] {
        platform::testclock::SetScale(20);
        fleet.Start();
    };
    fleethost::Summary s;
    const int rc = fleethost::Run(o, run.Out(), &s);
    platform::testclock::SetScale(1);
    fleet.Stop();
    geocoder.Stop();
    fleethost::PrintSummary(s, o, run.Out());
    const std::string text = run.Output();
    EXPECT_EQ(rc, 0) << s.error;
    EXPECT_FALSE(HoldsRaw(text)) << text;

    // Each printed field: the line it is on, and what it must show.
    struct Field {
        const char* name;
        std::string shown;
    } fields[] = {
        {"live: plate and device number", "live FV-00001" + shownMark + " SIM00000" + shownMark + " "},
        {"ALARM: plate and device number", "ALARM FV-00002" + shownMark + " SIM00001" + shownMark + " "},
        {"ALARM: detail naming a mark", "| Marker:North depot" + shownMark + "\n"},
        {"ADDRESS: plate and device number", "ADDRESS FV-00003" + shownMark + " SIM00002" + shownMark + " | "},
        {"ADDRESS: the address", " | \\u202e\\u2067"},
    };
    for (const Field& f : fields) EXPECT_NE(text.find(f.shown), std::string::npos) << f.name << "\n" << text;
    run.Remove();
}

}  // namespace
