/*
 * Defines the local database singleton's defaulted construction and destruction, opening nothing.
 */
#include "LocalDatabaseMgr.h"

CLocalDatabaseMgr::CLocalDatabaseMgr() = default;
CLocalDatabaseMgr::~CLocalDatabaseMgr() = default;
