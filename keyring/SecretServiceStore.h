// SPDX-License-Identifier: GPL-3.0-or-later
// Logins kept in the desktop's Secret Service (GNOME Keyring, KWallet...)
// through libsecret, one item per server root and user name. The secret is
// held by the service (encrypted on its disk); nothing is written here.
#pragma once

#include <optional>
#include <string>

#include "config/CredentialStore.h"

namespace parvane {

class SecretServiceStore : public CredentialStore {
public:
    // Available only when a Secret Service is on the session bus (running
    // or startable by the bus); decided once, at the first question.
    bool IsAvailable() override;
    std::optional<StoredLogin> Find(const std::string& strServerRoot,
                                    const std::string& strBox) override;
    bool Store(const std::string& strServerRoot, const std::string& strBox,
               const StoredLogin& login, const std::string& strReplacedUser) override;

private:
    static std::string KeyFor(const std::string& strServerRoot);

    std::optional<bool> m_fAvailable;
};

}  // namespace parvane
