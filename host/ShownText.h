// Text that came from outside (the server, a peer, a geocoding service, a
// recording's name) as the host prints it on the operator's terminal: every
// character a terminal would act on is written as an escape instead, so that
// no server can move the cursor, set the window's title or turn the reading
// order of a line around. Escaped are the C0 controls and DEL (\x1b, \x7f),
// the C1 controls U+0080-U+009F (\u009b), the bidirectional marks, embeddings,
// overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069; \u202e) and every byte that is not part of valid UTF-8
// (\xNN). All other UTF-8, Chinese texts included, passes unchanged, and so
// does the backslash, so that a printed name can be given back as it stands.
//
// The check is a scan that reads eight bytes at a time while they are plain
// ASCII; a text that needs nothing escaped is not copied.
#pragma once

#include <string>
#include <string_view>

namespace fleethost {

// True when the text prints as it stands.
bool ShownAsIs(std::string_view text);
// Appends the text, escaped where it must be, to `out`.
void AppendShown(std::string& out, std::string_view text);
// The text as it is printed.
std::string Shown(std::string_view text);

}  // namespace fleethost
