// SPDX-License-Identifier: GPL-3.0-or-later
// Text that a word-wrapping label may break inside a long run without
// spaces (a long file name), so that it never widens its dialog.
#pragma once

#include <QString>

// A zero-width space (a break, nothing shown) after every iRun characters
// of a run that has no space or slash in it.
QString BreakableText(const QString& strText, int iRun = 24);
