// The advanced combo and its drop-down on a 1920 x 1080 offscreen screen: the combo
// messages, selection moves by keys and wheel, the notifications of a choice made by
// real clicks, the drop-down's place and size, the grip, and the in-cell combo's
// messages to its list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ui/Message.h"
#include "termdesk/controls/AdvComboBox.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/controls/DropListBox.h"
#include "termdesk/controls/DropScrollBar.h"
#include "termdesk/controls/DropWnd.h"
#include "termdesk/controls/EditMessages.h"
#include "termdesk/controls/XCombo.h"

namespace {

using platform::ui::SendWindowMessage;

// A top-level owner that records notification codes and registered messages.
class Owner : public QWidget {
public:
    Owner() { setGeometry(0, 0, 1920, 1080); }
    bool event(QEvent* event) override {
        if (auto* m = platform::ui::IsWindowMessage(event)) {
            if (m->Msg() == WM_COMMAND_MSG) codes.push_back(static_cast<int>(m->WParam() >> 16));
            else messages.push_back(m->Msg());
            return true;
        }
        return QWidget::event(event);
    }
    std::vector<int> codes;
    std::vector<uint32_t> messages;
};

CAdvComboBox* MakeCombo(Owner& owner, int items, QRect place = QRect(100, 100, 150, 22)) {
    auto* combo = new CAdvComboBox(&owner);
    combo->setGeometry(place);
    for (int i = 0; i < items; ++i) combo->AddString(L"item " + std::to_wstring(i));
    return combo;
}

void ShowAndFocus(Owner& owner, QWidget* focus) {
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    focus->setFocus();
}

void Flush() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(AdvComboTest, MessageTable) {
    Owner owner;
    auto* combo = MakeCombo(owner, 0);
    EXPECT_EQ(SendWindowMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(L"abc")), 0);
    EXPECT_EQ(SendWindowMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(L"abcdef")), 1);
    EXPECT_EQ(SendWindowMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(L"abc")), 2);
    EXPECT_EQ(SendWindowMessage(combo, CB_GETCOUNT), 3);
    EXPECT_EQ(SendWindowMessage(combo, CB_GETLBTEXTLEN, 0), 4);
    EXPECT_EQ(SendWindowMessage(combo, CB_GETLBTEXTLEN, 3), -1);
    EXPECT_EQ(SendWindowMessage(combo, CB_GETLBTEXTLEN, static_cast<uintptr_t>(-7)), -1);
    wchar_t buffer[16] = L"xx";
    EXPECT_EQ(SendWindowMessage(combo, CB_GETLBTEXT, 1, reinterpret_cast<intptr_t>(buffer)), 7);
    EXPECT_STREQ(buffer, L"abcdef");
    EXPECT_EQ(combo->GetLBText(9), L"");

    EXPECT_EQ(SendWindowMessage(combo, CB_SETCURSEL, 1), 1);
    EXPECT_EQ(combo->CurrentText(), L"abcdef");
    EXPECT_EQ(SendWindowMessage(combo, CB_SETCURSEL, 5), -1);  // past the end: kept
    EXPECT_EQ(SendWindowMessage(combo, CB_GETCURSEL), 1);
    // Equal texts: the first of them is reported.
    combo->SetCurSel(2);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->FindStringExact(1, L"abc"), 2);
    EXPECT_EQ(combo->FindStringExact(1, L"abcdef"), 1);
    EXPECT_EQ(combo->FindStringExact(2, L"abcdef"), -1);
    EXPECT_EQ(combo->FindStringExact(-1, L"abc"), 0);
    EXPECT_EQ(combo->FindStringExact(4, L"abc"), -1);
    EXPECT_EQ(combo->FindStringExact(-2, L"abc"), -1);
    EXPECT_EQ(combo->FindStringExact(-1, L"ABC"), -1);
    // Selecting by a prefix is an exact search: it fails and clears the selection.
    EXPECT_EQ(SendWindowMessage(combo, CB_SELECTSTRING, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>(L"abcd")), -1);
    EXPECT_EQ(combo->CurrentText(), L"");
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(SendWindowMessage(combo, CB_SELECTSTRING, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>(L"abcdef")), 1);
    EXPECT_EQ(SendWindowMessage(combo, CB_SETCURSEL, static_cast<uintptr_t>(-1)), -1);
    EXPECT_EQ(combo->CurrentText(), L"");
    EXPECT_EQ(SendWindowMessage(combo, CB_GETTOPINDEX), -1);  // closed
    SendWindowMessage(combo, CB_RESETCONTENT);
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(combo->SetCurSel(4), -1);
}

TEST(AdvComboTest, KeysAndWheelMoveTheSelection) {
    Owner owner;
    auto* combo = MakeCombo(owner, 25);
    ShowAndFocus(owner, combo);
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {20, Qt::Key_PageDown, 24}, {3, Qt::Key_PageDown, 13}, {24, Qt::Key_PageDown, 24}, {5, Qt::Key_PageUp, 0},
        {15, Qt::Key_PageUp, 5},    {-1, Qt::Key_Down, 0},     {-1, Qt::Key_Up, 24},       {24, Qt::Key_Down, 24},
        {0, Qt::Key_Up, 0},         {7, Qt::Key_Down, 8},
    };
    for (const Case& c : cases) {
        combo->SetCurSel(c.from);
        owner.codes.clear();
        QTest::keyClick(combo, c.key);
        EXPECT_EQ(combo->GetCurSel(), c.to) << c.from << " " << c.key;
        EXPECT_EQ(owner.codes, c.to == c.from ? std::vector<int>{} : (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
    }
    combo->SetCurSel(10);
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 60), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
    }
    EXPECT_EQ(combo->GetCurSel(), 9);
}

TEST(AdvComboTest, ChoosingWithTheMouseAndCancelling) {
    Owner owner;
    auto* combo = MakeCombo(owner, 3);
    ShowAndFocus(owner, combo);
    owner.codes.clear();
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->IsDropped());
    CDropListBox* list = combo->DropWnd()->ListBox();
    const int h = list->ItemHeight();
    const QPoint row2(10, 2 * h + h / 2);
    QTest::mouseMove(list, row2);
    EXPECT_EQ(list->GetCurSel(), 2);
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row2);
    Flush();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(owner.codes, (std::vector<int>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->CurrentText(), L"item 2");

    // Escape while open cancels; the selection stays.
    owner.codes.clear();
    QTest::keyClick(combo, Qt::Key_F4);
    ASSERT_TRUE(combo->IsDropped());
    QTest::keyClick(combo->DropWnd(), Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(owner.codes, (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(combo->GetCurSel(), 2);

    // Enter while open takes the list's selection, moved by the keys of the open list.
    owner.codes.clear();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo->IsDropped());
    QTest::keyClick(combo, Qt::Key_Up);
    QTest::keyClick(combo, Qt::Key_Return);
    Flush();
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(owner.codes, (std::vector<int>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));

    // A press outside the open drop-down closes it.
    QTest::keyClick(combo, Qt::Key_F4);
    ASSERT_TRUE(combo->IsDropped());
    QTest::mouseClick(combo->DropWnd(), Qt::LeftButton, Qt::NoModifier, QPoint(-300, 500));
    Flush();
    EXPECT_FALSE(combo->IsDropped());
    // A stale choice message after the close selects nothing.
    EXPECT_EQ(SendWindowMessage(combo, WM_COMBO_SELECT_ITEM, 1000), 1);
    EXPECT_EQ(combo->GetCurSel(), 1);
}

// The item lists come from the plug-in's language texts: a "\n" in the file
// splits items, an id the file lacks changes nothing.
TEST(AdvComboTest, ItemsFromLanguageTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath("english");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[STRING]\n4711=North\\nSouth\\n\\nEast West\n4712=Only\n");
    file.close();
    ASSERT_EQ(TD_LoadLanguageFile(path.toStdWString().c_str()), 1);

    Owner owner;
    auto* combo = new CAdvComboBox();
    ASSERT_TRUE(combo->Create(QRect(10, 20, 120, 22), &owner, 4711));
    EXPECT_EQ(combo->parentWidget(), &owner);
    EXPECT_EQ(combo->geometry(), QRect(10, 20, 120, 22));
    EXPECT_EQ(platform::ui::ControlId(combo), 4711);
    const std::vector<std::wstring> want = {L"North", L"South", L"", L"East West"};
    ASSERT_EQ(combo->GetCount(), int(want.size()));
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(combo->GetLBText(int(i)), want[i]) << i;

    EXPECT_EQ(combo->SetCurSel(1), 1);
    EXPECT_TRUE(combo->LoadItemsFromResource(4712));
    EXPECT_EQ(combo->GetCount(), 1);
    EXPECT_EQ(combo->GetCurSel(), -1) << "the old selection goes with the old items";
    EXPECT_EQ(combo->CurrentText(), L"");
    EXPECT_FALSE(combo->LoadItemsFromResource(4713));
    EXPECT_EQ(combo->GetLBText(0), L"Only");
    EXPECT_TRUE(combo->LoadItemsFromResource()) << "0: the control id";
    EXPECT_EQ(combo->GetCount(), 4);

    // Created under an owner, the combo reports its choices there.
    ShowAndFocus(owner, combo);
    owner.codes.clear();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->CurrentText(), L"North");
    EXPECT_EQ(owner.codes, (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
}

TEST(DropWndTest, PlaceAndSizeOnTheScreen) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
    Owner owner;
    owner.show();
    QFont font = owner.font();
    font.setPixelSize(12);
    owner.setFont(font);

    auto* three = MakeCombo(owner, 3);
    three->ToggleDropDown();
    CDropWnd* drop = three->DropWnd();
    const int h = drop->ListBox()->ItemHeight();
    EXPECT_EQ(drop->height(), 3 * h + 2);
    const QPoint origin = three->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(drop->pos(), origin + QPoint(0, 22));  // below the combo
    EXPECT_EQ(drop->width(), 150);  // never narrower than the combo
    three->ToggleDropDown();

    auto* thirty = MakeCombo(owner, 30, QRect(400, 100, 150, 22));
    thirty->SetDropHeight(10);
    thirty->ToggleDropDown();
    EXPECT_EQ(thirty->DropWnd()->height(), 10 * h + 2);
    // The wheel scrolls the open list by three rows.
    thirty->HandleWheel(-120);
    EXPECT_EQ(thirty->GetTopIndex(), 3);
    EXPECT_EQ(thirty->DropWnd()->ScrollBar()->value(), 3);
    thirty->ToggleDropDown();

    // Near the bottom the drop-down opens above the combo.
    auto* low = MakeCombo(owner, 3, QRect(700, 1050, 150, 22));
    low->ToggleDropDown();
    EXPECT_EQ(low->DropWnd()->geometry().bottom() + 1, low->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(low->DropWnd()->height(), 3 * h + 2);
    low->ToggleDropDown();

    // At the right edge it moves left to stay on the screen; wide texts widen it.
    auto* right = new CAdvComboBox(&owner);
    right->setGeometry(1850, 300, 60, 22);
    right->AddString(std::wstring(60, L'W'));
    right->ToggleDropDown();
    EXPECT_EQ(right->DropWnd()->geometry().right(), 1919);
    EXPECT_GT(right->DropWnd()->width(), 60);
    right->ToggleDropDown();

    // The grip resizes, at most 100 pixels wider and taller, never narrower than the combo.
    auto* grip = MakeCombo(owner, 3, QRect(1000, 100, 150, 22));
    grip->ToggleDropDown();
    drop = grip->DropWnd();
    const QSize opened = drop->size();
    const QPoint corner = drop->GripRect().center();
    QTest::mousePress(drop, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(drop, corner + QPoint(400, 400));
    EXPECT_EQ(drop->size(), opened + QSize(100, 100));
    QTest::mouseMove(drop, corner - QPoint(400, 0));
    EXPECT_EQ(drop->width(), 150);
    QTest::mouseRelease(drop, Qt::LeftButton, Qt::NoModifier, corner - QPoint(400, 0));
    grip->ToggleDropDown();
    Flush();
}

TEST(XComboTest, TellsItsListWhenDoneOrCancelled) {
    Owner list;
    auto* combo = new CXCombo(&list);
    combo->setGeometry(10, 10, 120, 20);
    combo->AddString(L"a");
    combo->AddString(L"b");
    auto* other = new QWidget(&list);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(10, 60, 50, 20);
    ShowAndFocus(list, combo);
    list.messages.clear();
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(list.messages, (std::vector<uint32_t>{WM_XCOMBOLIST_VK_ESCAPE}));
    list.messages.clear();
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(list.messages, (std::vector<uint32_t>{WM_XCOMBOLIST_COMPLETE}));
    // Opening its own drop-down is no focus loss; losing the focus to another control sends both.
    list.messages.clear();
    QTest::keyClick(combo, Qt::Key_F4);
    EXPECT_TRUE(list.messages.empty());
    QTest::keyClick(combo, Qt::Key_Escape);
    Flush();
    // The offscreen platform leaves no window active after a popup: activate it again.
    ShowAndFocus(list, combo);
    list.messages.clear();
    ASSERT_TRUE(combo->hasFocus());
    other->setFocus();
    EXPECT_EQ(list.messages, (std::vector<uint32_t>{WM_XCOMBOLIST_VK_ESCAPE, WM_XCOMBOLIST_COMPLETE}));
}
