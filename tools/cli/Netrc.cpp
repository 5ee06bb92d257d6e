// SPDX-License-Identifier: GPL-3.0-or-later
#include "Netrc.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "Translation.h"
#include "Utils.h"

namespace parvane::cli {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The quoted flag has to travel with the text: a password written as "machine" in quotes is a
// value, while the bare word begins a new entry.
struct Token {
    std::string strText;
    bool fQuoted = false;
};

// Splits the text into tokens. Lines whose first non-blank character is "#"
// are comments; a "macdef" body runs up to the next empty line and is
// skipped whole.
std::vector<Token> Tokenize(const std::string& strText) {
    std::vector<Token> tokens;
    size_t i = 0;
    const size_t n = strText.size();
    // True until the first token of a line begins. Blanks leave it set, so an indented "#" still
    // opens a comment, while one later in the line, as in "password #1", belongs to a token.
    bool fLineStart = true;
    while (i < n) {
        char c = strText[i];
        if (c == '\n') {
            fLineStart = true;
            ++i;
            continue;
        }
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == '#' && fLineStart) {
            while (i < n && strText[i] != '\n') ++i;
            continue;
        }
        fLineStart = false;
        Token token;
        if (c == '"') {
            token.fQuoted = true;
            ++i;
            while (i < n && strText[i] != '"') {
                char d = strText[i++];
                // The backslash takes the next character with it, so a\"b inside quotes gives a"b
                // and does not end the token. Escapes other than n, r and t stand for the
                // character itself. A missing closing quote makes the token run to the end of the
                // text.
                if (d == '\\' && i < n) {
                    char e = strText[i++];
                    switch (e) {
                        case 'n':
                            d = '\n';
                            break;
                        case 'r':
                            d = '\r';
                            break;
                        case 't':
                            d = '\t';
                            break;
                        default:
                            d = e;
                            break;
                    }
                }
                token.strText += d;
            }
            if (i < n) ++i;  // the closing quote
        } else {
            while (i < n && !IsBlank(strText[i])) token.strText += strText[i++];
        }
        // Decided before the push, because the move leaves the local token's text unspecified.
        const bool fMacro = !token.fQuoted && token.strText == "macdef";
        tokens.push_back(std::move(token));
        if (fMacro) {
            // The macro's name ends its line; the body ends at an empty line.
            while (i < n && strText[i] != '\n') ++i;
            while (i < n) {
                // Here i stands on a newline, so the next line lies between i + 1 and iEnd. With
                // no further newline the macro reaches the end of the text and everything left is
                // skipped.
                size_t iEnd = strText.find('\n', i + 1);
                if (iEnd == std::string::npos) {
                    i = n;
                    break;
                }
                bool fEmpty = true;
                for (size_t k = i + 1; k < iEnd; ++k) {
                    // A lone carriage return still counts as empty, so files with CRLF line ends
                    // close their macros too.
                    if (strText[k] != '\r') fEmpty = false;
                }
                i = iEnd;
                if (fEmpty) break;
            }
            fLineStart = true;
        }
    }
    return tokens;
}

// Exact and case-sensitive, and never true for a quoted token.
bool IsKeyword(const Token& token, const char* pszWord) {
    return !token.fQuoted && token.strText == pszWord;
}

}  // namespace

std::optional<NetrcLogin> FindNetrcLogin(const std::string& strNetrcText,
                                         const std::string& strHost) {
    const std::vector<Token> tokens = Tokenize(strNetrcText);
    for (size_t i = 0; i < tokens.size(); ++i) {
        bool fMatch = false;
        if (IsKeyword(tokens[i], "machine") && i + 1 < tokens.size()) {
            // Steps onto the host name, so that the name itself is not examined as a keyword in
            // the next round.
            ++i;
            fMatch = strcasecmp(tokens[i].strText.c_str(), strHost.c_str()) == 0;
        } else if (IsKeyword(tokens[i], "default")) {
            // Matches whatever the host is. Entries are tried in file order, so "machine" entries
            // behind a "default" are not reached.
            fMatch = true;
        } else {
            continue;
        }
        if (!fMatch) continue;
        // The entry's fields run up to the next entry.
        std::optional<std::string> login, password;
        for (size_t k = i + 1; k < tokens.size(); ++k) {
            const Token& field = tokens[k];
            if (IsKeyword(field, "machine") || IsKeyword(field, "default") ||
                IsKeyword(field, "macdef")) {
                break;
            }
            // The last token has no value after it, so a trailing "login" or "password" is ignored
            // instead of reading past the end.
            if (k + 1 >= tokens.size()) break;
            if (IsKeyword(field, "login")) {
                // The value is taken whatever it says, and a repeated field overwrites the earlier
                // one.
                login = tokens[++k].strText;
            } else if (IsKeyword(field, "password")) {
                password = tokens[++k].strText;
            } else if (IsKeyword(field, "account")) {
                // The account is not used, but its value must be stepped over so that it is not
                // read as a field name.
                ++k;
            }
        }
        // The first matching entry decides: if it is incomplete, the search ends here and does not
        // go on to a later entry or to "default".
        if (!login || !password) return std::nullopt;
        return NetrcLogin{*login, *password};
    }
    return std::nullopt;
}

std::optional<NetrcLogin> ReadNetrcLogin(const std::string& strNetrcFile,
                                         const std::string& strHost, std::string* pstrWhy,
                                         std::string* pstrWarning) {
    std::string strText, strWhy;
    if (!ReadRegularFile(strNetrcFile, strText, &strWhy)) {
        if (pstrWhy) *pstrWhy = Tr("cannot read the netrc file %1: %2", {strNetrcFile, strWhy});
        return std::nullopt;
    }
    struct stat st {};
    if (pstrWarning && ::stat(strNetrcFile.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        *pstrWarning =
            Tr("warning: the netrc file %1 can be read by others than its owner (mode "
               "%2); it holds passwords: chmod 600 it",
               {strNetrcFile, szMode});
    }
    return FindNetrcLogin(strText, strHost);
}

std::string HostOfURL(const std::string& strURL) {
    size_t iStart = strURL.find("://");
    if (iStart == std::string::npos) return {};
    iStart += 3;
    size_t iEnd = strURL.find_first_of("/?#", iStart);
    std::string strAuthority =
        strURL.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
    // The last "@" is the divider, so one written inside the user info does not end it early.
    size_t iAt = strAuthority.rfind('@');
    if (iAt != std::string::npos) strAuthority.erase(0, iAt + 1);
    if (!strAuthority.empty() && strAuthority[0] == '[') {
        size_t iClose = strAuthority.find(']');
        // Brackets are handled before the port because the address itself contains colons. An
        // unclosed bracket gives an empty host.
        return iClose == std::string::npos ? std::string() : strAuthority.substr(1, iClose - 1);
    }
    size_t iColon = strAuthority.find(':');
    if (iColon != std::string::npos) strAuthority.erase(iColon);
    return strAuthority;
}

}  // namespace parvane::cli
