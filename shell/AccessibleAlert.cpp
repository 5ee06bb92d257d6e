// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessibleAlert.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace {

constexpr char kAlertProperty[] = "parvaneAlert";

class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QLabel* pLabel)
        : QAccessibleWidget(pLabel, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AlertFactory(const QString&, QObject* pObject) {
    auto* pLabel = qobject_cast<QLabel*>(pObject);
    if (pLabel && pLabel->property(kAlertProperty).toBool()) return new AlertAccessible(pLabel);
    return nullptr;
}

}  // namespace

void ShowAsAlertToScreenReaders(QLabel& label) {
    static const bool fInstalled = [] {
        QAccessible::installFactory(AlertFactory);
        return true;
    }();
    (void)fInstalled;
    label.setProperty(kAlertProperty, true);
}
