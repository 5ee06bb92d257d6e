// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up: the server root and the box name, a "Check" that reads that
// box file (with the login prompt as usual) and says what it found, and
// "Save" that writes the configuration; Save after a Check that found no box
// asks first. It serves the first run and, filled in, "Settings…"; one
// dialog serves one use; fSaved tells whether a configuration was written.
#pragma once

#include <QDialog>
#include <optional>
#include <utility>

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
    // fChange: the configuration is there and may be replaced (Settings).
    frmSetup(parvane::Inbox& inbox, const QString& strServerRoot, const QString& strBoxName,
             QWidget* parent = nullptr, bool fChange = false);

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

    // Whether Save should go on with values that Check did not find a box for.
    bool SaveDespiteCheck();

    parvane::Inbox& m_inbox;
    bool m_fChange = false;
    // The last Check: the values it read and whether it found a box file.
    std::optional<std::pair<QString, QString>> m_checked;
    bool m_fCheckFound = false;
};
