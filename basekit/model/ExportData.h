// The captions and the message tip that the list exporter asks for when it writes
// a list view to a spreadsheet file. The exporter's base class is not in this build
// yet; CExportData carries the same shape (one text member and the two virtual
// operations in this slot order) so it can derive from it once it lands.
#pragma once

#include <string>

#include "ModelExport.h"

class BASEKIT_API CExportData {
public:
    // Caption ids the exporter asks for.
    enum enumExcelLangusge {
        EXCEL_LANG_SAVE_TITLE = 101,
        EXCEL_LANG_NO_DRIVER = 102,
        EXCEL_LANG_EXPORT_OK = 103,
        EXCEL_LANG_REPLACE_FAILED = 104,
        EXCEL_LANG_SAVE_FILTER = 105,
    };

    CExportData();
    CExportData(const CExportData& other);
    virtual ~CExportData();
    CExportData& operator=(const CExportData& other) = default;

    // Language texts 35051-35055 for ids 101-105, else an empty text.
    virtual std::wstring GetExcelLang(int id);
    // Shows the text through the host's message tip (empty caption, flags 0) and
    // returns its result.
    virtual int ShowMessageTip(const wchar_t* text);

protected:
    std::wstring m_strText;
};
