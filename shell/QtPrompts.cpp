// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrompts.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <memory>

#include "BreakableText.h"
#include "PlainText.h"
#include "frmDescription.h"
#include "frmLogin.h"

void QtPrompts::MsgBox(const std::string& strPrompt, const std::string& strTitle) {
    QMessageBox box(QMessageBox::NoIcon, parvane::ShownPlain(strTitle),
                    parvane::ShownPlain(strPrompt), QMessageBox::Ok, m_pOwner);
    parvane::MakePlain(box);
    box.exec();
}

std::optional<std::string> QtPrompts::AskNewName(const parvane::NameQuestion& question) {
    return InputBox(parvane::ShownPlain(question.strPrompt), question.strTitle,
                    question.strDefault);
}

parvane::DescriptionAnswer QtPrompts::AskDescription(const parvane::DescriptionQuestion& question) {
    frmDescription dialog(
        m_pOwner, parvane::ShownPlain(question.strTitle), parvane::ShownPlain(question.strPrompt),
        parvane::ShownPlain(question.strName), parvane::ShownPlain(question.strBox));
    const bool fAccepted = dialog.exec() == QDialog::Accepted;
    parvane::DescriptionAnswer answer;
    answer.fSend = !dialog.fDontSend;
    if (fAccepted) answer.strDescription = dialog.txtDescription->text().toStdString();
    return answer;
}

std::optional<std::string> QtPrompts::InputBox(const QString& strPrompt,
                                               const std::string& strTitle,
                                               const std::string& strDefault) {
    // A question, not a window to keep: a title and a close box, no
    // minimise or maximise button, and a size fixed to its contents.
    QInputDialog dialog(m_pOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(parvane::ShownPlain(strTitle));
    // A long name in the sentence wraps instead of widening the dialog.
    dialog.setLabelText(BreakableText(strPrompt));
    parvane::MakePlain(dialog);
    dialog.setTextValue(QString::fromStdString(strDefault));
    dialog.setInputMode(QInputDialog::TextInput);
    // Qt's own buttons have no access keys.
    dialog.setOkButtonText(tr("&OK"));
    dialog.setCancelButtonText(tr("&Cancel"));
    dialog.adjustSize();
    // No access key in the sentence: an "&" in a file name is a character.
    for (QLabel* pLabel : dialog.findChildren<QLabel*>()) {
        pLabel->setBuddy(nullptr);
        pLabel->setWordWrap(true);
        pLabel->setMaximumWidth(420);
    }
    // Without the buddy, the field is named by the sentence for a screen
    // reader.
    for (QLineEdit* pField : dialog.findChildren<QLineEdit*>())
        pField->setAccessibleName(strPrompt);
    // The dialog's own layout would otherwise let the width grow again.
    dialog.adjustSize();
    if (QLayout* pLayout = dialog.layout()) pLayout->setSizeConstraint(QLayout::SetFixedSize);
    dialog.setFixedSize(dialog.size());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

parvane::LoginAnswer QtPrompts::ShowLogin(const parvane::LoginQuestion& question) {
    const KeyringOffer offer = m_offerRemember ? m_offerRemember() : KeyringOffer{};
    auto dialog = std::make_unique<frmLogin>(m_pOwner, offer.fOffer, question, offer.strWhyNot,
                                             m_loginServer ? m_loginServer() : QString());
    dialog->exec();
    parvane::LoginAnswer answer;
    answer.fOK = dialog->fOK;
    if (answer.fOK) {
        answer.strUserName = dialog->txtUserName->text().toStdString();
        answer.strPassword = dialog->txtPassword->text().toStdString();
        answer.fRemember = dialog->chkRemember && dialog->chkRemember->isChecked();
    }
    return answer;
}
