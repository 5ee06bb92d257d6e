// SPDX-License-Identifier: GPL-3.0-or-later
// A place that keeps logins for the user (the desktop's keyring), asked
// only when the user chose to be remembered. The core knows it through
// this interface alone; the keyring library implements it.
#pragma once

#include <optional>
#include <string>

namespace parvane {

struct StoredLogin {
    std::string strUserName;
    std::string strPassword;
    bool fUnderRootOnly = false;  // found under the older key: the server root alone
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Whether the store can be used in this session at all.
    virtual bool IsAvailable() = 0;
    // The login kept for that server root and box, if any: two people of
    // one keyring on one server have a box each. A login kept by an older
    // version under the server root alone is the answer when the box has
    // none of its own (fUnderRootOnly then), so that it is not lost.
    virtual std::optional<StoredLogin> Find(const std::string& strServerRoot,
                                            const std::string& strBox) = 0;
    // Keeps the login under the server root, the box and its user name,
    // replacing the one of that root, box and user; the entry of
    // strReplacedUser (the user of a login it replaces) goes when that is
    // another user.
    virtual bool Store(const std::string& strServerRoot, const std::string& strBox,
                       const StoredLogin& login, const std::string& strReplacedUser) = 0;
};

}  // namespace parvane
