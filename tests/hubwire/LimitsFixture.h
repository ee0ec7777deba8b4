// The edge texts of tests/common/EdgeTexts.h for the hubwire tables, and the
// bytes a field holds of such a text.
#pragma once

#include <string>

#include "HubwireFixture.h"
#include "tests/common/EdgeTexts.h"

namespace hwtest {

using fleettest::Chars;
using fleettest::Over;
// The bytes a field holds of a text: its first `keep` characters.
inline fleetsim::Bytes Kept(const std::string& text, size_t keep) { return Text(text.substr(0, keep)); }

}  // namespace hwtest
