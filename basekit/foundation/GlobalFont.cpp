/*
 * Defaulted construction and destruction of the font object, creating no font.
 */
#include "GlobalFont.h"

CGlobalFont::CGlobalFont() = default;
CGlobalFont::~CGlobalFont() = default;
