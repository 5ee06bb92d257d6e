// SPDX-License-Identifier: GPL-3.0-or-later
#include "CacheCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace parvane {

std::string EditedCopyName(const std::string& strName, int iNumber) {
    const std::string strMark =
        iNumber <= 1 ? std::string(" (edited)") : " (edited " + std::to_string(iNumber) + ")";
    const std::size_t iDot = strName.rfind('.');
    if (iDot == std::string::npos || iDot == 0) return strName + strMark;
    return strName.substr(0, iDot) + strMark + strName.substr(iDot);
}

bool SameFileContent(const std::string& strPathA, const std::string& strPathB) {
    struct stat stA {
    }, stB{};
    if (::stat(strPathA.c_str(), &stA) != 0 || ::stat(strPathB.c_str(), &stB) != 0) return false;
    if (stA.st_size != stB.st_size) return false;
    std::ifstream a(strPathA, std::ios::binary), b(strPathB, std::ios::binary);
    if (!a || !b) return false;
    char bufA[65536], bufB[65536];
    for (;;) {
        a.read(bufA, sizeof bufA);
        b.read(bufB, sizeof bufB);
        const std::streamsize nA = a.gcount(), nB = b.gcount();
        if (nA != nB || std::char_traits<char>::compare(bufA, bufB, std::size_t(nA)) != 0)
            return false;
        if (nA == 0 || !a || !b) return a.eof() && b.eof();
    }
}

KeptCopy KeepChangedCopy(const std::string& strTarget, const std::string& strFresh) {
    KeptCopy kept;
    struct stat st {};
    if (::lstat(strTarget.c_str(), &st) != 0) {
        if (errno != ENOENT) kept.strWhy = std::generic_category().message(errno);
        return kept;
    }
    // Nothing of the person's in an empty copy, nor in one the same as the
    // document.
    if (S_ISREG(st.st_mode) && (st.st_size == 0 || SameFileContent(strTarget, strFresh)))
        return kept;
    const std::size_t iSlash = strTarget.rfind('/');
    const std::string strFolder =
        iSlash == std::string::npos ? std::string(".") : strTarget.substr(0, iSlash);
    const std::string strName =
        iSlash == std::string::npos ? strTarget : strTarget.substr(iSlash + 1);
    for (int iNumber = 1; iNumber < 1000; ++iNumber) {
        const std::string strCandidate = strFolder + '/' + EditedCopyName(strName, iNumber);
        // link() never replaces: a name that came into being meanwhile is
        // passed over.
        if (::link(strTarget.c_str(), strCandidate.c_str()) == 0) {
            ::unlink(strTarget.c_str());
            kept.strKeptAs = strCandidate;
            return kept;
        }
        if (errno != EEXIST) {
            kept.strWhy = std::generic_category().message(errno);
            return kept;
        }
        if (SameFileContent(strCandidate, strTarget)) {
            kept.strKeptAs = strCandidate;  // kept before, as it is now
            return kept;
        }
    }
    kept.strWhy = "too many changed copies beside it";
    return kept;
}

}  // namespace parvane
