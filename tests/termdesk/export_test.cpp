// List export: workbooks written from a real list and read back with openpyxl,
// the sheet split, hostile cells, and the targets that must stay as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>

#include "basekit/model/ExportData.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/ListExport.h"
#include "termdesk/controls/XListCtrl.h"

namespace fs = std::filesystem;

namespace {

// Exports a real list through ExportListCtrl and checks what lands on disk and what the user is
// told. The fixture fills the list, Choose answers the save dialog, and ReadBack has a Python
// script open the workbook and return JSON for comparison. TestExporter stands in for the text
// table and the message box, so results arrive as plain strings. Choose has to run before the
// export it is meant for, since the target path comes only from the chooser. Requests and tips
// pile up over a test, so later checks look at the last entry.
class TestExporter : public CExportData {
public:
    // Text 103 becomes "T103 ", so a test sees which text was asked for without a language file.
    std::wstring GetExcelLang(enumExcelLangusge id) override { return L"T" + std::to_wstring(int(id)) + L" "; }
    // Records the text instead of opening a box, so a test does not wait for a click.
    int ShowMessageTip(const std::wstring& text) override {
        tips.push_back(text);
        return 1;
    }
    std::vector<std::wstring> tips;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which fails a comparison with the old content.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::SetScreenDpiOverride(96);
        // Process id and test name keep test processes that run at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("td_export_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        list.InsertColumnEx(0, L"Plate", 0, 100);
        list.InsertColumnEx(1, L"Result", 0, 100);
        list.InsertColumnEx(2, L"Time", 0, 100);
        // Zero width makes this column and the next hidden; the sheets are expected to be 3
        // columns wide, not 5.
        list.InsertColumnEx(3, L"data", 0, 0);
        list.InsertColumnEx(4, L"state", 0, 0);
        list.SetDataColumns(3, 4);
    }
    void TearDown() override {
        // The chooser made by Choose holds a pointer to this fixture, so it must be dropped before
        // the fixture goes.
        SetSaveFileChooser({});
        // With an error code the filesystem calls do not throw, so a failed cleanup cannot fail
        // the test.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    // Numbers rows from 0 and so expects an empty list. Column 2 stays without text.
    void Rows(int n) {
        for (int r = 0; r < n; ++r) {
            list.InsertItem(r, L"V" + std::to_wstring(r));
            list.SetItemText(r, 1, L"ok");
            list.SetItemText(r, 3, std::to_wstring(r));
            list.SetItemText(r, 4, L"Online");
        }
    }
    // Answers the dialog with path and keeps what it was asked.
    void Choose(const fs::path& path) {
        // The path is captured by value because the chooser runs after Choose has returned. A
        // later Choose replaces it.
        SetSaveFileChooser([this, path](const SaveFileRequest& r) -> std::optional<std::wstring> {
            asked.push_back(r);
            return path.wstring();
        });
    }
    // Cells are named "Sheet!A1". If the script fails, the expectation below reports it and the
    // result is an empty object, so the caller's comparisons fail too instead of crashing.
    QJsonObject ReadBack(const fs::path& file, const std::vector<std::string>& cells = {}) {
        // Debian's python3-openpyxl belongs to the system interpreter.
        const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // Single quotes keep the shell from reading spaces and "!" in the arguments, which must
        // not contain a single quote themselves.
        std::string cmd = python + " '" FLEET_SOURCE_DIR "/tests/termdesk/read_xlsx.py' '" + file.string() + "'";
        for (const auto& c : cells) cmd += " '" + c + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // The status is 0 only if the script ran and exited with 0; -1 covers a pipe that could
        // not be opened.
        const int rc = p ? ::pclose(p) : -1;
        EXPECT_EQ(rc, 0) << "python3 with openpyxl must read " << file;
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
    // Gives "name:rowsxcolumns " for each sheet in book order, with a space after the last one
    // too. The title row counts as a row.
    static std::string Sheets(const QJsonObject& book) {
        std::string s;
        for (const auto& v : book["sheets"].toArray()) {
            const QJsonObject o = v.toObject();
            s += o["name"].toString().toStdString() + ":" + std::to_string(o["rows"].toInt()) + "x" +
                 std::to_string(o["columns"].toInt()) + " ";
        }
        return s;
    }

    fs::path dir;
    CXListCtrl list;
    TestExporter exporter;
    std::vector<SaveFileRequest> asked;
};

// One row more than a sheet takes: the first gets the titles and 50000 rows (50001), the second
// the titles and 1 row (2).
TEST_F(ExportTest, SplitsSheetsAndKeepsEveryCellAString) {
    Rows(50001);
    const std::wstring longText(10000, L'x');
    list.SetItemText(0, 0, L"it's");
    list.SetItemText(0, 1, L"a,b");
    list.SetItemText(0, 2, longText);
    list.SetItemText(1, 0, L"=1+1");
    list.SetItemText(1, 1, L"@SUM(A1)");
    list.SetItemText(1, 2, L"\"quoted\" <b>&amp;");
    // The surrogate is added as a separate character, because a hex escape written directly before
    // "end" would swallow the "e" as another digit.
    list.SetItemText(2, 0, std::wstring(L"tab\tbell\x07") + wchar_t(0xD800) + L"end");  // a lone surrogate
    list.SetItemText(2, 1, std::wstring(40000, L'y'));
    const fs::path file = dir / "new" / "folder" / "out.xlsx";  // folders are made
    Choose(file);
    exporter.SetFileName(L"fleet");
    ExportListCtrl(exporter, &list, L"Vehicle list");

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].proposedName, L"fleet.xlsx");
    EXPECT_EQ(asked[0].title, L"T101 ");
    EXPECT_EQ(asked[0].filterPattern, L"*.xlsx");
    ASSERT_EQ(exporter.tips.size(), 1u);
    // Only the text of 40000 characters counts as cut; the one of 10000 fits.
    EXPECT_EQ(exporter.tips[0], L"T103 " + file.wstring() + L"!" + ExportCutText(1));

    // Titles fill row 1, so list row 0 is sheet row 2.
    const QJsonObject book = ReadBack(file, {"Vehicle_list_1!A1", "Vehicle_list_1!C1", "Vehicle_list_1!A2",
                                             "Vehicle_list_1!B2", "Vehicle_list_1!C2", "Vehicle_list_1!A3",
                                             "Vehicle_list_1!B3", "Vehicle_list_1!C3", "Vehicle_list_1!A4",
                                             "Vehicle_list_1!B4", "Vehicle_list_2!A2", "Vehicle_list_2!D2"});
    EXPECT_EQ(Sheets(book), "Vehicle_list_1:50001x3 Vehicle_list_2:2x3 ");
    const QJsonObject cells = book["cells"].toObject();
    const auto v = [&](const char* ref) { return cells[ref].toObject()["v"].toString(); };
    const auto t = [&](const char* ref) { return cells[ref].toObject()["t"].toString(); };
    EXPECT_EQ(v("Vehicle_list_1!A1"), "Plate");
    EXPECT_EQ(v("Vehicle_list_1!C1"), "Time");
    EXPECT_EQ(v("Vehicle_list_1!A2"), "it's");
    EXPECT_EQ(v("Vehicle_list_1!B2"), "a,b");
    EXPECT_EQ(v("Vehicle_list_1!C2"), QString::fromStdWString(longText));
    EXPECT_EQ(v("Vehicle_list_1!A3"), "=1+1");
    EXPECT_EQ(t("Vehicle_list_1!A3"), "s");  // text, not a formula
    EXPECT_EQ(v("Vehicle_list_1!B3"), "@SUM(A1)");
    EXPECT_EQ(v("Vehicle_list_1!C3"), "\"quoted\" <b>&amp;");
    // A control character is stored in the format's own escape (_xHHHH_), which
    // spreadsheet programs decode; the lone surrogate became U+FFFD.
    EXPECT_EQ(v("Vehicle_list_1!A4"), QString::fromStdWString(L"tab\tbell_x0007_\xFFFD" L"end"));
    EXPECT_EQ(v("Vehicle_list_1!B4").size(), 32767);  // cut to what a cell holds
    EXPECT_EQ(v("Vehicle_list_2!A2"), "V50000");
    EXPECT_TRUE(cells["Vehicle_list_2!D2"].toObject()["v"].isNull());  // hidden columns never appear
    // Nothing left beside the workbook.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// Checks both sides of the limit: a full single sheet keeps its plain name, and 100000 rows fill
// two sheets without starting a third.
TEST_F(ExportTest, FiftyThousandRowsMakeOneSheetAndHundredThousandTwo) {
    Rows(50000);
    const fs::path one = dir / "one.xlsx";
    Choose(one);
    ExportListCtrl(exporter, &list, L"Ops");
    EXPECT_EQ(Sheets(ReadBack(one)), "Ops:50001x3 ");
    // Rows would number from 0 again, so the second half is appended here.
    for (int r = 50000; r < 100000; ++r) list.InsertItem(r, L"W");
    const fs::path two = dir / "two.xlsx";
    Choose(two);
    // A time-stamped name is proposed when the exporter has none.
    ExportListCtrl(exporter, &list, L"操作结果");
    EXPECT_TRUE(std::regex_match(asked.back().proposedName, std::wregex(L"20[0-9]{12}\\.xlsx")));
    EXPECT_EQ(Sheets(ReadBack(two)), "操作结果_1:50001x3 操作结果_2:50001x3 ");
}

TEST_F(ExportTest, NothingHappensForNoRowsOrACancelledDialog) {
    Choose(dir / "never.xlsx");
    ExportListCtrl(exporter, &list, L"S");
    EXPECT_TRUE(asked.empty());  // no dialog for an empty list
    EXPECT_TRUE(exporter.tips.empty());
    Rows(3);
    // An empty optional is the answer of a cancelled dialog.
    SetSaveFileChooser([](const SaveFileRequest&) { return std::optional<std::wstring>(); });
    ExportListCtrl(exporter, &list, L"S");
    EXPECT_TRUE(exporter.tips.empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ExportTest, TargetsThatCannotTakeTheWorkbookStayAsTheyWere) {
    Rows(20);
    // A read-only existing file: text 104, the old bytes untouched.
    const fs::path ro = dir / "old.xlsx";
    std::ofstream(ro) << "old workbook";
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read);
    Choose(ro);
    ExportListCtrl(exporter, &list, L"S");
    // Must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(exporter.tips.size(), 1u);
    EXPECT_EQ(exporter.tips.back(), L"T104 ");
    EXPECT_TRUE(Slurp(ro) == "old workbook");

    // A folder that cannot be made (a file stands in its place).
    std::ofstream(dir / "blocker") << "x";
    const fs::path under = dir / "blocker" / "out.xlsx";
    Choose(under);
    ExportListCtrl(exporter, &list, L"S");
    EXPECT_EQ(exporter.tips.back(), ExportFailedText(under.wstring()));

    // A full disk (a file-size limit): the existing workbook survives, no temporary is left.
    const fs::path kept = dir / "kept.xlsx";
    std::ofstream(kept) << "previous";
    for (int r = 20; r < 20000; ++r) list.InsertItem(r, L"row " + std::to_wstring(r));
    Choose(kept);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Past the size limit the default action of SIGXFSZ ends the process; ignored, the write fails
    // with an error the export can report.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges.
    small.rlim_cur = 4096;  // less than the smallest workbook
    ::setrlimit(RLIMIT_FSIZE, &small);
    ExportListCtrl(exporter, &list, L"S");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(exporter.tips.back(), ExportFailedText(kept.wstring()));
    EXPECT_TRUE(Slurp(kept) == "previous");
    // The dot after "xlsx" matches names that extend the target's name, but not kept.xlsx itself.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("kept.xlsx."), std::string::npos) << e.path();
}

TEST_F(ExportTest, ReplacesAnExistingWorkbookAndCleansSheetNames) {
    Rows(2);
    const fs::path file = dir / "replace.xlsx";
    std::ofstream(file) << "stale";
    Choose(file);
    // Each forbidden character or space becomes one underscore, so "]:" gives two, and the result
    // is cut to 31 characters.
    ExportListCtrl(exporter, &list, L"a[b]:c*d?e/f\\g and a name far longer than thirty-one");
    const QJsonObject book = ReadBack(file);
    EXPECT_EQ(Sheets(book), "a_b__c_d_e_f_g_and_a_name_far_l:3x3 ");
    EXPECT_EQ(CExportDataBase::CleanSheetName(L"'quoted'"), L"_quoted_");
    // The suffix counts towards the limit: 28 + 3 = 31.
    EXPECT_EQ(CExportDataBase::CleanSheetName(std::wstring(40, L'n'), L"_12"), std::wstring(28, L'n') + L"_12");
}

}  // namespace
