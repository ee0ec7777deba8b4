// The validating edits on the offscreen platform: CXEdit's rule checks, template
// expansion and the messages its parent receives when the focus moves by real
// clicks and keys; CEditBounds' range balloon; CEditCheck's ASCII filter.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/Message.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/controls/EditBalloon.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/EditCheck.h"
#include "termdesk/controls/EditMessages.h"
#include "termdesk/controls/XEdit.h"

namespace {

// An integer rule with its range check switched on. The bounds go into minValue and maxValue;
// maxLength and the error texts keep their defaults until a test sets them.
CellEditRule IntRule(int minimum, int maximum) {
    CellEditRule rule;
    rule.checkRange = true;
    rule.valueType = 1;
    rule.minValue = minimum;
    rule.maxValue = maximum;
    return rule;
}

// A decimal rule sets its bounds through SetFloatRange and leaves minValue and maxValue alone.
CellEditRule DecimalRule(float minimum, float maximum) {
    CellEditRule rule;
    rule.checkRange = true;
    rule.valueType = 2;
    rule.SetFloatRange(minimum, maximum);
    return rule;
}

// A window that records the registered messages its children send it, with an edit
// to move the focus to.
class Recorder : public QWidget {
public:
    // The strong focus policy lets the window itself take the focus, which the Enter case in
    // FocusLossSendsTheOutcomeToTheParent relies on.
    Recorder() {
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        other = new QLineEdit(this);
        layout->addWidget(other);
        resize(300, 200);
    }
    // Window messages are kept in order of arrival with their WParam and stop here. Everything
    // else, focus and layout events included, must still reach QWidget.
    bool event(QEvent* event) override {
        if (auto* m = platform::ui::IsWindowMessage(event)) {
            messages.push_back({m->Msg(), m->WParam()});
            return true;
        }
        return QWidget::event(event);
    }
    // Focus checks mean something only in an active window, hence the wait. ASSERT_TRUE needs a
    // function returning void, and a failure ends only Show(), not the test that called it.
    void Show() {
        show();
        activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }
    std::vector<std::pair<uint32_t, uintptr_t>> messages;
    QLineEdit* other;
};

using Sent = std::vector<std::pair<uint32_t, uintptr_t>>;

// Loads a small language file in which each text names its own id, so a balloon showing T12701
// proves which id was looked up.
class LanguageFile {
public:
    LanguageFile() {
        const QString path = m_dir.filePath("english");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("[STRING]\n12701=T12701\n12702=T12702\n");
        // Closing writes out the buffered bytes; the loader opens the file by its path and must
        // find them there.
        file.close();
        TD_LoadLanguageFile(path.toStdWString().c_str());
    }

private:
    // The temporary directory is deleted together with this member, so the object has to live as
    // long as its file is wanted.
    QTemporaryDir m_dir;
};

}  // namespace

TEST(XEditTest, RegisteredMessagesAreDistinctAndSharedByName) {
    const std::vector<uint32_t> ids = {WM_XEDIT_KILL_FOCUS,           WM_XEDIT_VK_ESCAPE,      WM_XEDIT_ERROR,
                                       WM_XLISTCTRL_COMBO_SELECTION,  WM_XLISTCTRL_EDIT_END,   WM_XLISTCTRL_CHECKBOX_CLICKED,
                                       WM_XCOMBOLIST_COMPLETE,        WM_XCOMBOLIST_VK_ESCAPE, WM_XCOMBOLIST_VK_RETURN,
                                       WM_XCOMBOLIST_KEYDOWN,         WM_XCOMBOLIST_LBUTTONUP};
    // The set drops duplicates, so equal sizes mean that no two names share an id.
    std::set<uint32_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    // Ids of registered messages start at 0xC000, above the ranges for system and private window
    // messages.
    for (uint32_t id : ids) EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(platform::ui::RegisterWindowMessage(L"WM_XEDIT_ERROR"), WM_XEDIT_ERROR);
    EXPECT_EQ(platform::ui::RegisterWindowMessage(L""), 0u);
}

TEST(XEditTest, EntriesAgainstTheRule) {
    struct Case {
        CellEditRule rule;
        const wchar_t* text;
        bool valid;
    };
    // Two ways to switch the check off: checkRange false, or a valueType that is neither 1 nor 2.
    // Both let "abc" through.
    CellEditRule unchecked = IntRule(0, 1);
    unchecked.checkRange = false;
    CellEditRule otherType = IntRule(0, 1);
    otherType.valueType = 3;
    // The upper bound is the largest int, so 99999999999 clamps to exactly that bound and passes.
    // The same text fails against -5 to 20, because 2147483647 is above 20.
    const CellEditRule wide = IntRule(0, 2147483647);
    const Case cases[] = {
        {IntRule(-5, 20), L"+12", true},        {IntRule(-5, 20), L" 7 ", true},
        {IntRule(-5, 20), L"", true},           {IntRule(-5, 20), L"   ", true},  // spaces read as 0
        {IntRule(1, 20), L"   ", false},        {IntRule(-5, 20), L"-5", true},
        {IntRule(-5, 20), L"21", false},        {IntRule(-5, 20), L"-6", false},
        {IntRule(-5, 20), L"1e3", false},       {IntRule(-5, 20), L"abc", false},
        {IntRule(-5, 20), L"12abc", false},     {IntRule(-5, 20), L"99999999999", false},
        // Beyond the integer type the value clamps, as _wtoi does.
        {wide, L"99999999999", true},           {IntRule(-5, 20), L"-99999999999", false},
        {DecimalRule(-90.0f, 90.0f), L"90", true},   {DecimalRule(-90.0f, 90.0f), L"-90.0", true},
        {DecimalRule(-90.0f, 90.0f), L"90.5", false}, {DecimalRule(-90.0f, 90.0f), L"1.2.3", false},
        {DecimalRule(-90.0f, 90.0f), L"", true},     {DecimalRule(-90.0f, 90.0f), L"45.25", true},
        {unchecked, L"abc", true},              {otherType, L"abc", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXEdit::IsValidEntry(c.text, c.rule), c.valid) << QString::fromWCharArray(c.text).toStdString();
}

TEST(XEditTest, TemplatesAndDecimals) {
    const CellEditRule decimal = DecimalRule(-90.0f, 90.0f);
    CellEditRule integer = IntRule(-5, 20);
    // Set so that [LIMIT] has a value of its own: 11 here, against the default 10 that the decimal
    // rule shows.
    integer.maxLength = 11;
    struct Case {
        // A reference, so the rules named in the table must outlive it.
        const CellEditRule& rule;
        const wchar_t* text;
        const wchar_t* expanded;
    };
    // Token names are case-sensitive and need their closing bracket; whatever is not a token is
    // copied unchanged. In "[[MAX]] [" the first bracket starts no token and stays, [MAX] becomes
    // 20, and the rest follows as it is, giving "[20] [".
    const Case cases[] = {
        {decimal, L"Range [FMIN] to [FMAX]", L"Range -90 to 90"},
        {decimal, L"[MIN]..[MAX] [CHECK] [TYPE] [LIMIT]", L"-90..90 1 2 10"},
        {integer, L"[MIN]..[MAX] [NMIN] [LIMIT] [VALUE]!", L"-5..20 -5 11 abc!"},
        {integer, L"[X] and [MAX", L"[X] and [MAX"},
        {integer, L"[[MAX]] [", L"[20] ["},
        {integer, L"[max]", L"[max]"},
        {decimal, L"was [VALUE]", L"was abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXEdit::ExpandTemplate(c.text, c.rule, L"abc"), c.expanded);
    // An empty value leaves the token as it stands.
    EXPECT_EQ(CXEdit::ExpandTemplate(L"[VALUE]", integer, L""), L"[VALUE]");
    // With an unknown type [MAX] has no value to show and stays, while [NMAX] still reads the
    // integer bound, 20.
    CellEditRule none = integer;
    none.valueType = 5;
    EXPECT_EQ(CXEdit::ExpandTemplate(L"[MAX]/[NMAX]", none, L""), L"[MAX]/20");

    // Trailing zeros go only after the decimal point, and the point goes with them: 100.0 must
    // give "100", not "1".
    EXPECT_EQ(CXEdit::FormatDecimal(90.0), L"90");
    EXPECT_EQ(CXEdit::FormatDecimal(-12.5), L"-12.5");
    EXPECT_EQ(CXEdit::FormatDecimal(0.0), L"0");
    EXPECT_EQ(CXEdit::FormatDecimal(100.0), L"100");
}

TEST(XEditTest, FocusLossSendsTheOutcomeToTheParent) {
    Recorder parent;
    auto* edit = new CXEdit(&parent, L"");
    edit->setGeometry(10, 100, 120, 20);
    parent.Show();
    CellEditRule rule = IntRule(-5, 20);
    rule.errorTitle = L"Bad [VALUE]";
    rule.errorText = L"Range [MIN]~[MAX]";
    edit->SetRule(rule);

    // Unchanged and valid: only ERROR(0), and the editor hides.
    edit->show();
    // No setFocus() is called: after show() and SetText() the edit has the focus and its whole
    // text is selected. The later cases depend on this, since typing "17" must replace the "5";
    // added to it, the number would be out of range.
    edit->SetText(L"5");
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), "5");
    QTest::mouseClick(parent.other, Qt::LeftButton);
    EXPECT_EQ(parent.messages, (Sent{{WM_XEDIT_ERROR, 0}}));
    EXPECT_FALSE(edit->isVisible());

    // Changed and valid: KILL_FOCUS, then ERROR(0).
    parent.messages.clear();
    edit->show();
    edit->SetText(L"5");
    QTest::keyClicks(edit, "17");
    QTest::mouseClick(parent.other, Qt::LeftButton);
    EXPECT_EQ(parent.messages, (Sent{{WM_XEDIT_KILL_FOCUS, 0}, {WM_XEDIT_ERROR, 0}}));

    // Invalid: ERROR(1); the editor stays open, takes the focus back and shows its balloon.
    parent.messages.clear();
    edit->show();
    edit->SetText(L"5");
    QTest::keyClicks(edit, "21");
    QTest::mouseClick(parent.other, Qt::LeftButton);
    // The entry did change, from 5 to 21, but a refused value sends no KILL_FOCUS, so the parent
    // never takes it over.
    EXPECT_EQ(parent.messages, (Sent{{WM_XEDIT_ERROR, 1}}));
    EXPECT_TRUE(edit->isVisible());
    // Pending events run before the focus is checked, since a focus return queued during the focus
    // change takes effect only then.
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    // An assertion, because the lines below dereference the pointer.
    ASSERT_NE(edit->Balloon(), nullptr);
    EXPECT_TRUE(edit->Balloon()->isVisible());
    EXPECT_EQ(edit->Balloon()->Title(), "Bad 21");
    EXPECT_EQ(edit->Balloon()->Text(), "Range -5~20");
    EXPECT_EQ(edit->text(), "21");
    // Typing again takes the balloon away.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(edit->Balloon()->isVisible());

    // Escape tells the parent; Enter gives it the focus, which ends the edit.
    parent.messages.clear();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(parent.messages, (Sent{{WM_XEDIT_VK_ESCAPE, 0}}));
    parent.messages.clear();
    // Escape left the editor open, so it still receives this key. Backspace has turned "21" into
    // "2", which is in range and differs from the "5" set at the start, hence both messages.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(parent.messages, (Sent{{WM_XEDIT_KILL_FOCUS, 0}, {WM_XEDIT_ERROR, 0}}));
    EXPECT_TRUE(parent.hasFocus());
    EXPECT_FALSE(edit->isVisible());
}

TEST(XEditTest, LimitAndFrame) {
    Recorder parent;
    auto* edit = new CXEdit(&parent, L"");
    edit->setGeometry(10, 100, 120, 20);
    parent.Show();
    CellEditRule rule;
    rule.maxLength = 3;
    edit->SetRule(rule);
    edit->show();
    edit->SetText(L"");
    QTest::keyClicks(edit, "12345");
    EXPECT_EQ(edit->text(), "123");
    // A longer text already there is kept; the limit holds for what comes next.
    edit->SetText(L"abcdef");
    // End drops the selection made by SetText(); otherwise "g" would replace the whole text
    // instead of meeting the limit.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "g");
    EXPECT_EQ(edit->text(), "abcdef");

    // The frame: one line in the inactive-caption colour two rows above the bottom.
    const QImage image = edit->grab().toImage();
    // The grabbed image is in device pixels, so logical positions are multiplied by this ratio.
    // With a height of 20 the line is at row 18 and row 19 is white; x = 60 is the middle of the
    // edit.
    const int dpr = image.width() / edit->width();
    EXPECT_EQ(QColor(image.pixel(60 * dpr, (edit->height() - 2) * dpr)), QColor(191, 205, 219));
    EXPECT_EQ(QColor(image.pixel(60 * dpr, (edit->height() - 1) * dpr)), QColor(255, 255, 255));
}

TEST(EditBoundsTest, RangeBalloonOnFocusLoss) {
    LanguageFile language;
    struct Case {
        int minimum, maximum;
        const char* text;
        bool balloon;
    };
    // The outcomes match reading the leading number, with an empty text as 0: "" fails from 1 but
    // passes from 0, and "12abc" counts as 12, although CXEdit refuses it.
    const Case cases[] = {
        {1, 255, "", true},     {0, 255, "", false},    {0, 255, "300", true},  {0, 255, "12abc", false},
        {0, 255, "-1", true},   {0, 255, " 255", false}, {5, 5, "900", false},   // an empty range checks nothing
        {0, 65535, "99999999999", true},
    };
    for (const Case& c : cases) {
        // A new window and edit for each case, so a balloon left by one case cannot count for the
        // next.
        Recorder parent;
        auto* edit = new CEditBounds(&parent);
        parent.layout()->addWidget(edit);
        EXPECT_EQ(edit->SetRange(c.minimum, c.maximum), c.minimum);
        parent.Show();
        edit->setFocus();
        QTest::keyClicks(edit, c.text);
        QTest::mouseClick(parent.other, Qt::LeftButton);
        // The balloon pointer may be null where none was needed, so it is tested before
        // visibility.
        const bool shown = edit->Balloon() != nullptr && edit->Balloon()->isVisible();
        EXPECT_EQ(shown, c.balloon) << c.text;
        // The check only informs: even an out-of-range text stays as typed.
        EXPECT_EQ(edit->text(), c.text);
        if (shown) {
            EXPECT_EQ(edit->Balloon()->Title(), "T12701");
            // The range follows the loaded text directly, so 0 to 255 reads "T127020~255".
            EXPECT_EQ(edit->Balloon()->Text(), QString("T12702%1~%2").arg(c.minimum).arg(c.maximum));
        }
    }
}

TEST(EditCheckTest, OnlyAsciiIsTypedOrPasted) {
    Recorder parent;
    auto* edit = new CEditCheck(&parent);
    parent.layout()->addWidget(edit);
    parent.Show();
    edit->setFocus();
    // Key events with their texts, as the keyboard sends them.
    for (const QString& key : {QString("a"), QString("b"), QString::fromUtf8("\u00e9"), QString("c")}) {
        // The key code is unknown on purpose: the filter has to judge the text the event carries.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(edit->text(), "abc");

    edit->clear();
    QApplication::clipboard()->setText(QString::fromUtf8("abc\u20acdef"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // "def" is lost too, although it is ASCII: the text ends at the euro sign.
    EXPECT_EQ(edit->text(), "abc");
    // The whole text is cut at its first character of 128 or more, not only the pasted part.
    edit->setText("xy");
    QApplication::clipboard()->setText("z");
    edit->Paste();
    EXPECT_EQ(edit->text(), "xyz");
    // This character takes two UTF-16 units, both above 127, so the cut leaves no half of it
    // behind.
    QApplication::clipboard()->setText(QString::fromUtf8("1\U0001F600"));
    edit->Paste();
    EXPECT_EQ(edit->text(), "xyz1");
}
