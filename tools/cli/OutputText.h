// SPDX-License-Identifier: GPL-3.0-or-later
// Turning names from the server into output that cannot be misread: JSON
// strings for machines, one-line text for people and line-based scripts.
#pragma once

#include <string>

namespace parvane::cli {

// The text as a JSON string literal, quotes included. Bytes that are not
// valid UTF-8 become U+FFFD; controls (C0, DEL, C1) and the bidirectional
// controls are escaped as \uXXXX, so that the output shown on a terminal
// acts on nothing.
std::string JsonString(const std::string& strText);

// The text with every control (C0, DEL, C1, the bidirectional controls)
// and every byte that is not UTF-8 shown as "?" (TerminalText), so that a
// name stays on one line and sends nothing to the terminal.
std::string PrintableText(const std::string& strText);

// Output as a whole through the same filter, its line breaks and tabs kept
// as the structure they are: what PrintOut and PrintError write.
std::string PrintableLines(const std::string& strText);

// The columns the text takes on a terminal: a wide character counts two, a
// combining one none, a byte that starts no valid UTF-8 sequence one.
int TextColumns(const std::string& strText);

// The longest start of the text that fits into iColumns, cut between
// characters, never inside one.
std::string CutToColumns(const std::string& strText, int iColumns);

}  // namespace parvane::cli
