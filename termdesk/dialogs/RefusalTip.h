// What a setting dialog's input check does with the verdict of its body check:
// nothing for accepted input, else the refusal's message through ShowMsgTipEx
// (empty caption, flags 0) and the focus on the refusal's control. UI thread.
#pragma once

#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/dialogs/bodies/BodyTexts.h"

class QWidget;

// True when check holds no refusal; otherwise shows it and gives false.
TERMDESK_API bool PassOrShowRefusal(QWidget* dialog, const InputCheck& check);
