// The bodies of the four regional transparent-data dialogs, sent inside 0x8900:
// the external screen and the roof light texts, the electronic waybill and the
// driver identity records (set and query). Every object carries "SCRAPYARD" 1
// and the command's "SCTYPE"; "SCNOTE" is GBK, URL-encoded only when it holds
// '+' or '%', and present only when not empty (the screen and light texts: always).
//
// The set notes are comma-separated fields, so every field is cleaned of ','
// and of control characters before it goes in (and is described cleaned).
// Pure functions; the dialogs call them on the UI thread.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/dialogs/bodies/BodyTexts.h"

// The two text dialogs: CDlgHBExternalScreen (194) and CDlgHBDemoLight (199).
enum class RegionalTextKind { ExternalScreen, RoofLight };
TERMDESK_API Json::Value BuildRegionalTextParam(RegionalTextKind kind, const std::wstring& text);
TERMDESK_API std::wstring DescribeRegionalText(RegionalTextKind kind, const std::wstring& text);

// The record dialogs: CDlgHBElectronicWaybill (set 192, query 193) and
// CDlgHBDriverIdentity (set 196, query 197).
enum class RegionalRecordKind { Waybill, DriverIdentity };

// The query: ids are the text of edit 4361 split at ';' (the dialog splits it
// with the command frame's splitter: empty pieces skipped, the others read the
// _wtoi way); "SCID" the first, -1 when none, the rest joined with ';' into
// "SCNOTE". The description shows the text as typed.
TERMDESK_API Json::Value BuildRegionalQueryParam(RegionalRecordKind kind, const std::vector<int>& ids);
TERMDESK_API std::wstring DescribeRegionalQuery(const std::wstring& ids);

// The operation of a set: 1 add, 2 delete, 3 clear (radios 4374-4376, none: 1).
TERMDESK_API std::wstring RegionalOperationName(int operation);
// Removes ',' and characters below 0x20 from a field of a set's note.
TERMDESK_API std::wstring CleanNoteField(const std::wstring& text);

struct WaybillValues {
    std::wstring recordId;  // edit 4360
    int operation = 1;
    SYSTEMTIME start;       // pickers 4377 + 4378
    SYSTEMTIME end;         // pickers 4379 + 4380
    std::wstring siteName;          // 4362
    std::wstring unloadingArea;     // 4363
    std::wstring route;             // 4364
    std::wstring certificate;       // 4365
    std::wstring project;           // 4366
};
// The set's check: the start must be earlier than the end (text 12411).
TERMDESK_API InputCheck CheckWaybillSet(const WaybillValues& v);
TERMDESK_API Json::Value BuildWaybillSetParam(const WaybillValues& v);
TERMDESK_API std::wstring DescribeWaybillSet(const WaybillValues& v);

struct DriverIdentityValues {
    std::wstring recordId;  // edit 4360
    int operation = 1;
    std::wstring userId;       // 4364
    std::wstring userName;     // 4365
    std::wstring featureCode;  // 4366
};
TERMDESK_API Json::Value BuildDriverIdentitySetParam(const DriverIdentityValues& v);
TERMDESK_API std::wstring DescribeDriverIdentitySet(const DriverIdentityValues& v);
