// The small modal dialog shown while an opened document is in use in another
// application. It closes by itself when that application's process ends, or
// when the user presses Done.
#pragma once

#include <sys/types.h>

#include <QDialog>
#include <QTimer>

class QFrame;
class QLabel;
class QPushButton;

// The whole number nearest to a quarter of the interval, an exact half going
// to the even neighbour (62 for 250).
int PollTimeoutFor(int iIntervalMs);

enum class ProcessWait { Ended, TimedOut, Failed };
// Waits up to iTimeoutMs for the process to end, without reaping it: the
// caller still owns it. A null or unknown process gives Failed.
ProcessWait WaitForProcessEnd(pid_t hProcess, int iTimeoutMs);

class frmWaitForProcess : public QDialog {
    Q_OBJECT
public:
    explicit frmWaitForProcess(QWidget* pOwner = nullptr);

    // Stores the process to wait on and starts polling it. Does not show the
    // dialog; the caller runs it modally right after.
    void StartWait(pid_t hProcess);

    QFrame* Frame1;
    QLabel* lbl;
    QPushButton* btnDone;
    QTimer tmrWait;

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void tmrWait_Timer();
    void btnDone_Click();

    pid_t hWaitProcess = 0;
};
