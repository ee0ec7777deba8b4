// Shared fixture of the regional and multimedia dialog tests: the command-road
// fixture (simulator on 127.0.0.1, the real hubwire logged in, scaled clock),
// the body tests' language table ("T<id>" for every id), a tree whose checked
// device is D000007, a result sink, recorded message tips with a chosen answer,
// and real mouse clicks and key presses on the dialog's controls.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/ui/Screen.h"
#include "tests/termdesk_frame/BodyLanguage.h"
#include "tests/termdesk_frame/RoadFixture.h"
#include "termdesk/dialogs/DlgItems.h"

namespace dlgtest {

using bodytest::T;

struct Tips {
    std::vector<std::wstring> texts;
    std::vector<unsigned> flags;
    int answer = 1;  // what a question (flags 1) is answered with
};
inline Tips& TipLog() {
    static Tips tips;
    return tips;
}
inline int RecordTip(const wchar_t* text, const wchar_t*, unsigned flags) {
    TipLog().texts.emplace_back(text ? text : L"");
    TipLog().flags.push_back(flags);
    return flags == 1 ? TipLog().answer : 1;
}
inline int RecordTipId(int, const wchar_t* text, unsigned flags) { return RecordTip(text, nullptr, flags); }

struct Devices : CTargetSource {
    std::vector<std::string> devices{"D000007"};
    std::vector<std::string> GetCheckedDevices() override { return devices; }
};

inline SYSTEMTIME St(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t{};
    t.wYear = uint16_t(y), t.wMonth = uint16_t(mo), t.wDay = uint16_t(d);
    t.wHour = uint16_t(h), t.wMinute = uint16_t(mi), t.wSecond = uint16_t(s);
    return t;
}

class DialogTest : public roadtest::Road {
protected:
    void SetUp() override {
        Road::SetUp();
        platform::ui::SetScreenDpiOverride(96);
        SetShowMsgTipCB(&RecordTip, &RecordTipId);
        TipLog() = Tips{};
    }
    void TearDown() override {
        dialog.reset();
        SetShowMsgTipCB(nullptr, nullptr);
        platform::ui::SetScreenDpiOverride(0);
        Road::TearDown();
    }

    template <class D>
    D* Open() {
        auto dlg = std::make_unique<D>();
        dlg->CreateDialog();
        dlg->AttachTreeAndList(&tree, &rows);
        dlg->resize(700, 460);
        dlg->show();
        D* raw = dlg.get();
        dialog = std::move(dlg);
        QCoreApplication::processEvents();
        return raw;
    }
    QWidget* Item(int id) {
        QWidget* w = DlgItem(dialog.get(), id);
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
    // A left click in the middle of the control.
    void Click(int id) {
        QWidget* w = Item(id);
        if (w) QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Clicks into the edit, selects all it holds and types text over it.
    void Type(int id, const std::wstring& text) {
        QWidget* w = Item(id);
        if (!w) return;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        if (text.empty()) QTest::keyClick(w, Qt::Key_Delete);
        // Letters beyond Latin-1 (Chinese, Hangul) come as key events that
        // carry only their text, as an input method gives them.
        for (QChar c : QString::fromStdWString(text)) {
            if (c == QChar(u'\n')) QTest::keyClick(w, Qt::Key_Return);
            else if (c.unicode() < 0x80) QTest::keyClick(w, c.toLatin1());
            else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Moves the drop list from its first entry to entry index with the arrow key.
    void Choose(int id, int index) {
        auto* box = qobject_cast<QComboBox*>(Item(id));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    // Presses the button and waits until every reply has its row.
    void Send(int buttonId, size_t expectedRows) {
        Click(buttonId);
        ASSERT_TRUE(roadtest::PumpUntil([&] { return rows.rows.size() >= expectedRows && !dialog->IsRunning(); }, 20000))
            << "rows " << rows.rows.size();
    }
    // The JSON body of every request, in order (the text behind the head).
    std::vector<std::string> Bodies() {
        std::vector<std::string> out;
        for (const auto& r : Requests()) {
            const std::string text = r.text();
            const size_t head = text.find("\r\n\r\n");
            out.push_back(head == std::string::npos ? text : text.substr(head + 4));
        }
        return out;
    }
    std::vector<std::string> RequestTexts() {
        std::vector<std::string> out;
        for (const auto& r : Requests()) out.push_back(r.text());
        return out;
    }
    void Answer(const std::string& body) {
        fleetsim::HttpScript s;
        s.body = body;
        sim.SetHttp(s);
    }
    std::wstring Description(size_t row = 0) { return rows.rows.at(row).at(4); }
    std::wstring Result(size_t row = 0) { return rows.rows.at(row).at(3); }

    bodytest::BodyLanguage language;
    Devices tree;
    roadtest::RowSink rows;
    std::unique_ptr<CBaseDlg> dialog;
};

}  // namespace dlgtest
