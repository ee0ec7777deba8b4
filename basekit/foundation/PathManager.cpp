/*
 * Defaulted constructor and destructor, kept out of line; neither does work of its own.
 */
#include "PathManager.h"

CPathManager::CPathManager() = default;
CPathManager::~CPathManager() = default;
