// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainText.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

#include "lists/ShownText.h"

namespace parvane {

QString ShownPlain(const std::string& strText) {
    return QString::fromStdString(HidePasswords(VisibleBidi(strText)));
}

QString ShownPlain(const QString& strText) { return ShownPlain(strText.toStdString()); }

QString AsRichText(const QString& strPlain) {
    // Escaped into a paragraph: the tags and entities of the text are its
    // characters, and the paragraph tells Qt that this is rich text.
    return Qt::convertFromPlainText(strPlain, Qt::WhiteSpaceNormal);
}

QString PlainToolTip(const QString& strPlain) {
    return Qt::mightBeRichText(strPlain) ? AsRichText(strPlain) : strPlain;
}

QString AsNoticeMarkup(const QString& strPlain) {
    // Only the three the servers' markup gives meaning to: quotes and line
    // breaks stay as they are (a quote entity is not read by every server).
    QString strOut;
    strOut.reserve(strPlain.size());
    for (const QChar ch : strPlain) {
        if (ch == u'&')
            strOut += QStringLiteral("&amp;");
        else if (ch == u'<')
            strOut += QStringLiteral("&lt;");
        else if (ch == u'>')
            strOut += QStringLiteral("&gt;");
        else
            strOut += ch;
    }
    return strOut;
}

void MakePlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    // The informative text has a label of its own, made when it is set.
    for (QLabel* pLabel : box.findChildren<QLabel*>()) pLabel->setTextFormat(Qt::PlainText);
}

void MakePlain(QInputDialog& dialog) {
    for (QLabel* pLabel : dialog.findChildren<QLabel*>()) pLabel->setTextFormat(Qt::PlainText);
}

}  // namespace parvane
