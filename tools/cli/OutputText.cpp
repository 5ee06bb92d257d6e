// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputText.h"

#include <locale.h>
#include <wchar.h>

#include <cstdio>

#include "lists/ShownText.h"

namespace parvane::cli {

namespace {

// The length of the valid UTF-8 sequence at i, or 0 when there is none.
size_t Utf8SequenceLength(const std::string& str, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(str[k]); };
    const unsigned char c = b(i);
    size_t n;
    unsigned cp;
    if (c < 0x80) return 1;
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
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// The code point of the valid sequence of iLength bytes at i.
unsigned CodePoint(const std::string& str, size_t i, size_t iLength) {
    const unsigned char c = static_cast<unsigned char>(str[i]);
    if (iLength == 1) return c;
    unsigned cp = c & (iLength == 2 ? 0x1F : iLength == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < iLength; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(str[i + k]) & 0x3F);
    return cp;
}

// The columns of one character, by the C library's tables for UTF-8
// whatever the program's own locale; a character it calls unprintable
// counts one, as a terminal shows a substitute for it.
int CharColumns(unsigned cp) {
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (cp < 0x80 || !utf8) return 1;
    const locale_t old = uselocale(utf8);
    const int iWidth = wcwidth(static_cast<wchar_t>(cp));
    uselocale(old);
    return iWidth < 0 ? 1 : iWidth;
}

// Walks the text by characters: iLength bytes from i taking iColumns.
template <class F>
void ForEachChar(const std::string& str, F f) {
    size_t i = 0;
    while (i < str.size()) {
        size_t n = Utf8SequenceLength(str, i);
        const int iColumns = n == 0 ? 1 : CharColumns(CodePoint(str, i, n));
        if (n == 0) n = 1;
        if (!f(i, n, iColumns)) return;
        i += n;
    }
}

}  // namespace

std::string JsonString(const std::string& strText) {
    std::string strOut = "\"";
    for (size_t i = 0; i < strText.size();) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        const size_t n = Utf8SequenceLength(strText, i);
        if (n == 0) {
            strOut += "\\ufffd";
            ++i;
            continue;
        }
        if (n > 1) {
            const unsigned cp = CodePoint(strText, i, n);
            if ((cp >= 0x80 && cp <= 0x9F) || IsBidiControl(cp)) {
                char sz[8];
                std::snprintf(sz, sizeof sz, "\\u%04x", cp);
                strOut += sz;
            } else {
                strOut.append(strText, i, n);
            }
            i += n;
            continue;
        }
        switch (c) {
            case '"':
                strOut += "\\\"";
                break;
            case '\\':
                strOut += "\\\\";
                break;
            case '\b':
                strOut += "\\b";
                break;
            case '\f':
                strOut += "\\f";
                break;
            case '\n':
                strOut += "\\n";
                break;
            case '\r':
                strOut += "\\r";
                break;
            case '\t':
                strOut += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char sz[8];
                    std::snprintf(sz, sizeof sz, "\\u%04x", c);
                    strOut += sz;
                } else {
                    strOut += static_cast<char>(c);
                }
        }
        ++i;
    }
    return strOut + "\"";
}

std::string PrintableText(const std::string& strText) { return TerminalText(strText); }

std::string PrintableLines(const std::string& strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    std::size_t iStart = 0;
    while (iStart <= strText.size()) {
        std::size_t iEnd = strText.find_first_of("\t\n", iStart);
        if (iEnd == std::string::npos) iEnd = strText.size();
        strOut += TerminalText(strText.substr(iStart, iEnd - iStart));
        if (iEnd < strText.size()) strOut += strText[iEnd];
        iStart = iEnd + 1;
    }
    return strOut;
}

int TextColumns(const std::string& strText) {
    int iColumns = 0;
    ForEachChar(strText, [&](size_t, size_t, int iWidth) {
        iColumns += iWidth;
        return true;
    });
    return iColumns;
}

std::string CutToColumns(const std::string& strText, int iColumns) {
    size_t iEnd = 0;
    int iUsed = 0;
    ForEachChar(strText, [&](size_t i, size_t n, int iWidth) {
        if (iUsed + iWidth > iColumns) return false;
        iUsed += iWidth;
        iEnd = i + n;
        return true;
    });
    return strText.substr(0, iEnd);
}

}  // namespace parvane::cli
