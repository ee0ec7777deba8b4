/*
 * Holds the out-of-line constructor and destructor, which are both defaulted.
 */
#include "UserPrivilegeManger.h"

CUserPrivilegeManger::CUserPrivilegeManger() = default;
CUserPrivilegeManger::~CUserPrivilegeManger() = default;
