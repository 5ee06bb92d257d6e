// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmOpenWith.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "PlainText.h"

frmOpenWith::frmOpenWith(const std::string& strDocName, std::vector<GioLauncher::App> apps,
                         QWidget* pParent)
    : QDialog(pParent), m_apps(std::move(apps)) {
    setWindowTitle(tr("Open With"));
    setObjectName(QStringLiteral("frmOpenWith"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pLabel = new QLabel(this);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setWordWrap(true);
    // The name's own "&" is no access key.
    pLabel->setText(tr("Open \u201c%1\u201d &with:")
                        .arg(parvane::ShownPlain(strDocName).replace(u'&', QStringLiteral("&&"))));
    pLayout->addWidget(pLabel);
    lstApps = new QListWidget(this);
    lstApps->setObjectName(QStringLiteral("lstApps"));
    lstApps->setAccessibleName(tr("Applications"));
    pLabel->setBuddy(lstApps);
    for (const GioLauncher::App& app : m_apps) lstApps->addItem(parvane::ShownPlain(app.strName));
    if (lstApps->count() > 0) lstApps->setCurrentRow(0);
    pLayout->addWidget(lstApps);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    pButtons->button(QDialogButtonBox::Open)->setText(tr("&Open"));
    pButtons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstApps, &QListWidget::itemActivated, this, &QDialog::accept);
    lstApps->setFocus();
}

std::string frmOpenWith::ChosenId() const {
    const int iRow = lstApps->currentRow();
    return iRow >= 0 && iRow < static_cast<int>(m_apps.size()) ? m_apps[iRow].strId : std::string();
}
