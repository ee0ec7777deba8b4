// libFuzzer target over the status texts (see CMakeLists.txt for the build).
#include "StatusHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    modelsettings::Reset();
    model::ReplacePeers(&statusfuzz::OwnerPeers());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    statusfuzz::RunOnce(data, size);
    return 0;
}
