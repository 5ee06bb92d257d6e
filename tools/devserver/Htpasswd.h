// SPDX-License-Identifier: GPL-3.0-or-later
// Basic authentication against an htpasswd file (bcrypt or SHA-crypt
// entries, as `htpasswd -B` or `-5` write them), checked with crypt_r.
#pragma once

#include <map>
#include <string>

namespace parvane::devserver {

class Htpasswd {
public:
    // False when the file cannot be read; strError says why.
    bool Load(const std::string& strFile, std::string& strError);

    // strAuthorization is the Authorization header as received.
    bool CheckAuthorization(const std::string& strAuthorization) const;
    bool Check(const std::string& strUser, const std::string& strPassword) const;

private:
    std::map<std::string, std::string> m_users;  // user name -> hash
};

// Standard base64 (RFC 4648), padding optional; false for bad input.
bool DecodeBase64(const std::string& strIn, std::string& strOut);

}  // namespace parvane::devserver
