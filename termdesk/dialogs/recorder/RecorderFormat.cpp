/*
 * Renders a parsed recorder answer as lines of text, with one table that ties standard and command
 * word to a name and a formatter. FormatRecorderRecord finds the row and calls its formatter; for
 * the logged 2012 records that formatter goes through PerRecord, which builds one block per
 * element of "Item". Values are read through small helpers that turn absent data into empty text,
 * zeros or no elements, so the formatters need few checks of their own. Blocks with a fixed number
 * of rows rely on this to fill up short arrays.
 */
#include "termdesk/dialogs/recorder/RecorderFormat.h"

#include <vector>

#include "basekit/foundation/text/Language.h"
#include "platform/core/Text.h"
#include "termdesk/frame/JsonText.h"

namespace {

using platform::Format;
using Formatter = std::wstring (*)(const Json::Value&);

std::wstring L(int id) { return CLanguage::GetInstance()->GetString(id); }

// A member as text: numbers in decimal, strings as sent; absent gives "".
std::wstring Txt(const Json::Value& v, const char* key) { return JsonGetCString(v, key); }

// A member as integer, 0 when absent; strings are converted as numbers.
int Int(const Json::Value& v, const char* key) {
    int value = 0;
    JsonGetInt(v, key, &value);
    return value;
}

// The elements of an array member (or the members of an object member), in
// order; none for an absent member or one of another kind.
std::vector<Json::Value> Items(const Json::Value& v, const char* key) {
    std::vector<Json::Value> out;
    Json::Value member;
    if (!JsonGetObject(v, key, &member)) return out;
    // Elements are copied, so the returned vector does not depend on the local member. Iterators
    // serve arrays and objects alike.
    for (auto it = member.begin(); it != member.end(); ++it) out.push_back(*it);
    return out;
}

// The i-th element, or a null value past the end (reads as no members).
const Json::Value& At(const std::vector<Json::Value>& items, size_t i) {
    // The null value is static because a reference to it is returned. Otherwise the reference
    // points into the caller's vector, which must outlive it; a temporary vector must not be
    // passed.
    static const Json::Value kNull;
    return i < items.size() ? items[i] : kNull;
}

int LowByte(int v) { return v & 0xFF; }
int HighByte(int v) { return (v >> 8) & 0xFF; }

// The state text of the 2012 logged records: the two named codes, else the low
// byte in hexadecimal.
std::wstring StateText(int state, int text1, int text2) {
    // The whole value is compared, while only its low byte is printed: 2 gives the second text, 3
    // gives "03" and 0x101 gives "01" rather than the first text.
    if (state == 1) return L(text1);
    if (state == 2) return L(text2);
    return Format(L"%02X", unsigned(LowByte(state)));
}

// One block per element of "Item", joined in order.
std::wstring PerRecord(const Json::Value& answer, std::wstring (*block)(const Json::Value&)) {
    // Without any "Item" element the result stays empty, and CRecorderCollection::HandleAnswer
    // then shows nothing for the reply.
    std::wstring out;
    for (const Json::Value& record : Items(answer, "Item")) out += block(record);
    return out;
}

// One row holds what belongs to a word under one standard. The same number can mean different
// records: 05H is the speed list in 2003 and the vehicle data in 2012.
struct WordEntry {
    int standard;
    int word;
    int nameText;
    Formatter format;
};

// Standard and word together form the key, and FindWord takes the first match, so a pair must
// stand here once. A new word also has to lie below 32 to be listed by CRecorderCollection::Words,
// and it needs a name text.
const WordEntry kWords[] = {
    {kRecorderStandard2003, 0x01, 13301, &FormatDriverCode2003},
    {kRecorderStandard2003, 0x02, 13302, &FormatRecorderClock},
    {kRecorderStandard2003, 0x03, 13303, &FormatMileage2003},
    {kRecorderStandard2003, 0x04, 13304, &FormatFeatureCoefficient2003},
    {kRecorderStandard2003, 0x05, 13305, &FormatSpeed360h2003},
    {kRecorderStandard2003, 0x06, 13306, &FormatVehicleInfo},
    {kRecorderStandard2003, 0x07, 13307, &FormatAccidentDoubt2003},
    {kRecorderStandard2003, 0x08, 13308, &FormatMileage2003},
    {kRecorderStandard2003, 0x09, 13309, &FormatSpeed2Days2003},
    {kRecorderStandard2003, 0x11, 13310, &FormatFatigueDriving2003},
    {kRecorderStandard2012, 0x00, 13320, &FormatStandardVersion2012},
    {kRecorderStandard2012, 0x01, 13321, &FormatCurrentDriver2012},
    {kRecorderStandard2012, 0x02, 13322, &FormatRecorderClock},
    {kRecorderStandard2012, 0x03, 13323, &FormatMileage2012},
    {kRecorderStandard2012, 0x04, 13324, &FormatPulseCoefficient2012},
    {kRecorderStandard2012, 0x05, 13325, &FormatVehicleInfo},
    {kRecorderStandard2012, 0x06, 13326, &FormatStatusSignalConfig2012},
    {kRecorderStandard2012, 0x07, 13327, &FormatUniqueNumber2012},
    {kRecorderStandard2012, 0x08, 13328, &FormatSpeedRecords2012},
    {kRecorderStandard2012, 0x09, 13329, &FormatPositionRecords2012},
    {kRecorderStandard2012, 0x10, 13330, &FormatAccidentDoubt2012},
    {kRecorderStandard2012, 0x11, 13331, &FormatOvertimeDriving2012},
    {kRecorderStandard2012, 0x12, 13332, &FormatDriverIdentity2012},
    {kRecorderStandard2012, 0x13, 13333, &FormatExternalPower2012},
    {kRecorderStandard2012, 0x14, 13334, &FormatParameterChange2012},
    {kRecorderStandard2012, 0x15, 13335, &FormatSpeedStatusLog2012},
};

// The result points into the constant table and stays valid; null means that the standard has no
// such word, which both callers turn into empty text.
const WordEntry* FindWord(int standard, int word) {
    for (const WordEntry& e : kWords) {
        if (e.standard == standard && e.word == word) return &e;
    }
    return nullptr;
}

// The speed unit of the 2003 speed lines.
constexpr const wchar_t* kSpeedUnit = L"km/h";

}  // namespace

std::wstring GetRecorderCommandName(int standard, int word) {
    // FFH has no row in the table, so it is answered before the lookup and whatever the standard
    // is.
    if (word == kRecorderAllWords) return L(13313);
    const WordEntry* e = FindWord(standard, word);
    if (!e) return {};
    std::wstring name = L(e->nameText);
    // The suffix must not be added to a missing text: "(05H)" alone would not be empty, and the
    // word would pass the test in CRecorderCollection::Words.
    if (name.empty()) return {};
    return name + Format(L"(%02XH)", unsigned(word));
}

std::wstring FormatRecorderRecord(int standard, int word, const Json::Value& answer) {
    const WordEntry* e = FindWord(standard, word);
    return e ? e->format(answer) : std::wstring();
}

int RecorderSampleValue(const Json::Value& element) {
    // The type is examined before converting because jsoncpp's as-functions throw on kinds they
    // cannot convert. The mask keeps 16 bits, so 70000 becomes 4464 and -1 becomes 65535. A real
    // number takes the default branch and counts as 0.
    switch (element.type()) {
    case Json::intValue: return int(element.asLargestInt() & 0xFFFF);
    case Json::uintValue: return int(element.asLargestUInt() & 0xFFFF);
    case Json::stringValue: return platform::AToI(element.asCString()) & 0xFFFF;
    default: return 0;
    }
}

// ---- GB/T 19056-2003 -------------------------------------------------------

std::wstring FormatDriverCode2003(const Json::Value& a) {
    // The temporary strings behind c_str() live until the end of the full expression, which is
    // long enough because Format returns a string of its own.
    return Format(L"%s: %d\r\n%s: %s\r\n", L(13426).c_str(), Int(a, "GDI"), L(20000).c_str(), Txt(a, "GCP").c_str());
}

std::wstring FormatRecorderClock(const Json::Value& a) {
    return Format(L"%s: %s\r\n", L(20001).c_str(), Txt(a, "DTM").c_str());
}

// MILE counts tenths, and dividing by 10.0 rather than 10 keeps the decimal: 12345 prints as
// 1234.5. The table uses this for both 03H and 08H.
std::wstring FormatMileage2003(const Json::Value& a) {
    return Format(L"%s: %s\r\n%s: %0.1lf %s\r\n", L(20001).c_str(), Txt(a, "DTM").c_str(), L(20002).c_str(),
                  Int(a, "MILE") / 10.0, L(20012).c_str());
}

std::wstring FormatFeatureCoefficient2003(const Json::Value& a) {
    return Format(L"%s: %d\r\n", L(20003).c_str(), Int(a, "FEA"));
}

std::wstring FormatSpeed360h2003(const Json::Value& a) {
    std::wstring out;
    // No line is written outside the loop, so an answer without items gives an empty record.
    for (const Json::Value& item : Items(a, "Item")) {
        out += Format(L"%s: %s\t\t%s: %d %s \r\n", L(20001).c_str(), Txt(item, "DTM").c_str(), L(20004).c_str(),
                      Int(item, "SPD"), kSpeedUnit);
    }
    return out;
}

std::wstring FormatVehicleInfo(const Json::Value& a) {
    return Format(L"%s: %s\r\n%s: %s\r\n%s: %s\r\n", L(20005).c_str(), Txt(a, "CARID").c_str(), L(20006).c_str(),
                  Txt(a, "SORT").c_str(), L(20007).c_str(), Txt(a, "VIN").c_str());
}

std::wstring FormatAccidentDoubt2003(const Json::Value& a) {
    // The time line is written even when there are no items, so this record is never empty. SIN is
    // padded to three digits below: 5 prints as 005.
    std::wstring out = Format(L"%s:%s\r\n", L(20001).c_str(), Txt(a, "DTM").c_str());
    for (const Json::Value& item : Items(a, "Item")) {
        out += Format(L"%s:%03d\t\t%s: %d %s \r\n", L(20008).c_str(), Int(item, "SIN"), L(20004).c_str(),
                      Int(item, "SPD"), kSpeedUnit);
    }
    return out;
}

std::wstring FormatSpeed2Days2003(const Json::Value& a) {
    std::wstring out;
    int n = 0;
    for (const Json::Value& item : Items(a, "Item")) {
        // The row number is counted here and not taken from the answer. It starts at 1 and is
        // padded to two places, so that single-digit rows line up with later ones.
        out += Format(L"%2d\t%s: %s\t\t%s: %d %s \r\n", ++n, L(20001).c_str(), Txt(item, "DTM").c_str(),
                      L(20004).c_str(), Int(item, "SPD"), kSpeedUnit);
    }
    return out;
}

std::wstring FormatFatigueDriving2003(const Json::Value& a) {
    // The driver line stands before the loop and appears even without any period. GDI is read as
    // text here, while FormatDriverCode2003 prints it as a number.
    std::wstring out = Format(L"%s:%s\r\n", L(20009).c_str(), Txt(a, "GDI").c_str());
    for (const Json::Value& item : Items(a, "Item")) {
        out += Format(L"%s: %s\t\t%s: %s\r\n", L(20010).c_str(), Txt(item, "BTM").c_str(), L(20011).c_str(),
                      Txt(item, "ETM").c_str());
    }
    return out;
}

// ---- GB/T 19056-2012, 00H to 07H --------------------------------------------

std::wstring FormatStandardVersion2012(const Json::Value& a) {
    return Format(L"%s: %d\r\n%s: %d\r\n", L(20103).c_str(), Int(a, "YEAR"), L(20104).c_str(), Int(a, "MODNUM"));
}

std::wstring FormatCurrentDriver2012(const Json::Value& a) {
    return Format(L"%s: %s\r\n", L(20009).c_str(), Txt(a, "GCP").c_str());
}

std::wstring FormatMileage2012(const Json::Value& a) {
    return Format(L"%s: %s\r\n%s: %s\r\n%s: %d\r\n%s: %d\r\n", L(20001).c_str(), Txt(a, "RDTM").c_str(),
                  L(20105).c_str(), Txt(a, "IDTM").c_str(), L(20106).c_str(), Int(a, "INITMILE"), L(20107).c_str(),
                  Int(a, "MILE"));
}

std::wstring FormatPulseCoefficient2012(const Json::Value& a) {
    return Format(L"%s: %s\r\n%s: %d\r\n", L(20001).c_str(), Txt(a, "DTM").c_str(), L(20108).c_str(), Int(a, "FEA"));
}

std::wstring FormatStatusSignalConfig2012(const Json::Value& a) {
    std::wstring out =
        Format(L"%s: %s\r\n%s: %d\r\n", L(20001).c_str(), Txt(a, "DTM").c_str(), L(20109).c_str(), Int(a, "SIN"));
    int n = 0;
    for (const Json::Value& item : Items(a, "Item")) {
        std::wstring names[8];
        // The keys run from SINNM0 to SINNM7, matching D0 to D7 in the two rows below. A missing
        // name leaves its place empty, so the later names do not move up.
        for (int i = 0; i < 8; ++i) names[i] = Txt(item, ("SINNM" + std::to_string(i)).c_str());
        out += Format(L"%s%d\r\n", L(20110).c_str(), ++n);
        out += Format(L"%s: %s\t%s: %s\t%s: %s\t%s: %s\r\n", L"D0=", names[0].c_str(), L"D1=", names[1].c_str(),
                      L"D2=", names[2].c_str(), L"D3=", names[3].c_str());
        out += Format(L"%s: %s\t%s: %s\t%s: %s\t%s: %s\r\n", L"D4=", names[4].c_str(), L"D5=", names[5].c_str(),
                      L"D6=", names[6].c_str(), L"D7=", names[7].c_str());
    }
    return out;
}

std::wstring FormatUniqueNumber2012(const Json::Value& a) {
    int year = Int(a, "YEAR");
    // Two-digit years are placed in this century: 13 becomes 2013, while 2013 stays as it is. A
    // missing year reads as 0 and prints as 2000.
    if (year < 100) year += 2000;
    int month = Int(a, "MONTH");
    if (month == 0) month = Int(a, "MODE");
    return Format(L"%s: %s\r\n%s: %s\r\n%s: %d-%d-%d\r\n%s: %d\r\n", L(20111).c_str(), Txt(a, "CCCCODE").c_str(),
                  L(20112).c_str(), Txt(a, "MODE").c_str(), L(20113).c_str(), year, month, Int(a, "DAY"),
                  L(20114).c_str(), Int(a, "SERNM"));
}

// ---- GB/T 19056-2012, 08H to 15H --------------------------------------------

namespace {

// Each sample packs two values, the speed in the high byte and the signal state in the low byte:
// 15365 is 3C05H, so state 5 and speed 60. Rows follow the array's own length and are numbered
// from 1; unlike the accident block, a short array is not filled up.
std::wstring SpeedRecord(const Json::Value& r) {
    std::wstring rows;
    int j = 0;
    for (const Json::Value& sample : Items(r, "SPDSGN")) {
        int v = RecorderSampleValue(sample);
        rows += Format(L"%d\t%s:%d\t%s:%d\r\n", ++j, L(20008).c_str(), LowByte(v), L(20004).c_str(), HighByte(v));
    }
    return Format(L"%s: %s\r\n%s", L(12408).c_str(), Txt(r, "DTM").c_str(), rows.c_str());
}

std::wstring PositionRecord(const Json::Value& r) {
    const std::wstring invalid = L(12103);
    std::wstring out = Format(L"%s\t%s\t%s\t%s\r\n", L(12102).c_str(), L(12101).c_str(), L(20013).c_str(),
                              L(20004).c_str());
    std::vector<Json::Value> positions = Items(r, "POS");
    // The table has 60 rows whatever the answer holds. Elements past the sixtieth are not shown,
    // and rows past the array's end read as zeros, not as the invalid text, because that needs an
    // explicit marker.
    for (size_t i = 0; i < 60; ++i) {
        const Json::Value& p = At(positions, i);
        int jd = Int(p, "JD"), wd = Int(p, "WD"), speed = Int(p, "SPD");
        // JD and WD use -1 as the invalid marker and SPD uses 255, while GAODU has none and is
        // printed as it comes. A coordinate of 0 is therefore shown as a number.
        out += jd == -1 ? invalid + L"\t" : Format(L"%d\t", jd);
        out += wd == -1 ? invalid + L"\t" : Format(L"%d\t", wd);
        out += Format(L"%d\t", Int(p, "GAODU"));
        out += speed == 255 ? invalid : Format(L"%d", speed);
        out += L"\r\n";
    }
    return out;
}

std::wstring AccidentRecord(const Json::Value& r) {
    std::vector<Json::Value> samples = Items(r, "SPDSGN");
    std::wstring rows;
    // Row n reads element n-1, so a short array ends in rows with state 0 and speed 0. The time of
    // a row is (n-1)*2/10.0: row 1 gives 0.0, row 2 gives 0.2 and row 100 gives 19.8.
    for (int n = 1; n <= 100; ++n) {
        int v = RecorderSampleValue(At(samples, size_t(n - 1)));
        // The recorder keeps the 20 s before the stop at 0.2 s intervals.
        double seconds = (n - 1) * 2 / 10.0;
        rows += Format(L"%d\t%s%.1lf\t%s:%d\t%s:%d\r\n", n, L(20116).c_str(), seconds, L(20008).c_str(), LowByte(v),
                       L(20004).c_str(), HighByte(v));
    }
    // This line brings its own CR LF and the format below adds another, which leaves an empty line
    // between one accident block and the next.
    std::wstring position = Format(L"%s: %d\t%s: %d\t%s: %d\r\n", L(12102).c_str(), Int(r, "JD"), L(12101).c_str(),
                                   Int(r, "WD"), L(20013).c_str(), Int(r, "GAODU"));
    return Format(L"%s: %s\r\n%s: %s\r\n%s\r\n%s: %s\r\n", L(20115).c_str(), Txt(r, "ETM").c_str(), L(20009).c_str(),
                  Txt(r, "GCP").c_str(), rows.c_str(), L(20117).c_str(), position.c_str());
}

std::wstring OvertimeRecord(const Json::Value& r) {
    std::vector<Json::Value> positions = Items(r, "POS");
    std::wstring where;
    // The two places are told apart by order alone, the start first and the end second. With any
    // other number of elements the assignment would be unclear, so the position part is left out
    // and only driver and times are shown.
    if (positions.size() == 2) {
        const Json::Value& b = positions[0];
        const Json::Value& e = positions[1];
        where = Format(L"%s: \r\n%s: %d\t%s: %d\t%s: %d\r\n%s: \r\n%s: %d\t%s: %d\t%s: %d\r\n", L(20120).c_str(),
                       L(12102).c_str(), Int(b, "JD"), L(12101).c_str(), Int(b, "WD"), L(20013).c_str(),
                       Int(b, "GAODU"), L(20121).c_str(), L(12102).c_str(), Int(e, "JD"), L(12101).c_str(),
                       Int(e, "WD"), L(20013).c_str(), Int(e, "GAODU"));
    }
    return Format(L"%s: %s\r\n%s: %s\r\n%s: %s\r\n%s", L(20009).c_str(), Txt(r, "GCP").c_str(), L(20118).c_str(),
                  Txt(r, "BTM").c_str(), L(20119).c_str(), Txt(r, "ETM").c_str(), where.c_str());
}

// STA 1 and 2 are named by texts 12104 and 12105; a missing STA reads as 0 and prints as "00". The
// power record uses the same helper with its own pair of texts.
std::wstring DriverIdentityRecord(const Json::Value& r) {
    return Format(L"%s: %s\r\n%s: %s\r\n%s: %s\r\n", L(20122).c_str(), Txt(r, "DTM").c_str(), L(20009).c_str(),
                  Txt(r, "GCP").c_str(), L(20123).c_str(), StateText(Int(r, "STA"), 12104, 12105).c_str());
}

std::wstring ExternalPowerRecord(const Json::Value& r) {
    return Format(L"%s: %s\r\n%s: %s\r\n", L(20122).c_str(), Txt(r, "DTM").c_str(), L(20123).c_str(),
                  StateText(Int(r, "STA"), 20124, 20125).c_str());
}

std::wstring ParameterChangeRecord(const Json::Value& r) {
    // No code has a name here, so STA is printed in hexadecimal: 130 gives "82". LowByte holds it
    // to two digits even for negative or larger values.
    return Format(L"%s: %s\r\n%s: %02X\r\n", L(20122).c_str(), Txt(r, "DTM").c_str(), L(20123).c_str(),
                  unsigned(LowByte(Int(r, "STA"))));
}

std::wstring SpeedStatusRecord(const Json::Value& r) {
    std::wstring table = Format(L"%s\t%s\t%s\r\n", L(13431).c_str(), L(20126).c_str(), L(20127).c_str());
    // SPD is an array of packed samples in this record, whereas in a position or a 2003 item it is
    // a single number.
    std::vector<Json::Value> pairs = Items(r, "SPD");
    for (int j = 0; j < 60; ++j) {
        int v = RecorderSampleValue(At(pairs, size_t(j)));
        // The high byte comes first here, the reverse of SpeedRecord's column order. Sample 10243
        // is 2803H, so at index 7 the row reads 07, 40, 3. Rows run from 00 to 59, and missing
        // samples give zeros.
        table += Format(L"%02d\t%d\t%d\r\n", j, HighByte(v), LowByte(v));
    }
    return Format(L"%s: %s\r\n%s: %s\r\n%s: %s\r\n%s", L(20128).c_str(),
                  StateText(Int(r, "STA"), 20129, 20130).c_str(), L(20131).c_str(), Txt(r, "BTM").c_str(),
                  L(20132).c_str(), Txt(r, "ETM").c_str(), table.c_str());
}

}  // namespace

// These wrappers give the block functions the Formatter signature that kWords stores. A block
// function receives one element of "Item", not the whole answer, so it must not be put in the
// table directly.
std::wstring FormatSpeedRecords2012(const Json::Value& a) { return PerRecord(a, &SpeedRecord); }
std::wstring FormatPositionRecords2012(const Json::Value& a) { return PerRecord(a, &PositionRecord); }
std::wstring FormatAccidentDoubt2012(const Json::Value& a) { return PerRecord(a, &AccidentRecord); }
std::wstring FormatOvertimeDriving2012(const Json::Value& a) { return PerRecord(a, &OvertimeRecord); }
std::wstring FormatDriverIdentity2012(const Json::Value& a) { return PerRecord(a, &DriverIdentityRecord); }
std::wstring FormatExternalPower2012(const Json::Value& a) { return PerRecord(a, &ExternalPowerRecord); }
std::wstring FormatParameterChange2012(const Json::Value& a) { return PerRecord(a, &ParameterChangeRecord); }
std::wstring FormatSpeedStatusLog2012(const Json::Value& a) { return PerRecord(a, &SpeedStatusRecord); }
