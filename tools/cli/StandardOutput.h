// SPDX-License-Identifier: GPL-3.0-or-later
// What the commands print for people and scripts goes out through here, so
// that a write that did not get out (a reader that went away, a full disk)
// is known at the end, with its reason.
#pragma once

#include <optional>
#include <string>

namespace parvane::cli {

void PrintOut(const std::string& strText);
// Hands what is buffered to stdout now (before a long wait, say).
void FlushOut();
// After the last write (flushes first): none when everything got out, else
// the reason of the first failure ("" when the system gave none).
std::optional<std::string> OutputFailure();

}  // namespace parvane::cli
