// Window handles, window messages and control ids over QWidget.
//
// Window handles. HandleOf(widget), on the UI thread, gives the widget a process-
// unique handle (a number that is never reused; 0 is no window) and registers it as
// live until the widget is destroyed. WidgetOf(handle) gives the widget back on the
// UI thread, or null once it is gone; IsWindow(handle) may be asked on any thread.
// Libraries that are not UI keep handles, never QWidget pointers.
//
// Window messages. A message is (msg, wParam, lParam) with an optional payload that
// the message carries: a function that releases it. PostWindowMessage with a handle
// may be called on any thread (the QWidget* form on the UI thread, as HandleOf
// must be): the message is queued for the window's UI thread when the window is
// live (true), and refused (false) when it is gone, its payload released at once. A
// queued message whose window is destroyed before it is delivered is dropped and its
// payload released. A receiver that keeps the payload calls TakePayload() on the
// event; otherwise the payload is released after delivery.
// SendWindowMessage (UI thread) delivers at once and returns the receiver's result.
// A window receives both as a WindowMessageEvent in QObject::event() (IsWindowMessage).
//
// Registered messages. RegisterWindowMessage(name), on any thread, gives the same
// id (0xC000 and above) for the same name for the life of the process; 0 for an
// empty name. Libraries fetch theirs once at load time.
//
// Control ids. SetControlId / ControlId keep a window's control id (0 = none);
// GetDlgItem(parent, id) finds a descendant of parent with that id, direct children
// first, else depth first in creation order; null when none.
#pragma once

#include <cstdint>
#include <functional>

#include <QEvent>

#include "platform/ui/Export.h"

class QObject;
class QWidget;

namespace platform::ui {

using WindowHandle = uint64_t;

// The messages the layer itself delivers.
constexpr uint32_t WM_CLOSE_MSG = 0x0010;
constexpr uint32_t WM_TIMER_MSG = 0x0113;
// The first id of private messages (Win32 WM_USER).
constexpr uint32_t kWmUser = 0x0400;

PLATFORM_UI_API WindowHandle HandleOf(QWidget* window);
PLATFORM_UI_API QWidget* WidgetOf(WindowHandle handle);
PLATFORM_UI_API bool IsWindow(WindowHandle handle);

class PLATFORM_UI_API WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::function<void()> release);
    ~WindowMessageEvent() override;
    WindowMessageEvent(const WindowMessageEvent&) = delete;
    WindowMessageEvent& operator=(const WindowMessageEvent&) = delete;

    static QEvent::Type EventType();

    uint32_t Msg() const { return m_msg; }
    uintptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }
    // The receiver keeps what the message carries: it is no longer released here.
    std::function<void()> TakePayload();
    // The receiver's answer, returned by SendWindowMessage.
    void SetResult(intptr_t result) { m_result = result; }
    intptr_t Result() const { return m_result; }

private:
    uint32_t m_msg;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    intptr_t m_result = 0;
    std::function<void()> m_release;
};

// The message event, or null when the event is something else.
PLATFORM_UI_API WindowMessageEvent* IsWindowMessage(QEvent* event);

PLATFORM_UI_API bool PostWindowMessage(WindowHandle target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0,
                                       std::function<void()> release = {});
PLATFORM_UI_API bool PostWindowMessage(QWidget* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0,
                                       std::function<void()> release = {});
PLATFORM_UI_API intptr_t SendWindowMessage(QWidget* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

PLATFORM_UI_API uint32_t RegisterWindowMessage(const wchar_t* name);

PLATFORM_UI_API void SetControlId(QWidget* window, int id);
PLATFORM_UI_API int ControlId(const QWidget* window);
PLATFORM_UI_API QWidget* GetDlgItem(const QWidget* parent, int id);

}  // namespace platform::ui
