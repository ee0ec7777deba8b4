/*
 * The singleton's constructor and destructor, defaulted here rather than in the header.
 */
#include "VersionsMgr.h"

CVersionsMgr::CVersionsMgr() = default;
CVersionsMgr::~CVersionsMgr() = default;
