// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutRule.h"

#include <QVariant>
#include <QWidget>

QRect ApplyTagRule(const QString& strTag, const QRect& rc, int iWidthChange, int iHeightChange) {
    QRect result = rc;
    if (strTag.contains(QLatin1Char('W'), Qt::CaseSensitive)) {
        const int iWidth = result.width() + iWidthChange;
        if (iWidth >= 0) result.setWidth(iWidth);
    }
    if (strTag.contains(QLatin1Char('H'), Qt::CaseSensitive)) {
        const int iHeight = result.height() + iHeightChange;
        if (iHeight >= 0) result.setHeight(iHeight);
    }
    // moveLeft shifts the whole rectangle; setLeft would hold the right edge and alter the width.
    if (strTag.contains(QLatin1Char('L'), Qt::CaseSensitive))
        result.moveLeft(result.left() + iWidthChange);
    if (strTag.contains(QLatin1Char('T'), Qt::CaseSensitive))
        result.moveTop(result.top() + iHeightChange);
    return result;
}

void LayOutByTags(QWidget* pForm, int iWidthChange, int iHeightChange) {
    const auto children = pForm->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* pChild : children) {
        const QVariant tag = pChild->property("Tag");
        if (!tag.isValid()) continue;
        const QRect rc = pChild->geometry();
        const QRect wanted = ApplyTagRule(tag.toString(), rc, iWidthChange, iHeightChange);
        if (wanted == rc) continue;
        pChild->setGeometry(wanted);
        // A control bound by its own minimum or maximum size refuses the
        // new size: it keeps the one it had, as a refused write would.
        const QSize got = pChild->size();
        // Width and height are judged separately: at 150 wide, wanting 300 under a maximum of 200,
        // the child returns to 150.
        const QSize kept(got.width() == wanted.width() ? wanted.width() : rc.width(),
                         got.height() == wanted.height() ? wanted.height() : rc.height());
        if (kept != got) pChild->setGeometry(QRect(wanted.topLeft(), kept));
    }
}
