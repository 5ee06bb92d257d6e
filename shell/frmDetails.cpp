// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmDetails.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "BreakableText.h"
#include "DocDetailsModel.h"
#include "PlainText.h"

namespace {

// Text from the server, shown as text: never markup, never a link, cut when
// very long, and selectable for copying.
QLabel* ValueLabel(const QString& strText, QWidget* parent, const char* szName) {
    auto* pLabel = new QLabel(parent);
    pLabel->setObjectName(QString::fromLatin1(szName));
    // Set before the text: the default format guesses, and would render a value such as "<b>x</b>"
    // as markup.
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pLabel->setWordWrap(true);
    pLabel->setText(strText);
    return pLabel;
}

}  // namespace

frmDetails::frmDetails(const std::string& strName, const parvane::DocDetails* pDetails,
                       const std::string& strServerPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("Details"));
    const parvane::DocDetails none;
    const parvane::DocDetails& doc = pDetails ? *pDetails : none;
    auto* pForm = new QFormLayout;
    lblFileName =
        ValueLabel(ShownText(doc.fHasInfo ? doc.strFileName : strName), this, "lblFileName");
    lblDescription = ValueLabel(ShownText(doc.strDescription), this, "lblDescription");
    lblOwner = ValueLabel(ShownText(doc.strOwner), this, "lblOwner");
    lblSender = ValueLabel(ShownText(doc.strSender), this, "lblSender");
    lblSize = ValueLabel(ShownSize(doc.iSize), this, "lblSize");
    lblReceived = ValueLabel(ShownTime(doc.iReceived), this, "lblReceived");
    // The address as a person reads it (percent escapes decoded), wrapped
    // after its slashes and, in a very long name, inside it.
    const QString strReadable = QUrl::fromPercentEncoding(QByteArray::fromStdString(strServerPath));
    // Whole: a name of up to the server's longest file name and its folders.
    constexpr std::size_t kPathChars = 2048;
    lblPath = ValueLabel(
        BreakableText(
            parvane::ShownPlain(parvane::ShownValue(strReadable.toStdString(), kPathChars)), 40),
        this, "lblPath");
    pForm->addRow(tr("File name:"), lblFileName);
    pForm->addRow(tr("Description:"), lblDescription);
    pForm->addRow(tr("Owner:"), lblOwner);
    pForm->addRow(tr("Sender:"), lblSender);
    pForm->addRow(tr("Size:"), lblSize);
    pForm->addRow(tr("Received:"), lblReceived);
    pForm->addRow(tr("On the server:"), lblPath);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pButtons);
    setMinimumWidth(360);
    setMaximumWidth(640);
}
