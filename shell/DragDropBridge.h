// Turns Qt's drag and drop on the two lists into the inbox's drag-and-drop
// calls and the inbox's drop effects back into Qt's drop actions.
#pragma once

#include <QMimeData>
#include <QString>

#include "Inbox.h"

class KeyedListView;

// The type under which a dragged document carries its name (UTF-8).
inline constexpr char kDocumentMimeType[] = "application/x-parvane-document";

QMimeData* DocumentMimeData(const QString& strName);
// A copy of the parts of a drag's data that the drops use.
QMimeData* CopyDragMimeData(const QMimeData* pData);

// The local files of a drag, in the order of its URL list.
parvane::DragData DragDataFrom(const QMimeData* pData);

Qt::DropAction ToDropAction(parvane::DropEffect effect);
Qt::DropActions ToDropActions(int iEffects);

// lvDocs: a drag source for its selected document and a drop target.
void ConnectDocsDragDrop(KeyedListView& lvDocs, parvane::Inbox& inbox);
// lvBoxes: a drop target whose target is the item under the pointer.
void ConnectBoxesDragDrop(KeyedListView& lvBoxes, parvane::Inbox& inbox);
