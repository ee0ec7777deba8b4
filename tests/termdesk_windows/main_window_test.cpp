// The main window: its layout in the host's container at 96 and 144 dpi, with
// and without tree and result list, and its result list (context menu, clear,
// row details, export to a workbook read back with python3-openpyxl).
#include "WindowsFixture.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

#include <cstdio>
#include <filesystem>

#include "termdesk/controls/ListExport.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/controls/XListCtrl.h"
#include "tests/common/LayoutCheck.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {
struct LayoutCase {
    int dpi;
    int top;    // DpiScaleDamped(30)
    int side;   // ScaleByDpi(8)
    int head;   // ScaleByDpi(20)
};
}  // namespace

TEST_F(WindowTest, LayoutInTheContainer) {
    for (const LayoutCase& c : {LayoutCase{96, 30, 8, 20}, LayoutCase{144, 37, 12, 30}}) {
        platform::ui::SetScreenDpiOverride(c.dpi);
        container->resize(1000, 800);
        CDlgMain* w = Open(12, false);
        const int h = 800 - 8 - c.top;
        EXPECT_EQ(w->geometry(), QRect(1, c.top, 998, h)) << c.dpi;
        CDlgTree* tree = w->GetTree();
        CBaseDlg* dlg = w->GetCommandDialog();
        const int wt = tree->width();
        EXPECT_EQ(tree->geometry(), QRect(0, 0, wt, h));
        EXPECT_EQ(dlg->geometry().topLeft(), QPoint(wt + 1, 0));
        EXPECT_EQ(dlg->height(), h - 210);
        const QRect group = w->GetResultGroup()->geometry();
        EXPECT_EQ(group, QRect(QPoint(wt + 1, h - 205), QPoint(wt + dlg->width(), h - 1)));
        EXPECT_EQ(group.top() - dlg->geometry().bottom(), 6);  // 5 px between them
        EXPECT_EQ(w->GetResultList()->geometry(), group.adjusted(c.side, c.head, -c.side, -c.side));
        EXPECT_TRUE(w->GetResultList()->isVisibleTo(w));
        // The search box and the tree control inside the tree dialog.
        const int s = c.dpi == 96 ? 20 : 30;
        EXPECT_EQ(platform::ui::GetDlgItem(tree, CDlgTree::kTreeId)->geometry(),
                  QRect(5, s + 10, wt - 10, h - 5 - (s + 10)));
        // A resized container is followed at the next move only.
        container->resize(900, 700);
        EXPECT_EQ(w->width(), 998);
        Dll_MoveWindow(w);
        EXPECT_EQ(w->geometry(), QRect(1, c.top, 898, 700 - 8 - c.top));
        Close(w);
    }
}

TEST_F(WindowTest, KindsWithoutTreeOrDialogKeepTheirPlaces) {
    CDlgMain* deal = Open(100, false);
    CBaseDlg* dlg = deal->GetCommandDialog();
    EXPECT_EQ(dlg->pos(), QPoint(1, 0));
    EXPECT_FALSE(deal->GetResultList()->isVisibleTo(deal));
    EXPECT_FALSE(deal->GetResultGroup()->isVisibleTo(deal));
    // Kind 11: a tree with no dialog, which the move leaves where it was made.
    CDlgMain* none = Open(11, false);
    const QRect before = none->GetTree()->geometry();
    Dll_MoveWindow(none);
    EXPECT_EQ(none->GetTree()->geometry(), before);
    EXPECT_FALSE(none->GetResultList()->isVisibleTo(none));
}

class ResultListTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = Open(12, false);
        list = window->GetResultList();
        CDlgMain::SetMenuRunner([this](QMenu* menu) {
            shown.clear();
            for (QAction* a : menu->actions()) shown.emplace_back(a->text().toStdWString(), a->isEnabled());
            for (QAction* a : menu->actions())
                if (a->data().toInt() == choose) return choose;
            return 0;
        });
    }
    void TearDown() override {
        SetSaveFileChooser({});
        WindowTest::TearDown();
    }
    void Rows(int n) {
        for (int i = 0; i < n; ++i) {
            list->InsertItem(0, std::to_wstring(i + 1));
            for (int c = 1; c < list->GetColumnCount(); ++c)
                list->SetItemText(0, c, L"r" + std::to_wstring(i + 1) + L"c" + std::to_wstring(c));
        }
    }
    // A real right click, then a double click, on the first row.
    void RightClickRow() {
        const QRect r = list->visualRect(list->model()->index(0, 1));
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, r.center());
        QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), list->viewport()->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(list->viewport(), &e);
    }

    CDlgMain* window = nullptr;
    CXListCtrl* list = nullptr;
    int choose = 0;
    std::vector<std::pair<std::wstring, bool>> shown;
};

TEST_F(ResultListTest, MenuIsGrayedOnAnEmptyList) {
    choose = ID_RESULT_CLEAR;
    window->ShowResultMenu();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(TdText(11028), false));
    EXPECT_EQ(shown[1], std::make_pair(TdText(11029), false));
    Rows(3);
    choose = 0;
    RightClickRow();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].second);
    EXPECT_TRUE(shown[1].second);
    EXPECT_EQ(list->GetItemCount(), 3);
    choose = ID_RESULT_CLEAR;
    window->ShowResultMenu();
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(ResultListTest, DoubleClickShowsTheRowWithoutHiddenColumns) {
    Rows(2);
    window->show();
    container->show();
    const QRect cell = list->visualRect(list->model()->index(0, 2));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(TipLog().texts.size(), 1u);
    const std::wstring want = L"#:2\r\n" + TdText(13421) + L":r2c1\r\n" + TdText(13431) + L":r2c2\r\n" +
                              TdText(12957) + L":r2c3\r\n" + TdText(13008) + L":r2c4\r\n";
    EXPECT_EQ(TipLog().texts[0], want);
    // Beside the rows: nothing.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
    EXPECT_EQ(TipLog().texts.size(), 1u);
}

TEST_F(ResultListTest, ExportWritesTheOperationResultsSheet) {
    const fs::path dir = fs::temp_directory_path() / ("termdesk_windows_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "results.xlsx";
    SetSaveFileChooser([&](const SaveFileRequest&) -> std::optional<std::wstring> { return file.wstring(); });
    Rows(4);
    choose = ID_RESULT_EXPORT;
    window->ShowResultMenu();
    ASSERT_TRUE(fs::exists(file));
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " '" FLEET_SOURCE_DIR "/tests/termdesk/read_xlsx.py' '" + file.string() +
                            "' '操作结果!A1' '操作结果!B5'";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ASSERT_EQ(p ? ::pclose(p) : -1, 0);
    const QJsonObject book = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].toObject()["name"].toString(), QString("操作结果"));
    EXPECT_EQ(sheets[0].toObject()["rows"].toInt(), 5);     // the titles and four rows
    EXPECT_EQ(sheets[0].toObject()["columns"].toInt(), 5);  // without the hidden data and state columns
    EXPECT_EQ(book["cells"].toObject()["操作结果!A1"].toObject()["v"].toString(), QString("#"));
    EXPECT_EQ(book["cells"].toObject()["操作结果!B5"].toObject()["v"].toString(), QString("r1c1"));
    fs::remove_all(dir);
}

// Every command window in a container of the size its kind asks for shows its
// whole content: each control of the command dialog lies inside the dialog,
// and the dialog, the tree and the result list inside the container (grown
// where the content needs more room), at 96 and at 144 dpi; and no visible
// control anywhere in the window overlaps another, sits on a group's frame,
// leaves its parent or cuts its text (tests/common/LayoutCheck.h).
TEST_F(WindowTest, ContentFitsTheContainerOfItsKind) {
    std::vector<int> kinds;
    for (int k = 0; k <= 49; ++k) kinds.push_back(k);
    for (int k = 100; k <= 102; ++k) kinds.push_back(k);
    std::vector<int> grown;
    for (int dpi : {96, 144}) {
        platform::ui::SetScreenDpiOverride(dpi);
        for (int kind : kinds) {
            container->resize(Dll_GetWindowWidth(&kind), Dll_GetWindowHeight(&kind));
            CDlgMain* w = Open(kind, false);
            ASSERT_NE(w, nullptr) << kind;
            const QRect room = container->rect();
            auto inContainer = [&](const QWidget* widget) {
                return QRect(widget->mapTo(container, QPoint(0, 0)), widget->size());
            };
            EXPECT_TRUE(room.contains(inContainer(w))) << kind << " at " << dpi;
            if (CDlgTree* tree = w->GetTree()) EXPECT_TRUE(room.contains(inContainer(tree))) << kind;
            if (w->GetResultGroup()->isVisibleTo(w)) {
                EXPECT_TRUE(room.contains(inContainer(w->GetResultGroup()))) << kind << " at " << dpi;
            }
            // At 96 dpi only the windows whose controls reach past the kind's
            // room grow; every other keeps the kind's size.
            const QSize asked(Dll_GetWindowWidth(&kind), Dll_GetWindowHeight(&kind));
            if (dpi == 96 && room.size() != asked) grown.push_back(kind);
            if (CBaseDlg* dlg = w->GetCommandDialog()) {
                const QRect shown = inContainer(dlg);
                EXPECT_TRUE(room.contains(shown))
                    << kind << " at " << dpi << ": dialog " << shown.right() << "," << shown.bottom() << " in "
                    << room.width() << "x" << room.height();
                for (QWidget* c : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (!c->isVisibleTo(dlg) || c->isWindow()) continue;
                    EXPECT_TRUE(dlg->rect().contains(c->geometry()))
                        << kind << " at " << dpi << ": control " << platform::ui::ControlId(c) << " "
                        << c->metaObject()->className() << " ends at " << c->geometry().right() << ","
                        << c->geometry().bottom() << " in " << dlg->width() << "x" << dlg->height();
                }
            }
            for (const std::string& fault : fleettest::LayoutFaults(w))
                ADD_FAILURE() << "kind " << kind << " at " << dpi << ": " << fault;
            Close(w);
        }
    }
    // The area dialogs (their own 640 pixels beside the tree), the snapshot
    // setting and media search (controls laid past the room) and the area query.
    EXPECT_EQ(grown, (std::vector<int>{0, 1, 2, 27, 30, 47}));
}
