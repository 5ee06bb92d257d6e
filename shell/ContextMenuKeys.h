// SPDX-License-Identifier: GPL-3.0-or-later
// The context menu of a list opened from the keyboard: the Menu key and
// Shift+F10 open it at the current item, as a right click there would.
#pragma once

#include <QModelIndex>
#include <QPoint>
#include <functional>

class QAbstractItemView;

// show gets the item the menu is for (invalid: none is current) and the
// point of the viewport it opens at. The keys are taken from the view.
void OpenContextMenuOnKeys(QAbstractItemView& view,
                           std::function<void(const QModelIndex&, const QPoint&)> show);
