/*
 * Defines the product title singleton's construction and destruction, both defaulted.
 */
#include "ConfigSystemName.h"

CConfigSystemName::CConfigSystemName() = default;
CConfigSystemName::~CConfigSystemName() = default;
