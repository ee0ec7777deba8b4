/*
 * Gives widgets numeric handles and carries messages to them as Qt events. A widget enters the
 * shared table on its first HandleOf call and leaves it when destroyed. A post finds its target
 * there and hands Qt an event that owns the payload, whereas a send delivers a stack event
 * directly. Registered message ids have a separate table and lock, and control ids live in a
 * widget property.
 */
#include "platform/ui/Message.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {

constexpr const char* kHandleProperty = "fleetWindowHandle";
constexpr const char* kControlIdProperty = "fleetControlId";

// Live windows by handle. Posting looks the target up and queues the event under
// this lock, and a window leaves the table under it when it is destroyed, so an
// event is never queued for a window that is already gone.
struct Registry {
    std::mutex lock;
    std::unordered_map<WindowHandle, QWidget*> live;
    WindowHandle next = 1;
};
Registry& Windows() {
    static Registry* registry = new Registry();  // never destroyed: posts may come late
    return *registry;
}

}  // namespace

// The handle is also stored as a property on the widget, so later calls return it without taking
// the lock or making a second entry.
WindowHandle HandleOf(QWidget* window) {
    if (window == nullptr) return 0;
    const QVariant known = window->property(kHandleProperty);
    if (known.isValid()) return known.toULongLong();
    Registry& r = Windows();
    WindowHandle handle;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        handle = r.next++;
        r.live.emplace(handle, window);
    }
    window->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle));
    // The destroyed signal comes from the QObject destructor. A direct connection erases the entry
    // during that emission, before the memory is freed, and the lock makes it wait for a post in
    // progress.
    QObject::connect(
        window, &QObject::destroyed, window,
        [handle]() {
            Registry& reg = Windows();
            std::lock_guard<std::mutex> guard(reg.lock);
            reg.live.erase(handle);
        },
        Qt::DirectConnection);
    return handle;
}

// The lock covers only the lookup, not later use of the returned pointer, so the caller must be on
// the thread that destroys widgets.
QWidget* WidgetOf(WindowHandle handle) {
    Registry& r = Windows();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(handle);
    return it == r.live.end() ? nullptr : it->second;
}

bool IsWindow(WindowHandle handle) { return handle != 0 && WidgetOf(handle) != nullptr; }

WindowMessageEvent::WindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::function<void()> release)
    : QEvent(EventType()), m_msg(msg), m_wParam(wParam), m_lParam(lParam), m_release(std::move(release)) {}

// A payload still held is released here, whether the event was delivered or discarded by Qt.
WindowMessageEvent::~WindowMessageEvent() {
    if (m_release) m_release();
}

QEvent::Type WindowMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The swap leaves m_release empty, so the destructor does nothing more and the caller must run the
// returned function itself.
std::function<void()> WindowMessageEvent::TakePayload() {
    std::function<void()> out;
    out.swap(m_release);
    return out;
}

WindowMessageEvent* IsWindowMessage(QEvent* event) {
    if (event == nullptr || event->type() != WindowMessageEvent::EventType()) return nullptr;
    return static_cast<WindowMessageEvent*>(event);
}

bool PostWindowMessage(WindowHandle target, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                       std::function<void()> release) {
    Registry& r = Windows();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.live.find(target);
        if (it != r.live.end() && QCoreApplication::instance() != nullptr) {
            // Qt takes ownership of the event and deletes it after delivery.
            QCoreApplication::postEvent(it->second, new WindowMessageEvent(msg, wParam, lParam, std::move(release)));
            return true;
        }
    }
    // Runs after the lock is given up: the mutex is not recursive, so a release function that
    // posts or looks up a handle would otherwise deadlock.
    if (release) release();
    return false;
}

bool PostWindowMessage(QWidget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                       std::function<void()> release) {
    if (target == nullptr) {
        if (release) release();
        return false;
    }
    return PostWindowMessage(HandleOf(target), msg, wParam, lParam, std::move(release));
}

// The event carries no payload, and the result stays 0 unless the receiver sets one.
intptr_t SendWindowMessage(QWidget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (target == nullptr) return 0;
    WindowMessageEvent event(msg, wParam, lParam, {});
    QCoreApplication::sendEvent(target, &event);
    return event.Result();
}

uint32_t RegisterWindowMessage(const wchar_t* name) {
    if (name == nullptr || *name == 0) return 0;
    // Never destroyed: libraries register during load and may ask during unload.
    static std::mutex* lock = new std::mutex();
    static auto* ids = new std::map<std::wstring, uint32_t>();
    std::lock_guard<std::mutex> guard(*lock);
    auto [it, added] = ids->emplace(name, 0);
    // The size already counts the new name, so the first gets 0xC000 and the second 0xC001. Names
    // are not erased, which keeps the ids distinct.
    if (added) it->second = 0xC000 + static_cast<uint32_t>(ids->size() - 1);
    return it->second;
}

void SetControlId(QWidget* window, int id) {
    if (window) window->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* window) {
    if (window == nullptr) return 0;
    const QVariant v = window->property(kControlIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// Id 0 is refused because ControlId gives 0 for widgets without an id. The two passes matter with
// duplicates: a second direct child with id 5 wins over a child of the first that also has 5.
QWidget* GetDlgItem(const QWidget* parent, int id) {
    if (parent == nullptr || id == 0) return nullptr;
    const auto direct = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : direct)
        if (ControlId(w) == id) return w;
    for (QWidget* w : direct)
        if (QWidget* found = GetDlgItem(w, id)) return found;
    return nullptr;
}

}  // namespace platform::ui
