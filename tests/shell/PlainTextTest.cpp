// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

#include "GuiTest.h"
#include "PlainText.h"

namespace {

const char kMarkup[] = "<b>bold</b> <img src=\"/usr/share/pixmaps/debian-logo.png\"> &amp; 1 < 2";

// What a rich-text widget shows of the text: its characters, none read as
// markup, line breaks kept.
TEST(PlainText, RichTextShowsTheCharactersThemselves) {
    for (const QString& str : {QString(kMarkup), QStringLiteral("line one\nline <i>two</i>")}) {
        const QString strRich = parvane::AsRichText(str);
        EXPECT_TRUE(Qt::mightBeRichText(strRich)) << strRich.toStdString();
        QTextDocument doc;
        doc.setHtml(strRich);
        EXPECT_EQ(doc.toPlainText().replace(QChar::LineSeparator, '\n'), str)
            << strRich.toStdString();
        EXPECT_EQ(doc.toHtml().contains("<img"), false);
    }
}

TEST(PlainText, ShownPlainMakesDirectionOverridesVisible) {
    EXPECT_EQ(parvane::ShownPlain(std::string("invoice\xe2\x80\xae"
                                              "fdp.sh")),
              QStringLiteral("invoice[U+202E]fdp.sh"));
    EXPECT_EQ(parvane::ShownPlain(QString(kMarkup)), QString(kMarkup));
}

TEST(PlainText, DialogsReadEveryTextAsPlain) {
    QMessageBox box(QMessageBox::Warning, "t", kMarkup, QMessageBox::Ok);
    box.setInformativeText(kMarkup);
    parvane::MakePlain(box);
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    int iLabels = 0;
    for (QLabel* pLabel : box.findChildren<QLabel*>()) {
        if (pLabel->text() != kMarkup) continue;
        ++iLabels;
        EXPECT_EQ(pLabel->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(iLabels, 2);

    QInputDialog dialog;
    dialog.setLabelText(kMarkup);
    parvane::MakePlain(dialog);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* pLabel : labels) EXPECT_EQ(pLabel->textFormat(), Qt::PlainText);
}

}  // namespace
