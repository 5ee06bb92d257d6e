// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ShownText.h"

#include <cstdio>
#include <string_view>

namespace parvane {

unsigned DecodeUtf8At(const std::string& str, std::size_t i, std::size_t& iLength) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(str[k]); };
    const unsigned char c = b(i);
    iLength = 0;
    unsigned cp;
    std::size_t n;
    if (c < 0x80) {
        iLength = 1;
        return c;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > str.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    iLength = n;
    return cp;
}

std::size_t InvalidUtf8At(const std::string& strText) {
    for (std::size_t i = 0; i < strText.size();) {
        std::size_t n = 0;
        DecodeUtf8At(strText, i, n);
        if (n == 0) return i;
        i += n;
    }
    return std::string::npos;
}

bool IsBidiControl(unsigned iCodePoint) {
    return (iCodePoint >= 0x202A && iCodePoint <= 0x202E) ||
           (iCodePoint >= 0x2066 && iCodePoint <= 0x2069);
}

std::string TerminalText(const std::string& strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    for (std::size_t i = 0; i < strText.size();) {
        std::size_t n = 0;
        const unsigned cp = DecodeUtf8At(strText, i, n);
        if (n == 0) {
            strOut += '?';
            ++i;
            continue;
        }
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || IsBidiControl(cp))
            strOut += '?';
        else
            strOut.append(strText, i, n);
        i += n;
    }
    return strOut;
}

std::string VisibleBidi(const std::string& strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    for (std::size_t i = 0; i < strText.size();) {
        std::size_t n = 0;
        const unsigned cp = DecodeUtf8At(strText, i, n);
        if (n == 0) n = 1;
        if (IsBidiControl(cp)) {
            char sz[16];
            std::snprintf(sz, sizeof sz, "[U+%04X]", cp);
            strOut += sz;
        } else {
            strOut.append(strText, i, n);
        }
        i += n;
    }
    return strOut;
}

std::string HidePasswords(const std::string& strText) {
    std::string strOut;
    std::size_t iDone = 0;
    for (std::size_t iScheme = strText.find("://"); iScheme != std::string::npos;
         iScheme = strText.find("://", iScheme + 3)) {
        const std::size_t iBegin = iScheme + 3;
        // The authority ends at the path, the query, the fragment or a space.
        std::size_t iEnd = iBegin;
        while (iEnd < strText.size() &&
               std::string_view("/?#\\ \t\r\n\"'<>").find(strText[iEnd]) == std::string_view::npos)
            ++iEnd;
        const std::size_t iAt = strText.rfind('@', iEnd == iBegin ? iBegin : iEnd - 1);
        if (iAt == std::string::npos || iAt < iBegin || iAt >= iEnd) continue;
        const std::size_t iColon = strText.find(':', iBegin);
        if (iColon == std::string::npos || iColon >= iAt) continue;
        strOut.append(strText, iDone, iColon + 1 - iDone);
        strOut += "***";
        iDone = iAt;
    }
    strOut.append(strText, iDone, std::string::npos);
    return strOut;
}

}  // namespace parvane
