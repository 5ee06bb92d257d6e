// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "AccessibleAlert.h"
#include "Autostart.h"
#include "DesktopPlatform.h"
#include "DocsActions.h"
#include "DragDropBridge.h"
#include "DropQueue.h"
#include "ElidedLabel.h"
#include "ExitGate.h"
#include "Icons.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"
#include "LayoutRule.h"
#include "PlainText.h"
#include "SendFiles.h"
#include "TrayIcon.h"
#include "frmOpenWith.h"
#include "frmSetup.h"
#ifdef PARVANE_HAVE_KEYRING
#include "SecretServiceStore.h"
#endif

frmMain::frmMain(const QString& strAppPath, QWidget* parent)
    : QWidget(parent), m_prompts(this), m_launcher(this), m_progress(this) {
#ifdef PARVANE_HAVE_KEYRING
    m_keyring = std::make_unique<parvane::SecretServiceStore>();
#endif
    m_inbox = std::make_unique<parvane::Inbox>(
        parvane::DesktopServices{m_prompts, *this, m_pump, m_launcher, &m_progress},
        strAppPath.toStdString());

    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(Icons::DesignFolder());
    resize(441, 301);
    setMinimumSize(kMinimumSize);

    // Placed by hand, not by a Qt layout: the Tag letters move them.
    lvBoxes = new KeyedListView(this);
    lvBoxes->setObjectName(QStringLiteral("lvBoxes"));
    lvBoxes->setGeometry(0, 0, 441, 149);
    lvBoxes->setProperty("Tag", QStringLiteral("W"));
    lvBoxes->setDragEnabled(false);
    lvBoxes->setAccessibleName(tr("Boxes you can send to"));
    m_boxesModel = std::make_unique<KeyedListModel>(m_inbox->lvBoxes(), Icons::BoxImages());
    lvBoxes->SetListModel(m_boxesModel.get());

    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(5000);
    connect(tmrRefresh, &QTimer::timeout, this, &frmMain::tmrRefresh_Timer);

    picFullFolder = new QLabel(this);
    picFullFolder->setObjectName(QStringLiteral("picFullFolder"));
    picFullFolder->setPixmap(Icons::FullFolder().pixmap(QSize(36, 36), devicePixelRatioF()));
    picFullFolder->setGeometry(112, 88, 36, 36);
    picFullFolder->setProperty("Tag", QString());
    picFullFolder->hide();

    picEmptyFolder = new QLabel(this);
    picEmptyFolder->setObjectName(QStringLiteral("picEmptyFolder"));
    picEmptyFolder->setPixmap(Icons::EmptyFolder().pixmap(QSize(36, 36), devicePixelRatioF()));
    picEmptyFolder->setGeometry(68, 88, 36, 36);
    picEmptyFolder->setProperty("Tag", QString());
    picEmptyFolder->hide();

    lvDocs = new KeyedListView(this);
    lvDocs->setObjectName(QStringLiteral("lvDocs"));
    lvDocs->setGeometry(0, 152, 441, 149);
    lvDocs->setProperty("Tag", QStringLiteral("WH"));
    m_docsModel = std::make_unique<KeyedListModel>(m_inbox->lvDocs(), Icons::DocImages());
    lvDocs->SetListModel(m_docsModel.get());

    // Over the foot of lvDocs, so that neither list moves when it shows.
    lblOffline = new ElidedLabel(this);
    lblOffline->setObjectName(QStringLiteral("lblOffline"));
    // Said by a screen reader as it appears.
    ShowAsAlertToScreenReaders(*lblOffline);
    lblOffline->setGeometry(0, 301 - 20, 441, 20);
    lblOffline->setProperty("Tag", QStringLiteral("WT"));
    lblOffline->setTextFormat(Qt::PlainText);
    lblOffline->setContentsMargins(4, 0, 4, 0);
    lblOffline->setAutoFillBackground(true);
    lblOffline->setBackgroundRole(QPalette::ToolTipBase);
    lblOffline->setForegroundRole(QPalette::ToolTipText);
    // Clicks, double-clicks and drops go to the list beneath.
    lblOffline->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblOffline->hide();
    cmdLogin = new QPushButton(tr("&Log in\u2026"), this);
    cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
    cmdLogin->setProperty("Tag", QStringLiteral("LT"));
    cmdLogin->setGeometry(441 - 80, 301 - 22, 80, 22);
    cmdLogin->hide();
    connect(cmdLogin, &QPushButton::clicked, this, [this] { mnuLogin_Click(); });
    m_drops =
        std::make_unique<DropQueue>(*m_inbox, m_liDragged, [this] { RefreshAfterOwnOperation(); });
    ConnectDocsDragDrop(*lvDocs, *m_inbox, *m_drops, m_liDragged);
    ConnectBoxesDragDrop(*lvBoxes, *m_inbox, *m_drops, m_liDragged);
    m_sendFiles = new SendFiles(*this, *m_inbox, *lvBoxes, *m_drops);

    m_docsActions = new DocsActions(
        *this, *m_inbox, *lvDocs, *m_docsModel, *m_drops,
        {[this](const parvane::ListItem* pItem) { lvDocs_DblClick(pItem); },
         [this] { RefreshAfterOwnOperation(); }, [this] { m_sendFiles->Choose(std::string()); },
         [this](const parvane::ListItem* pItem) { OpenWith(pItem); }});

    // The keyboard goes from the boxes to the documents, then to the line
    // that says the box could not be read, when it shows.
    lblOffline->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(lvBoxes, lvDocs);
    QWidget::setTabOrder(lvDocs, lblOffline);

    mnuTaskBar = new QMenu(this);
    mnuShow = mnuTaskBar->addAction(tr("&Show Parvane"));
    // Into the own box, as a drop on the document list.
    mnuTBSendFile = mnuTaskBar->addAction(tr("Send a &file\u2026"));
    mnuLogin = mnuTaskBar->addAction(tr("&Log in\u2026"));
    mnuLogin->setVisible(false);
    mnuSettings = mnuTaskBar->addAction(tr("Setti&ngs\u2026"));
    mnuStartAtLogin = mnuTaskBar->addAction(tr("S&tart at login"));
    mnuStartAtLogin->setCheckable(true);
    mnuTBExit = mnuTaskBar->addAction(tr("E&xit"));
    // Read from the entry each time, so a change made by hand shows.
    connect(mnuTaskBar, &QMenu::aboutToShow, this,
            [this] { mnuStartAtLogin->setChecked(Autostart::IsEnabled()); });
    connect(mnuStartAtLogin, &QAction::triggered, this, &frmMain::mnuStartAtLogin_Click);
    connect(mnuShow, &QAction::triggered, this, &frmMain::mnuShow_Click);
    connect(mnuTBSendFile, &QAction::triggered, this,
            [this] { m_sendFiles->Choose(std::string()); });
    connect(mnuLogin, &QAction::triggered, this, &frmMain::mnuLogin_Click);
    connect(mnuSettings, &QAction::triggered, this, &frmMain::mnuSettings_Click);
    // In the window: the box list's menu holds the same entries.
    m_sendFiles->AddWindowActions({mnuLogin, mnuSettings});
    connect(mnuTBExit, &QAction::triggered, this, &frmMain::mnuTBExit_Click);

    m_exit = std::make_unique<ExitGate>(
        m_inbox->activity(), [this] { return m_drops->Pending() > 0; }, [this] { ExitNow(); },
        [this] { UpdateTaskBarIcon(TipText()); });
    // The session's end is never vetoed: the window then unloads, once the
    // inbox's work has ended.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        m_fUnloading = true;
        if (!m_exit->MayExitNow()) m_exit->Request();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_fUnloading = true;
        Unload();
    });

    UseNotificationBus(QDBusConnection::sessionBus());
    tmrRefresh->start();
}

void frmMain::AddTaskBarIcon(const QString& strTip) {
    m_pTray = std::make_unique<TrayIcon>(this, mnuTaskBar);
    // The user turning to the program is the sign that a login may be asked
    // again after a cancelled one.
    connect(m_pTray.get(), &TrayIcon::OwnerShown, this, [this] { m_inbox->AllowLoginPrompt(); });
    m_pTray->Add(strTip);
}

void frmMain::UpdateTaskBarIcon(const QString& strTip) {
    if (m_pTray) m_pTray->Update(strTip);
}

void frmMain::RemoveTaskBarIcon() {
    m_pTray.reset();  // takes the icon out of the notification area
}

void frmMain::ShowTaskBarMessage(const QString& strMessage) {
    if (m_pTray) m_pTray->ShowMessage(strMessage);
}

void frmMain::UseNotificationBus(const QDBusConnection& bus) {
    m_notices = std::make_unique<NotificationService>(bus);
    connect(m_notices.get(), &NotificationService::Invoked, this, &frmMain::ShowDocument);
}

frmMain::~frmMain() {
    // The views go before the models they show, the models before the
    // inbox's lists.
    delete m_docsActions;
    m_docsActions = nullptr;
    delete lvDocs;
    delete lvBoxes;
    lvDocs = lvBoxes = nullptr;
}

bool frmMain::Load() {
    m_iLastWidth = width();
    m_iLastHeight = height();
    const parvane::ConfigStatus status = m_inbox->LoadConfig();
    m_inbox->UseCredentialStore(m_keyring.get());
    m_prompts.SetOfferRemember([this] {
        QtPrompts::KeyringOffer offer;
        offer.fOffer = m_inbox->CanRememberLogin();
        // A build that keeps logins, on a desktop without a keyring.
        if (!offer.fOffer && m_keyring)
            offer.strWhyNot = tr("No keyring (Secret Service) answers on this desktop.");
        return offer;
    });
    m_prompts.SetLoginServer([this] { return ServerHost(m_inbox->strServerRoot()); });
    if ((status == parvane::ConfigStatus::Missing || status == parvane::ConfigStatus::Lacking) &&
        !OfferSetup()) {
        m_fUnloading = true;
        Unload();
        return false;
    }
    m_docsActions->LoadSettings(m_inbox->Location().strConfigFile);
    AddTaskBarIcon(strTitle());
    mnuTaskBar->hide();
    Refresh();
    return true;
}

bool frmMain::OfferSetup() {
    // After the configuration message: the set-up dialog, filled with what
    // a file that lacks a value holds. Without a configuration there is
    // nothing to show, so a Cancel asks whether to set up or to quit.
    for (;;) {
        frmSetup dialog(*m_inbox, QString::fromStdString(m_inbox->strServerRoot()),
                        QString::fromStdString(m_inbox->strMyBox()), this);
        dialog.exec();
        if (dialog.fSaved) {
            m_inbox->LoadConfigFrom(m_inbox->Location().strConfigFile, nullptr);
            return true;
        }
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(parvane::kMsgTitle),
                        tr("Parvane needs a server and a box to work with. Set them "
                           "up now, or quit Parvane?"),
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* pSetup = box.addButton(tr("&Set up\u2026"), QMessageBox::AcceptRole);
        QPushButton* pQuit = box.addButton(tr("&Quit"), QMessageBox::RejectRole);
        box.setDefaultButton(pSetup);
        box.setEscapeButton(pQuit);
        box.exec();
        if (box.clickedButton() != pSetup) return false;
    }
}

void frmMain::mnuSettings_Click() {
    // Not in the middle of an operation, nor inside a transfer's wait.
    if (m_inbox->IsBusy() || m_inbox->activity().IsTransferWaiting()) {
        Beep();
        return;
    }
    frmSetup dialog(*m_inbox, QString::fromStdString(m_inbox->strServerRoot()),
                    QString::fromStdString(m_inbox->strMyBox()), this, /*fChange=*/true);
    dialog.exec();
    if (!dialog.fSaved) return;
    if (m_inbox->ReloadConfig()) StartAfreshWithNewBox();
}

void frmMain::StartAfreshWithNewBox() {
    // As at start: what the new box holds is no news, and nothing of the
    // old box's failures is said of it.
    m_fBoxRead = false;
    m_notice = NewDocumentNotice();
    m_offline = parvane::OfflineHint();
    m_docsActions->BoxChanged();
    UpdateTaskBarIcon(strTitle());
    Refresh();
}

QString frmMain::ServerHost(const std::string& strServerRoot) {
    // The host and a port that is not the scheme's own; never a login that
    // the address may carry.
    QUrl url(QString::fromStdString(strServerRoot));
    if (url.host().isEmpty()) return {};
    url.setUserInfo(QString());
    const int iDefault = url.scheme() == QStringLiteral("https") ? 443 : 80;
    if (url.port(iDefault) == iDefault) url.setPort(-1);
    return url.authority();  // an IPv6 address in brackets
}

QString frmMain::strTitle() const { return QString::fromStdString(m_inbox->strTitle()); }

void frmMain::tmrRefresh_Timer() {
    if (m_inbox->activity().IsTransferWaiting()) return;
    Refresh();
}

void frmMain::Refresh() {
    // A refresh stays silent; only a run of failures shows, as a hint.
    m_fInRefresh = true;
    parvane::RefreshResult result = m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    // Refused again after a login was typed at the read's last prompt: that
    // login has not been tried yet, so once more now rather than at the
    // next tick.
    if (result.Failed() && result.iStatus == 401 && !m_inbox->IsLoginDeclined() &&
        !m_inbox->inet().UserName.empty())
        result = m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    m_fInRefresh = false;
    const auto now = parvane::OfflineHint::Clock::now();
    if (result.WasRead()) m_fBoxRead = true;
    m_offline.AfterRefresh(result, now);
    const bool fWasShown = !lblOffline->isHidden();
    const QString strLine = parvane::ShownPlain(m_offline.Line(now));
    const bool fChanged = strLine != lblOffline->text();
    lblOffline->setText(strLine);
    lblOffline->setVisible(m_offline.IsShown());
    if (m_offline.IsShown()) {
        lblOffline->raise();
        // A screen reader says the line when it appears, and hears of a
        // change of its words.
        if (fChanged) {
            QAccessibleEvent changed(lblOffline, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        }
        if (!fWasShown) {
            QAccessibleEvent alert(lblOffline, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }
    mnuLogin->setVisible(m_inbox->IsLoginDeclined());
    cmdLogin->setVisible(m_inbox->IsLoginDeclined());
    if (cmdLogin->isVisible()) cmdLogin->raise();
    m_docsActions->AfterRefresh(result);
    // The tray shows what this refresh found at once (and docks again if a
    // notification area came meanwhile).
    UpdateTaskBarIcon(TipText());
    // One sound for the documents that came: the notice's, where the
    // desktop plays it with the notice, else the desktop's own.
    const bool fSound = std::exchange(m_fSoundOwed, false);
    if (!NoticeNewDocuments(result, fSound) && fSound)
        m_sound.Play(DesktopSound::kNewDocuments, tr("New documents in the box"));
}

QString frmMain::TipText() const {
    // The box and its state: some hosts show nothing else of the icon.
    QString strTip = QString::fromStdString(m_offline.Tip(
        m_inbox->strTitle(), m_inbox->UnreadDocCount(), parvane::OfflineHint::Clock::now()));
    // First, so that the tray's cut never takes it.
    if (m_exit && m_exit->IsWaiting())
        return QCoreApplication::translate("ExitGate", kExitWaitingTip) + u'\n' + strTip;
    return strTip;
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The user's own close (close box, window menu, Alt+F4) hides the window
    // to the notification area; closing from code or at the session's end
    // unloads it.
    if (event->spontaneous() && !m_fUnloading && !qApp->isSavingSession()) {
        // Without a notification area a hidden window could never come
        // back: keep it in the taskbar instead.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            HideToTray();
        else
            showMinimized();
        event->ignore();
        return;
    }
    // Never while the inbox works: the unload would end the program inside
    // it, and every later question would close unanswered.
    if (!m_fUnloaded && !m_exit->MayExitNow()) {
        event->ignore();
        m_exit->Request();
        return;
    }
    event->accept();
    Unload();
}

void frmMain::Unload() {
    if (m_fUnloaded) return;
    m_fUnloaded = true;
    tmrRefresh->stop();
    RemoveTaskBarIcon();
    emit Unloaded();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isMinimized()) return;
    LayOutByTags(this, width() - m_iLastWidth, height() - m_iLastHeight);
    m_iLastWidth = width();
    m_iLastHeight = height();
}

void frmMain::HideToTray() { hide(); }

void frmMain::setVisible(bool fVisible) {
    // Hidden by any way (the close box, a click on the tray icon): the
    // client area's place is kept, the frame is the window manager's.
    // Where the compositor places every window (Wayland) there is no place
    // to keep: it comes back where the desktop puts it.
    if (!fVisible && isVisible() && parvane::CanPlaceOwnWindows())
        m_ptHiddenAt = geometry().topLeft();
    // Shown again from the notification area: where it was, not where the
    // window manager would place a new window. Asked for before the window
    // is mapped, so it never shows anywhere else first.
    if (fVisible && m_ptHiddenAt && !isVisible()) {
        // Asked of the window itself: a move to where Qt already believes
        // the window is would ask the window manager for nothing.
        if (QWindow* pWindow = windowHandle())
            pWindow->setPosition(*m_ptHiddenAt);
        else
            move(*m_ptHiddenAt);
        m_ptHiddenAt.reset();
    }
    QWidget::setVisible(fVisible);
}

void frmMain::ShowFromTray() {
    // setVisible keeps the window state; show() may restore it on some
    // platforms.
    setVisible(true);
}

void frmMain::BringToFront() {
    m_inbox->AllowLoginPrompt();
    ShowFromTray();
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void frmMain::StartHidden() {
    if (!m_pTray || !m_pTray->TrayPresent()) showMinimized();
}

void frmMain::mnuShow_Click() {
    m_inbox->AllowLoginPrompt();
    ShowFromTray();
}

void frmMain::mnuLogin_Click() {
    m_inbox->AllowLoginPrompt();
    // Asked at once; inside a transfer's wait the next tick asks.
    if (!m_inbox->activity().IsTransferWaiting()) Refresh();
}

void frmMain::mnuStartAtLogin_Click(bool fChecked) {
    QString strWhy;
    const QString strExecutable = QCoreApplication::applicationFilePath();
    const bool fDone = fChecked ? Autostart::Enable(Autostart::SourceEntryFor(strExecutable),
                                                    strExecutable, &strWhy)
                                : Autostart::Disable(&strWhy);
    if (!fDone)
        m_prompts.MsgBox((fChecked ? tr("Parvane cannot start at login: %1.")
                                   : tr("Parvane cannot stop starting at login: %1."))
                             .arg(strWhy)
                             .toStdString(),
                         parvane::kMsgTitle);
    mnuStartAtLogin->setChecked(Autostart::IsEnabled());
}

void frmMain::mnuTBExit_Click() { m_exit->Request(); }

void frmMain::ExitNow() {
    m_fUnloading = true;
    close();
    // A window that was never shown may not receive the close event.
    Unload();
}

void frmMain::lvDocs_DblClick(const parvane::ListItem* pItem) {
    const parvane::OpenResult result = m_inbox->DocsDblClick(pItem);
    if (result.status != parvane::OpenStatus::NothingSelected &&
        result.status != parvane::OpenStatus::Busy)
        RefreshAfterOwnOperation();
}

void frmMain::OpenWith(const parvane::ListItem* pItem) {
    if (!pItem) return;
    if (m_inbox->IsBusy()) {
        Beep();
        return;
    }
    // Carried by name: the list may change while the dialog is open.
    const std::string strName = pItem->Key;
    std::string strWhy;
    std::vector<GioLauncher::App> apps = m_launcher.AppsFor(strName, &strWhy);
    if (apps.empty()) {
        m_prompts.MsgBox(
            (strWhy.empty()
                 ? tr("No application on this computer is set up for documents like '%1'.")
                       .arg(QString::fromStdString(strName))
                 : tr("'%1' cannot be opened with another application: %2.")
                       .arg(QString::fromStdString(strName), QString::fromStdString(strWhy)))
                .toStdString(),
            parvane::kMsgTitle);
        return;
    }
    frmOpenWith dialog(strName, std::move(apps), this);
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenId().empty()) return;
    // Then opened as by a double-click, with that application.
    m_launcher.UseForNextOpen(dialog.ChosenId());
    lvDocs_DblClick(m_inbox->lvDocs().Item(strName));
    m_launcher.UseForNextOpen(std::string());
}

void frmMain::RefreshAfterOwnOperation() { Refresh(); }

bool frmMain::NoticeNewDocuments(const parvane::RefreshResult& result, bool fSound) {
    const QString strMessage = parvane::ShownPlain(m_notice.AfterRefresh(
        m_inbox->lvDocs(), m_fBoxRead, &m_inbox->docsListedHere(),
        [this](const std::string& strName) { return m_docsActions->SenderNow(strName); },
        result.status == parvane::RefreshStatus::Changed ? &result.docChanges : nullptr));
    if (strMessage.isEmpty()) return false;
    bool fTookSound = false;
    // One notice per refresh, in the place of the one before while that is
    // up; a click on it shows the (first) document it names.
    if (m_notices->IsAvailable()) {
        fTookSound = fSound && m_notices->PlaysSounds();
        constexpr int kPicture = 48;
        m_notices->Show({QStringLiteral("Parvane"), strMessage,
                         windowIcon().pixmap(QSize(kPicture, kPicture)).toImage(),
                         fTookSound ? QString::fromLatin1(DesktopSound::kNewDocuments) : QString(),
                         m_notice.Arrived().front()});
    } else {
        ShowTaskBarMessage(strMessage);
    }
    emit NoticeShown(strMessage);
    return fTookSound;
}

void frmMain::ShowDocument(const std::string& strKey, const QString& strToken) {
    // On Wayland only a token the desktop gave lets a window come to the
    // front; Qt's Wayland plugin takes it from here at the next activation.
    if (!strToken.isEmpty() && parvane::OnWayland())
        qputenv("XDG_ACTIVATION_TOKEN", strToken.toUtf8());
    BringToFront();
    m_docsActions->MakeCurrent(strKey);
}

void frmMain::SetIcon(parvane::WindowIcon icon) {
    m_icon = icon;
    setWindowIcon(Icons::ForWindow(icon));
}

void frmMain::SetCaption(const std::string& strCaption) {
    setWindowTitle(parvane::ShownPlain(strCaption));
}

void frmMain::Beep() {
    if (!DesktopSound::PlatformBeepIsSilent()) {
        QApplication::beep();
        return;
    }
    // The beep of a refresh (documents came) goes with its notice; any
    // other is the desktop's bell.
    if (m_fInRefresh)
        m_fSoundOwed = true;
    else
        m_sound.Play(DesktopSound::kBell, tr("Parvane is busy"));
}

parvane::UpdateResult frmMain::UpdateDocStatus(const std::string& strBoxName,
                                               const std::string& strDocName, bool fRemove,
                                               bool fNew) {
    return m_inbox->UpdateDocStatus(strBoxName, strDocName, fRemove, fNew);
}
std::string frmMain::GetDocument(const std::string& strPath, int iType) {
    return m_inbox->GetDocument(strPath, iType);
}
bool frmMain::ServerDocExists(const std::string& strFName) {
    return m_inbox->ServerDocExists(strFName);
}
std::string frmMain::GetFullDocPath(const std::string& strLocalPath) const {
    return m_inbox->GetFullDocPath(strLocalPath);
}
std::string frmMain::GetFullDocLogPath(const std::string& strLocalPath) const {
    return m_inbox->GetFullDocLogPath(strLocalPath);
}
std::string frmMain::GetFullBoxConfigPath(const std::string& strBoxName) const {
    return m_inbox->GetFullBoxConfigPath(strBoxName);
}
parvane::SendResult frmMain::CreateDocument(const std::string& strBox,
                                            const std::string& strFName) {
    return m_inbox->CreateDocument(strBox, strFName);
}
bool frmMain::UnreadDocs() const { return m_inbox->UnreadDocs(); }
void frmMain::NotifyUnread(bool fAreUnread) { m_inbox->NotifyUnread(fAreUnread); }
