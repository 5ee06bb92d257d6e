// SPDX-License-Identifier: GPL-3.0-or-later
// Login data from a netrc file, read the way curl reads one: "machine",
// "default", "login", "password", "account" and "macdef" tokens, quoted
// tokens with backslash escapes, and "#" comment lines.
#pragma once

#include <optional>
#include <string>

namespace parvane::cli {

struct NetrcLogin {
    std::string strUserName;
    std::string strPassword;
};

// The login for strHost from the netrc text: the first "machine" entry for
// that host (compared without letter case), else the "default" entry. An
// entry without a login or a password gives none.
std::optional<NetrcLogin> FindNetrcLogin(const std::string& strNetrcText,
                                         const std::string& strHost);

// Reads the file and looks the host up; pstrWhy says why when the file
// cannot be read (only a regular file is). pstrWarning, when given, gets a
// warning for a file that others than its owner may read, as other netrc
// readers give one.
std::optional<NetrcLogin> ReadNetrcLogin(const std::string& strNetrcFile,
                                         const std::string& strHost, std::string* pstrWhy,
                                         std::string* pstrWarning = nullptr);

// The host name of an http(s) address: no user info, no port, brackets of
// an IPv6 literal removed. Empty when the address has none.
std::string HostOfURL(const std::string& strURL);

}  // namespace parvane::cli
