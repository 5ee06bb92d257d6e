// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the desktop is idle as well as the inbox: work nobody asked for
// (a document's details, an exit the user chose meanwhile) starts only then.
#pragma once

#include "Activity.h"

// The inbox idle (its Activity), and no modal dialog, no menu open and no
// nested event loop (a drag, a dialog of the window's own) on the stack.
bool IsDesktopIdle(const parvane::Activity& activity);
