// The bodies of the two driving-rule dialogs, twins that differ in their
// messages, numbers and texts: night driving (CDlgNightdrive, set or cancel
// 0xA040, query 0xA042; "LMT" seconds and "PCT" percent) and the driving ban
// (CDlgLimitdrive, 0xA041 and 0xA043; "SEC" = minutes x 60 and "SPD" km/h).
//
// A period is a pair of SYSTEMTIMEs: the dates of the first and last day and
// the daily start and end time. A cancelled date part is sent as year 0, month
// and day 00 (the terminals' convention); answers mark it as 2000-00-00.
// Pure functions; the dialogs call them on the UI thread.
#pragma once

#include <json/value.h>

#include <string>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/dialogs/bodies/BodyTexts.h"

enum class DrivingRuleKind { Night, Ban };

// What the dialog reads from its controls at the press of Set or Query.
struct DrivingRuleInput {
    bool datesOn = true;   // box 4349 not ticked
    bool timesOn = true;   // box 4350 not ticked
    SYSTEMTIME firstDate;  // pickers 4341, 4342 (their date fields)
    SYSTEMTIME lastDate;
    SYSTEMTIME startTime;  // pickers 4337, 4338 (their time fields)
    SYSTEMTIME endTime;
    std::wstring first;   // Night: LMT seconds (4344); Ban: driving time in minutes (4332)
    std::wstring second;  // Night: PCT percent (4335); Ban: SPD km/h (4333)
};

// A period record, to send or answered. `first` is LMT in seconds (Night) or
// the driving time in whole minutes (Ban; an answered "SEC" / 60).
struct DrivingRuleRecord {
    SYSTEMTIME begin;
    SYSTEMTIME end;
    int first = 0;
    int second = 0;
};

// The input check of Set and Query alike: a bad first or last date (dates on,
// year outside 2000..2100, or no valid date) is refused with the fixed texts.
// On success *out is the record to send (numbers read the _wtoi way); fields of
// a part that is off stay zero.
TERMDESK_API InputCheck CheckDrivingRule(DrivingRuleKind kind, const DrivingRuleInput& in, DrivingRuleRecord* out);
// The set or cancel object (answer flag 0).
TERMDESK_API Json::Value BuildDrivingRuleParam(DrivingRuleKind kind, const DrivingRuleRecord& record);
// The query's answer. False, with *out untouched, for a body that is no JSON or
// carries a non-zero "Error" or "result". A good answer without one of its four
// members gives a cleared record.
TERMDESK_API bool ParseDrivingRuleAnswer(DrivingRuleKind kind, const char* body, DrivingRuleRecord* out);
// What an answered record does to the boxes: both dates 2000-00-00 cancel the
// dates, six zero time fields cancel the times.
TERMDESK_API bool AnswerCancelsDates(const DrivingRuleRecord& record);
TERMDESK_API bool AnswerCancelsTimes(const DrivingRuleRecord& record);
// The result row's four lines.
TERMDESK_API std::wstring DescribeDrivingRule(DrivingRuleKind kind, const DrivingRuleRecord& record);
