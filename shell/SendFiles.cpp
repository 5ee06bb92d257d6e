// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendFiles.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

#include "ContextMenuKeys.h"
#include "DragDropBridge.h"
#include "DropQueue.h"
#include "Inbox.h"
#include "KeyedListView.h"

SendFiles::SendFiles(QWidget& window, parvane::Inbox& inbox, KeyedListView& lvBoxes,
                     DropQueue& queue)
    : QObject(&window), m_window(window), m_inbox(inbox), m_lvBoxes(lvBoxes), m_queue(queue) {
    mnuSendFile = new QAction(tr("Send a &file\u2026"), &window);
    mnuSendFile->setObjectName(QStringLiteral("mnuSendFile"));
    mnuSendFile->setShortcut(QKeySequence::Open);
    mnuSendFile->setShortcutContext(Qt::WindowShortcut);
    window.addAction(mnuSendFile);
    connect(mnuSendFile, &QAction::triggered, this, [this] { Choose(WindowTarget()); });

    mnuBoxes = new QMenu(&window);
    mnuBoxes->setObjectName(QStringLiteral("mnuBoxes"));
    mnuBoxesSendFile = mnuBoxes->addAction(tr("Send a &file to this box\u2026"));
    connect(mnuBoxesSendFile, &QAction::triggered, this, [this] { Choose(m_strMenuBox); });
    lvBoxes.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&lvBoxes, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { ShowBoxesMenu(m_lvBoxes.indexAt(pt), pt); });
    OpenContextMenuOnKeys(
        lvBoxes, [this](const QModelIndex& index, const QPoint& pt) { ShowBoxesMenu(index, pt); });
}

std::string SendFiles::WindowTarget() const {
    // The window's focus, kept while a dialog of its own is up.
    if (m_window.focusWidget() != &m_lvBoxes) return {};
    const parvane::ListItem* pItem = m_lvBoxes.SelectedItem();
    return pItem ? pItem->Key : std::string();
}

void SendFiles::AddWindowActions(const QList<QAction*>& actions) {
    mnuBoxes->addSeparator();
    mnuBoxes->addActions(actions);
    m_fWindowActions = !actions.isEmpty();
}

void SendFiles::ShowBoxesMenu(const QModelIndex& index, const QPoint& ptViewport) {
    const parvane::ListItem* pItem = m_lvBoxes.ItemAtIndex(index);
    mnuBoxesSendFile->setVisible(pItem != nullptr);
    if (!pItem) {
        // An empty list (no box read yet) still offers the window's entries.
        if (m_fWindowActions) mnuBoxes->popup(m_lvBoxes.viewport()->mapToGlobal(ptViewport));
        return;
    }
    m_lvBoxes.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_strMenuBox = pItem->Key;
    mnuBoxes->popup(m_lvBoxes.viewport()->mapToGlobal(ptViewport));
}

void SendFiles::Choose(const std::string& strBox) {
    // Named by key: the list may change while the dialog is open.
    const QString strCaption =
        strBox.empty() || strBox == m_inbox.strMyBox()
            ? tr("Send Files to Your Box")
            : tr("Send Files to the Box \u201c%1\u201d").arg(QString::fromStdString(strBox));
    QFileDialog dialog(&m_window, strCaption, QDir::homePath());
    dialog.setObjectName(QStringLiteral("dlgSendFiles"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, tr("&Send"));
    if (dialog.exec() != QDialog::Accepted) return;
    parvane::DragData data;
    for (const QString& strFile : dialog.selectedFiles())
        data.files.push_back(strFile.toStdString());
    data.fHasFiles = !data.files.empty();
    if (!data.fHasFiles) return;
    QueueSend(m_inbox, m_queue, strBox, std::move(data));
}
