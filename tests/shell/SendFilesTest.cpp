// SPDX-License-Identifier: GPL-3.0-or-later
// Sending without a drag, on the real window against the development
// server: "Send a file…" by its key into the own box and into the box chosen
// in the upper list, lvBoxes's context menu by Shift+F10, each with the same
// outcome as dropping the same files.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "DevServer.h"
#include "DocsActions.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "SendFiles.h"
#include "TempDir.h"
#include "frmMain.h"

namespace {

using parvane::test::DevServer;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

class SendFilesTest : public ::testing::Test {
protected:
    SendFilesTest() {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        for (const char* pszName : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            WriteFile(local.Path() / pszName, std::string("body of ") + pszName);
    }

    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->tmrRefresh->stop();
        EXPECT_TRUE(guitest::Activate(w.get()));
        return w;
    }
    // Answers the file dialog by typing the names as a person would, and
    // every prompt of the send after it with Enter; returns the dialogs' captions.
    std::unique_ptr<guitest::ModalDriver> AnswerWith(const QString& strTyped,
                                                     QStringList* pCaptions) {
        return std::make_unique<guitest::ModalDriver>(
            [this, strTyped, pCaptions](QWidget* pModal) {
                pCaptions->append(pModal->windowTitle());
                if (auto* pDialog = qobject_cast<QFileDialog*>(pModal)) {
                    pDialog->setDirectory(QString::fromStdString(local.Str()));
                    // The names set and the dialog accepted as its button
                    // does: keys typed into the field would reach the
                    // completer's popup, which takes the Return on a busy
                    // machine.
                    auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(pEdit, nullptr);
                    pEdit->setText(strTyped);
                    static_cast<QDialog*>(pDialog)->accept();
                    return;
                }
                QTest::keyClick(pModal->focusWidget() ? pModal->focusWidget() : pModal,
                                Qt::Key_Return);
            },
            // Generous: a file dialog can take seconds to show on a busy
            // machine, and every dialog here is answered.
            60000, true);
    }
    std::string Box(const std::string& strBox) {
        return ReadFile(server.Root() / ("boxes/" + strBox + ".box"));
    }
    bool Lists(const std::string& strBox, const std::string& strDoc) {
        return Box(strBox).find("<document new=\"yes\">" + strDoc + "</document>") !=
               std::string::npos;
    }
    // The information file with the document's own name taken out.
    std::string InfoWithoutName(const std::string& strDoc) {
        std::string strInfo = ReadFile(server.Root() / "documents" /
                                       (strDoc.substr(0, strDoc.size() - 4) + "_txt.log"));
        for (std::size_t i; (i = strInfo.find(strDoc)) != std::string::npos;)
            strInfo.erase(i, strDoc.size());
        return strInfo;
    }
    static void SelectBox(frmMain& w, const std::string& strBox) {
        // By the keyboard: the list's first item, then on to the box.
        w.lvBoxes->setFocus();
        QTest::keyClick(w.lvBoxes, Qt::Key_Home);
        // Already there: Space takes it.
        if (!w.lvBoxes->SelectedItem()) QTest::keyClick(w.lvBoxes, Qt::Key_Space);
        for (int i = 0;
             i < 10 && (!w.lvBoxes->SelectedItem() || w.lvBoxes->SelectedItem()->Key != strBox);
             ++i)
            QTest::keyClick(w.lvBoxes, Qt::Key_Right);
        ASSERT_NE(w.lvBoxes->SelectedItem(), nullptr);
        ASSERT_EQ(w.lvBoxes->SelectedItem()->Key, strBox);
    }

    DevServer server{{.fSeed = true}};
    TempDir dir;
    TempDir local;
};

TEST_F(SendFilesTest, TheKeyChoosesFilesForTheOwnBoxOrTheBoxChosenAbove) {
    auto w = Start();
    EXPECT_EQ(w->Sending().mnuSendFile->text(), "Send a &file\u2026");
    EXPECT_EQ(w->Sending().mnuSendFile->shortcut(), QKeySequence(QKeySequence::Open));

    // From the documents: into the own box, two files at once.
    QStringList captions;
    {
        auto driver = AnswerWith("\"a.txt\" \"b.txt\"", &captions);
        w->lvDocs->setFocus();
        QTest::keyClick(w->lvDocs, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(guitest::WaitFor([&] { return Lists("alice", "b.txt"); }, 20000))
            << Box("alice");
        EXPECT_FALSE(driver->TimedOut());
    }
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.front(), "Send Files to Your Box");
    EXPECT_TRUE(Lists("alice", "a.txt")) << Box("alice");
    EXPECT_EQ(ReadFile(server.Root() / "documents/a.txt"), "body of a.txt");
    EXPECT_EQ(ReadFile(server.Root() / "documents/b.txt"), "body of b.txt");
    EXPECT_TRUE(guitest::WaitFor([&] { return w->inbox().lvDocs().Item("b.txt") != nullptr; }));

    // From the boxes, with bob chosen: into bob's box, and not into the own.
    captions.clear();
    {
        auto driver = AnswerWith("\"c.txt\"", &captions);
        ASSERT_TRUE(guitest::Activate(w.get()));
        SelectBox(*w, "bob");
        QTest::keyClick(w->lvBoxes, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(guitest::WaitFor([&] { return Lists("bob", "c.txt"); }, 20000))
            << Box("bob") << captions.join("|").toStdString() << Box("alice");
    }
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.front(),
              "Send Files to the Box \u201c"
              "bob\u201d");
    EXPECT_EQ(Box("alice").find("c.txt"), std::string::npos);

    // The mouse's way, a drop of d.txt on bob's entry, ends the same.
    {
        QMimeData files;
        files.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString((local.Path() / "d.txt").string()))});
        auto driver = AnswerWith(QString(), &captions);
        const QPoint pt = w->lvBoxes->visualRect(w->lvBoxes->currentIndex()).center();
        QDragEnterEvent enter(pt, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->lvBoxes->viewport(), &enter);
        QDropEvent drop(pt, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->lvBoxes->viewport(), &drop);
        ASSERT_TRUE(guitest::WaitFor([&] { return Lists("bob", "d.txt"); }, 20000)) << Box("bob");
    }
    EXPECT_EQ(InfoWithoutName("c.txt"), InfoWithoutName("d.txt"));
    EXPECT_NE(InfoWithoutName("c.txt").find("<sender>alice</sender>"), std::string::npos);

    // The tray menu's entry: into the own box, whatever is chosen above.
    captions.clear();
    {
        auto driver = AnswerWith("\"e.txt\"", &captions);
        w->mnuTBSendFile->trigger();
        ASSERT_TRUE(guitest::WaitFor([&] { return Lists("alice", "e.txt"); }, 20000))
            << Box("alice");
    }
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.front(), "Send Files to Your Box");

    // Escape in the file dialog sends nothing.
    const std::string strBefore = Box("alice");
    {
        guitest::ModalDriver driver(
            [](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Escape); });
        ASSERT_TRUE(guitest::Activate(w.get()));
        w->lvDocs->setFocus();
        QTest::keyClick(w->lvDocs, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(driver.Ran());
    }
    QTest::qWait(50);
    EXPECT_EQ(Box("alice"), strBefore);
}

TEST_F(SendFilesTest, TheBoxesMenuOpensByShiftF10AtTheChosenBox) {
    auto w = Start();
    SelectBox(*w, "carol");
    SendFiles& sending = w->Sending();
    QTest::keyClick(w->lvBoxes, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(guitest::WaitFor([&] { return sending.mnuBoxes->isVisible(); }));
    // At the chosen entry, not at the pointer.
    const QRect rcItem = w->lvBoxes->visualRect(w->lvBoxes->currentIndex());
    EXPECT_EQ(sending.mnuBoxes->pos(), w->lvBoxes->viewport()->mapToGlobal(rcItem.center()));
    EXPECT_EQ(sending.mnuBoxesSendFile->text(), "Send a &file to this box\u2026");

    QStringList captions;
    auto driver = AnswerWith("\"a.txt\"", &captions);
    // Its access key runs the entry.
    QTest::keyClick(sending.mnuBoxes, Qt::Key_F);
    ASSERT_TRUE(guitest::WaitFor([&] { return Lists("carol", "a.txt"); }, 20000)) << Box("carol");
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.front(),
              "Send Files to the Box \u201c"
              "carol\u201d");
    // The Menu key opens it too.
    QTest::keyClick(w->lvBoxes, Qt::Key_Menu);
    ASSERT_TRUE(guitest::WaitFor([&] { return sending.mnuBoxes->isVisible(); }));
    QTest::keyClick(sending.mnuBoxes, Qt::Key_Escape);
    EXPECT_TRUE(guitest::WaitFor([&] { return !sending.mnuBoxes->isVisible(); }));
}

}  // namespace
