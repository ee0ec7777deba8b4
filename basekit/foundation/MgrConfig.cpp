#include "MgrConfig.h"

CMgrConfig::CMgrConfig() = default;
CMgrConfig::~CMgrConfig() = default;
