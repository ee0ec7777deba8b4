/*
 * Saves the cells of a list control to a spreadsheet file that the user picks. ExportListCtrl gets
 * the path from the installed chooser, or from a Qt dialog when none is set, creates the folder,
 * copies titles and cells into an ExportTable and hands it to the exporter for writing. The
 * exporter also supplies the texts and shows the outcome. A null list, a list without rows or a
 * cancelled choice ends the export silently.
 */
#include "termdesk/controls/ListExport.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include <QFileDialog>

#include "platform/ui/Text.h"
#include "termdesk/controls/SortHeaderCtrl.h"
#include "termdesk/controls/XListCtrl.h"

namespace {

// Longest column title taken over, in characters.
constexpr int kTitleRead = 99;

SaveFileChooser& Chooser() {
    // Built at the first call, so a chooser can be set even while other statics are still being
    // initialised.
    static SaveFileChooser chooser;
    return chooser;
}

std::optional<std::wstring> QtSaveFile(const SaveFileRequest& request) {
    using platform::ui::ToQString;
    QFileDialog dialog(nullptr, ToQString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The request's extension includes its dot: ".xlsx" becomes "xlsx".
    dialog.setDefaultSuffix(ToQString(request.defaultExtension).mid(1));
    dialog.setNameFilter(ToQString(request.filterDescription + L" (" + request.filterPattern + L")"));
    dialog.selectFile(ToQString(request.proposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return platform::ui::FromQString(dialog.selectedFiles().front());
}

std::wstring Text(CExportDataBase& exporter, int id) {
    return exporter.GetExcelLang(static_cast<enumExcelLangusge>(id));
}

std::wstring LocalTimeName() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    wchar_t buf[32];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is written as 03. The 14 digits
    // and the terminator fit into the buffer.
    std::swprintf(buf, 32, L"%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace

// Setting an empty chooser brings the Qt dialog back.
void SetSaveFileChooser(SaveFileChooser chooser) { Chooser() = std::move(chooser); }

std::wstring ExportFailedText(const std::wstring& path) { return L"导出失败，原文件未改动：" + path; }

std::wstring ExportCutText(int cells) {
    return L"（" + std::to_wstring(cells) + L" 个单元格超过表格单元格的上限 32767 个字符，已截断）";
}

void ExportListCtrl(CExportDataBase& exporter, CXListCtrl* list, std::wstring sheetName, ExportColumns which) {
    if (list == nullptr) return;
    // sheetName is a copy, so the caller's string keeps its blanks.
    for (wchar_t& c : sheetName)
        if (c == L' ') c = L'_';
    const int rows = list->GetItemCount();
    if (rows <= 0) return;

    SaveFileRequest request;
    request.title = Text(exporter, 101);
    request.proposedName = (exporter.GetFileName().empty() ? LocalTimeName() : exporter.GetFileName()) + L".xlsx";
    request.defaultExtension = L".xlsx";
    request.filterDescription = Text(exporter, 105);
    request.filterPattern = L"*.xlsx";
    const std::optional<std::wstring> chosen = Chooser() ? Chooser()(request) : QtSaveFile(request);
    if (!chosen || chosen->empty()) return;
    const std::wstring& path = *chosen;

    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The error code overload does not throw for a folder that cannot be made; the outcome is
    // judged by the write below.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);

    ExportTable table;
    // Any choice but All leaves out the last two columns: of 7, columns 0 to 4 are exported.
    const int columns = list->GetColumnCount() - (which == ExportColumns::All ? 0 : 2);
    // Without a header control the titles are empty, but their number still matches the cells of
    // each row.
    for (int c = 0; c < columns; ++c) table.header.push_back(list->GetHeaderCtrl() ? list->GetHeaderCtrl()->GetColumnTitle(c).substr(0, kTitleRead) : std::wstring());
    // Reached, for example, when a list of two columns loses both.
    if (columns <= 0) {
        exporter.ShowMessageTip(ExportFailedText(path));
        return;
    }
    table.rows.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::wstring> cells;
        cells.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) cells.push_back(list->GetItemText(r, c));
        table.rows.push_back(std::move(cells));
    }
    const int result = exporter.WriteSpreadsheet(path, sheetName, table);
    // This case has its own language text; other failures share the general message with the path.
    if (result == kExportCannotReplace) {
        exporter.ShowMessageTip(Text(exporter, 104));
        return;
    }
    if (result != kExportOk) {
        exporter.ShowMessageTip(ExportFailedText(path));
        return;
    }
    std::wstring message = Text(exporter, 103) + path + L"!";
    // Cut cells do not make the export fail; their number is added to the success message.
    if (exporter.CutCells() > 0) message += ExportCutText(exporter.CutCells());
    exporter.ShowMessageTip(message);
}
