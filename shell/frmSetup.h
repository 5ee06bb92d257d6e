// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run set-up: the server root and the box name, a "Check" that
// reads that box file (with the login prompt as usual) and says what it
// found, and "Save" that writes the configuration. One dialog serves one
// start-up; fSaved tells whether a configuration was written.
#pragma once

#include <QDialog>

namespace parvane {
class Inbox;
}
class QLabel;
class QLineEdit;
class QPushButton;

class frmSetup : public QDialog {
    Q_OBJECT
public:
    // The texts start with what a configuration that lacks a value does hold.
    frmSetup(parvane::Inbox& inbox, const QString& strServerRoot, const QString& strBoxName,
             QWidget* parent = nullptr);

    bool fSaved = false;

    QLabel* lblServerRoot = nullptr;
    QLineEdit* txtServerRoot = nullptr;
    QLabel* lblBoxName = nullptr;
    QLineEdit* txtBoxName = nullptr;
    QLabel* lblFound = nullptr;  // what Check found, or why Save could not go on
    QLabel* lblWhere = nullptr;  // the file Save writes
    QPushButton* cmdCheck = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void cmdCheck_Click();
    void cmdSave_Click();

    parvane::Inbox& m_inbox;
};
