// The map-marker store: type counts, owned long texts and their limits, copy-outs
// by type and mask, lines, names and the current-map point lists.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "GeoFixture.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Codec.h"

namespace {

// The store is a single instance shared by all tests, so a marker stays in it until it is deleted.
CVMgrMyMapInfomation* mi() { return CVMgrMyMapInfomation::GetInstance(); }

// Builds a record with only id, type and name set. The memset covers just the _tagGPSMapMarker
// part, not the members the Ex type adds. One byte less than the field is copied, because strncpy
// writes no terminator when the name fills it.
_tagGPSMapMarkerEx Marker(uint32_t id, int type, const char* name = "m") {
    _tagGPSMapMarkerEx m;
    std::memset(static_cast<_tagGPSMapMarker*>(&m), 0, sizeof(_tagGPSMapMarker));
    m.MarkerID = id;
    m.MarkerType = type;
    std::strncpy(m.Name, name, sizeof(m.Name) - 1);
    return m;
}

}  // namespace

class MarkerTest : public GeoFixture {
protected:
    // Empties the shared store and puts the text format back, so that no test sees the markers or
    // the UTF-8 setting of the one before.
    void TearDown() override {
        mi()->DeleteAllMarker();
        mi()->SetFormatUtf8(0);
        GeoFixture::TearDown();
    }
};

TEST_F(MarkerTest, TypeCountsFollowReplacementsAndDeletes) {
    mi()->AddMapMarker(Marker(1, 3));
    mi()->AddMapMarker(Marker(2, -3));
    mi()->AddMapMarker(Marker(3, 1));
    // Types 3 and -3 are counted together under 3, and asking for -3 itself gives 0.
    EXPECT_EQ(2, mi()->GetMarkerTypeCount(3));
    EXPECT_EQ(0, mi()->GetMarkerTypeCount(-3));
    mi()->AddMapMarker(Marker(1, 1));  // replaced: its old type no longer counts
    EXPECT_EQ(1, mi()->GetMarkerTypeCount(3));
    EXPECT_EQ(2, mi()->GetMarkerTypeCount(1));
    mi()->DelMapMarkerEx(3);
    // Deleting an unknown id must not disturb the counts.
    mi()->DelMapMarkerEx(99);
    EXPECT_EQ(1, mi()->GetMarkerTypeCount(1));
    int type = 0;
    EXPECT_EQ(1, mi()->FindMapMarkerType(2, type));
    // The marker keeps its sign even though it was counted under 3.
    EXPECT_EQ(-3, type);
    EXPECT_EQ(0, mi()->FindMapMarkerType(3, type));
}

TEST_F(MarkerTest, LongTextsAreOwnedAndCut) {
    auto m = Marker(4, 4);
    // Longer than the limit: 120000 characters are cut to 109999. The short latitude shows that
    // each text is measured on its own.
    std::string longLng(120000, '1'), shortLat = "22.5";
    m.LongitudeText = longLng.data();
    m.LatitudeText = shortLat.data();
    ASSERT_EQ(1, mi()->AddMapMarkerEx(m));
    _tagGPSMapMarkerEx* stored = nullptr;
    ASSERT_EQ(1, mi()->FindMapMarkerEx(4, &stored));
    // A different address proves a copy, so the caller's strings may go away after the add.
    EXPECT_NE(longLng.data(), stored->LongitudeText);
    EXPECT_EQ(109999u, std::strlen(stored->LongitudeText));
    EXPECT_STREQ("22.5", stored->LatitudeText);
    // Refused with 0: source and destination would share the same owned texts.
    EXPECT_EQ(0, mi()->AddMapMarkerEx(*stored)) << "the stored entry itself";
    // A plain record's reserved bytes are never taken for text pointers.
    auto plain = Marker(5, -3);
    std::memset(plain.OwnedTexts, 0xAB, sizeof(plain.OwnedTexts));
    mi()->AddMapMarker(plain);
    // The delete is the step that would release the texts, so it is where filler bytes mistaken
    // for pointers would do harm.
    mi()->DelMapMarkerEx(5);
    // Texts into a record: long types own each text with its own length, the others
    // keep them in their fields cut to 255.
    _tagGPSMapMarkerEx t = Marker(6, 4);
    CopyGPSMarkerEx("1,2", std::string(200000, '3').c_str(), &t);
    EXPECT_STREQ("1,2", t.LongitudeText);
    EXPECT_EQ(109999u, std::strlen(t.LatitudeText));
    // This record never enters the store, so the test has to release its texts itself; the pointer
    // is null afterwards.
    ReleaseGPSMarkerEx(&t);
    EXPECT_EQ(nullptr, t.LongitudeText);
    _tagGPSMapMarkerEx f = Marker(7, 2);
    CopyGPSMarkerEx(L"113.5,113.6", std::wstring(300, L'4').c_str(), &f);
    EXPECT_STREQ("113.5,113.6", f.Longitude);
    // The bound of 256 keeps the check inside the field: a missing terminator would give 256
    // instead of 255.
    EXPECT_EQ(255u, strnlen(f.Latitude, 256));
    EXPECT_EQ(nullptr, f.LongitudeText);
}

TEST_F(MarkerTest, LinesAndCopyOuts) {
    auto line = std::make_unique<_tagGPSMapLine>();
    std::memset(line.get(), 0, sizeof(*line));
    line->Marker.MarkerID = 10;
    line->Marker.MarkerType = 4;
    std::strcpy(line->Longitude, "113.1,113.2");
    std::strcpy(line->Latitude, "22.1,22.2");
    mi()->AddMapLine(*line);
    mi()->AddMapMarker(Marker(3, 1, "p"));
    mi()->AddMapMarker(Marker(8, 2));
    mi()->AddMapMarker(Marker(9, -3));
    mi()->AddMapMarker(Marker(11, 10));
    auto out = std::make_unique<_tagGPSMapLine>();
    // A known filler, so that a failed lookup can be seen to write nothing.
    std::memset(out.get(), 0x5A, sizeof(*out));
    // Id 3 exists, but as a point of type 1, and so is not found as a line.
    EXPECT_EQ(0, mi()->FindMapLine(3, *out));
    EXPECT_EQ(0x5A, static_cast<unsigned char>(out->Longitude[0])) << "untouched";
    ASSERT_EQ(1, mi()->FindMapLine(10, *out));
    EXPECT_STREQ("22.1,22.2", out->Latitude);

    int* ids = nullptr;
    int count = 0;
    const int types[] = {1, 4};
    mi()->GetAllMyMapMarkerExFormType(&ids, count, types, 2);
    ASSERT_EQ(2, count);
    EXPECT_EQ(3, ids[0]);
    EXPECT_EQ(10, ids[1]);
    // The arrays are allocated by the library and belong to the caller, who gives them back with
    // BASEKIT_Release.
    BASEKIT_Release(ids);
    // Cleared because the next call finds nothing and is expected to leave a null pointer.
    ids = nullptr;
    // An empty type list selects nothing; it does not mean every type.
    mi()->GetAllMyMapMarkerExFormType(&ids, count, types, 0);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, ids);
    // A last argument of 0 filters nothing out: 3, 8, 9, 10 and 11.
    mi()->GetAllMyMapMarkerEx(&ids, count, 0);
    EXPECT_EQ(5, count);
    BASEKIT_Release(ids);

    _tagGPSMapMarker* markers = nullptr;
    mi()->GetAllMyMapMarker(&markers, count);
    ASSERT_EQ(3, count);  // types 2, -3 and 10
    EXPECT_EQ(8u, markers[0].MarkerID);
    EXPECT_EQ(11u, markers[2].MarkerID);
    BASEKIT_Release(markers);
    _tagGPSMapLine* lines = nullptr;
    mi()->GetAllMyMapLine(&lines, count);
    ASSERT_EQ(1, count);
    EXPECT_STREQ("113.1,113.2", lines[0].Longitude);
    BASEKIT_Release(lines);
    mi()->GetAllMyMapPoint(nullptr, count);
    EXPECT_EQ(1, count);
}

TEST_F(MarkerTest, NamesRemarksAndTypeTexts) {
    // A language file with the two type texts, removed when the test ends.
    struct Language {
        Language() {
            // mkdtemp writes the final name over the X characters, so this must be a writable
            // array.
            char pattern[] = "/tmp/basekit_marker_lang.XXXXXX";
            if (mkdtemp(pattern) == nullptr) return;
            folder = pattern;
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before it is loaded.
            std::ofstream(folder + "/english", std::ios::binary) << "[STRING]\n69109=Point\n69110=Line\n";
        }
        ~Language() {
            // The file goes first, since rmdir removes only an empty folder.
            std::remove((folder + "/english").c_str());
            rmdir(folder.c_str());
        }
        std::string folder;
    } language;
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(platform::Utf8ToWide(language.folder + "/english")));
    // The three escaped bytes are the UTF-8 form of U+5317, which the wide results below must show
    // as one character.
    auto m = Marker(1, 1, "\xE5\x8C\x97 gate");
    std::strcpy(m.Remark, "r\xE5\x8C\x97");
    mi()->AddMapMarker(m);
    // Set after the marker was added: the bytes are decoded when they are read, not when they are
    // stored.
    mi()->SetFormatUtf8(1);
    EXPECT_EQ(L"\x5317 gate", mi()->GetMarkerName(1));
    EXPECT_EQ(L"r\x5317", mi()->GetMarkerRemark(1));
    // Type 1 takes its text from entry 69109 and type 4 from 69110 of the language file; -3 has
    // none and gives an empty text.
    EXPECT_EQ(L"Point", mi()->GetMarkerType(1));
    EXPECT_EQ(L"Line", mi()->GetMarkerTypeFromTypeID(4));
    EXPECT_EQ(L"", mi()->GetMarkerTypeFromTypeID(-3));
    EXPECT_EQ(L"", mi()->GetMarkerRemark(2));
    _tagGPSMapMarkerEx* found = nullptr;
    // The search by name compares with the UTF-8 bytes as they were given.
    EXPECT_EQ(1, mi()->FindMapMarkerEx("\xE5\x8C\x97 gate", &found));
    EXPECT_EQ(1u, found->MarkerID);
    EXPECT_EQ(0, mi()->FindMapMarkerEx("nobody", &found));
}

TEST_F(MarkerTest, CurrentMapPointListsConvertOnlyBetweenSystems) {
    auto m = Marker(1, 2);
    std::strcpy(m.Longitude, "116.404");
    std::strcpy(m.Latitude, "39.915");
    m.MapType = 9;
    std::wstring x, y;
    // Item 9 is the current map type. The marker's map 9 differs from it in number only, so the
    // text comes back exactly as entered.
    modelsettings::SetConfigItem(9, 0);
    EXPECT_EQ(1, mi()->GetCurMapJingWeiDu(&m, x, y));
    EXPECT_EQ(L"116.404", x) << "map 9 and map 0 share a system";
    m.MapType = 0;
    // Now the systems differ, GCJ-02 to BD-09, and 116.404 becomes 116.410369. Only ten characters
    // are compared, which leaves further decimals open.
    modelsettings::SetConfigItem(9, 3);
    mi()->GetCurMapJingWeiDu(&m, x, y);
    EXPECT_EQ(L"116.410369", x.substr(0, 10));
    EXPECT_EQ(0, mi()->GetCurMapJingWeiDu(nullptr, x, y));
}
