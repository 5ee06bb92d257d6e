// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Translation.h"
#include "lists/ShownText.h"

namespace parvane {

std::string JoinPath(const std::string& strFirst, const std::string& strSecond) {
    const char chSep = strFirst.find('\\') != std::string::npos ? '\\' : '/';
    if (!strFirst.empty() && strFirst.back() == chSep) return strFirst + strSecond;
    return strFirst + chSep + strSecond;
}

std::string JoinLocalPath(const std::string& strFolder, const std::string& strName) {
    if (!strFolder.empty() && strFolder.back() == '/') return strFolder + strName;
    return strFolder + '/' + strName;
}

std::string FileNameFromPath(const std::string& strPath) {
    const std::size_t iSep = strPath.rfind('/');
    if (iSep == std::string::npos) return strPath;
    return strPath.substr(iSep + 1);
}

std::string FolderFromPath(const std::string& strPath) {
    const std::size_t iSep = strPath.rfind('/');
    if (iSep == std::string::npos) return ".";
    if (iSep == 0) return "/";
    return strPath.substr(0, iSep);
}

bool StartsWithNoCase(std::string_view str, std::string_view strPrefix) {
    if (str.size() < strPrefix.size()) return false;
    auto lower = [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    };
    for (std::size_t i = 0; i < strPrefix.size(); ++i) {
        if (lower(str[i]) != lower(strPrefix[i])) return false;
    }
    return true;
}

std::string Trim(std::string_view str) {
    std::size_t iBegin = 0, iEnd = str.size();
    while (iBegin < iEnd && (str[iBegin] == ' ' || str[iBegin] == '\t')) ++iBegin;
    auto isTrailing = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (iEnd > iBegin && isTrailing(str[iEnd - 1])) --iEnd;
    return std::string(str.substr(iBegin, iEnd - iBegin));
}

std::string FileNameProblem(const std::string& strName) {
    if (strName.empty()) return Tr("a name must not be empty");
    if (strName == "." || strName == "..") return Tr("a name must not be \".\" or \"..\"");
    if (strName.find('/') != std::string::npos) return Tr("a name must not contain \"/\"");
    // Written into the box file as it is: bytes that are not UTF-8 would make
    // the file no well-formed XML for every reader.
    if (const std::size_t iBad = InvalidUtf8At(strName); iBad != std::string::npos) {
        static const char kHex[] = "0123456789ABCDEF";
        const auto ch = static_cast<unsigned char>(strName[iBad]);
        return Tr(
            "a name must be text in UTF-8 (it holds byte 0x%1, which is none: the name is "
            "in another encoding)",
            {{kHex[ch >> 4], kHex[ch & 0x0F]}});
    }
    for (unsigned char ch : strName) {
        if (ch < 0x20) {
            static const char kHex[] = "0123456789ABCDEF";
            return Tr(
                "a name must not contain control characters (it holds byte 0x%1): XML 1.0 "
                "forbids most of them, and other programs would refuse the whole box file",
                {{kHex[ch >> 4], kHex[ch & 0x0F]}});
        }
    }
    return {};
}

bool IsPlainFileName(const std::string& strName) { return FileNameProblem(strName).empty(); }

std::string BoxNameProblem(const std::string& strBoxName) {
    const std::string strProblem = FileNameProblem(strBoxName);
    if (strProblem.empty()) return {};
    return Tr("the box list entry '%1' is not a box name that can be used (%2)",
              {strBoxName, strProblem});
}

std::string EncodePathSegment(const std::string& strName) {
    static const char kHex[] = "0123456789ABCDEF";
    // A whole "." or ".." would be read as a step within the path.
    const bool fDotName = strName == "." || strName == "..";
    std::string strOut;
    strOut.reserve(strName.size() * 3);
    for (unsigned char ch : strName) {
        const bool fUnreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                                 (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '~' ||
                                 (ch == '.' && !fDotName);
        if (fUnreserved) {
            strOut += static_cast<char>(ch);
        } else {
            strOut += '%';
            strOut += kHex[ch >> 4];
            strOut += kHex[ch & 0x0F];
        }
    }
    return strOut;
}

bool ReadRegularFile(const std::string& strPath, std::string& strOut, std::string* pstrWhy) {
    auto fail = [&](const std::string& strWhy) {
        if (pstrWhy) *pstrWhy = strWhy;
        return false;
    };
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int hFile = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (hFile < 0) return fail(std::generic_category().message(errno));
    struct stat st {};
    if (::fstat(hFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(hFile);
        return fail(Tr("it is not a regular file"));
    }
    std::string strText;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(hFile, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int iError = errno;
            ::close(hFile);
            return fail(std::generic_category().message(iError));
        }
        if (n == 0) break;
        strText.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(hFile);
    strOut = std::move(strText);
    return true;
}

bool IsWebRoot(const std::string& strRoot) {
    return StartsWithNoCase(strRoot, "http://") || StartsWithNoCase(strRoot, "https://");
}

}  // namespace parvane
