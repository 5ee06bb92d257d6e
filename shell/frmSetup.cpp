// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmSetup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Inbox.h"
#include "PlainText.h"
#include "box/BoxProbe.h"
#include "config/ConfigWriter.h"

frmSetup::frmSetup(parvane::Inbox& inbox, const QString& strServerRoot, const QString& strBoxName,
                   QWidget* parent, bool fChange)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_inbox(inbox),
      m_fChange(fChange) {
    setWindowTitle(tr("Parvane Setup"));

    // Alt+S is Save's.
    lblServerRoot = new QLabel(tr("Server &root:"), this);
    txtServerRoot = new QLineEdit(strServerRoot, this);
    txtServerRoot->setPlaceholderText(QStringLiteral("https://server.example/inbox/"));
    txtServerRoot->setMinimumWidth(300);
    lblServerRoot->setBuddy(txtServerRoot);
    lblBoxName = new QLabel(tr("&Box name:"), this);
    txtBoxName = new QLineEdit(strBoxName, this);
    lblBoxName->setBuddy(txtBoxName);
    lblFound = new QLabel(this);
    lblFound->setWordWrap(true);
    lblFound->setTextFormat(Qt::PlainText);
    lblWhere = new QLabel(
        tr("Will be saved as %1").arg(QString::fromStdString(inbox.Location().strConfigFile)),
        this);
    lblWhere->setWordWrap(true);
    lblWhere->setTextFormat(Qt::PlainText);

    cmdCheck = new QPushButton(tr("&Check"), this);
    cmdCheck->setAutoDefault(false);
    cmdSave = new QPushButton(tr("&Save"), this);
    cmdSave->setDefault(true);
    cmdCancel = new QPushButton(tr("Cance&l"), this);
    cmdCancel->setAutoDefault(false);

    auto* pGrid = new QGridLayout(this);
    pGrid->addWidget(lblServerRoot, 0, 0);
    pGrid->addWidget(txtServerRoot, 0, 1);
    pGrid->addWidget(lblBoxName, 1, 0);
    pGrid->addWidget(txtBoxName, 1, 1);
    pGrid->addWidget(lblFound, 2, 0, 1, 2);
    pGrid->addWidget(lblWhere, 3, 0, 1, 2);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(cmdCheck);
    pButtons->addStretch();
    pButtons->addWidget(cmdSave);
    pButtons->addWidget(cmdCancel);
    pGrid->addLayout(pButtons, 4, 0, 1, 2);
    pGrid->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(txtServerRoot, txtBoxName);
    setTabOrder(txtBoxName, cmdCheck);
    setTabOrder(cmdCheck, cmdSave);
    setTabOrder(cmdSave, cmdCancel);
    connect(cmdCheck, &QPushButton::clicked, this, &frmSetup::cmdCheck_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmSetup::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    (strServerRoot.isEmpty() || !strBoxName.isEmpty() ? txtServerRoot : txtBoxName)->setFocus();
}

void frmSetup::cmdCheck_Click() {
    lblFound->setText(tr("Reading the box file..."));
    setEnabled(false);
    const parvane::BoxProbeResult result = parvane::ProbeBox(
        m_inbox, txtServerRoot->text().toStdString(), txtBoxName->text().toStdString());
    setEnabled(true);
    lblFound->setText(parvane::ShownPlain(result.strSummary));
    m_checked.emplace(txtServerRoot->text(), txtBoxName->text());
    m_fCheckFound = result.fFound;
}

bool frmSetup::SaveDespiteCheck() {
    if (!m_checked || m_fCheckFound ||
        *m_checked != std::make_pair(txtServerRoot->text(), txtBoxName->text()))
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    tr("Check did not find the box \"%1\" there:\n%2\n\nSave it all "
                       "the same?")
                        .arg(txtBoxName->text(), lblFound->text()),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* pSave = box.addButton(tr("Save &all the same"), QMessageBox::AcceptRole);
    QPushButton* pBack = box.addButton(tr("&Go back"), QMessageBox::RejectRole);
    box.setDefaultButton(pBack);
    box.setEscapeButton(pBack);
    box.exec();
    return box.clickedButton() == pSave;
}

void frmSetup::cmdSave_Click() {
    const std::string strRoot = txtServerRoot->text().toStdString();
    const std::string strBox = txtBoxName->text().toStdString();
    const std::string strProblem = parvane::CheckSetupValues(strRoot, strBox);
    if (!strProblem.empty()) {
        lblFound->setText(parvane::ShownPlain(strProblem));
        return;
    }
    if (!SaveDespiteCheck()) return;
    // Only a file that is there and lacks a value (or one being changed) is
    // replaced; a missing one is made, and one that appeared meanwhile is
    // left alone.
    const bool fReplace = m_fChange || m_inbox.LastConfigStatus() == parvane::ConfigStatus::Lacking;
    std::string strWhy;
    if (!parvane::SaveConfig(m_inbox.Location().strConfigFile, strRoot, strBox, fReplace,
                             &strWhy)) {
        m_inbox.Desktop().prompts.MsgBox(strWhy, parvane::kMsgTitle);
        return;
    }
    fSaved = true;
    accept();
}
