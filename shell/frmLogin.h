// SPDX-License-Identifier: GPL-3.0-or-later
// The login dialog: a user name and a masked password. It checks nothing;
// fOK tells whether the user confirmed. One dialog serves one prompt.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QDialog {
    Q_OBJECT
public:
    // fOfferRemember: a keyring is there, so the dialog grows by the check
    // box "Remember in the keyring"; without one it is exactly as designed.
    explicit frmLogin(QWidget* parent = nullptr, bool fOfferRemember = false);

    bool fOK = false;

    std::array<QLabel*, 2> lblLabels{};
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* chkRemember = nullptr;  // none unless offered; off by default
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
};
