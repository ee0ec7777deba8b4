/*
 * Defaulted construction and destruction of the DPI object, reading no screen.
 */
#include "DpiValue.h"

CDpiValue::CDpiValue() = default;
CDpiValue::~CDpiValue() = default;
