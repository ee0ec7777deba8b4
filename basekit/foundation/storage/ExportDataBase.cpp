/*
 * Turns a table of wide strings into an .xlsx workbook through libxlsxwriter. WriteSpreadsheet
 * checks the target, fills a temporary file sheet by sheet and lets one ok flag stop the loops at
 * the first failure; closing, syncing, setting the mode and renaming follow in that order.
 * CellUtf8 and CleanSheetName fit texts to the format's limits before the library sees them.
 */
#include "basekit/foundation/storage/ExportDataBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <xlsxwriter.h>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/core/Codec.h"

namespace {

// UTF-8 of a wide text, at most limit UTF-16 units (a character above U+FFFF
// counts two and is never split); cut says whether the text was longer. Lone
// surrogates and values above U+10FFFF become U+FFFD.
std::string CellUtf8(const std::wstring& text, size_t limit, bool* cut) {
    // With limit 3 and a text of one plain character and two above U+FFFF, units runs 1, 3, 5, so
    // end stops at 2 and the last character is left out whole.
    size_t units = 0, end = 0;
    for (; end < text.size(); ++end) {
        const uint32_t c = static_cast<uint32_t>(text[end]);
        units += (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
        if (units > limit) break;
    }
    *cut = end < text.size();
    return platform::WideToUtf8(std::wstring_view(text).substr(0, end));
}

std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text); }

bool SyncFile(const std::string& path) {
    // The library has closed the file by now, so it is opened again; fsync flushes the file's data
    // whichever descriptor asks.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

CExportDataBase::CExportDataBase() = default;

int CExportDataBase::ShowMessageTip(const std::wstring& text) { return ShowMsgTipEx(text.c_str(), L"", 0); }

std::wstring CExportDataBase::CleanSheetName(const std::wstring& name, const std::wstring& suffix) {
    std::wstring base;
    for (wchar_t c : name) {
        if (c == L'[' || c == L']' || c == L':' || c == L'*' || c == L'?' || c == L'/' || c == L'\\' ||
            static_cast<uint32_t>(c) < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || static_cast<uint32_t>(c) > 0x10FFFF)
            c = L'_';
        base += c;
    }
    if (base.empty()) base = L"Sheet";
    // A suffix of "_12" leaves 28 characters for the base, so a long name loses its own tail and
    // not the number that tells the sheets apart.
    const size_t room = suffix.size() < 31 ? 31 - suffix.size() : 0;
    if (base.size() > room) base.resize(room);
    std::wstring out = base + suffix;
    // Checked after the cut, because shortening can bring an inner apostrophe to the end.
    if (!out.empty() && out.front() == L'\'') out.front() = L'_';
    if (!out.empty() && out.back() == L'\'') out.back() = L'_';
    return out;
}

int CExportDataBase::WriteSpreadsheet(const std::wstring& file, const std::wstring& sheet, const ExportTable& table) {
    // Reset before the early returns, so a refused export does not report the cuts of the previous
    // one.
    m_cutCells = 0;
    const std::string target = Utf8(file);
    struct stat st {};
    // lstat describes a link itself; stat would describe its target and let a link pass as a plain
    // file.
    if (::lstat(target.c_str(), &st) == 0) {
        // Only a plain file we may write is replaced; a folder, a link or a
        // read-only file (no owner write bit, which counts even for root) stays.
        if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)
            return kExportCannotReplace;
    }
    // The same folder means the same file system, which rename needs.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return kExportCannotCreate;
    ::close(fd);

    lxw_workbook_options options{};
    // In this mode the library holds only the current row in memory, so cells must be written in
    // row order: header first, then the rows downwards.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
    if (book == nullptr) {
        std::remove(temp.c_str());
        return kExportWriteFailed;
    }
    bool ok = true;
    const size_t total = table.rows.size();
    // Rounds up: 50000 rows give one sheet, 50001 give two. An empty table still gets one sheet
    // with its header.
    const size_t sheets = total <= static_cast<size_t>(kExportRowsPerSheet)
                              ? 1
                              : (total + kExportRowsPerSheet - 1) / kExportRowsPerSheet;
    for (size_t s = 0; s < sheets && ok; ++s) {
        const std::wstring suffix = sheets == 1 ? std::wstring() : L"_" + std::to_wstring(s + 1);
        const std::string name = Utf8(CleanSheetName(sheet, suffix));
        lxw_worksheet* ws = workbook_add_worksheet(book, name.c_str());
        if (ws == nullptr) {
            ok = false;
            break;
        }
        bool cut = false;
        for (size_t c = 0; c < table.header.size() && ok; ++c) {
            const std::string text = CellUtf8(table.header[c], kExportCellLimit, &cut);
            ok = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), text.c_str(), nullptr) == LXW_NO_ERROR;
        }
        const size_t first = s * kExportRowsPerSheet;
        const size_t last = std::min(total, first + kExportRowsPerSheet);
        for (size_t r = first; r < last && ok; ++r) {
            const auto& row = table.rows[r];
            // Cells beyond the header's width are not written; a shorter row leaves its last
            // columns blank.
            const size_t n = std::min(row.size(), table.header.size());
            for (size_t c = 0; c < n && ok; ++c) {
                if (row[c].empty()) continue;
                const std::string text = CellUtf8(row[c], kExportCellLimit, &cut);
                if (cut) ++m_cutCells;
                // Row 0 is the header, so table row 50000, the first of the second sheet, lands on
                // sheet row 1.
                ok = worksheet_write_string(ws, static_cast<lxw_row_t>(r - first + 1), static_cast<lxw_col_t>(c),
                                            text.c_str(), nullptr) == LXW_NO_ERROR;
            }
        }
    }
    // Called even after a failure, because closing also frees the workbook.
    if (workbook_close(book) != LXW_NO_ERROR) ok = false;
    if (ok) ok = SyncFile(temp);
    if (!ok) {
        std::remove(temp.c_str());
        return kExportWriteFailed;
    }
    ::chmod(temp.c_str(), 0644 & ~[] { const mode_t m = ::umask(0); ::umask(m); return m; }());
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return kExportCannotCreate;
    }
    return kExportOk;
}
