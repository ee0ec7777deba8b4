/*
 * Defines the language list singleton's construction and destruction, both defaulted.
 */
#include "LangMgr.h"

CLangMgr::CLangMgr() = default;
CLangMgr::~CLangMgr() = default;
