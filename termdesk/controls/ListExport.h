// ExportListCtrl: writes the rows of a result list into a new .xlsx workbook
// through an exporter (basekit's CExportData gives the texts 101-105 and shows the
// messages; its WriteSpreadsheet writes the workbook).
//
// Spaces in the sheet name become "_"; an empty list does nothing. The user picks
// the file in a save-file dialog (proposed name: the exporter's file name, or the
// local time as "%04d%02d%02d%02d%02d%02d", then ".xlsx"); the folders of the path
// are made. Every column but the last two (the list's hidden data and state
// columns) is written, or every column with ExportColumns::All; the titles are
// cut to 99 characters, the cells whole up to the spreadsheet's cell limit;
// sheets hold at most 50,000 rows each. An existing file
// that may not be replaced gets text 104 and stays as it was; a failed write leaves
// the old file too and says so; success shows text 103, the path and "!" (and how
// many cells were cut). Nothing is thrown.
//
// The dialog is injectable (SetSaveFileChooser) so that tests and hosts can answer
// it. UI thread only; the dialog is modal.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "basekit/foundation/storage/ExportDataBase.h"
#include "termdesk/controls/TermdeskExport.h"

class CXListCtrl;

struct SaveFileRequest {
    std::wstring title;              // text 101
    std::wstring proposedName;       // file name without folder
    std::wstring defaultExtension;   // ".xlsx"
    std::wstring filterDescription;  // text 105
    std::wstring filterPattern;      // "*.xlsx"
};

// Answers a save-file request with a full path, or nothing when cancelled.
using SaveFileChooser = std::function<std::optional<std::wstring>(const SaveFileRequest&)>;

// Replaces the dialog (an empty function restores Qt's save-file dialog).
TERMDESK_API void SetSaveFileChooser(SaveFileChooser chooser);

// Which columns reach the workbook: a result list keeps its hidden data and
// state columns (its last two) out; a list without them gives every column.
enum class ExportColumns { AllButDataAndState, All };

TERMDESK_API void ExportListCtrl(CExportDataBase& exporter, CXListCtrl* list, std::wstring sheetName,
                                 ExportColumns which = ExportColumns::AllButDataAndState);

// The messages of an export beyond texts 101-105.
TERMDESK_API std::wstring ExportFailedText(const std::wstring& path);
TERMDESK_API std::wstring ExportCutText(int cells);
