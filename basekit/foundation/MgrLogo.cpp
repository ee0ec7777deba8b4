/*
 * Defines the constructor and destructor out of line; both are defaulted.
 */
#include "MgrLogo.h"

CMgrLogo::CMgrLogo() = default;
CMgrLogo::~CMgrLogo() = default;
