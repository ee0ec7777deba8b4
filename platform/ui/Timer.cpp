/*
 * Keeps each window timer as a direct QTimer child of its window, marked by a common object name
 * and an id property, so the child list itself is the registry that all three calls search.
 */
#include "platform/ui/Timer.h"

#include <QTimer>
#include <QWidget>

#include "platform/core/Tick.h"
#include "platform/ui/Message.h"

namespace platform::ui {

namespace {

constexpr const char* kTimerName = "fleetWindowTimer";
constexpr const char* kTimerIdProperty = "fleetTimerId";

QTimer* FindTimer(const QWidget* window, int id) {
    if (window == nullptr) return nullptr;
    // Direct children only, or a nested widget's timer with the same id could be returned.
    const auto timers = window->findChildren<QTimer*>(QString::fromLatin1(kTimerName), Qt::FindDirectChildrenOnly);
    for (QTimer* t : timers)
        if (t->property(kTimerIdProperty).toInt() == id) return t;
    return nullptr;
}

}  // namespace

bool SetTimer(QWidget* window, int id, uint32_t ms) {
    if (window == nullptr || id == 0) return false;
    QTimer* timer = FindTimer(window, id);
    if (timer == nullptr) {
        timer = new QTimer(window);
        timer->setObjectName(QString::fromLatin1(kTimerName));
        timer->setProperty(kTimerIdProperty, id);
        timer->setTimerType(Qt::PreciseTimer);
        // Connected only on creation; a restart reuses the timer, and a second connection would
        // send each message twice.
        QObject::connect(timer, &QTimer::timeout, window, [window, id]() {
            SendWindowMessage(window, WM_TIMER_MSG, static_cast<uintptr_t>(id), 0);
        });
    }
    const uint64_t real = ms == 0 ? 0 : platform::TicksToRealMs(ms);
    // QTimer takes an int, so longer periods are capped.
    timer->start(static_cast<int>(real > 0x7FFFFFFF ? 0x7FFFFFFF : real));
    return true;
}

bool KillTimer(QWidget* window, int id) {
    QTimer* timer = FindTimer(window, id);
    if (timer == nullptr) return false;
    timer->stop();
    // Deferred, because the call may come from this timer's own timeout.
    timer->deleteLater();
    timer->setObjectName(QString());  // no longer found while it waits for deletion
    return true;
}

bool HasTimer(const QWidget* window, int id) {
    const QTimer* timer = FindTimer(window, id);
    return timer != nullptr && timer->isActive();
}

}  // namespace platform::ui
