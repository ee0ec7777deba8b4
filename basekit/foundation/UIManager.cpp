/*
 * Constructor and destructor live here out of line, both defaulted.
 */
#include "UIManager.h"

CUIManager::CUIManager() = default;
CUIManager::~CUIManager() = default;
