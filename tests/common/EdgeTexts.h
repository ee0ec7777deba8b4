// Texts for the edges of fixed fields: a text one character longer than a
// field keeps, made of characters that tell every position apart, so that a
// copy cut one character early or late, or into the wrong field, differs
// from the text a test expects.
#pragma once

#include <cstddef>
#include <string>

namespace fleettest {

// n characters from a 62-character alphabet, starting at `seed`.
inline std::string Chars(size_t n, int seed) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = kAlphabet[(i + size_t(seed)) % 62];
    return s;
}
// A text of keep + 1 characters: the last character kept and the first dropped.
inline std::string Over(size_t keep, int seed) { return Chars(keep + 1, seed); }

}  // namespace fleettest
