// SPDX-License-Identifier: GPL-3.0-or-later
// The small modal dialog shown while an opened document is in use in another
// application. It closes by itself when that application's process ends, or
// when the user presses Done. The process is watched through its pidfd by the
// event loop, never by a blocking wait; the 250 ms tick is when the dialog
// looks at what the watch has seen.
#pragma once

#include <sys/types.h>

#include <QDialog>
#include <QTimer>

class QFrame;
class QLabel;
class QPushButton;
class QSocketNotifier;

class frmWaitForProcess : public QDialog {
    Q_OBJECT
public:
    explicit frmWaitForProcess(QWidget* pOwner = nullptr);
    ~frmWaitForProcess() override;

    // Stores the process to wait on and starts polling it. Does not show the
    // dialog; the caller runs it modally right after.
    void StartWait(pid_t hProcess);
    // Names the document waited for, in a line over the text (plain, whole,
    // wrapped): with two documents open, each dialog says which it is.
    void SetDocument(const QString& strName);

    QFrame* Frame1;
    QLabel* lbl;
    QLabel* lblDocument = nullptr;  // none until SetDocument
    QPushButton* btnDone;
    QTimer tmrWait;

    // Whether the watched process has been seen to end.
    bool ProcessEnded() const { return m_fEnded; }

protected:
    void showEvent(QShowEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void tmrWait_Timer();
    void btnDone_Click();
    void StopWatching();
    // Places the text and the button so the whole text shows, at any font
    // size; the dialog grows beyond its design size only when it must.
    void ArrangeControls();

    pid_t m_hWaitProcess = 0;
    int m_pidfd = -1;
    QSocketNotifier* m_pWatch = nullptr;
    bool m_fEnded = false;
};
