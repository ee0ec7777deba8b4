// The captions and the message tip that the list exporter asks for when it writes
// a list view to a spreadsheet file.
#pragma once

#include <string>

#include "basekit/foundation/storage/ExportDataBase.h"
#include "basekit/model/ModelExport.h"

class BASEKIT_API CExportData : public CExportDataBase {
public:
    // Caption ids the exporter asks for: the save dialog's title (101), no
    // spreadsheet driver (102), the first part of the success message (103), an
    // existing file that cannot be replaced (104), the save dialog's filter (105).
    CExportData();
    CExportData(const CExportData& other);
    virtual ~CExportData();
    CExportData& operator=(const CExportData& other) = default;

    // Language texts 35051-35055 for ids 101-105, else an empty text.
    std::wstring GetExcelLang(enumExcelLangusge id) override;
    std::wstring GetExcelLang(int id) { return GetExcelLang(static_cast<enumExcelLangusge>(id)); }
    // Shows the text through the host's message tip (empty caption, flags 0) and
    // returns its result.
    int ShowMessageTip(const std::wstring& text) override;
};
