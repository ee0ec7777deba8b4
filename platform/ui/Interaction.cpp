/*
 * Routes cursor queries, message tips and modal dialogs through replaceable settings held in this
 * namespace. The cursor override and modal hook are plain variables, while the tip sink is atomic.
 * Each call looks at its setting when it is made.
 */
#include "platform/ui/Interaction.h"

#include <atomic>
#include <optional>

#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace platform::ui {

namespace {
std::optional<QPoint> g_cursorOverride;
std::atomic<MessageTipSink> g_tipSink{nullptr};
std::function<void(QDialog*)> g_modalHook;
}  // namespace

QPoint CursorPos() { return g_cursorOverride ? *g_cursorOverride : QCursor::pos(); }
void SetCursorPosOverride(const QPoint& pos) { g_cursorOverride = pos; }
void ClearCursorPosOverride() { g_cursorOverride.reset(); }

void SetMessageTipSink(MessageTipSink sink) { g_tipSink.store(sink); }

int ShowMessageTip(const wchar_t* text, const wchar_t* caption, unsigned int flags) {
    // Loaded once, so a sink removed by another thread between the test and the call cannot turn
    // into a null call.
    MessageTipSink sink = g_tipSink.load();
    if (sink == nullptr) return 2;
    return sink(text ? text : L"", caption ? caption : L"", flags);
}

int RunModal(QDialog* dialog) {
    if (dialog == nullptr) return -1;
    if (g_modalHook) {
        // The timer works on its own copy, so changing the hook before the timer fires does not
        // affect this dialog.
        std::function<void(QDialog*)> hook = g_modalHook;
        QPointer<QDialog> guard(dialog);
        // Runs from inside exec(): the loop exists and the dialog is shown.
        QTimer::singleShot(0, dialog, [hook, guard]() {
            if (guard) hook(guard.data());
        });
    }
    return dialog->exec();
}

void SetModalHook(std::function<void(QDialog*)> hook) { g_modalHook = std::move(hook); }

}  // namespace platform::ui
