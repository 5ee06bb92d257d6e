// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace parvane::devserver {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one path segment; false for a bad escape.
bool DecodeSegment(const std::string& strRaw, std::string& strOut) {
    strOut.clear();
    for (size_t i = 0; i < strRaw.size(); ++i) {
        if (strRaw[i] != '%') {
            strOut += strRaw[i];
            continue;
        }
        if (i + 2 >= strRaw.size()) return false;
        int iHigh = HexValue(strRaw[i + 1]);
        int iLow = HexValue(strRaw[i + 2]);
        if (iHigh < 0 || iLow < 0) return false;
        strOut += static_cast<char>(iHigh * 16 + iLow);
        i += 2;
    }
    return true;
}

std::string Trim(const std::string& str) {
    size_t b = str.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = str.find_last_not_of(" \t");
    return str.substr(b, e - b + 1);
}

}  // namespace

FileStore::FileStore(std::filesystem::path root) : m_root(std::move(root)) {
    // The umask can only be read by setting it, so it is cleared and put straight back. It belongs
    // to the whole process, so build the store before threads that create files. A umask of 022
    // gives mode 0644.
    mode_t iMask = umask(0);
    umask(iMask);
    m_iFileMode = 0666 & ~iMask;
}

ResolvedPath FileStore::Resolve(const std::string& strRawPath) const {
    ResolvedPath result;
    if (strRawPath.empty() || strRawPath[0] != '/') {
        result.iStatus = 400;
        return result;
    }
    result.path = m_root;
    result.fFolder = true;
    size_t iPos = 1;
    while (iPos <= strRawPath.size()) {
        size_t iEnd = strRawPath.find('/', iPos);
        if (iEnd == std::string::npos) iEnd = strRawPath.size();
        std::string strRaw = strRawPath.substr(iPos, iEnd - iPos);
        iPos = iEnd + 1;
        if (strRaw.empty()) continue;  // "//" or the trailing "/"
        std::string strName;
        // A NUL would fit in strName, but system calls stop at it and would open a file with a
        // shorter name.
        if (!DecodeSegment(strRaw, strName) || strName.find('\0') != std::string::npos) {
            result.iStatus = 400;
            return result;
        }
        // Tested after decoding, so "%2e%2e" is caught like "..". A name starting with "/" would
        // also make the /= below replace the whole path, root included.
        if (strName == "." || strName == ".." || strName.find('/') != std::string::npos) {
            result.iStatus = 403;
            return result;
        }
        result.path /= strName;
        result.fFolder = false;
    }
    if (!strRawPath.empty() && strRawPath.back() == '/') result.fFolder = true;
    return result;
}

// Joins inode, size and modification time in nanoseconds, in hex: inode 255, 16 bytes, written at
// second 1 gives "ff-10-3b9aca00", quotes included.
std::string FileStore::ETagOf(const struct stat& st) {
    char szTag[96];
    long long iNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    std::snprintf(
        szTag, sizeof szTag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(st.st_ino),
        static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(iNs));
    return szTag;
}

int FileStore::BeginPut(const std::filesystem::path& path, Upload& upload) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 405;
    std::filesystem::path parent = path.parent_path();
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 409;

    // Placed in the target's own folder so that the rename in Commit stays within one file system,
    // where it replaces the target in one step.
    std::string strTemplate =
        (parent / ("." + path.filename().string() + ".upload-XXXXXX")).string();
    int hFile = mkostemp(strTemplate.data(), O_CLOEXEC);
    if (hFile < 0) return errno == EACCES ? 403 : 500;
    // mkostemp creates the file with mode 0600, which the rename would carry over to the target.
    fchmod(hFile, m_iFileMode);
    upload.m_pStore = this;
    upload.m_fd = hFile;
    upload.m_target = path;
    upload.m_temp = strTemplate;
    return 0;
}

Upload::~Upload() { Abort(); }

void Upload::Abort() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        unlink(m_temp.c_str());
    }
}

bool Upload::Write(const char* pData, size_t cb) {
    // write may take fewer bytes than asked, so the rest is sent again. A failure sticks: later
    // calls write nothing and Commit answers 507.
    while (cb > 0 && !m_fWriteFailed) {
        ssize_t n = write(m_fd, pData, cb);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_fWriteFailed = true;
            break;
        }
        pData += n;
        cb -= static_cast<size_t>(n);
    }
    return !m_fWriteFailed;
}

PutResult Upload::Commit(const std::string& strIfMatch, const std::string& strIfNoneMatch) {
    PutResult result;
    if (m_fd < 0) return result;
    if (m_fWriteFailed) {
        Abort();
        result.iStatus = 507;
        return result;
    }
    std::lock_guard lock(m_pStore->m_commitMutex);

    struct stat st {};
    bool fExists = stat(m_target.c_str(), &st) == 0;
    std::string strCurrent = fExists ? FileStore::ETagOf(st) : std::string();
    // A missing file has an empty tag, so If-Match fails on it, while If-None-Match "*" passes and
    // thus means "create only".
    if ((!strIfMatch.empty() && !ETagListMatches(strIfMatch, strCurrent, false)) ||
        (!strIfNoneMatch.empty() && ETagListMatches(strIfNoneMatch, strCurrent, true))) {
        Abort();
        result.iStatus = 412;
        return result;
    }

    // Stamp every write with a time later than the previous one, so that the
    // tag changes even for two writes of the same size within a clock tick.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    long long iNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // With a last stamp of 1000 and a clock reading of 990 or 1000, the new stamp is 1001.
    if (iNs <= m_pStore->m_iLastStampNs) iNs = m_pStore->m_iLastStampNs + 1;
    m_pStore->m_iLastStampNs = iNs;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = iNs / 1000000000LL;
    times[0].tv_nsec = times[1].tv_nsec = iNs % 1000000000LL;
    futimens(m_fd, times);

    // Read from the temporary file before the rename, which keeps inode, size and modification
    // time, so this tag is the one a later GET computes.
    struct stat stNew {};
    if (fstat(m_fd, &stNew) != 0 || close(m_fd) != 0) {
        m_fd = -1;
        unlink(m_temp.c_str());
        return result;
    }
    m_fd = -1;
    if (rename(m_temp.c_str(), m_target.c_str()) != 0) {
        unlink(m_temp.c_str());
        return result;
    }
    result.iStatus = fExists ? 204 : 201;
    result.strETag = FileStore::ETagOf(stNew);
    return result;
}

// An empty strETag stands for "no file" and matches nothing, not even "*". The weak comparison
// ignores a "W/" prefix on either side; the strong one rejects a listed tag that has it.
bool ETagListMatches(const std::string& strHeader, const std::string& strETag, bool fWeakCompare) {
    if (Trim(strHeader) == "*") return !strETag.empty();
    if (strETag.empty()) return false;
    auto Opaque = [](const std::string& str) {
        return str.rfind("W/", 0) == 0 ? str.substr(2) : str;
    };
    size_t iPos = 0;
    while (iPos <= strHeader.size()) {
        size_t iEnd = strHeader.find(',', iPos);
        if (iEnd == std::string::npos) iEnd = strHeader.size();
        std::string strTag = Trim(strHeader.substr(iPos, iEnd - iPos));
        iPos = iEnd + 1;
        if (strTag.empty()) continue;
        if (fWeakCompare) {
            if (Opaque(strTag) == Opaque(strETag)) return true;
        } else if (strTag.rfind("W/", 0) != 0 && strTag == strETag) {
            return true;
        }
    }
    return false;
}

}  // namespace parvane::devserver
