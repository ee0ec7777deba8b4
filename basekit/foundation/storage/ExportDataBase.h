// CExportDataBase: the base of the classes that export list data to spreadsheet
// files. A deriving class supplies the caption texts (GetExcelLang) and may replace
// ShowMessageTip; the base shows tips through the host's message tip (HostCallbacks.h:
// OK button; 2 when the host has installed none).
//
// WriteSpreadsheet writes a table of text cells into a new .xlsx workbook: one sheet
// of at most kExportRowsPerSheet rows under the given name, or sheets "name_1",
// "name_2", ... when there are more; the first row of each sheet holds the header.
// Every cell is written as a string (a text that looks like a formula stays text).
// Sheet names are made valid for the format (at most 31 characters, none of
// []:*?/\, no apostrophe at either end). Cell texts longer than a spreadsheet cell
// holds (kExportCellLimit UTF-16 units) are cut there and counted in CutCells();
// wide characters that are not Unicode scalar values (surrogates, values above
// U+10FFFF) are written as U+FFFD. The workbook goes to a
// temporary file beside the target, which is renamed over the target only when
// everything was written: a failure leaves an existing file as it was.
//
// The file name member (SetFileName) is the name an export proposes; empty means
// "name it after the local time". Not deletable through a base pointer (no virtual
// destructor). One thread at a time.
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

inline constexpr int kExportRowsPerSheet = 50000;
inline constexpr int kExportCellLimit = 32767;

// WriteSpreadsheet results.
inline constexpr int kExportOk = 0;
inline constexpr int kExportCannotCreate = -1;  // no temporary file in the target's folder
inline constexpr int kExportWriteFailed = -2;   // the workbook could not be written (disk full, ...)
inline constexpr int kExportCannotReplace = -3; // the target exists and may not be replaced

class BASEKIT_API CExportDataBase {
public:
    CExportDataBase();
    virtual std::wstring GetExcelLang(enumExcelLangusge kind) = 0;
    virtual int ShowMessageTip(const std::wstring& text);
    // Returns kExportOk or one of the negative results above.
    virtual int WriteSpreadsheet(const std::wstring& file, const std::wstring& sheet, const ExportTable& table);

    void SetFileName(const std::wstring& name) { m_strText = name; }
    const std::wstring& GetFileName() const { return m_strText; }
    // Cells the last WriteSpreadsheet cut at kExportCellLimit.
    int CutCells() const { return m_cutCells; }

    // A sheet name as the workbook will carry it (see above); suffix is kept whole.
    static std::wstring CleanSheetName(const std::wstring& name, const std::wstring& suffix = {});

protected:
    ~CExportDataBase() = default;
    std::wstring m_strText;
    int m_cutCells = 0;
};
