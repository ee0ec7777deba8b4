/*
 * Defines the layout switch singleton's construction and destruction, both defaulted.
 */
#include "LayoutMgr.h"

CLayoutMgr::CLayoutMgr() = default;
CLayoutMgr::~CLayoutMgr() = default;
