// SPDX-License-Identifier: GPL-3.0-or-later
// The login dialog: a user name and a masked password. It checks nothing;
// fOK tells whether the user confirmed. One dialog serves one prompt. Given
// the server that asks, it says so above the boxes, the server's host on a
// line of its own, as browsers do.
#pragma once

#include <QDialog>
#include <array>

#include "Desktop.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QDialog {
    Q_OBJECT
public:
    // fOfferRemember: a keyring is there, so the dialog grows by the check
    // box "Remember in the keyring"; strNoKeyring: the build keeps logins but
    // no keyring answers, so the box is there greyed out, with this reason
    // under it; without either the dialog is exactly as designed. A question
    // after a login the server refused says so at the top and keeps the
    // user name, the password to type. strServer: the host (and port) that
    // asks, named under a sentence above the boxes, as browsers do.
    explicit frmLogin(QWidget* parent = nullptr, bool fOfferRemember = false,
                      const parvane::LoginQuestion& question = {}, const QString& strNoKeyring = {},
                      const QString& strServer = {});

    bool fOK = false;

    std::array<QLabel*, 2> lblLabels{};
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* chkRemember = nullptr;  // none unless offered; off by default
    QLabel* lblNoKeyring = nullptr;    // why chkRemember is greyed out, if it is
    QLabel* lblRejected = nullptr;     // after a refused login: "not accepted"
    QLabel* lblAsks = nullptr;         // the sentence; none without a server
    QLabel* lblServer = nullptr;       // the host under it
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
};
