#include "ExportData.h"

#include "HostCallbacks.h"
#include "Language.h"

CExportData::CExportData() = default;
CExportData::CExportData(const CExportData& other) : m_strText(other.m_strText) {}
CExportData::~CExportData() = default;

std::wstring CExportData::GetExcelLang(int id) {
    if (id < EXCEL_LANG_SAVE_TITLE || id > EXCEL_LANG_SAVE_FILTER) return {};
    return CLanguage::GetInstance()->GetString(35051 + (id - EXCEL_LANG_SAVE_TITLE));
}

int CExportData::ShowMessageTip(const wchar_t* text) { return ShowMsgTipEx(text ? text : L"", L"", 0); }
