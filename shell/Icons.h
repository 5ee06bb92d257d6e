// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pictures, drawn as SVG and rendered at the size and pixel
// ratio asked for, so they stay sharp on high-density screens.
#pragma once

#include <QIcon>
#include <vector>

#include "Desktop.h"

namespace Icons {

QIcon DesignFolder();    // the window's own icon: an empty folder
QIcon EmptyFolder();     // an empty open folder
QIcon FullFolder();      // an open folder holding a sheet
QIcon OpenEnvelope();    // a read document
QIcon ClosedEnvelope();  // an unread, tied envelope

// The picture the window shows for each state of its icon.
QIcon ForWindow(parvane::WindowIcon icon);

// The image lists of the two lists; an item's Icon n is element n - 1.
std::vector<QIcon> BoxImages();
std::vector<QIcon> DocImages();

}  // namespace Icons
