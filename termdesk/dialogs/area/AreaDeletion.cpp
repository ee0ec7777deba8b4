#include "termdesk/dialogs/area/AreaDeletion.h"

#include <algorithm>
#include <cwchar>

#include "termdesk/frame/JsonText.h"

int AreaDeleteCommand(int areaKind) {
    if (areaKind < 1 || areaKind > 4) return 0;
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

std::vector<Json::Value> BuildAreaDeleteBodies(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    std::vector<Json::Value> bodies;
    for (size_t start = 0; start < ids.size(); start += kAreaIdsPerPacket) {
        const size_t n = std::min<size_t>(kAreaIdsPerPacket, ids.size() - start);
        Json::Value body(Json::objectValue);
        JsonSetInt(body, "Count", int(n));
        body["Item"] = Json::Value(Json::arrayValue);
        for (size_t i = 0; i < n; ++i) {
            Json::Value item(Json::objectValue);
            JsonSetInt(item, "ID", ids[start + i]);
            JsonSetValue(body, "Item", item);
        }
        bodies.push_back(std::move(body));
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
    wchar_t piece[96];
    for (size_t i = 0; i < items.size(); ++i) {
        std::swprintf(piece, 96, L";ID%zu:%d,Type%zu:%d", i + 1, items[i].id, i + 1, items[i].kind);
        text += piece;
    }
    return text;
}
