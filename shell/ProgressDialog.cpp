// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressDialog.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>

#include "PlainText.h"

ProgressDialog::ProgressDialog(QWidget* pOwner, int iDelayMs)
    : m_pOwner(pOwner), m_iDelayMs(iDelayMs) {}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::Begin(const std::string& strName, bool fUpload) {
    m_dialog.reset();
    m_strLabel =
        (fUpload ? tr("Sending %1") : tr("Receiving %1")).arg(parvane::ShownPlain(strName));
    m_elapsed.start();
    m_fActive = true;
}

bool ProgressDialog::Update(std::int64_t iDone, std::int64_t iTotal) {
    if (!m_fActive) return true;
    if (!m_dialog) {
        if (m_elapsed.elapsed() < m_iDelayMs) return true;
        // Not modal: a modal progress dialog would handle events inside
        // setValue, in the middle of the transfer's own callbacks. The
        // transfer's wait handles them instead, and the inbox refuses new
        // gestures meanwhile.
        m_dialog = std::make_unique<QProgressDialog>(m_strLabel, tr("Cancel"), 0, 100, m_pOwner);
        m_dialog->setWindowTitle(QStringLiteral("Parvane"));
        // The document's name is plain text, never markup.
        auto* pLabel = new QLabel;
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setText(m_strLabel);
        m_dialog->setLabel(pLabel);
        // It comes up by itself in the middle of whatever the person is
        // typing elsewhere: it takes no activation and its Cancel no focus,
        // so a Space or Enter meant for another window cannot cancel. Cancel
        // takes a click, or Escape once the person has clicked the dialog.
        auto* pCancel = new QPushButton(tr("Cancel"));
        pCancel->setFocusPolicy(Qt::NoFocus);
        pCancel->setAutoDefault(false);
        pCancel->setDefault(false);
        m_dialog->setCancelButton(pCancel);
        m_dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    if (iTotal > 0) {
        m_dialog->setMaximum(100);
        m_dialog->setValue(
            static_cast<int>(std::clamp<std::int64_t>(iDone * 100 / iTotal, 0, 100)));
    } else {
        m_dialog->setMaximum(0);  // size unknown: a busy bar
    }
    return !m_dialog->wasCanceled();
}

void ProgressDialog::End() {
    m_fActive = false;
    m_dialog.reset();
}
