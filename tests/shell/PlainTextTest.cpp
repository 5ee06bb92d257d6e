// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QToolTip>
#include <QXmlStreamReader>
#include <atomic>
#include <map>
#include <mutex>

#include "DocDetailsModel.h"
#include "DocsActions.h"
#include "ElidedLabel.h"
#include "GuiTest.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"
#include "PlainText.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TrayIcon.h"
#include "Utils.h"
#include "frmDetails.h"
#include "frmMain.h"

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

// What a notification server that reads the body as markup shows of it: the
// characters themselves (read here as the XML the servers' markup is).
TEST(PlainText, NoticeMarkupShowsTheCharactersThemselves) {
    for (const QString& str : {QString(kMarkup), QStringLiteral("Tom & Jerry's \"<plan>\".doc"),
                               QStringLiteral("a\nb"), QString()}) {
        const QString strMarkup = parvane::AsNoticeMarkup(str);
        QXmlStreamReader reader(QStringLiteral("<body>") + strMarkup + QStringLiteral("</body>"));
        QString strRead;
        int nElements = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) ++nElements;
            if (reader.isCharacters()) strRead += reader.text();
        }
        EXPECT_FALSE(reader.hasError()) << strMarkup.toStdString();
        EXPECT_EQ(nElements, 1) << strMarkup.toStdString();
        EXPECT_EQ(strRead, str) << strMarkup.toStdString();
    }
}

TEST(PlainText, ShownPlainMakesDirectionOverridesVisible) {
    EXPECT_EQ(parvane::ShownPlain(std::string("invoice\xe2\x80\xae"
                                              "fdp.sh")),
              QStringLiteral("invoice[U+202E]fdp.sh"));
    EXPECT_EQ(parvane::ShownPlain(QString(kMarkup)), QString(kMarkup));
}

TEST(PlainText, AnAddressShowsNoPassword) {
    EXPECT_EQ(parvane::ShownPlain(std::string("cannot read http://alice:s3cret@h/boxes/a.box")),
              QStringLiteral("cannot read http://alice:***@h/boxes/a.box"));
    frmDetails details("x.txt", nullptr, "http://alice:s3cret@h/documents/x.txt");
    EXPECT_EQ(details.lblPath->text(), QStringLiteral("http://alice:***@h/documents/x.txt"));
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

namespace {

using parvane::test::ScriptedServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;

const std::string kRlo = "\xe2\x80\xae";  // U+202E RIGHT-TO-LEFT OVERRIDE

// What a person reads of a text a widget was given: a text Qt reads as
// markup, rendered; any other, as it is.
QString ReadAs(const QString& str) {
    if (!Qt::mightBeRichText(str)) return str;
    QTextDocument doc;
    doc.setHtml(str);
    return doc.toPlainText().replace(QChar::LineSeparator, '\n');
}

// The window against a server whose names, details and status text all
// hold markup and a direction override: every widget that shows one shows
// its characters, plainly, with the override in sight.
class HostileText : public ::testing::Test {
protected:
    HostileText()
        : server([this](const ScriptedServer::Request& request) {
              if (fFailing) return ScriptedServer::Answer(strFailingStatus);
              std::lock_guard<std::mutex> lock(mutex);
              const auto it = files.find(request.strPath);
              if (request.strMethod == "GET" && it != files.end())
                  return ScriptedServer::Answer("HTTP/1.1 200 OK", it->second);
              if (request.strMethod == "HEAD" && it != files.end())
                  return ScriptedServer::Answer("HTTP/1.1 200 OK");
              return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
          }) {
        std::string strList;
        for (const std::string& str : boxes) strList += "<boxname>" + Xml(str) + "</boxname>";
        std::string strDocs;
        for (const std::string& str : docs) {
            strDocs += "<document new=\"no\">" + Xml(str) + "</document>";
            files["/documents/" + parvane::EncodePathSegment(str)] = "body";
            std::string strLog = str;
            for (char& ch : strLog)
                if (ch == '.') ch = '_';
            files["/documents/" + parvane::EncodePathSegment(strLog + ".log")] =
                "<document_info><file_name>" + Xml(str) + "</file_name><description>" +
                Xml(strDescription) + "</description><owner>alice</owner><sender>" +
                Xml(strSender) + "</sender></document_info>";
        }
        files["/boxes/alice.box"] =
            "<box><box_list>" + strList + "</box_list><documents>" + strDocs + "</documents></box>";
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.URL("/") +
                      "</server_root><boxname>alice</boxname></config>");
    }
    static std::string Xml(const std::string& str) {
        std::string strOut;
        for (char ch : str) {
            if (ch == '<')
                strOut += "&lt;";
            else if (ch == '&')
                strOut += "&amp;";
            else
                strOut += ch;
        }
        return strOut;
    }
    // What the window must show for a text: its characters, the override
    // as "[U+202E]".
    static QString Shown(const std::string& str) {
        QString strOut = QString::fromStdString(str);
        return strOut.replace(QChar(0x202E), QStringLiteral("[U+202E]"));
    }
    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->tmrRefresh->stop();
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    const std::vector<std::string> boxes = {"bob", "<b>bold</b> box",
                                            "<img src=\"/usr/share/pixmaps/debian-logo.png\">",
                                            "inbox" + kRlo + "fdp.sh"};
    const std::vector<std::string> docs = {"<b>bold.txt", "<img src=\"x.png\">.txt",
                                           "invoice" + kRlo + "fdp.sh"};
    const std::string strSender = "<b>bob</b>" + kRlo + "moc";
    const std::string strDescription = "<img src=\"x.png\"> <i>note</i> " + kRlo + "txt.exe";
    const std::string strFailingStatus =
        "HTTP/1.1 503 <b>busy</b> <img src=\"x.png\"> " + kRlo + "fdp.sh";
    std::atomic<bool> fFailing{false};
    std::mutex mutex;
    std::map<std::string, std::string> files;
    ScriptedServer server;
    TempDir dir;
};

TEST_F(HostileText, EveryWidgetShowsItPlainly) {
    auto w = Start();
    ASSERT_TRUE(guitest::WaitFor([&] { return w->Docs().Cache().PendingCount() == 0; }, 20000));

    // The box list: text and tooltip.
    QAbstractItemModel* pBoxes = w->lvBoxes->model();
    ASSERT_EQ(pBoxes->rowCount(), static_cast<int>(boxes.size()));
    for (int iRow = 0; iRow < pBoxes->rowCount(); ++iRow) {
        const QModelIndex index = pBoxes->index(iRow, 0);
        const std::string strKey = index.data(KeyedListModel::KeyRole).toString().toStdString();
        SCOPED_TRACE(strKey);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), Shown(strKey));
        EXPECT_EQ(ReadAs(index.data(Qt::ToolTipRole).toString()), Shown(strKey));
    }
    // The tooltip as it shows, over the image's entry.
    const QModelIndex image = pBoxes->index(2, 0);
    const QPoint at = w->lvBoxes->visualRect(image).center();
    QHelpEvent help(QEvent::ToolTip, at, w->lvBoxes->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w->lvBoxes->viewport(), &help);
    ASSERT_TRUE(guitest::WaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(ReadAs(QToolTip::text()), Shown(boxes[2]));
    QToolTip::hideText();

    // The document list, its tooltips and the report.
    QAbstractItemModel* pDocs = w->lvDocs->model();
    QSortFilterProxyModel* pReport = w->Docs().DetailsProxy();
    ASSERT_EQ(pDocs->rowCount(), static_cast<int>(docs.size()));
    for (int iRow = 0; iRow < pDocs->rowCount(); ++iRow) {
        const QModelIndex index = pDocs->index(iRow, 0);
        const std::string strKey = index.data(KeyedListModel::KeyRole).toString().toStdString();
        SCOPED_TRACE(strKey);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), Shown(strKey));
        // The tooltip as it shows over the item.
        const QPoint atDoc = w->lvDocs->visualRect(index).center();
        QHelpEvent helpDoc(QEvent::ToolTip, atDoc, w->lvDocs->viewport()->mapToGlobal(atDoc));
        QApplication::sendEvent(w->lvDocs->viewport(), &helpDoc);
        ASSERT_TRUE(guitest::WaitFor([] { return QToolTip::isVisible(); }));
        const QString strTip = ReadAs(QToolTip::text());
        QToolTip::hideText();
        EXPECT_TRUE(strTip.startsWith(Shown(strKey) + "\n")) << strTip.toStdString();
        EXPECT_TRUE(strTip.contains("From: " + Shown(strSender))) << strTip.toStdString();
        EXPECT_TRUE(strTip.contains("Description: " + Shown(strDescription)))
            << strTip.toStdString();
    }
    for (int iRow = 0; iRow < pReport->rowCount(); ++iRow) {
        const QString strName = pReport->index(iRow, DocDetailsModel::ColName).data().toString();
        EXPECT_NE(std::find_if(docs.begin(), docs.end(),
                               [&](const std::string& str) { return Shown(str) == strName; }),
                  docs.end())
            << strName.toStdString();
        EXPECT_EQ(pReport->index(iRow, DocDetailsModel::ColFrom).data().toString(),
                  Shown(strSender));
        EXPECT_EQ(pReport->index(iRow, DocDetailsModel::ColDescription).data().toString(),
                  Shown(strDescription));
    }

    // The details dialog of the overriding name.
    int iPos = 0;
    w->inbox().lvDocs().Item(docs[2], &iPos);
    w->lvDocs->setCurrentIndex(pDocs->index(iPos - 1, 0));
    ASSERT_EQ(w->Docs().SelectedItem()->Key, docs[2]);
    std::map<std::string, QString> fields;
    bool fPlain = true;
    {
        guitest::ModalDriver driver([&](QWidget* pModal) {
            for (QLabel* pLabel : pModal->findChildren<QLabel*>()) {
                fields[pLabel->objectName().toStdString()] = pLabel->text();
                fPlain = fPlain && (pLabel->textFormat() == Qt::PlainText ||
                                    !Qt::mightBeRichText(pLabel->text()));
            }
            QTest::keyClick(pModal, Qt::Key_Escape);
        });
        w->Docs().mnuDetails->trigger();
        EXPECT_TRUE(driver.Ran());
    }
    EXPECT_TRUE(fPlain);
    EXPECT_EQ(fields["lblFileName"], Shown(docs[2]));
    EXPECT_EQ(fields["lblDescription"], Shown(strDescription));
    EXPECT_EQ(fields["lblSender"], Shown(strSender));
    // Decoded for reading, the override still only shown.
    EXPECT_TRUE(fields["lblPath"].endsWith("invoice[U+202E]fdp.sh"))
        << fields["lblPath"].toStdString();

    // Removing it: the question names it plainly, and the server's failure
    // says its words plainly.
    QStringList texts;
    bool fBoxesPlain = true;
    {
        guitest::ModalDriver driver(
            [&](QWidget* pModal) {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                if (!pBox) return;
                texts << pBox->text();
                for (QLabel* pLabel : pBox->findChildren<QLabel*>())
                    fBoxesPlain = fBoxesPlain && (pLabel->textFormat() == Qt::PlainText ||
                                                  !Qt::mightBeRichText(pLabel->text()));
                if (pBox->button(QMessageBox::Yes)) {
                    fFailing = true;
                    pBox->button(QMessageBox::Yes)->click();
                } else {
                    pBox->button(QMessageBox::Ok)->click();
                }
            },
            20000, true);
        w->Docs().mnuRemove->trigger();
        EXPECT_TRUE(guitest::WaitFor([&] { return texts.size() == 2; }, 20000));
    }
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(fBoxesPlain);
    EXPECT_TRUE(texts[0].contains(Shown(docs[2]))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(Shown(docs[2]))) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("<b>busy</b> <img src=\"x.png\"> [U+202E]fdp.sh"))
        << texts[1].toStdString();

    // The offline line and the tray's tip after failed refreshes.
    for (int iTick = 0; iTick < 4; ++iTick) w->tmrRefresh_Timer();
    ASSERT_TRUE(w->lblOffline->isVisible());
    EXPECT_EQ(w->lblOffline->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->lblOffline->text().contains("<b>busy</b> <img src=\"x.png\"> [U+202E]fdp.sh"))
        << w->lblOffline->text().toStdString();
    if (w->TaskBarIcon()) {
        const QString strTip = ReadAs(w->TaskBarIcon()->Icon()->toolTip());
        EXPECT_TRUE(strTip.startsWith("Parvane - alice")) << strTip.toStdString();
        EXPECT_FALSE(strTip.contains(QChar(0x202E)));
    }

    // The notice of a new document names it with the override in sight.
    fFailing = false;
    QStringList notices;
    QObject::connect(w.get(), &frmMain::NoticeShown,
                     [&](const QString& strMessage) { notices << strMessage; });
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string& strBox = files["/boxes/alice.box"];
        strBox.insert(strBox.find("</documents>"),
                      "<document new=\"yes\">&lt;b&gt;new" + kRlo + "fdp.sh</document>");
    }
    w->tmrRefresh_Timer();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(Shown("<b>new" + kRlo + "fdp.sh"))) << notices[0].toStdString();
}

}  // namespace
