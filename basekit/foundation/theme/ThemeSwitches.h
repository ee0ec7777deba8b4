// The switches the theme, the code-to-text tables and the device helpers read from
// their owners in the foundation below them:
//   VariantBit / SubVariantBit(bit)  CVersionsMgr's variant masks
//   ConfigInt(item, def)             the configuration store's item; def for an item
//                                    the store does not know (it knows none before its
//                                    Init). Item 37 (the UI style) is then read from
//                                    [CONFIG] UI_STYLE of the application folder's
//                                    UIStyle.ini, def when missing.
//   MultiPlaybackExt()               the server's multi-playback extension (CMgrAppInfo)
//   LayoutFullScreen()               the full-screen layout (CLayoutMgr)
//   LanguageType()                   the current language (CLangMgr)
// Each reads its owner on the calling thread.
#pragma once

#include "basekit/foundation/core/BasekitExport.h"

namespace theme {
BASEKIT_API int VariantBit(int bit);
BASEKIT_API int SubVariantBit(int bit);
BASEKIT_API int ConfigInt(int item, int def);
BASEKIT_API int MultiPlaybackExt();
BASEKIT_API int LayoutFullScreen();
BASEKIT_API int LanguageType();
}  // namespace theme
