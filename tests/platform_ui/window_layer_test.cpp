// The window layer: handles, messages posted from other threads (and dropped with
// their payload released once the window is gone), control ids, window timers on
// the test clock, message tips and driven modal runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include "QtApp.h"
#include "platform/core/Tick.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "platform/ui/Timer.h"

using namespace platform::ui;

namespace {

// A window that records the messages it receives.
class Recorder : public QWidget {
public:
    // The fields are copied out because the event object does not outlive its delivery.
    struct Got {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
    };
    std::vector<Got> got;
    bool keepPayload = false;
    // Holds the release callback taken from a message when keepPayload is set. From then on the
    // test has to call it.
    std::function<void()> kept;

protected:
    bool event(QEvent* e) override {
        if (WindowMessageEvent* m = IsWindowMessage(e)) {
            got.push_back({m->Msg(), m->WParam(), m->LParam()});
            if (keepPayload) kept = m->TakePayload();
            // The result is derived from the message number, so a sender can tell that this
            // handler answered: 0x3100 gives 0x3101.
            m->SetResult(static_cast<intptr_t>(m->Msg()) + 1);
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(WindowLayerTest, MessagesPostedFromThreadsArriveInOrderOnTheUiThread) {
    uitest::EnsureApp();
    Recorder window;
    const WindowHandle h = HandleOf(&window);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(HandleOf(&window), h);
    EXPECT_EQ(WidgetOf(h), &window);
    std::thread worker([h]() {
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(PostWindowMessage(h, kWmUser + 0x102, i, -i));
    });
    // After the join all 100 posts are done, so an empty list below means they are queued and not
    // merely late.
    worker.join();
    EXPECT_TRUE(window.got.empty());  // queued, not delivered on the worker
    QCoreApplication::processEvents();
    ASSERT_EQ(window.got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(window.got[i].w, static_cast<uintptr_t>(i));
        EXPECT_EQ(window.got[i].l, -i);
    }
    // Sending delivers at once and returns the handler's result, with no event processing in
    // between.
    EXPECT_EQ(SendWindowMessage(&window, 0x3100, 1, 2), 0x3101);
}

TEST(WindowLayerTest, MessagesForAGoneWindowAreDroppedAndTheirPayloadReleased) {
    uitest::EnsureApp();
    // Atomic because the callback runs on the worker thread as well as on this one.
    std::atomic<int> released{0};
    auto payload = [&released]() { ++released; };
    auto* window = new Recorder();
    const WindowHandle h = HandleOf(window);
    // Queued, then the window goes before delivery: the payload is released once.
    EXPECT_TRUE(PostWindowMessage(h, 0x502, 0, 0, payload));
    // Qt discards the events still queued for a destroyed object, so the payload is released here
    // without any event processing.
    delete window;
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(WidgetOf(h), nullptr);
    // Posted after: refused, released at once.
    std::thread late([&]() { EXPECT_FALSE(PostWindowMessage(h, 0x502, 0, 0, payload)); });
    late.join();
    EXPECT_EQ(released.load(), 2);

    // Delivered: released after delivery unless the receiver keeps it.
    Recorder live;
    EXPECT_TRUE(PostWindowMessage(&live, 0x502, 0, 0, payload));
    QCoreApplication::processEvents();
    EXPECT_EQ(released.load(), 3);
    live.keepPayload = true;
    EXPECT_TRUE(PostWindowMessage(&live, 0x502, 0, 0, payload));
    QCoreApplication::processEvents();
    // The receiver took the payload, so delivery leaves the count at 3 until the kept callback is
    // called.
    EXPECT_EQ(released.load(), 3);
    live.kept();
    EXPECT_EQ(released.load(), 4);
}

TEST(WindowLayerTest, ControlIdsFindDirectChildrenFirst) {
    uitest::EnsureApp();
    QWidget dialog;
    // The panel is created before the direct child, so a plain depth-first search would meet
    // "deep" first. The lookup must prefer the direct child with the same id.
    auto* panel = new QWidget(&dialog);
    auto* deep = new QWidget(panel);
    auto* direct = new QWidget(&dialog);
    SetControlId(deep, 3031);
    SetControlId(direct, 3031);
    SetControlId(panel, 300);
    EXPECT_EQ(GetDlgItem(&dialog, 3031), direct);
    EXPECT_EQ(GetDlgItem(panel, 3031), deep);
    EXPECT_EQ(GetDlgItem(&dialog, 300), panel);
    EXPECT_EQ(GetDlgItem(&dialog, 4), nullptr);
    // A widget that was given no id reports 0.
    EXPECT_EQ(ControlId(&dialog), 0);
}

TEST(WindowLayerTest, TimersTickByWindowAndIdUnderTheTestClock) {
    uitest::EnsureApp();
    // At scale 20 the 1000 ms timer fires about every 50 ms of real time and the 500 ms timer
    // about every 25 ms.
    platform::testclock::SetScale(20.0);
    Recorder window;
    ASSERT_TRUE(SetTimer(&window, 6700, 1000));  // 50 ms real
    ASSERT_TRUE(SetTimer(&window, 6701, 500));
    // Id 0 is refused.
    EXPECT_FALSE(SetTimer(&window, 0, 10));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 170) QTest::qWait(5);
    EXPECT_TRUE(KillTimer(&window, 6700));
    // The second call finds nothing to stop and says so. Timer 6701 must keep running, as timers
    // are told apart by id.
    EXPECT_FALSE(KillTimer(&window, 6700));
    EXPECT_FALSE(HasTimer(&window, 6700));
    EXPECT_TRUE(HasTimer(&window, 6701));
    int a = 0, b = 0;
    for (const auto& g : window.got) {
        EXPECT_EQ(g.msg, WM_TIMER_MSG);
        // A true comparison adds 1, so this counts the ticks per timer id.
        a += g.w == 6700;
        b += g.w == 6701;
    }
    // Unscaled, neither would have ticked yet; a loaded machine may only make them late.
    EXPECT_GE(a, 1);
    // In 170 ms a 50 ms timer fits 3 ticks and a 25 ms timer 6, so both upper limits leave room
    // for one more.
    EXPECT_LE(a, 4);
    EXPECT_GE(b, 2);
    EXPECT_LE(b, 7);
    EXPECT_GT(b, a);
    // The scale is shared by the whole process, so it is put back for the tests that follow.
    platform::testclock::Reset();
}

// Globals, because the sink is passed as a plain function and has no object to record into.
int g_tipCalls = 0;
std::wstring g_tipText;
int RecordTip(const wchar_t* text, const wchar_t*, unsigned int flags) {
    ++g_tipCalls;
    g_tipText = text;
    return flags == 1 ? 1 : 2;
}

TEST(WindowLayerTest, TipsGoToTheSinkAndModalRunsCanBeDriven) {
    uitest::EnsureApp();
    SetMessageTipSink(nullptr);
    // Without a sink the call returns 2. The 1 returned below can therefore be told apart as the
    // sink's own answer.
    EXPECT_EQ(ShowMessageTip(L"a", L"", 0), 2);
    SetMessageTipSink(&RecordTip);
    EXPECT_EQ(ShowMessageTip(L"T12703", nullptr, 1), 1);
    EXPECT_EQ(g_tipCalls, 1);
    EXPECT_EQ(g_tipText, L"T12703");
    SetMessageTipSink(nullptr);

    QDialog dialog;
    bool sawVisible = false;
    // The hook runs once the dialog is visible and closes it with 7, which RunModal returns.
    // Without it the run would wait for a user.
    SetModalHook([&](QDialog* d) {
        sawVisible = d->isVisible();
        d->done(7);
    });
    EXPECT_EQ(RunModal(&dialog), 7);
    EXPECT_TRUE(sawVisible);
    // The hook refers to a local variable, so it is removed before that variable goes out of
    // scope.
    SetModalHook(nullptr);

    SetCursorPosOverride(QPoint(12, 34));
    EXPECT_EQ(CursorPos(), QPoint(12, 34));
    ClearCursorPosOverride();
}

}  // namespace
