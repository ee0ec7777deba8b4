// The window kinds of the plug-in's command windows: which command dialog a
// kind gets, whether its vehicle tree picks one vehicle or several, and the
// size the host gives the window's container (plain pixels, no DPI scaling).
// Kinds 11, 50-99 and those above 102 get no command dialog; 32, 34, 35, 100
// and 101 get no tree. Any thread for the sizes; MakeCommandDialog on the UI
// thread.
#pragma once

#include "termdesk/controls/TermdeskExport.h"

class CBaseDlg;

TERMDESK_API int WindowWidthOfKind(int kind);
TERMDESK_API int WindowHeightOfKind(int kind);
// True for the kinds whose window has no vehicle tree.
TERMDESK_API bool KindHasNoTree(int kind);
// True for the kinds whose tree picks a single vehicle (30, 38, 47).
TERMDESK_API bool KindIsSingleChoice(int kind);
// A new, not yet created command dialog of the kind's class, or null for a kind
// without one. The caller owns it.
TERMDESK_API CBaseDlg* MakeCommandDialog(int kind);
