// SPDX-License-Identifier: GPL-3.0-or-later
// The description of a document about to be sent: the core's sentence, the
// document and its box under it, a line to type in, and three ways out.
// OK sends with what was typed; "Send without description" (and Escape, and
// the close box) sends with an empty one; "Don't send" stops the sending.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class frmDescription : public QDialog {
    Q_OBJECT
public:
    frmDescription(QWidget* parent, const QString& strTitle, const QString& strPrompt,
                   const QString& strName, const QString& strBox);

    bool fDontSend = false;

    QLabel* lblPrompt = nullptr;
    QLabel* lblFor = nullptr;  // the document and its box, whole, wrapped
    QLineEdit* txtDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdNoDescription = nullptr;
    QPushButton* cmdDontSend = nullptr;
};
