// SPDX-License-Identifier: GPL-3.0-or-later
// Sending without a drag: "Send a file…" chooses files in a file dialog and
// hands them on as a drop of those files would go (the same prompts, the
// same queue), into the own box or into a box of lvBoxes. Also lvBoxes's
// context menu, which offers it for the box at hand.
#pragma once

#include <QList>
#include <QObject>
#include <string>

class DropQueue;
class KeyedListView;
class QAction;
class QMenu;
class QModelIndex;
class QPoint;
class QWidget;

namespace parvane {
class Inbox;
}

class SendFiles : public QObject {
    Q_OBJECT
public:
    SendFiles(QWidget& window, parvane::Inbox& inbox, KeyedListView& lvBoxes, DropQueue& queue);

    // The window's entry (Ctrl+O): into the box selected in lvBoxes while
    // that list has the focus, else into the own box.
    QAction* mnuSendFile = nullptr;
    // lvBoxes's context menu and its one entry.
    QMenu* mnuBoxes = nullptr;
    QAction* mnuBoxesSendFile = nullptr;

    // The window's own entries (log in, settings), after the box's: the
    // menu then opens over the list's empty part too, with them alone.
    void AddWindowActions(const QList<QAction*>& actions);

    // Asks for files and sends them into strBox ("" is the own box).
    void Choose(const std::string& strBox);
    // Where the window's entry sends to now ("" is the own box).
    std::string WindowTarget() const;

private:
    void ShowBoxesMenu(const QModelIndex& index, const QPoint& ptViewport);

    QWidget& m_window;
    parvane::Inbox& m_inbox;
    KeyedListView& m_lvBoxes;
    bool m_fWindowActions = false;
    DropQueue& m_queue;
    std::string m_strMenuBox;  // the box lvBoxes's menu was opened for
};
