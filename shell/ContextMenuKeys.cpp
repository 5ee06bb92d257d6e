// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContextMenuKeys.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace {

class MenuKeys : public QObject {
public:
    MenuKeys(QAbstractItemView& view, std::function<void(const QModelIndex&, const QPoint&)> show)
        : QObject(&view), m_view(view), m_show(std::move(show)) {}

    bool eventFilter(QObject*, QEvent* pEvent) override {
        bool fKeys = false;
        if (pEvent->type() == QEvent::KeyPress) {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            fKeys = (pKey->key() == Qt::Key_Menu && pKey->modifiers() == Qt::NoModifier) ||
                    (pKey->key() == Qt::Key_F10 && pKey->modifiers() == Qt::ShiftModifier);
        } else if (pEvent->type() == QEvent::ContextMenu) {
            fKeys =
                static_cast<QContextMenuEvent*>(pEvent)->reason() == QContextMenuEvent::Keyboard;
        }
        if (!fKeys) return false;
        const QModelIndex current = m_view.currentIndex();
        QPoint pt(4, 4);
        if (current.isValid()) {
            m_view.scrollTo(current);
            pt = m_view.visualRect(current).center();
        }
        m_show(current, pt);
        return true;
    }

private:
    QAbstractItemView& m_view;
    std::function<void(const QModelIndex&, const QPoint&)> m_show;
};

}  // namespace

void OpenContextMenuOnKeys(QAbstractItemView& view,
                           std::function<void(const QModelIndex&, const QPoint&)> show) {
    view.installEventFilter(new MenuKeys(view, std::move(show)));
}
