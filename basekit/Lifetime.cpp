// basekit's lifetime exports (declared with the host callbacks in
// basekit/foundation/core/HostCallbacks.h). They stand here, beside LoadOrder.cpp,
// because releasing the language table reaches above the foundation's core.
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"

int BASEKIT_Initialize() { return 0; }

int BASEKIT_UnInitialize() {
    CLanguage::ReleaseInstance();
    return 0;
}
