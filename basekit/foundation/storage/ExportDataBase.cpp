#include "basekit/foundation/storage/ExportDataBase.h"

#include "basekit/foundation/core/HostCallbacks.h"

CExportDataBase::CExportDataBase() = default;

int CExportDataBase::ShowMessageTip(const std::wstring& text) { return ShowMsgTipEx(text.c_str(), L"", 0); }

int CExportDataBase::WriteSpreadsheet(const std::wstring&, const std::wstring&, const ExportTable&) { return -1; }
