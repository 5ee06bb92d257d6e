// SPDX-License-Identifier: GPL-3.0-or-later
#include "Htpasswd.h"

#include <crypt.h>

#include <cctype>
#include <fstream>
#include <memory>

namespace parvane::devserver {

bool Htpasswd::Load(const std::string& strFile, std::string& strError) {
    std::ifstream in(strFile);
    if (!in) {
        strError = "cannot read " + strFile;
        return false;
    }
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        if (strLine.empty() || strLine[0] == '#') continue;
        size_t iColon = strLine.find(':');
        if (iColon == std::string::npos || iColon == 0) continue;
        // A name listed twice keeps its last entry, and a second Load adds to the users already
        // there.
        m_users[strLine.substr(0, iColon)] = strLine.substr(iColon + 1);
    }
    return true;
}

bool Htpasswd::Check(const std::string& strUser, const std::string& strPassword) const {
    auto it = m_users.find(strUser);
    if (it == m_users.end()) return false;
    const std::string& strHash = it->second;
    // Only salted crypt formats; a hash crypt cannot read (MD5-apr1, SHA-1,
    // plain text) never matches.
    if (strHash.size() < 4 || strHash[0] != '$') return false;
    auto pData = std::make_unique<crypt_data>();
    // The stored hash also serves as the setting: crypt_r reads method and salt from its start, so
    // the same password gives the same string. A result starting with "*" marks a failure.
    const char* pszResult = crypt_r(strPassword.c_str(), strHash.c_str(), pData.get());
    if (!pszResult || pszResult[0] == '*') return false;
    std::string strResult = pszResult;
    if (strResult.size() != strHash.size()) return false;
    unsigned char iDiff = 0;  // constant time over the hash
    for (size_t i = 0; i < strHash.size(); ++i)
        iDiff |= static_cast<unsigned char>(strResult[i] ^ strHash[i]);
    return iDiff == 0;
}

bool Htpasswd::CheckAuthorization(const std::string& strAuthorization) const {
    size_t iSpace = strAuthorization.find(' ');
    if (iSpace == std::string::npos) return false;
    std::string strScheme = strAuthorization.substr(0, iSpace);
    for (char& c : strScheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (strScheme != "basic") return false;
    size_t iStart = strAuthorization.find_first_not_of(' ', iSpace);
    if (iStart == std::string::npos) return false;
    std::string strPair;
    if (!DecodeBase64(strAuthorization.substr(iStart), strPair)) return false;
    // Split at the first colon: "ann:a:b" is user "ann" with password "a:b".
    size_t iColon = strPair.find(':');
    if (iColon == std::string::npos) return false;
    return Check(strPair.substr(0, iColon), strPair.substr(iColon + 1));
}

bool DecodeBase64(const std::string& strIn, std::string& strOut) {
    strOut.clear();
    unsigned iBits = 0;
    int iCount = 0;
    size_t iPad = 0;
    for (char c : strIn) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ++iPad;
            continue;
        } else if (c == ' ' || c == '\t')
            continue;
        else
            return false;
        if (iPad) return false;  // data after padding
        // Each character adds six bits and a byte leaves once eight are there. "TWE=" gives 19,
        // 22, 4: after two characters 12 bits yield "M" and keep 4, after the third 10 bits yield
        // "a", and the 2 left over are dropped.
        iBits = (iBits << 6) | static_cast<unsigned>(v);
        iCount += 6;
        if (iCount >= 8) {
            iCount -= 8;
            strOut += static_cast<char>((iBits >> iCount) & 0xFF);
        }
    }
    return iPad <= 2;
}

}  // namespace parvane::devserver
