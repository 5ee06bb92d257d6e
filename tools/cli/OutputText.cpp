// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputText.h"

#include <locale.h>
#include <wchar.h>

#include <cstdio>

#include "lists/ShownText.h"

namespace parvane::cli {

namespace {

// The columns of one character, by the C library's tables for UTF-8
// whatever the program's own locale; a character it calls unprintable
// counts one, as a terminal shows a substitute for it.
int CharColumns(unsigned cp) {
    // Created once on first use and kept for the life of the program. If the system lacks this
    // locale, every character counts one column.
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (cp < 0x80 || !utf8) return 1;
    // uselocale changes the calling thread only, and the old locale is put back right after the
    // lookup, so the rest of the program does not notice.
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
        size_t n = 0;
        const unsigned cp = DecodeUtf8At(str, i, n);
        const int iColumns = n == 0 ? 1 : CharColumns(cp);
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
        size_t n = 0;
        const unsigned cp = DecodeUtf8At(strText, i, n);
        if (n == 0) {
            strOut += "\\ufffd";
            ++i;
            continue;
        }
        if (n > 1) {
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
        // Stops at the first character that does not fit, even if a narrower one follows: "a", a
        // two-column character and "b" cut to 2 columns give just "a". Combining marks take no
        // column, so those after the last fitting character stay with it. A negative iColumns
        // gives an empty text.
        if (iUsed + iWidth > iColumns) return false;
        iUsed += iWidth;
        iEnd = i + n;
        return true;
    });
    return strText.substr(0, iEnd);
}

}  // namespace parvane::cli
