/*
 * Gives the singleton its defaulted constructor and destructor, out of line.
 */
#include "UserMapConfig.h"

CUserMapConfig::CUserMapConfig() = default;
CUserMapConfig::~CUserMapConfig() = default;
