// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout rule: each control follows the window's change of
// size as the letters of its "Tag" say. "W" adds the width change to its
// width, "H" the height change to its height, "L" the width change to its
// left, "T" the height change to its top. Letters are upper case only.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

// The geometry after the rule: the four tests in the order W, H, L, T, each
// starting from the result of the one before. A width or height that would
// turn negative is refused and stays as it was.
QRect ApplyTagRule(const QString& strTag, const QRect& rc, int iWidthChange, int iHeightChange);

// Applies the rule to every direct child widget of pForm that carries a
// "Tag" property.
void LayOutByTags(QWidget* pForm, int iWidthChange, int iHeightChange);
