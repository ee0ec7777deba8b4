// Export macro of the vehicle model: the one of libbasekit.so.
#pragma once

#include "basekit/foundation/core/BasekitExport.h"
