// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "OutputText.h"
#include "lists/ShownText.h"

namespace parvane::cli {

namespace {

// The errno of the first write or flush that failed; stdio's error flag
// alone keeps no reason.
int g_iFirstError = 0;

void Note(bool fFailed) {
    if (fFailed && g_iFirstError == 0) g_iFirstError = errno ? errno : EIO;
}

}  // namespace

void PrintOut(const std::string& strText) {
    // Whatever it holds of a server's or a file's text reaches the terminal
    // filtered, even if a caller forgot to.
    const std::string strOut = PrintableLines(HidePasswords(strText));
    errno = 0;
    Note(std::fwrite(strOut.data(), 1, strOut.size(), stdout) != strOut.size());
}

void FlushOut() {
    errno = 0;
    Note(std::fflush(stdout) != 0);
}

std::optional<std::string> OutputFailure() {
    FlushOut();
    if (g_iFirstError == 0 && !std::ferror(stdout)) return std::nullopt;
    return g_iFirstError ? std::generic_category().message(g_iFirstError) : std::string();
}

}  // namespace parvane::cli
