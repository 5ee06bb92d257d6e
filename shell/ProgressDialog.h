// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a long transfer: a dialog with the file's name, the
// percentage and Cancel, shown only once a transfer has lasted a while.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "Desktop.h"

class QProgressDialog;
class QWidget;

class ProgressDialog : public parvane::TransferProgress {
    Q_DECLARE_TR_FUNCTIONS(ProgressDialog)

public:
    explicit ProgressDialog(QWidget* pOwner = nullptr, int iDelayMs = 1000);
    ~ProgressDialog() override;

    void Begin(const std::string& strName, bool fUpload) override;
    bool Update(std::int64_t iDone, std::int64_t iTotal) override;
    void End() override;

    // The dialog while one is shown, for tests.
    QProgressDialog* Dialog() const { return m_dialog.get(); }

private:
    QWidget* m_pOwner;
    int m_iDelayMs;
    QString m_strLabel;
    QElapsedTimer m_elapsed;
    bool m_fActive = false;
    std::unique_ptr<QProgressDialog> m_dialog;
};
