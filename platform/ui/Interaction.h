// What a window asks of the desktop and of the user, each with a seam for tests
// and hosts. UI thread only, apart from the tip sink, which is one atomic.
//   CursorPos()               the injected position when one is set, else the
//                             desktop's cursor position (QCursor::pos()).
//   SetCursorPosOverride(p)   injects a position; ClearCursorPosOverride() ends it.
//   SetMessageTipSink(f)      who shows message tips: f(text, caption, flags) -> result
//                             (flags 0: an OK button, 1: OK and Cancel; results 1 OK,
//                             2 Cancel). null removes it.
//   ShowMessageTip(...)       hands the tip to the sink and returns its result; 2 when
//                             there is no sink. Never blocks by itself.
//   RunModal(dialog)          runs the dialog's modal loop (QDialog::exec) and returns
//                             the code it ended with. When a modal hook is set, the hook
//                             is called once with the dialog from inside the loop, after
//                             the dialog is shown, so a test can drive it (send keys,
//                             click, end it).
//   SetModalHook(f)           sets the hook (null removes it).
#pragma once

#include <functional>

#include <QPoint>

#include "platform/ui/Export.h"

class QDialog;

namespace platform::ui {

using MessageTipSink = int (*)(const wchar_t* text, const wchar_t* caption, unsigned int flags);

PLATFORM_UI_API QPoint CursorPos();
PLATFORM_UI_API void SetCursorPosOverride(const QPoint& pos);
PLATFORM_UI_API void ClearCursorPosOverride();

PLATFORM_UI_API void SetMessageTipSink(MessageTipSink sink);
PLATFORM_UI_API int ShowMessageTip(const wchar_t* text, const wchar_t* caption, unsigned int flags);

PLATFORM_UI_API int RunModal(QDialog* dialog);
PLATFORM_UI_API void SetModalHook(std::function<void(QDialog*)> hook);

}  // namespace platform::ui
