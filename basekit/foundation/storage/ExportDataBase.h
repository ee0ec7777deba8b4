// CExportDataBase: the base of the classes that export list data to spreadsheet
// files. A deriving class supplies the caption texts (GetExcelLang) and may replace
// ShowMessageTip; the base shows tips through the host's message tip (HostCallbacks.h:
// OK button; 2 when the host has installed none).
// The writer itself is a seam: WriteSpreadsheet gets the file, the sheet name and the
// table as text cells; this base writes nothing and returns -1. The list export fills it.
// Not deletable through a base pointer (no virtual destructor).
#pragma once

#include <string>
#include <vector>

#include "basekit/foundation/core/BasekitExport.h"

// Caption kinds of an export; the values are given by the export that uses them.
enum enumExcelLangusge : int {};

struct ExportTable {
    std::vector<std::wstring> header;
    std::vector<std::vector<std::wstring>> rows;
};

class BASEKIT_API CExportDataBase {
public:
    CExportDataBase();
    virtual std::wstring GetExcelLang(enumExcelLangusge kind) = 0;
    virtual int ShowMessageTip(const std::wstring& text);
    // Returns 0 on success, a negative value when nothing was written.
    virtual int WriteSpreadsheet(const std::wstring& file, const std::wstring& sheet, const ExportTable& table);

protected:
    ~CExportDataBase() = default;
    std::wstring m_strText;
};
