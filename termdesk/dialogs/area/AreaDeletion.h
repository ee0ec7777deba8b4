// The bodies of area deletion (0x8601 circles, 0x8603 rectangles, 0x8605
// polygons, 0x8607 routes) and the answer text of the area query (0x86FE).
// Ids go out sorted ascending with duplicates kept, at most 100 per command;
// deleting everything of a kind is {"Count":0}. Pure functions, any thread.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "termdesk/controls/TermdeskExport.h"

// Ids per deletion command.
inline constexpr int kAreaIdsPerPacket = 100;

// The delete command of an area kind 1 (circle) .. 4 (route); 0 for others.
TERMDESK_API int AreaDeleteCommand(int areaKind);
// The delete command of a deletion window kind 4..7; 0 for others.
TERMDESK_API int AreaDeleteCommandOfWindowKind(int windowKind);
// The fixed name of an area kind 1..4 ("圆形", "矩形", "多边形", "线路");
// empty for every other kind.
TERMDESK_API std::wstring AreaKindText(int areaKind);

// The ids typed into the deletion edit, split at ",": empty pieces (blanks
// only) are skipped, duplicates kept. A piece that is not a whole decimal
// number from 0 to 4294967295 refuses the list: false, with the piece in
// *badPiece, so that "abc" never becomes area 0 on every terminal.
TERMDESK_API bool ParseAreaIdList(const std::wstring& text, std::vector<int>* ids, std::wstring* badPiece);

// One body per packet: the ids sorted, cut into runs of at most 100. An empty
// list gives no body.
TERMDESK_API std::vector<Json::Value> BuildAreaDeleteBodies(std::vector<int> ids);
// The body of one packet of ids, kept in the order given: "Count" and one
// {"ID"} item per id.
TERMDESK_API Json::Value BuildAreaIdsBody(const std::vector<int>& ids);
// {"Count":0}: delete every area of the command's kind.
TERMDESK_API Json::Value BuildAreaDeleteAllBody();

// One listed area of a query answer.
struct AreaAnswerItem {
    int id = 0;
    int kind = 0;
};
// The items of an 0x86FE answer ({"Item":[{"ID","Type"}]}); missing members
// read as 0; text that does not parse, or has no "Item", gives no items. The
// whole reply text is read, however long.
TERMDESK_API std::vector<AreaAnswerItem> ParseAreaQueryAnswer(const std::string& reply);
// "数量:%d" and then ";ID%d:%d,Type%d:%d" per item (numbered from 1).
TERMDESK_API std::wstring AreaQueryAnswerText(const std::vector<AreaAnswerItem>& items);
