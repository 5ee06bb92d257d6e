// SPDX-License-Identifier: GPL-3.0-or-later
// Turns Qt's drag and drop on the two lists into the inbox's drag-and-drop
// calls and the inbox's drop effects back into Qt's drop actions.
#pragma once

#include <QMimeData>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "Inbox.h"

class DropQueue;
class KeyedListView;

// The type under which a dragged document carries its name (UTF-8).
inline constexpr char kDocumentMimeType[] = "application/x-parvane-document";

QMimeData* DocumentMimeData(const QString& strName);

// The local files of a drag, in the order of its URL list. A drag that
// holds anything that cannot be sent (a folder, something that is not a
// local file) holds no files: it is refused whole, while it hovers.
parvane::DragData DragDataFrom(const QMimeData* pData);

Qt::DropAction ToDropAction(parvane::DropEffect effect);
Qt::DropActions ToDropActions(int iEffects);

// What a drop of files does, for any way of choosing them: sent into the
// own box (strBox empty) or into the box strBox, as the queue's turn comes.
void QueueSend(parvane::Inbox& inbox, DropQueue& queue, const std::string& strBox,
               parvane::DragData data);
// What a document dropped on a box does: moved there, at once when the inbox
// is free (fOwnDrag: inside the list's own drag), else in the queue's turn.
void QueueMove(parvane::Inbox& inbox, DropQueue& queue, const std::string& strDoc,
               const std::string& strBox, bool fOwnDrag = false);

// lvDocs: a drag source for its selected document, whose key liDragged holds
// while the drag lasts, and a drop target. Accepted drops are carried out
// through queue.
void ConnectDocsDragDrop(KeyedListView& lvDocs, parvane::Inbox& inbox, DropQueue& queue,
                         std::optional<std::string>& liDragged);
// lvBoxes: a drop target whose target is the item under the pointer; a
// document of lvDocs (liDragged) is moved there.
void ConnectBoxesDragDrop(KeyedListView& lvBoxes, parvane::Inbox& inbox, DropQueue& queue,
                          const std::optional<std::string>& liDragged);
