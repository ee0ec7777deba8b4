// Skinned buttons and the check box, driven with real mouse events and read from
// what they drew (colours and geometry).
#include <gtest/gtest.h>

#include <QTest>

#include "SkinFolder.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/CxLongTextButton.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/GuiCheckBox.h"

using namespace tdtest;
using platform::ui::Rgb;

namespace {

constexpr platform::ui::ColorRef kNormal = Rgb(255, 0, 0), kPressed = Rgb(0, 0, 255), kOver = Rgb(0, 255, 0),
                                 kDisabled = Rgb(128, 128, 128);

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Picture("n.jpg", 75, 24, QColor(255, 0, 0));
        skin.Picture("p.jpg", 75, 24, QColor(0, 0, 255));
        skin.Picture("o.jpg", 75, 24, QColor(0, 255, 0));
        skin.Picture("d.jpg", 75, 24, QColor(128, 128, 128));
        window.resize(300, 120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Skin(CCxButton* b) {
        b->LoadSkin(skin.PathW("n.jpg").c_str(), skin.PathW("p.jpg").c_str(), skin.PathW("o.jpg").c_str(),
                    skin.PathW("d.jpg").c_str());
        b->move(20, 20);
        b->show();
    }
    platform::ui::ColorRef Centre(QWidget* b) { return At(Grab(b), b->width() / 2, 2); }

    SkinFolder skin;
    QWidget window;
};

TEST_F(ButtonTest, StatePicturesFollowHoverPressAndDisable) {
    CCxButton button(&window);
    Skin(&button);
    EXPECT_EQ(button.size(), QSize(75, 24));  // LoadSkin fits the button to its picture
    EXPECT_TRUE(Near(Centre(&button), kNormal));

    QTest::mouseMove(&button, QPoint(30, 12));
    EXPECT_TRUE(button.IsHovered());
    EXPECT_TRUE(Near(Centre(&button), kOver));

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_EQ(button.DrawState(), CCxButton::StatePressed);  // selection wins over hover
    EXPECT_TRUE(Near(Centre(&button), kPressed));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(30, 12));

    QTest::mouseMove(&window, QPoint(250, 100));
    QTest::mouseMove(&button, QPoint(200, 12));  // a move outside leaves the hover
    EXPECT_FALSE(button.IsHovered());
    button.setEnabled(false);
    EXPECT_TRUE(Near(Centre(&button), kDisabled));
}

TEST_F(ButtonTest, MissingSkinPicturesKeepThePlacedSize) {
    CCxButton button(&window);
    button.setGeometry(20, 20, 80, 26);
    const std::wstring none = skin.PathW("absent.jpg");
    button.LoadSkin(none.c_str(), none.c_str(), none.c_str(), none.c_str());
    EXPECT_EQ(button.size(), QSize(80, 26));  // still there to be seen and clicked
}

TEST_F(ButtonTest, CheckedButtonsDrawPressedOrOver) {
    CCxButton button(&window);
    Skin(&button);
    button.SetCheck(true);
    EXPECT_TRUE(Near(Centre(&button), kPressed));
    QTest::mouseMove(&button, QPoint(30, 12));
    EXPECT_TRUE(Near(Centre(&button), kOver));
    QTest::mouseMove(&button, QPoint(200, 12));
    button.setEnabled(false);  // checked and disabled: still pressed
    EXPECT_EQ(button.DrawState(), CCxButton::StatePressed);
    EXPECT_TRUE(Near(Centre(&button), kPressed));
}

TEST_F(ButtonTest, ClicksAndDoubleClicks) {
    CCxButton button(&window);
    Skin(&button);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&]() { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // The desktop's double click: press, release, double click, release.
    const QPointF at(10, 10);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, button.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &e);
    }
    EXPECT_EQ(clicks, 3);  // a double click is two clicks
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ButtonTest, SkinSizesFollowTheDpiAndMissingPictures) {
    struct Case {
        int dpi;
        QSize size;
    } const cases[] = {{96, QSize(75, 24)}, {120, QSize(93, 30)}, {144, QSize(112, 36)}};
    for (const Case& c : cases) {
        platform::ui::SetScreenDpiOverride(c.dpi);
        CCxButton button(&window);
        button.SetSkin(skin.PathW("n.jpg").c_str(), skin.PathW("p.jpg").c_str(), nullptr, nullptr, true);
        EXPECT_EQ(button.size(), c.size) << c.dpi;
    }
    platform::ui::SetScreenDpiOverride(0);
    // No theme pictures at all: the button has no picture and keeps its size.
    CCxButton bare(&window);
    bare.resize(40, 20);
    bare.SetSkin();
    EXPECT_EQ(bare.size(), QSize(40, 20));
    // A damaged theme picture counts as missing.
    skin.Bytes("btn_bk.jpg", QByteArray("\xFF\xD8\xFF\xE0 truncated", 15));
    CCxButton damaged(&window);
    damaged.resize(40, 20);
    damaged.SetSkin();
    EXPECT_EQ(damaged.size(), QSize(40, 20));
    damaged.show();
    damaged.resize(40, 20);
    damaged.repaint();  // paints without a picture
    // The theme's own pictures when none are given.
    skin.Picture("btn_bk.jpg", 60, 22, QColor(255, 0, 0));
    skin.Picture("btn_long_bk.jpg", 120, 22, QColor(255, 0, 0));
    CCxButton themed(&window);
    themed.SetSkin();
    EXPECT_EQ(themed.size(), QSize(60, 22));
    CCxLongTextButton wide(&window);
    wide.SetSkin();
    EXPECT_EQ(wide.size(), QSize(120, 22));
}

// Pixels that are not the skin's colour: the drawn text.
int TextPixels(const QImage& image, platform::ui::ColorRef skinColor) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += !Near(At(image, x, y), skinColor, 40);
    return n;
}

TEST_F(ButtonTest, TextButtonsDrawTheirCaptionUnlessGivenABlankText) {
    CCxTextButton button(&window);
    Skin(&button);
    button.setText("Caption");
    EXPECT_GT(TextPixels(Grab(&button), kNormal), 10);
    button.SetText(nullptr);  // a blank text: the window text becomes the (empty) alternate
    EXPECT_EQ(button.text(), QString());
    EXPECT_EQ(TextPixels(Grab(&button), kNormal), 0);
    button.SetAlternateText(L"Alt");
    button.SetText(L" ");
    EXPECT_EQ(button.text(), QString("Alt"));
    EXPECT_EQ(TextPixels(Grab(&button), kNormal), 0);  // alternate text only while lit
    button.SetText(L"Go");
    EXPECT_EQ(button.text(), QString("Go"));
    EXPECT_GT(TextPixels(Grab(&button), kNormal), 5);
}

class CheckBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        box = new CGuiCheckBox(&window);
        box->setGeometry(10, 10, 100, 20);
        box->show();
    }
    SkinFolder skin;
    QWidget window;
    CGuiCheckBox* box = nullptr;
};

TEST_F(CheckBoxTest, BoxGeometryAndFrameColours) {
    const auto highlight = platform::ui::SysColor(platform::ui::kColorHighlight);
    QImage image = Grab(box);
    EXPECT_EQ(At(image, 0, 3), highlight);  // 13 x 13, vertically centred in 20
    EXPECT_EQ(At(image, 12, 15), highlight);
    EXPECT_NE(At(image, 13, 9), highlight);
    EXPECT_NE(At(image, 0, 2), highlight);
    box->SetLeftText(true);
    image = Grab(box);
    EXPECT_EQ(At(image, 99, 3), highlight);
    EXPECT_EQ(At(image, 87, 15), highlight);
    EXPECT_NE(At(image, 0, 3), highlight);
    box->SetLeftText(false);
    box->setEnabled(false);
    EXPECT_EQ(At(Grab(box), 0, 3), Rgb(160, 160, 160));
}

int CheckPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 13; ++x) n += At(image, x, y) == Rgb(0, 170, 170);
    return n;
}

TEST_F(CheckBoxTest, ClicksToggleAndTheMarkFollows) {
    EXPECT_EQ(CheckPixels(Grab(box)), 0);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(box->GetCheck());
    EXPECT_GT(CheckPixels(Grab(box)), 10);
    const QPointF at(5, 10);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, box->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &e);
    }
    EXPECT_TRUE(box->GetCheck());  // a double click toggles twice
    // A press that is released outside does not toggle.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_TRUE(box->GetCheck());
    box->SetCheck(false);
    EXPECT_EQ(CheckPixels(Grab(box)), 0);
}

TEST_F(CheckBoxTest, HoverLookInsideTheBox) {
    QTest::mouseMove(box, QPoint(50, 10));
    EXPECT_TRUE(box->IsHovered());
    const QImage image = Grab(box);
    EXPECT_EQ(At(image, 11, 14), Rgb(0xFF, 0xCB, 0x79));  // the first hover ring (0x79CBFF)
    QTest::mouseMove(box, QPoint(150, 10));
    EXPECT_FALSE(box->IsHovered());
    EXPECT_EQ(At(Grab(box), 11, 14), Rgb(255, 255, 255));
}

}  // namespace

// A button whose theme has no pictures is a platform push button: a frame that
// stands out from the dialog, and a look of its own when hovered, held down,
// focused from the keyboard and disabled (read at the frame and in the face
// above the text).
TEST_F(ButtonTest, WithoutPicturesTheButtonIsDrawnAsAPushButton) {
    CCxTextButton button(&window);
    button.setGeometry(20, 20, 80, 26);
    button.setText("Set");
    button.SetSkin();  // the test theme holds no btn_bk.jpg
    button.show();
    ASSERT_FALSE(button.HasSkin());
    struct Look {
        platform::ui::ColorRef frame, face;
        bool operator==(const Look& o) const { return frame == o.frame && face == o.face; }
    };
    auto look = [&] {
        const QImage g = Grab(&button);
        return Look{At(g, 0, button.height() / 2), At(g, button.width() / 2, 3)};
    };
    const platform::ui::ColorRef background = At(Grab(&window), 5, 5);
    const Look normal = look();
    EXPECT_NE(normal.frame, background) << "a frame, not a bare text";
    EXPECT_NE(normal.face, background);

    QTest::mouseMove(&button, QPoint(30, 12));
    const Look hovered = look();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(30, 12));
    const Look pressed = look();
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(30, 12));
    QTest::mouseMove(&window, QPoint(250, 100));
    button.clearFocus();
    EXPECT_EQ(look(), normal) << "back to normal when the pointer left";
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(button.hasFocus());
    const Look focused = look();
    button.clearFocus();
    button.setEnabled(false);
    const Look disabled = look();
    const struct {
        const char* state;
        Look seen;
    } states[] = {{"hovered", hovered}, {"pressed", pressed}, {"focused", focused}, {"disabled", disabled}};
    for (const auto& s : states) EXPECT_FALSE(s.seen == normal) << s.state << " looks like the normal button";
    EXPECT_FALSE(hovered == pressed);
}
