// SPDX-License-Identifier: GPL-3.0-or-later
// Small string and path helpers shared by the whole core.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// Joins two parts of a server path with one separator: "\" when the first
// part contains one anywhere, "/" otherwise. Nothing is trimmed.
std::string JoinPath(const std::string& strFirst, const std::string& strSecond);

// Joins a local folder and a name with "/": on this platform "\" is an
// ordinary character of a file name.
std::string JoinLocalPath(const std::string& strFolder, const std::string& strName);

// A copy of a when the flag is true, else of b.
template <class T>
T PickValue(bool fFlag, const T& a, const T& b) {
    return fFlag ? a : b;
}
inline std::string PickValue(bool fFlag, const char* a, const char* b) {
    return fFlag ? std::string(a) : std::string(b);
}

// The last component of a local path: after the last "/".
std::string FileNameFromPath(const std::string& strPath);
// The folder part of a local path: before the last "/" ("." when there is
// none, "/" for an entry of the root).
std::string FolderFromPath(const std::string& strPath);

// True when str begins with strPrefix, ASCII letters in either case.
bool StartsWithNoCase(std::string_view str, std::string_view strPrefix);
// str without the blanks and tabs before it, nor the blanks, tabs and line
// ends after it (a header line's value).
std::string Trim(std::string_view str);

// Why a name cannot be a document's name, in words for the user; "" when it
// can. A name must stand as one file inside a folder (not empty, not "." or
// "..", no "/") and be writable into a box file (no control character below
// 0x20: XML 1.0 forbids most of them, and readers refuse the whole file).
std::string FileNameProblem(const std::string& strName);
// True when FileNameProblem finds nothing.
bool IsPlainFileName(const std::string& strName);

// Reads a whole regular file into strOut. Anything else that has the name
// (a FIFO, a device, a folder) is not read: opening a FIFO would wait for a
// writer for ever. pstrWhy says why it could not be read.
bool ReadRegularFile(const std::string& strPath, std::string& strOut,
                     std::string* pstrWhy = nullptr);

// Why an entry of a box list cannot be used for a request, naming it, in
// words for the user; "" when it can. A box name follows the rule of the
// document names: one plain file name in the boxes folder, so that no
// request made for it reaches outside the server root (a server may decode
// "%2F" and resolve the dots of "../../elsewhere").
std::string BoxNameProblem(const std::string& strBoxName);

// Percent-encodes a name so that it stays one segment of a URL path: every
// byte but the unreserved ones (ALPHA DIGIT - . _ ~) becomes %XX, and a name
// of "." or ".." has its dots encoded too.
std::string EncodePathSegment(const std::string& strName);

// True when the root is a web address (http:// or https://, any letter case).
bool IsWebRoot(const std::string& strRoot);

}  // namespace parvane
