// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: holds the inbox for the whole run, shows its two lists,
// refreshes them every 5000 ms, hides to the notification area on close and
// ends from the icon's menu.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "Desktop.h"
#include "DesktopSound.h"
#include "GioLauncher.h"
#include "Inbox.h"
#include "NewDocumentNotice.h"
#include "NotificationService.h"
#include "ProgressDialog.h"
#include "QtEventPump.h"
#include "QtPrompts.h"
#include "lists/OfflineHint.h"

class DocsActions;
class DropQueue;
class ExitGate;
class ElidedLabel;
class KeyedListModel;
class KeyedListView;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class SendFiles;
class TrayIcon;

class frmMain : public QWidget, public parvane::WindowFace {
    Q_OBJECT
public:
    explicit frmMain(const QString& strAppPath, QWidget* parent = nullptr);
    ~frmMain() override;

    // The start-up sequence; the caller shows the window afterwards. False
    // when the person chose to quit at the first-run set-up: the program
    // should end without showing it.
    bool Load();

    // The inbox operations the window offers.
    parvane::UpdateResult UpdateDocStatus(const std::string& strBoxName,
                                          const std::string& strDocName, bool fRemove, bool fNew);
    std::string GetDocument(const std::string& strPath, int iType);
    bool ServerDocExists(const std::string& strFName);
    std::string GetFullDocPath(const std::string& strLocalPath) const;
    std::string GetFullDocLogPath(const std::string& strLocalPath) const;
    std::string GetFullBoxConfigPath(const std::string& strBoxName) const;
    parvane::SendResult CreateDocument(const std::string& strBox, const std::string& strFName);
    bool UnreadDocs() const;
    void NotifyUnread(bool fAreUnread);

    // Shows the window as it was: a minimized window stays minimized.
    void ShowFromTray();
    // Another start of the program asked for the window: shown, restored,
    // raised and made active, as the tray's click does.
    void BringToFront();
    // In place of show() at a start in the tray: the window stays hidden,
    // or minimized where there is no notification area to come back from.
    void StartHidden();
    // Brings the window to the front with that document the current one
    // (a click on a notice about it). strToken: the desktop's activation
    // token that came with the click, or "".
    void ShowDocument(const std::string& strKey, const QString& strToken);
    void setVisible(bool fVisible) override;

    // WindowFace
    parvane::WindowIcon Icon() const override { return m_icon; }
    void SetIcon(parvane::WindowIcon icon) override;
    void SetCaption(const std::string& strCaption) override;
    void Beep() override;

    parvane::Inbox& inbox() { return *m_inbox; }
    // What the login dialog names as the server asking: the server root's
    // host, and its port when not the scheme's own.
    static QString ServerHost(const std::string& strServerRoot);
    // The desktop's notification service the notices go to (the session
    // bus's unless told another bus).
    NotificationService& Notices() { return *m_notices; }
    void UseNotificationBus(const QDBusConnection& bus);
    QString strTitle() const;
    KeyedListView* lvBoxes = nullptr;
    KeyedListView* lvDocs = nullptr;
    QLabel* picFullFolder = nullptr;
    QLabel* picEmptyFolder = nullptr;
    QTimer* tmrRefresh = nullptr;
    // The notification-area icon's pop-up menu.
    QMenu* mnuTaskBar = nullptr;
    QAction* mnuShow = nullptr;
    QAction* mnuTBSendFile = nullptr;    // "Send a file…" into the own box
    QAction* mnuLogin = nullptr;         // shown after a cancelled login prompt
    QAction* mnuSettings = nullptr;      // the set-up dialog, filled in; also in lvBoxes' menu
    QAction* mnuStartAtLogin = nullptr;  // checkable: the autostart entry
    QAction* mnuTBExit = nullptr;
    // The line over the foot of lvDocs saying the box could not be read.
    ElidedLabel* lblOffline = nullptr;
    // Beside it after a cancelled login prompt: the way to log in from the
    // window itself.
    QPushButton* cmdLogin = nullptr;

    // The client size at the last layout.
    QSize LastSize() const { return QSize(m_iLastWidth, m_iLastHeight); }

    // The refresh tick (tmrRefresh's timeout).
    void tmrRefresh_Timer();

    // The window's icon in the notification area: put in by Load with the
    // window's icon and the tip, set again from them at each update (shown
    // anew if the area lost it), taken out at the unload. The window owns it;
    // destroyed without an unload, it takes the icon along.
    void AddTaskBarIcon(const QString& strTip);
    void UpdateTaskBarIcon(const QString& strTip);
    void RemoveTaskBarIcon();
    // The icon between Add and Remove, else nullptr.
    TrayIcon* TaskBarIcon() const { return m_pTray.get(); }

    // Drops waiting for the inbox to be free.
    DropQueue& Drops() { return *m_drops; }
    // Exit, which waits for the inbox's work to end.
    ExitGate& Exit() { return *m_exit; }
    // The details, the context menu and the views of lvDocs.
    DocsActions& Docs() { return *m_docsActions; }
    // "Send a file…", and lvBoxes's context menu.
    SendFiles& Sending() { return *m_sendFiles; }

    // The smallest client size at which both lists still show a row of
    // items and a scroll bar.
    static constexpr QSize kMinimumSize{240, 240};

signals:
    // The window has unloaded: the program should end.
    void Unloaded();
    // A notice about arrived documents was given (by the desktop's
    // notification service, else at the tray icon).
    void NoticeShown(const QString& strMessage);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mnuShow_Click();
    void mnuLogin_Click();
    void mnuSettings_Click();
    void mnuStartAtLogin_Click(bool fChecked);
    void mnuTBExit_Click();
    // A refresh of the own box, and what the window shows of its outcome.
    void Refresh();
    // The tip for the tray: the title, or the offline hint.
    QString TipText() const;
    void Unload();
    // The exit the gate let through: the window closes and unloads.
    void ExitNow();
    // The first-run set-up, when the configuration is missing or lacks a
    // value; after a Cancel, the set-up again or the end. False: end.
    bool OfferSetup();
    // After Settings changed the box or the server: a start afresh.
    void StartAfreshWithNewBox();
    // pItem: the item under the double-click, or nullptr.
    void lvDocs_DblClick(const parvane::ListItem* pItem);
    // "Open with…": an application chosen for that document, then opened.
    void OpenWith(const parvane::ListItem* pItem);
    // The notice for documents the last refresh (result) found unread; fSound: it
    // should sound the beep the refresh owes. Whether it took the sound.
    bool NoticeNewDocuments(const parvane::RefreshResult& result, bool fSound);
    // After the user's own operation: the own box as the server now holds it.
    void RefreshAfterOwnOperation();
    void HideToTray();
    // A passing message at the tray icon (the notices' fallback).
    void ShowTaskBarMessage(const QString& strMessage);

    int m_iLastWidth = 0;
    int m_iLastHeight = 0;
    // The key of the document being dragged out of lvDocs, if one is.
    std::optional<std::string> m_liDragged;
    bool m_fBoxRead = false;    // a refresh has read the box: news can be told
    bool m_fUnloading = false;  // our own unload or the session's end: let the close through
    bool m_fUnloaded = false;
    // Where the window was when it went to the notification area.
    std::optional<QPoint> m_ptHiddenAt;
    parvane::WindowIcon m_icon = parvane::WindowIcon::Design;
    NewDocumentNotice m_notice;
    std::unique_ptr<NotificationService> m_notices;
    DesktopSound m_sound;
    bool m_fInRefresh = false;
    bool m_fSoundOwed = false;  // a beep of this refresh not yet heard
    parvane::OfflineHint m_offline;

    QtPrompts m_prompts;
    // The desktop's keyring for remembered logins; none in a build without it.
    std::unique_ptr<parvane::CredentialStore> m_keyring;
    QtEventPump m_pump;
    GioLauncher m_launcher;
    ProgressDialog m_progress;
    std::unique_ptr<parvane::Inbox> m_inbox;
    // After the inbox, so they stop observing its lists before it goes.
    std::unique_ptr<KeyedListModel> m_boxesModel;
    std::unique_ptr<KeyedListModel> m_docsModel;
    std::unique_ptr<DropQueue> m_drops;
    std::unique_ptr<ExitGate> m_exit;      // after the drops it waits for
    DocsActions* m_docsActions = nullptr;  // a child of the window
    SendFiles* m_sendFiles = nullptr;      // a child of the window
    // Last, so it goes first: a click on it reaches the inbox.
    std::unique_ptr<TrayIcon> m_pTray;
};
