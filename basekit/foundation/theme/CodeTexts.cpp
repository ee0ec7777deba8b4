/*
 * Maps small integer codes to display texts: a function picks a string id by table scan, range
 * offset or branch, and Text fetches that string from the language object. Outside the marker
 * names nothing is cached here, so each call asks the language object again. The marker names are
 * copied once into a static table that GetMarkerTypeName and the combo box filler share.
 * IsRecFileAlarmStatus stands apart: it returns a flag decided by a configured bit mask.
 */
#include "basekit/foundation/theme/CodeTexts.h"

#include <array>
#include <mutex>

#include <QComboBox>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/foundation/theme/ThemeSwitches.h"
#include "platform/core/Text.h"

namespace {

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

struct Pair {
    int code;
    int id;
};

// Scans from the front, so the first row with the code wins. Callers that pass 0 as def take 0 to
// mean "no row", so 0 must not be used as an id in their tables.
template <size_t N>
int Lookup(const Pair (&table)[N], int code, int def) {
    for (const Pair& p : table)
        if (p.code == code) return p.id;
    return def;
}

// The marker names, built once at the first use and kept for the process.
struct MarkerTable {
    std::array<std::wstring, 12> names;
};
// Initialisation of a local static is thread-safe and runs once, so the language and item 644
// count as they are at the first call.
const MarkerTable& Markers() {
    static const MarkerTable table = [] {
        MarkerTable t;
        // Kinds 1..9 take ids 69419..69427 at index kind - 1; the next id, 69428, belongs to kind
        // 12.
        for (int kind = 1; kind <= 9; ++kind) t.names[kind - 1] = Text(69419 + kind - 1);
        t.names[9] = Text(69434);
        t.names[10] = Text(69435);
        t.names[11] = Text(69428);
        // Has to follow the fill above, since it overwrites indexes 1..4.
        if (theme::ConfigInt(644, 0) != 0) {
            t.names[1] = L"一级区域";
            t.names[2] = L"二级区域";
            t.names[3] = L"三级区域";
            t.names[4] = L"绿色围栏";
        }
        return t;
    }();
    return table;
}

}  // namespace

std::wstring GetFileType(int type) {
    if (type == 0) return Text(27001);
    if (type == 1) return Text(27002);
    return L"";
}

std::wstring GetRecTypeStr(int type) { return Text(type == 1 ? 27002 : 27001); }

std::wstring GetGpsFileTypeStr(int type) {
    static const Pair table[] = {{1, 27065}, {2, 27066}, {4, 33023}, {5, 84257}};
    const int id = Lookup(table, type, 0);
    return id ? Text(id) : platform::Format(L"Type:%d", type);
}

std::wstring GetNetWorkStatus(int type) {
    static const Pair table[] = {{0, 84505}, {1, 84507}, {2, 27113}, {3, 84506}};
    const int id = Lookup(table, type, 0);
    return id ? Text(id) : std::wstring(L"unknow net type");
}

std::wstring GetColorByIndex(int index) {
    // Several codes share a text (8 and 91, 6 and 93), so a text cannot be mapped back to its
    // code.
    static const Pair table[] = {{1, 84265}, {2, 84264}, {3, 84266},  {4, 84268},  {5, 84269}, {6, 84270},
                                 {8, 84271}, {91, 84271}, {92, 84272}, {93, 84270}, {94, 84273}};
    return Text(Lookup(table, index, 84263));
}

std::wstring GetWarnSrc(int source) {
    static const Pair table[] = {{1, 33242}, {2, 33243}, {3, 33244}};
    return Text(Lookup(table, source, 84263));
}

std::wstring GetWarnType(int type) {
    if (type == 1) return Text(31013);
    if (type >= 2 && type <= 13) return Text(33245 + type - 2);
    return Text(84263);
}

std::wstring GetWarnClass(int level) {
    if (level == 0) return Text(33257);
    if (level == 1) return Text(33258);
    return L"";
}

std::wstring GetRunDir(int flag) { return Text(flag != 0 ? 31093 : 31092); }
std::wstring GetAutoStation(int flag) { return Text(flag != 0 ? 31095 : 31094); }

std::wstring FormatWeekString(int day) {
    // The remainder keeps the sign of day: 9 gives 2 and id 80104, -1 gives an empty text, but -7
    // gives 0 and id 80109.
    const int r = day % 7;
    if (r < 0) return L"";
    return Text(r == 0 ? 80109 : 80103 + r - 1);
}

std::wstring GetDevCtrlTypeStr(int kind, int value) {
    if (kind >= 1 && kind <= 6) return Text(16070 + kind - 1);
    if (kind >= 7 && kind <= 10) return Text(64100 + kind - 7);
    switch (kind) {
        case 13: return Text(value != 0 ? 64104 : 64105);
        case 14: return platform::Format(L"%s %d", Text(64108).c_str(), value);
        case 15: return Text(64109);
        case 16: return Text(39079);
        case 17: return Text(39080);
        case 18: return Text(20036);
        case 23: return Text(16082);
        default: return L"";
    }
}

std::wstring GetMarkerTypeName(int kind) {
    // Fetched before the range check, so even a call with kind -1 builds the table and fixes its
    // names.
    const MarkerTable& t = Markers();
    if (kind < 1 || kind > 12) return L"";
    return t.names[kind - 1];
}

void FullComboBoxMarkerType(QComboBox& box) {
    // The item data carries the kind because row numbers differ: in an empty box kind 2 lands in
    // row 1.
    ComboInsertItem(&box, GetMarkerTypeName(-1), -1);
    for (int kind = 2; kind <= 12; ++kind) ComboInsertItem(&box, GetMarkerTypeName(kind), kind);
}

int IsRecFileAlarmStatus(int fileType, int alarm, int check) {
    if (fileType != 1) return 0;
    if (check == 0) return 1;
    const int mask = theme::ConfigInt(310, 0);
    // With mask 6, alarm 4 shares a bit and passes, while alarm 1 gives 0.
    if (mask != 0 && (mask & alarm) == 0) return 0;
    return 1;
}
