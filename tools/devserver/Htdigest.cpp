// SPDX-License-Identifier: GPL-3.0-or-later
#include "Htdigest.h"

#include <fstream>

namespace parvane::devserver {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Htdigest::Load(const std::string& strFile, std::string& strError) {
    std::ifstream in(strFile);
    if (!in) {
        strError = "cannot read " + strFile;
        return false;
    }
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        if (strLine.empty() || strLine[0] == '#') continue;
        const size_t iFirst = strLine.find(':');
        const size_t iSecond = iFirst == std::string::npos ? iFirst : strLine.find(':', iFirst + 1);
        if (iFirst == 0 || iSecond == std::string::npos || strLine.size() - iSecond - 1 != 32) {
            strError = strFile + ": not an htdigest line: " + strLine;
            return false;
        }
        const std::string strRealm = strLine.substr(iFirst + 1, iSecond - iFirst - 1);
        if (!m_strRealm.empty() && strRealm != m_strRealm) {
            strError = strFile + ": more than one realm";
            return false;
        }
        m_strRealm = strRealm;
        Digest digest{};
        for (size_t i = 0; i < digest.size(); ++i) {
            const int iHigh = HexValue(strLine[iSecond + 1 + 2 * i]);
            const int iLow = HexValue(strLine[iSecond + 2 + 2 * i]);
            if (iHigh < 0 || iLow < 0) {
                strError = strFile + ": not an htdigest line: " + strLine;
                return false;
            }
            digest[i] = static_cast<std::uint8_t>(iHigh * 16 + iLow);
        }
        m_users[strLine.substr(0, iFirst)] = digest;
    }
    if (m_users.empty()) {
        strError = strFile + " holds no login";
        return false;
    }
    return true;
}

std::optional<Htdigest::Digest> Htdigest::Find(const std::string& strUser) const {
    const auto it = m_users.find(strUser);
    if (it == m_users.end()) return std::nullopt;
    return it->second;
}

}  // namespace parvane::devserver
