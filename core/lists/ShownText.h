// SPDX-License-Identifier: GPL-3.0-or-later
// Text that came from a server or a file (names, descriptions, a server's
// words), made safe to show: on a terminal nothing in it can act as a
// control, and in the window a name cannot hide its real extension behind
// a direction override.
#pragma once

#include <string>

namespace parvane {

// The bidirectional embeddings, overrides and isolates (U+202A–U+202E,
// U+2066–U+2069): each can turn the order in which what follows is shown.
bool IsBidiControl(unsigned iCodePoint);

// The code point of the valid UTF-8 sequence at i, its length in iLength;
// iLength is 0 when no valid sequence starts there (an overlong form, a
// surrogate, a cut sequence, a value above U+10FFFF).
unsigned DecodeUtf8At(const std::string& str, std::size_t i, std::size_t& iLength);

// The offset of the first byte that starts no valid UTF-8 sequence (an
// overlong form, a surrogate, a cut sequence...); npos when it is all UTF-8.
std::size_t InvalidUtf8At(const std::string& strText);

// The text for a terminal: every C0 control and DEL, every C1 control
// (U+0080–U+009F), every bidirectional control and every byte that starts
// no valid UTF-8 sequence becomes "?". The one filter for all output of the
// command line that came from a server or a file.
std::string TerminalText(const std::string& strText);

// The text for the window: each bidirectional control shown as what it is
// ("[U+202E]") instead of acting, so that "invoice\u202Efdp.sh" shows as
// "invoice[U+202E]fdp.sh". Other text is unchanged.
std::string VisibleBidi(const std::string& strText);

// The text with the password of every address in it ("http://user:pass@
// host/") shown as "***": a server root may carry a login, and an address
// is shown in messages, the details and the command line's output.
std::string HidePasswords(const std::string& strText);

}  // namespace parvane
