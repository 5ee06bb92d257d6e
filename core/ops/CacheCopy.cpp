// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/CacheCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <system_error>

#include "Translation.h"

namespace parvane {

namespace {

// Whole microseconds, never 0: a file system that keeps only seconds loses
// the stamp, and its copies count as changed (kept, never lost).
long StampNanos(off_t iSize) {
    const auto iHash = static_cast<unsigned long long>(iSize) * 2654435761ULL;
    return static_cast<long>(1 + iHash % 999999) * 1000;
}

bool Stamped(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_mtim.tv_nsec == StampNanos(st.st_size);
}

}  // namespace

bool StampAsDownloaded(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) return false;
    struct timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ::time(nullptr);
    times[1].tv_nsec = StampNanos(st.st_size);
    return ::utimensat(AT_FDCWD, strPath.c_str(), times, 0) == 0;
}

bool IsAsDownloaded(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 && Stamped(st);
}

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
    // Nothing of the person's in an empty copy, in one as it was downloaded,
    // nor in one the same as the document.
    if (S_ISREG(st.st_mode) &&
        (st.st_size == 0 || Stamped(st) || SameFileContent(strTarget, strFresh)))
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
            // The person's own file now: writable, and never run by a click.
            if (S_ISREG(st.st_mode)) ::chmod(strCandidate.c_str(), (st.st_mode & 0666) | 0600);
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
    kept.strWhy = Tr("too many changed copies beside it");
    return kept;
}

}  // namespace parvane
