// The dialog and window bases: popup title bar, body, close and drag; child dialogs
// that move their top-level window; the group box.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "SkinFolder.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/DlgChildBase.h"
#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/controls/WndPopoTitle.h"
#include "termdesk/controls/XGroupBox.h"

using namespace tdtest;
using platform::ui::Rgb;

namespace {

// A popup that records its hooks.
class Popup : public CDlgPopupBase {
public:
    // The fixed 200 x 120 size is what the pixel and geometry numbers in the tests below are
    // worked out from.
    Popup() : CDlgPopupBase(4041, nullptr) { resize(200, 120); }
    int created = 0, sized = 0, painted = 0;
    int OnCreateBody() override { return ++created; }
    void OnSizeBody(int, int, int) override { ++sized; }
    void OnPaintBody(QPainter*) override { ++painted; }
};

TEST(PopupTest, TitleHeightFollowsTheDampedDpi) {
    // Comes first in each test because its constructor makes sure the Qt application exists,
    // without which no widget can be built.
    SkinFolder skin;
    platform::ui::SetScreenDpiOverride(144);
    Popup big;
    // 144 dpi is 1.5 times 96, which would turn 30 into 45. The damped scale gives about half of
    // that growth, 37.
    EXPECT_EQ(big.TitleHeight(), 37);
    // The override outlives the popup it was set for, so it is cleared before the normal-size
    // popup is built and before later tests run.
    platform::ui::SetScreenDpiOverride(0);
    Popup popup;
    EXPECT_EQ(popup.TitleHeight(), 30);
    popup.show();
    EXPECT_EQ(popup.created, 1);
    CWndPopoTitle* title = popup.TitleBar();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(platform::ui::GetDlgItem(&popup, CDlgPopupBase::kTitleId), title);
    // The bar sits inside the 1-pixel frame: 200 - 2 = 198 wide, and 260 - 2 = 258 after the
    // resize below.
    EXPECT_EQ(title->geometry(), QRect(1, 1, 198, 30));
    popup.resize(260, 150);
    EXPECT_EQ(title->geometry(), QRect(1, 1, 258, 30));
    EXPECT_GE(popup.sized, 1);
}

TEST(PopupTest, PaintsTitleGradientAndFramedBody) {
    SkinFolder skin;
    Popup popup;
    popup.SetTitle("Pick");
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const QImage image = Grab(&popup);
    // A lower bound only, since showing the window and grabbing it can both paint.
    EXPECT_GE(popup.painted, 1);
    const auto top = Rgb(180, 180, 180), bottom = Rgb(255, 255, 255);
    EXPECT_EQ(At(image, 150, 1), top);  // the title's first row
    // The title starts at y = 1, so image row 30 is title row 29, the last of its 30 gradient
    // rows.
    EXPECT_EQ(At(image, 150, 30), platform::ui::GradientRowColor(top, bottom, 29, 30));
    EXPECT_EQ(At(image, 0, 60), Rgb(127, 127, 127));  // 1-pixel frame
    EXPECT_EQ(At(image, 199, 119), Rgb(127, 127, 127));
    EXPECT_EQ(At(image, 1, 60), Rgb(255, 255, 255));  // body
    EXPECT_EQ(At(image, 100, 100), Rgb(255, 255, 255));
    EXPECT_TRUE(popup.mask().isEmpty());  // flat theme: no rounded corners

    // A caption longer than the bar stops before the close button's place
    // (the button itself, drawn without pictures, aside).
    popup.SetTitle(QString(60, QLatin1Char('W')));
    const QImage longer = Grab(&popup);
    QWidget* close = platform::ui::GetDlgItem(popup.TitleBar(), 2000);
    ASSERT_NE(close, nullptr);
    // The button's own geometry is relative to the title bar, so it is mapped to the popup, whose
    // coordinates the grabbed picture uses.
    const QRect button(close->mapTo(&popup, QPoint(0, 0)), close->size());
    int text = 0, past = 0;
    for (int y = 5; y < 26; ++y) {
        // The gradient has one colour per row, so a pixel that differs from it is text or button.
        // Columns 12 to 159 must hold text; the last 30 columns inside the frame, 169 to 198, must
        // hold none outside the button.
        const auto row = platform::ui::GradientRowColor(top, bottom, y - 1, 30);
        for (int x = 12; x < 160; ++x) text += At(longer, x, y) != row;
        for (int x = 199 - 30; x < 199; ++x) past += !button.contains(x, y) && At(longer, x, y) != row;
    }
    EXPECT_GT(text, 100);
    EXPECT_EQ(past, 0);
}

TEST(PopupTest, RoundedCornersWithoutAFlatTheme) {
    SkinFolder skin;
    skin.Bytes("color_config.ini", "[COLOR]\nm_nFlatDesign=0,0,0\n");
    // The changed setting counts only once the theme is read again, so this comes before the popup
    // is built.
    skin.Apply();
    Popup popup;
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_FALSE(popup.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(popup.mask().contains(QPoint(100, 60)));
    EXPECT_FALSE(popup.TitleBar()->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(popup.TitleBar()->mask().contains(QPoint(0, 29)));  // only the top corners
}

TEST(PopupTest, CloseButtonEndsTheModalRun) {
    SkinFolder skin;
    skin.Picture("dlg_btn_exit.jpg", 16, 16, QColor(200, 0, 0));
    skin.Picture("dlg_btn_exit_over.jpg", 16, 16, QColor(0, 200, 0));
    Popup popup;
    // Creates the controls ahead of DoModal, so that the close button exists and the hook can
    // capture it.
    ASSERT_TRUE(popup.CreateDialog());
    CCxButton* close = popup.TitleBar()->CloseButton();
    EXPECT_EQ(platform::ui::ControlId(close), CWndPopoTitle::kCloseId);
    EXPECT_EQ(close->size(), QSize(16, 16));
    // DoModal does not return until the dialog ends, so the click has to come from a hook that
    // runs inside it.
    platform::ui::SetModalHook([close](QDialog*) {
        // The title is 198 wide: minus a margin of 5 and the 16-pixel button, x is 177.
        EXPECT_EQ(close->pos(), QPoint(198 - 5 - 16, 4));
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(8, 8));
    });
    EXPECT_EQ(popup.DoModal(), IDCANCEL);
    // The hook holds a pointer to this popup's button and must not be left for dialogs of later
    // tests.
    platform::ui::SetModalHook(nullptr);
}

TEST(PopupTest, DraggingTheBodyOrTheTitleMovesThePopup) {
    SkinFolder skin;
    Popup popup;
    popup.move(100, 100);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // Read back after the window is shown, because the window system may place it elsewhere than
    // at 100, 100.
    const QPoint start = popup.pos();
    QTest::mousePress(&popup, Qt::LeftButton, {}, QPoint(50, 80));
    QTest::mouseMove(&popup, QPoint(70, 80));
    QTest::mouseRelease(&popup, Qt::LeftButton, {}, QPoint(50, 80));  // the popup moved under the cursor
    EXPECT_EQ(popup.pos(), start + QPoint(20, 0));

    CWndPopoTitle* title = popup.TitleBar();
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(title, QPoint(40, 25));
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(40, 10));
    // Dragging the bar from y 10 to 25 moves the whole popup down by 15, on top of the 20 to the
    // right from the body drag.
    EXPECT_EQ(popup.pos(), start + QPoint(20, 15));
}

class ChildDialog : public CDlgChildBase {
public:
    explicit ChildDialog(QWidget* parent) : CDlgChildBase(4000, parent) {}
};

TEST(ChildDialogTest, DragMovesTheTopLevelWindowAndNeedsThePlainLeftButton) {
    SkinFolder skin;
    QWidget frame;
    frame.setGeometry(200, 200, 400, 300);
    // Two nested dialogs, so that a drag on the inner one has to find the top-level window past
    // another dialog. Both are owned by the frame through Qt's parent links.
    auto* outer = new ChildDialog(&frame);
    outer->setGeometry(10, 10, 300, 200);
    auto* inner = new ChildDialog(outer);
    inner->setGeometry(10, 10, 200, 100);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_FALSE(inner->isWindow());
    const QPoint start = frame.pos();

    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(inner, QPoint(50, 30));
    // The pointer went from (20, 20) to (50, 30), so the frame follows by (30, 10).
    EXPECT_EQ(frame.pos(), start + QPoint(30, 10));
    EXPECT_EQ(outer->pos(), QPoint(10, 10));  // the dialogs stay where they are inside
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(frame.pos(), start + QPoint(30, 10));
    EXPECT_FALSE(inner->IsDragging());

    // With Shift held the move waits for the release.
    const QPoint before = frame.pos();
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(inner, QPoint(30, 20));
    // Built by hand because QTest::mouseMove has no parameter for modifiers. The left button is
    // still held; only Shift keeps this move from being followed.
    QMouseEvent shifted(QEvent::MouseMove, QPointF(40, 20), inner->mapToGlobal(QPointF(40, 20)), Qt::NoButton,
                        Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(inner, &shifted);
    EXPECT_EQ(frame.pos(), before + QPoint(10, 0));
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(30, 20));  // 20 further along, from the moved frame
    // The first move shifted the frame by 10. The release lies 10 right of the pressed point in
    // the already moved dialog, so it adds another 10.
    EXPECT_EQ(frame.pos(), before + QPoint(20, 0));
}

TEST(ChildDialogTest, StaticTextsTakeTheThemeControlColours) {
    SkinFolder skin;
    skin.Bytes("color_config.ini", "[COLOR]\nm_dwRGBDlgPopupBaseCtrlText=10,20,30\nm_dwRGBDlgPopupBaseCtrlBK=1,2,3\n");
    skin.Apply();
    QWidget frame;
    auto* child = new ChildDialog(&frame);
    auto* label = new QLabel("x", child);
    // The label is already a child when the dialog is created, and takes its text colour from the
    // theme without being given one.
    child->CreateDialog();
    EXPECT_EQ(platform::ui::FromQColor(label->palette().color(QPalette::WindowText)), Rgb(10, 20, 30));
    EXPECT_EQ(platform::ui::FromQColor(child->palette().color(QPalette::Window)), Rgb(1, 2, 3));
}

class GroupBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(300, 200);
        QPalette pal = parent.palette();
        // Green, pale blue and red for the parent, the box background and the border let one pixel
        // tell which of them was drawn.
        pal.setColor(QPalette::Window, QColor(0, 128, 0));
        parent.setPalette(pal);
        parent.setAutoFillBackground(true);
        box = new CXGroupBox(&parent);
        box->setGeometry(20, 20, 200, 100);
        box->SetColors(Rgb(0, 0, 0), Rgb(200, 200, 255));
        box->SetBorderColor(Rgb(255, 0, 0));
        box->SetEtched(false);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // Must stay the first member: members are built in order, and the widget below needs the
    // application that SkinFolder sets up.
    SkinFolder skin;
    QWidget parent;
    CXGroupBox* box = nullptr;
};

TEST_F(GroupBoxTest, CaptionCutsTheFrameAndTheInsideShowsTheParent) {
    box->SetText("Caption");
    const QImage image = Grab(box);
    const QFontMetrics fm(box->font());
    // Half the text height rounded up, so a height of 15 gives 8: the top line of the frame runs
    // through the middle of the caption.
    const int tw = fm.horizontalAdvance(QString("Caption")), half = (fm.height() + 1) / 2;
    EXPECT_EQ(box->TextWidth(), tw);
    EXPECT_EQ(box->FrameRectangle().top, half);
    const auto red = Rgb(255, 0, 0), back = Rgb(200, 200, 255);
    EXPECT_EQ(At(image, 7, half), red);
    EXPECT_EQ(At(image, 8, half), back);  // the cut runs from the margin ...
    // With a caption 40 wide the cut covers x 8 to 53 and the line starts again at 54.
    EXPECT_EQ(At(image, 8 + tw + 5, half), back);
    EXPECT_EQ(At(image, 8 + tw + 6, half), red);  // ... to margin + width + 6
    EXPECT_EQ(At(image, 0, 60), red);
    EXPECT_EQ(At(image, 199, 99), red);
    EXPECT_EQ(At(image, 100, 60), Rgb(0, 128, 0));  // the parent's background inside
}

TEST_F(GroupBoxTest, DisabledFramesInShadowAndLaterPaintsDrawTheInnerBand) {
    // The fixture's box was painted when its parent was shown, so the first-paint case needs a new
    // one. It stays hidden, and the first Grab is its first paint.
    auto* fresh = new CXGroupBox(&parent);  // not painted yet
    fresh->setGeometry(20, 20, 200, 100);
    fresh->SetColors(Rgb(0, 0, 0), Rgb(200, 200, 255));
    fresh->SetBorderColor(Rgb(255, 0, 0));
    fresh->SetEtched(false);
    const QImage first = Grab(fresh);  // empty caption: the frame runs unbroken
    const int top = fresh->FrameRectangle().top;
    EXPECT_EQ(At(first, 10, top), Rgb(255, 0, 0));
    EXPECT_EQ(At(first, 3, 60), Rgb(0, 128, 0));  // no band at the first paint
    const QImage second = Grab(fresh);
    // The band in the background colour appears from the second paint on; it covers x = 3 and has
    // ended by x = 5.
    EXPECT_EQ(At(second, 3, 60), Rgb(200, 200, 255));
    EXPECT_EQ(At(second, 5, 60), Rgb(0, 128, 0));
    box->setEnabled(false);
    // While disabled, the system shadow colour replaces the red set by SetBorderColor.
    EXPECT_EQ(At(Grab(box), 0, 60), platform::ui::SysColor(platform::ui::kColorBtnShadow));
    box->SetEtched(true);
    box->setEnabled(true);
    const QImage etched = Grab(box);
    EXPECT_EQ(At(etched, 0, 60), Rgb(255, 0, 0));
    // Etching adds a white line one pixel inside the red one at the left edge.
    EXPECT_EQ(At(etched, 1, 60), Rgb(255, 255, 255));
    EXPECT_EQ(At(etched, 198, 60), Rgb(255, 0, 0));  // right edge moved in by one
}

}  // namespace
