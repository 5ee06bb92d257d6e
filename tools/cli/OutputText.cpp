#include "OutputText.h"

#include <cstdio>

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
            strOut.append(strText, i, n);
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

std::string PrintableText(const std::string& strText) {
    std::string strOut = strText;
    for (char& c : strOut) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return strOut;
}

}  // namespace parvane::cli
