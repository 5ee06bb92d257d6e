#include "frmWaitForProcess.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <cerrno>

int PollTimeoutFor(int iIntervalMs) {
    const int iQuarter = iIntervalMs / 4;
    const int iRest = iIntervalMs % 4;  // in quarters: 2 is an exact half
    return iQuarter + ((iRest > 2 || (iRest == 2 && iQuarter % 2 != 0)) ? 1 : 0);
}

ProcessWait WaitForProcessEnd(pid_t hProcess, int iTimeoutMs) {
    if (hProcess <= 0) return ProcessWait::Failed;
    // A pidfd becomes readable when the process ends and leaves it unreaped.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, hProcess, 0));
    if (fd < 0) return ProcessWait::Failed;
    pollfd pfd{fd, POLLIN, 0};
    int iReady;
    do {
        iReady = ::poll(&pfd, 1, iTimeoutMs);
    } while (iReady < 0 && errno == EINTR);
    ::close(fd);
    if (iReady < 0) return ProcessWait::Failed;
    return iReady > 0 ? ProcessWait::Ended : ProcessWait::TimedOut;
}

frmWaitForProcess::frmWaitForProcess(QWidget* pOwner)
    // A dialog with a border but no title bar; as a transient of its owner it
    // stays out of the taskbar.
    : QDialog(pOwner, Qt::Dialog | Qt::CustomizeWindowHint) {
    setWindowTitle(QString());
    setModal(true);
    setFixedSize(288, 144);

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    Frame1->setGeometry(12, 4, 263, 125);

    lbl = new QLabel(
        "When you are done using the external tool, click the Done button below to close this "
        "window.",
        Frame1);
    lbl->setObjectName("lbl");
    lbl->setAlignment(Qt::AlignCenter);
    lbl->setWordWrap(true);
    lbl->setGeometry(16, 24, 241, 33);

    btnDone = new QPushButton("&Done", Frame1);
    btnDone->setObjectName("btnDone");
    btnDone->setGeometry(96, 72, 81, 33);
    btnDone->setDefault(true);
    connect(btnDone, &QPushButton::clicked, this, &frmWaitForProcess::btnDone_Click);

    tmrWait.setInterval(250);
    connect(&tmrWait, &QTimer::timeout, this, &frmWaitForProcess::tmrWait_Timer);
}

void frmWaitForProcess::StartWait(pid_t hProcess) {
    hWaitProcess = hProcess;
    tmrWait.start();
}

void frmWaitForProcess::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    QRect rcOwner;
    if (parentWidget() != nullptr) {
        rcOwner = parentWidget()->window()->frameGeometry();
    } else if (screen() != nullptr) {
        rcOwner = screen()->availableGeometry();
    }
    if (rcOwner.isValid()) move(rcOwner.center() - QPoint(width() / 2, height() / 2));
}

void frmWaitForProcess::tmrWait_Timer() {
    if (WaitForProcessEnd(hWaitProcess, PollTimeoutFor(tmrWait.interval())) == ProcessWait::Ended) {
        tmrWait.stop();
        hide();
    }
}

void frmWaitForProcess::btnDone_Click() { hide(); }
