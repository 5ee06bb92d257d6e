// SPDX-License-Identifier: GPL-3.0-or-later
// What the windowing platform Qt runs on lets a program do. On Wayland a
// client never learns or sets where its windows are (the compositor
// places every one), has no beep, and is raised only with a token the
// desktop gave; on X11 all three are the program's.
#pragma once

namespace parvane {

// Whether Qt runs on its Wayland plugin (any of its variants).
bool OnWayland();

// Whether a window of the program can be put at a place of its choosing:
// centring a dialog, bringing the window back where it was.
bool CanPlaceOwnWindows();

}  // namespace parvane
