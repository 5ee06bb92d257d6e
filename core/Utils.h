// Small string and path helpers shared by the whole core.
#pragma once

#include <string>

namespace parvane {

// Joins two parts of a server or local path with one separator: "\" when the
// first part contains one anywhere, "/" otherwise. Nothing is trimmed.
std::string JoinPath(const std::string& strFirst, const std::string& strSecond);

// A copy of a when the flag is true, else of b.
template <class T>
T PickValue(bool fFlag, const T& a, const T& b) {
    return fFlag ? a : b;
}
inline std::string PickValue(bool fFlag, const char* a, const char* b) {
    return fFlag ? std::string(a) : std::string(b);
}

// The last component of a local path: after the last "\", or, only when the
// path holds no backslash, after the last "/".
std::string FileNameFromPath(const std::string& strPath);

// True for a name that can stand as one file inside a folder: not empty, not
// "." or "..", and without "/", "\" or NUL.
bool IsPlainFileName(const std::string& strName);

// Percent-encodes a name so that it stays one segment of a URL path: every
// byte but the unreserved ones (ALPHA DIGIT - . _ ~) becomes %XX, and a name
// of "." or ".." has its dots encoded too.
std::string EncodePathSegment(const std::string& strName);

// True when the root is a web address (http:// or https://, any letter case).
bool IsWebRoot(const std::string& strRoot);

}  // namespace parvane
