/*
 * Converts area ids into the JSON bodies of deletion commands and query replies into display text.
 * Typed text becomes numbers in ParseAreaIdList; BuildAreaDeleteBodies sorts them and cuts them
 * into packets, each written by BuildAreaIdsBody. In the other direction ParseAreaQueryAnswer
 * reads a reply into items, and AreaQueryAnswerText prints them. The functions share no state, so
 * a caller has to pair each body with the command number it looks up separately.
 */
#include "termdesk/dialogs/area/AreaDeletion.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/JsonText.h"

int AreaDeleteCommand(int areaKind) {
    if (areaKind < 1 || areaKind > 4) return 0;
    // The commands lie two apart: kind 3 gives 0x8601 + 4 = 0x8605.
    return 0x8601 + 2 * (areaKind - 1);
}

int AreaDeleteCommandOfWindowKind(int windowKind) {
    if (windowKind < 4 || windowKind > 7) return 0;
    return AreaDeleteCommand(windowKind - 3);
}

std::wstring AreaKindText(int areaKind) {
    switch (areaKind) {
    case 1: return L"圆形";
    case 2: return L"矩形";
    case 3: return L"多边形";
    case 4: return L"线路";
    default: return std::wstring();
    }
}

bool ParseAreaIdList(const std::wstring& text, std::vector<int>* ids, std::wstring* badPiece) {
    std::vector<int> out;
    size_t start = 0;
    // With <=, empty text or a trailing comma yields one more empty piece, which is skipped; after
    // the last piece start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos) comma = text.size();
        std::wstring piece = text.substr(start, comma - start);
        start = comma + 1;
        const size_t first = piece.find_first_not_of(L" \t");
        if (first == std::wstring::npos) continue;
        const size_t last = piece.find_last_not_of(L" \t");
        const std::wstring core = piece.substr(first, last - first + 1);
        // Signs and inner blanks fail here, so "-5" and "1 2" are refused.
        const bool digitsOnly = core.find_first_not_of(L"0123456789") == std::wstring::npos;
        const WtoiResult number = ParseWtoi(core);
        if (!digitsOnly || !number.number || number.value > 4294967295LL) {
            if (badPiece) *badPiece = core;
            return false;
        }
        // Area ids are 32-bit unsigned on the wire; the JSON carries their int form.
        out.push_back(int(uint32_t(number.value)));
    }
    // Assigned only once every piece has passed; a refused list leaves the caller's vector as it
    // was.
    if (ids) *ids = std::move(out);
    return true;
}

Json::Value BuildAreaIdsBody(const std::vector<int>& ids) {
    Json::Value body(Json::objectValue);
    JsonSetInt(body, "Count", int(ids.size()));
    body["Item"] = Json::Value(Json::arrayValue);
    for (int id : ids) {
        Json::Value item(Json::objectValue);
        JsonSetInt(item, "ID", id);
        JsonSetValue(body, "Item", item);
    }
    return body;
}

std::vector<Json::Value> BuildAreaDeleteBodies(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    std::vector<Json::Value> bodies;
    for (size_t start = 0; start < ids.size(); start += kAreaIdsPerPacket) {
        // 250 ids give packets of 100, 100 and 50.
        const size_t n = std::min<size_t>(kAreaIdsPerPacket, ids.size() - start);
        bodies.push_back(BuildAreaIdsBody(std::vector<int>(ids.begin() + start, ids.begin() + start + n)));
    }
    return bodies;
}

Json::Value BuildAreaDeleteAllBody() {
    Json::Value body(Json::objectValue);
    JsonSetInt(body, "Count", 0);
    return body;
}

std::vector<AreaAnswerItem> ParseAreaQueryAnswer(const std::string& reply) {
    std::vector<AreaAnswerItem> items;
    Json::Value root, list;
    if (!JsonParse(reply.c_str(), &root) || !JsonGetObject(root, "Item", &list) || !list.isArray()) return items;
    for (const Json::Value& element : list) {
        AreaAnswerItem item;
        JsonGetInt(element, "ID", &item.id);
        JsonGetInt(element, "Type", &item.kind);
        items.push_back(item);
    }
    return items;
}

std::wstring AreaQueryAnswerText(const std::vector<AreaAnswerItem>& items) {
    std::wstring text = L"数量:" + std::to_wstring(items.size());
    // The longest piece needs 73 characters with its terminator: two 20-digit numbers, two
    // 11-character ints, 10 fixed characters and the null.
    wchar_t piece[96];
    for (size_t i = 0; i < items.size(); ++i) {
        std::swprintf(piece, 96, L";ID%zu:%d,Type%zu:%d", i + 1, items[i].id, i + 1, items[i].kind);
        text += piece;
    }
    return text;
}
