/*
 * Builds the JSON parameter objects of the regional commands and the text lines that describe
 * them. Head stamps the command type, SetHead adds the record id and operation on top of it, and
 * the note goes in last, composed by the individual Build function. The set descriptions pass
 * their free-text fields through the same CleanNoteField as the builders, so both show the same
 * content. CheckWaybillSet is not called by BuildWaybillSetParam, so a caller has to run it first.
 */
#include "termdesk/dialogs/bodies/RegionalBodies.h"

#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/frame/CommandHelpers.h"

namespace {

Json::Value Head(int type) {
    Json::Value p(Json::objectValue);
    p["SCRAPYARD"] = 1;
    p["SCTYPE"] = type;
    return p;
}

void SetNote(Json::Value& p, const std::wstring& note) {
    if (!note.empty()) p["SCNOTE"] = UrlEncodeIfNeeded(note.c_str());
}

Json::Value SetHead(int type, const std::wstring& recordId, int operation) {
    Json::Value p = Head(type);
    p["SCID"] = platform::ParseInt(std::wstring_view(recordId));
    p["SCOPER"] = operation;
    p["SCBUSINESS"] = 0;
    return p;
}

}  // namespace

Json::Value BuildRegionalTextParam(RegionalTextKind kind, const std::wstring& text) {
    Json::Value p = Head(kind == RegionalTextKind::ExternalScreen ? 194 : 199);
    p["SCNOTE"] = UrlEncodeIfNeeded(text.c_str());
    return p;
}

std::wstring DescribeRegionalText(RegionalTextKind kind, const std::wstring& text) {
    return DescribeLine(kind == RegionalTextKind::ExternalScreen ? L"车外屏信息项内容" : L"顶灯信息", text);
}

Json::Value BuildRegionalQueryParam(RegionalRecordKind kind, const std::vector<int>& ids) {
    Json::Value p = Head(kind == RegionalRecordKind::Waybill ? 193 : 197);
    p["SCID"] = ids.empty() ? -1 : ids[0];
    std::wstring note;
    // Starts at 1 because the first id already went into SCID: ids 5, 8, 9 give SCID 5 and the
    // note "8;9". With no ids the loop does not run and the note stays empty.
    for (size_t i = 1; i < ids.size(); ++i) AddStringStatus(note, platform::Format(L"%d", ids[i]), L";");
    SetNote(p, note);
    return p;
}

std::wstring DescribeRegionalQuery(const std::wstring& ids) { return DescribeLine(L"ID", ids); }

std::wstring RegionalOperationName(int operation) {
    switch (operation) {
    case 1: return L"新增";
    case 2: return L"删除";
    case 3: return L"清空";
    default: return {};
    }
}

// A comma inside a field would shift the fields after it by one place in the note, so "A,B"
// becomes "AB".
std::wstring CleanNoteField(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L',' && c >= 0x20) out.push_back(c);
    return out;
}

InputCheck CheckWaybillSet(const WaybillValues& v) {
    // Equal times are refused too, since only a negative comparison passes.
    if (CompareSystemTime(&v.start, &v.end) < 0) return std::nullopt;
    return InputRefusal{BodyText(12411)};
}

Json::Value BuildWaybillSetParam(const WaybillValues& v) {
    Json::Value p = SetHead(192, v.recordId, v.operation);
    // The fields are positional: both hours first, then both dates, then the texts, as in
    // "8,17,2024-05-01,2024-05-02,...". Minutes and seconds are not sent. An empty text keeps its
    // comma, so the later ones hold their places.
    std::wstring note = platform::Format(
        L"%d,%d,%04d-%02d-%02d,%04d-%02d-%02d,%s,%s,%s,%s,%s", v.start.wHour, v.end.wHour, v.start.wYear,
        v.start.wMonth, v.start.wDay, v.end.wYear, v.end.wMonth, v.end.wDay, CleanNoteField(v.siteName).c_str(),
        CleanNoteField(v.unloadingArea).c_str(), CleanNoteField(v.route).c_str(), CleanNoteField(v.certificate).c_str(),
        CleanNoteField(v.project).c_str());
    SetNote(p, note);
    return p;
}

std::wstring DescribeWaybillSet(const WaybillValues& v) {
    return DescribeLine(L"ID", v.recordId) + DescribeLine(L"操作类型", RegionalOperationName(v.operation)) +
           DescribeLine(L"开始时间", FormatSystemTime(v.start)) + DescribeLine(L"结束时间", FormatSystemTime(v.end)) +
           DescribeLine(L"工地名称", CleanNoteField(v.siteName)) +
           DescribeLine(L"卸区名称", CleanNoteField(v.unloadingArea)) + DescribeLine(L"路线描述", CleanNoteField(v.route)) +
           DescribeLine(L"核准证编号", CleanNoteField(v.certificate)) +
           DescribeLine(L"工程名称", CleanNoteField(v.project));
}

Json::Value BuildDriverIdentitySetParam(const DriverIdentityValues& v) {
    Json::Value p = SetHead(196, v.recordId, v.operation);
    // The two separators are there even with empty fields, so SetNote gets a non-empty string and
    // the key is written.
    SetNote(p, CleanNoteField(v.userId) + L"," + CleanNoteField(v.userName) + L"," + CleanNoteField(v.featureCode));
    return p;
}

std::wstring DescribeDriverIdentitySet(const DriverIdentityValues& v) {
    return DescribeLine(L"ID", v.recordId) + DescribeLine(L"操作类型", RegionalOperationName(v.operation)) +
           DescribeLine(L"用户ID", CleanNoteField(v.userId)) + DescribeLine(L"用户名称", CleanNoteField(v.userName)) +
           DescribeLine(L"特征码", CleanNoteField(v.featureCode));
}
