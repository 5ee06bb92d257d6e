// SPDX-License-Identifier: GPL-3.0-or-later
// The core's prompts as Qt dialogs: a message box with OK, an input box and
// the login dialog, all modal.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

#include "Desktop.h"

class QWidget;

class QtPrompts : public parvane::Prompts {
    Q_DECLARE_TR_FUNCTIONS(QtPrompts)

public:
    explicit QtPrompts(QWidget* pOwner = nullptr) : m_pOwner(pOwner) {}

    void MsgBox(const std::string& strPrompt, const std::string& strTitle) override;
    std::optional<std::string> AskNewName(const parvane::NameQuestion& question) override;
    parvane::DescriptionAnswer AskDescription(
        const parvane::DescriptionQuestion& question) override;
    // Each document's description is asked for.
    std::optional<std::string> GivenDescription() const override { return std::nullopt; }
    parvane::LoginAnswer ShowLogin(const parvane::LoginQuestion& question) override;
    parvane::LoginAnswer ShowLogin() { return ShowLogin(parvane::LoginQuestion{}); }
    // Whether the login dialog offers to remember the login (a keyring is
    // there), and if not, why, asked each time the dialog opens: not at
    // start, where the keyring's answer would hold up the window.
    struct KeyringOffer {
        bool fOffer = false;
        QString strWhyNot;  // "": the check box is left out altogether
    };
    void SetOfferRemember(std::function<KeyringOffer()> offer) {
        m_offerRemember = std::move(offer);
    }
    // The host the login dialog names as the one asking, asked each time it
    // opens.
    void SetLoginServer(std::function<QString()> server) { m_loginServer = std::move(server); }

    // A modal input box; std::nullopt when the user cancels.
    std::optional<std::string> InputBox(const QString& strPrompt, const std::string& strTitle,
                                        const std::string& strDefault);

private:
    // The dialogs' parent: keeps them out of the taskbar, even while the
    // main window is hidden.
    QWidget* m_pOwner;
    std::function<KeyringOffer()> m_offerRemember;
    std::function<QString()> m_loginServer;
};
