// SPDX-License-Identifier: GPL-3.0-or-later
// A one-line label that cuts its text with "…" at its width instead of
// clipping it mid-character: the offline line can hold a long reason.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as drawn at the label's present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
