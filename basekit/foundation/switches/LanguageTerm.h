// GetLanguageStr: the word for a vocabulary term (1..17, enumLanguageTerm) that
// fits the server and the installation: persons-only servers, the project mode of
// item 641 and the V7 generation each have words of their own, decided at every
// call in that order. Any other number gives an empty text.
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

enum enumLanguageTerm {
    LANGUAGE_TERM_DEVICE_NUMBER = 1,
    LANGUAGE_TERM_2,
    LANGUAGE_TERM_3,
    LANGUAGE_TERM_4,
    LANGUAGE_TERM_GROUP_ORGANISATION,
    LANGUAGE_TERM_6,
    LANGUAGE_TERM_7,
    LANGUAGE_TERM_8,
    LANGUAGE_TERM_INFORMATION,
    LANGUAGE_TERM_10,
    LANGUAGE_TERM_11,
    LANGUAGE_TERM_12,
    LANGUAGE_TERM_13,
    LANGUAGE_TERM_14,
    LANGUAGE_TERM_NO_GROUP,
    LANGUAGE_TERM_16,
    LANGUAGE_TERM_17,
};

BASEKIT_API std::wstring GetLanguageStr(int term);
