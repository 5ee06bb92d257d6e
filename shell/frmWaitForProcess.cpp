// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmWaitForProcess.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QAccessible>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

#include "BreakableText.h"
#include "DesktopPlatform.h"

namespace {

// A pidfd becomes readable when the process ends and leaves it unreaped.
int OpenPidfd(pid_t hProcess) {
    if (hProcess <= 0) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, hProcess, 0));
}

}  // namespace

frmWaitForProcess::frmWaitForProcess(QWidget* pOwner)
    // A dialog with a border but no title bar; as a transient of its owner it
    // stays out of the taskbar.
    : QDialog(pOwner, Qt::Dialog | Qt::CustomizeWindowHint) {
    setWindowTitle(QString());
    setModal(true);

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);

    lbl = new QLabel(
        tr("When you are done using the external tool, click the Done button below to close this "
           "window."),
        Frame1);
    lbl->setObjectName("lbl");
    lbl->setAlignment(Qt::AlignCenter);
    lbl->setWordWrap(true);

    btnDone = new QPushButton(tr("&Done"), Frame1);
    btnDone->setObjectName("btnDone");
    btnDone->setDefault(true);
    connect(btnDone, &QPushButton::clicked, this, &frmWaitForProcess::btnDone_Click);

    ArrangeControls();

    tmrWait.setInterval(250);
    connect(&tmrWait, &QTimer::timeout, this, &frmWaitForProcess::tmrWait_Timer);
}

frmWaitForProcess::~frmWaitForProcess() { StopWatching(); }

void frmWaitForProcess::SetDocument(const QString& strName) {
    if (!lblDocument) {
        lblDocument = new QLabel(Frame1);
        lblDocument->setObjectName("lblDocument");
        lblDocument->setTextFormat(Qt::PlainText);
        lblDocument->setAlignment(Qt::AlignCenter);
        lblDocument->setWordWrap(true);
        QFont font = lblDocument->font();
        font.setBold(true);
        lblDocument->setFont(font);
    }
    lblDocument->setText(BreakableText(tr("\u201c%1\u201d is open.").arg(strName)));
    lblDocument->setAccessibleName(tr("%1 is open").arg(strName));
    // A reader says a dialog that comes by its name: the window has no title.
    setAccessibleName(lblDocument->accessibleName());
    ArrangeControls();
}

void frmWaitForProcess::ArrangeControls() {
    // The design: a 288 x 144 dialog, the frame 263 x 125 at 12, 4, the
    // text 241 wide at 16, 24 in it and the button 81 x 33 at 96, 72. The
    // document's line, when there is one, goes above and moves the rest
    // down by its height.
    const int iDocHeight = lblDocument ? lblDocument->heightForWidth(241) : 0;
    if (lblDocument) lblDocument->setGeometry(16, 12, 241, iDocHeight);
    const int iShift = lblDocument ? 12 + iDocHeight + 4 : 0;
    constexpr int kDesignLabelHeight = 33;
    const int iTextHeight = std::max(
        lbl->heightForWidth(241),
        lbl->fontMetrics()
            .boundingRect(QRect(0, 0, 241, 10000), Qt::AlignCenter | Qt::TextWordWrap, lbl->text())
            .height());
    // Text of more lines than the design's two starts higher, and whatever
    // still does not fit pushes the button and the dialog's bottom down.
    const int iExtra = std::max(0, iTextHeight - kDesignLabelHeight);
    const int iLabelTop = lblDocument ? iShift : 24 - std::min(iExtra, 16);
    const int iLabelHeight = std::max(kDesignLabelHeight, iTextHeight);
    const int iButtonHeight = std::max(33, btnDone->sizeHint().height());
    const int iButtonTop = std::max(72, iLabelTop + iLabelHeight + 8);
    const int iFrameHeight = std::max(125, iButtonTop + iButtonHeight + 20);
    lbl->setGeometry(16, iLabelTop, 241, iLabelHeight);
    btnDone->setGeometry(96, iButtonTop, 81, iButtonHeight);
    Frame1->setGeometry(12, 4, 263, iFrameHeight);
    setFixedSize(288, std::max(144, 4 + iFrameHeight + 15));
}

void frmWaitForProcess::changeEvent(QEvent* pEvent) {
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange)
        ArrangeControls();
}

void frmWaitForProcess::StartWait(pid_t hProcess) {
    StopWatching();
    m_hWaitProcess = hProcess;
    m_fEnded = false;
    m_pidfd = OpenPidfd(hProcess);
    if (m_pidfd >= 0) {
        // The event loop tells us when the process ends; nothing blocks.
        m_pWatch = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_pWatch, &QSocketNotifier::activated, this, [this] {
            m_fEnded = true;
            m_pWatch->setEnabled(false);
        });
    }
    tmrWait.start();
}

void frmWaitForProcess::StopWatching() {
    delete m_pWatch;
    m_pWatch = nullptr;
    if (m_pidfd >= 0) ::close(m_pidfd);
    m_pidfd = -1;
}

void frmWaitForProcess::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    // Said at once by a screen reader: the program waits for the person.
    // (On Wayland too, where the compositor places the dialog.)
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // On Wayland the compositor places the dialog over its parent.
    if (!parvane::CanPlaceOwnWindows()) return;
    QRect rcOwner;
    if (parentWidget() != nullptr) {
        rcOwner = parentWidget()->window()->frameGeometry();
    } else if (screen() != nullptr) {
        rcOwner = screen()->availableGeometry();
    }
    if (rcOwner.isValid()) move(rcOwner.center() - QPoint(width() / 2, height() / 2));
}

void frmWaitForProcess::tmrWait_Timer() {
    // The tick keeps its meaning: at most 250 ms after the process ended,
    // the dialog goes. A handle that cannot be watched never ends the wait.
    if (m_fEnded) {
        tmrWait.stop();
        hide();
    }
}

void frmWaitForProcess::btnDone_Click() { hide(); }
