#include "ConfigLumaraINI.h"

CConfigLumaraINI::CConfigLumaraINI() = default;
CConfigLumaraINI::~CConfigLumaraINI() = default;
