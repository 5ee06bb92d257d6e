// SPDX-License-Identifier: GPL-3.0-or-later
// Digest logins from an htdigest file ("user:realm:HA1", as Apache's
// `htdigest` writes it: HA1 is the MD5 of "user:realm:password" in hex), so
// that no password is kept in the clear. One realm for the whole file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace parvane::devserver {

class Htdigest {
public:
    using Digest = std::array<std::uint8_t, 16>;

    // False when the file cannot be read, holds no entry, or mixes realms.
    bool Load(const std::string& strFile, std::string& strError);
    const std::string& Realm() const { return m_strRealm; }
    std::optional<Digest> Find(const std::string& strUser) const;

private:
    std::string m_strRealm;
    std::map<std::string, Digest> m_users;
};

}  // namespace parvane::devserver
