/*
 * Fetches the spreadsheet exporter's captions from the language table and passes its messages on
 * to the host's message tip.
 */
#include "basekit/model/ExportData.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"

CExportData::CExportData() = default;
CExportData::CExportData(const CExportData& other) : CExportDataBase(other) {}
CExportData::~CExportData() = default;

std::wstring CExportData::GetExcelLang(enumExcelLangusge id) {
    const int n = static_cast<int>(id);
    if (n < 101 || n > 105) return {};
    // Caption ids and texts run in parallel: id 103 gives 35051 + 2 = 35053.
    return CLanguage::GetInstance()->GetString(35051 + (n - 101));
}

int CExportData::ShowMessageTip(const std::wstring& text) { return ShowMsgTipEx(text.c_str(), L"", 0); }
