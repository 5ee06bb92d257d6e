// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmDescription.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BreakableText.h"

namespace {
// The widest the labels of a prompt grow, in pixels.
constexpr int kMaxTextWidth = 420;
}  // namespace

frmDescription::frmDescription(QWidget* parent, const QString& strTitle, const QString& strPrompt,
                               const QString& strName, const QString& strBox)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(strTitle);
    auto* pLayout = new QVBoxLayout(this);

    // Plain text, and no buddy: an "&" in a file name is a character, not
    // an access key.
    lblPrompt = new QLabel(this);
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setWordWrap(true);
    lblPrompt->setText(BreakableText(strPrompt));
    lblPrompt->setMaximumWidth(kMaxTextWidth);
    pLayout->addWidget(lblPrompt);

    // Two files dropped at once give two prompts: this line tells them apart.
    lblFor = new QLabel(this);
    lblFor->setObjectName(QStringLiteral("lblFor"));
    lblFor->setTextFormat(Qt::PlainText);
    lblFor->setWordWrap(true);
    lblFor->setMaximumWidth(kMaxTextWidth);
    lblFor->setText(BreakableText(tr("%1, for the box \"%2\"").arg(strName, strBox)));
    pLayout->addWidget(lblFor);

    txtDescription = new QLineEdit(this);
    txtDescription->setAccessibleName(strPrompt);
    pLayout->addWidget(txtDescription);

    auto* pButtons = new QDialogButtonBox(this);
    cmdOK = pButtons->addButton(QDialogButtonBox::Ok);
    // Qt's own OK has no access key.
    cmdOK->setText(tr("&OK"));
    cmdNoDescription =
        pButtons->addButton(tr("Send &without description"), QDialogButtonBox::RejectRole);
    cmdDontSend = pButtons->addButton(tr("&Don't send"), QDialogButtonBox::DestructiveRole);
    cmdOK->setDefault(true);
    cmdNoDescription->setAutoDefault(false);
    cmdDontSend->setAutoDefault(false);
    pLayout->addWidget(pButtons);

    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmdDontSend, &QPushButton::clicked, this, [this] {
        fDontSend = true;
        reject();
    });

    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    txtDescription->setFocus();
}
