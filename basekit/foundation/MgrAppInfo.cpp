/*
 * Defines the login information singleton's construction and destruction, both defaulted.
 */
#include "MgrAppInfo.h"

CMgrAppInfo::CMgrAppInfo() = default;
CMgrAppInfo::~CMgrAppInfo() = default;
