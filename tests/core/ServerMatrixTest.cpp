// SPDX-License-Identifier: GPL-3.0-or-later
// The everyday operations (refresh, send with a name clash, open, move) on
// every web server of the matrix, with all requests going through the real
// server. Seeded like the development server's sample: boxes alice, bob and
// carol; alice holds welcome.txt (new) and minutes.2024-05.txt (opened).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoxServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "xml/Xml.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

using Entry = std::pair<std::string, std::string>;

const char kWelcome[] = "Hello Alice,\n\nthis document waits in your box until you open it.\n";
const char kMinutes[] = "Present: Alice, Bob, Carol.\n1. Budget approved.\n";

std::string BoxText(const std::string& strOthers, const std::string& strDocs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box><box_list>" + strOthers +
           "</box_list><documents>" + strDocs + "</documents></box>\n";
}

std::string InfoText(const std::string& strName, const std::string& strOwner,
                     const std::string& strSender) {
    return "<document_info><file_name>" + strName +
           "</file_name><description>about it</description><owner>" + strOwner +
           "</owner><sender>" + strSender + "</sender></document_info>";
}

class ServerMatrix : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_server = MakeBoxServer(GetParam());
        ASSERT_TRUE(m_server->IsRunning()) << m_server->Why();
        m_server->Write("boxes/alice.box",
                        BoxText("<boxname>bob</boxname><boxname>carol</boxname>",
                                "<document new=\"yes\">welcome.txt</document>"
                                "<document new=\"no\">minutes.2024-05.txt</document>"));
        m_server->Write("boxes/bob.box",
                        BoxText("<boxname>alice</boxname><boxname>carol</boxname>", ""));
        m_server->Write("boxes/carol.box",
                        BoxText("<boxname>alice</boxname><boxname>bob</boxname>", ""));
        m_server->Write("documents/welcome.txt", kWelcome);
        m_server->Write("documents/welcome_txt.log", InfoText("welcome.txt", "alice", "carol"));
        m_server->Write("documents/minutes.2024-05.txt", kMinutes);
        m_server->Write("documents/minutes_2024-05_txt.log",
                        InfoText("minutes.2024-05.txt", "alice", "bob"));

        m_inbox = std::make_unique<Inbox>(m_desk.Services(false), m_app.Str());
        m_inbox->UseSettings({.strServerRoot = m_server->Root(), .strBoxName = "alice"});
        m_inbox->UseConfigLocation({.strCachePath = (m_app.Path() / "cache").string()});
        fs::create_directories(m_inbox->strCachePath());
    }

    std::string ServerFile(const std::string& strRel) const {
        return ReadFile(m_server->DocRoot() / strRel);
    }
    bool ServerHas(const std::string& strRel) const {
        return fs::exists(m_server->DocRoot() / strRel);
    }

    // The entries of a box file on the server: (name, new), in order.
    std::vector<Entry> Entries(const std::string& strBox) const {
        std::vector<Entry> entries;
        XmlDocument doc;
        if (!doc.LoadXML(ServerFile("boxes/" + strBox + ".box"))) {
            ADD_FAILURE() << "box file of " << strBox << " does not parse";
            return entries;
        }
        for (const XmlElement& entry : doc.DocumentElement().SelectNodes("documents/document"))
            entries.emplace_back(entry.Text(), entry.GetAttribute("new").value_or("?"));
        return entries;
    }

    std::string LocalFile(const std::string& strName, const std::string& strBytes) {
        const fs::path path = m_local.Path() / strName;
        WriteFile(path, strBytes);
        return path.string();
    }

    void Refresh() { m_inbox->RefreshBox(m_inbox->strMyBoxPath()); }

    std::unique_ptr<BoxServer> m_server;
    TempDir m_app;
    TempDir m_local;
    FakeDesktop m_desk;
    std::unique_ptr<Inbox> m_inbox;
};

TEST_P(ServerMatrix, RefreshShowsTheBoxAndLaterChanges) {
    Refresh();
    ASSERT_EQ(m_inbox->lvDocs().Count(), 2);
    EXPECT_EQ(m_inbox->lvDocs().Item(1)->Key, "welcome.txt");
    EXPECT_EQ(m_inbox->lvDocs().Item(1)->Icon, 2);  // new
    EXPECT_EQ(m_inbox->lvDocs().Item(2)->Key, "minutes.2024-05.txt");
    EXPECT_EQ(m_inbox->lvDocs().Item(2)->Icon, 1);
    ASSERT_EQ(m_inbox->lvBoxes().Count(), 2);
    EXPECT_EQ(m_inbox->lvBoxes().Item(1)->Key, "bob");
    EXPECT_EQ(m_inbox->lvBoxes().Item(2)->Key, "carol");
    EXPECT_EQ(m_desk.face.icon, WindowIcon::FullFolder);

    // Another client writes alice's box through the server.
    TempDir otherApp;
    FakeDesktop other;
    Inbox bob(other.Services(false), otherApp.Str());
    bob.UseSettings({.strServerRoot = m_server->Root(), .strBoxName = "bob"});
    ASSERT_TRUE(bob.UpdateDocStatus("alice", "late.txt", false, true));
    Refresh();
    ASSERT_EQ(m_inbox->lvDocs().Count(), 3);
    EXPECT_EQ(m_inbox->lvDocs().Item(3)->Key, "late.txt");
    // And takes it out again.
    ASSERT_TRUE(bob.UpdateDocStatus("alice", "late.txt", true, false));
    Refresh();
    EXPECT_EQ(m_inbox->lvDocs().Count(), 2);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_P(ServerMatrix, SendAsksAgainOnAClashAndStoresItWhole) {
    const std::string strBody = std::string("mine\r\n\0\xff", 8);
    // In use twice over, then a free name; then the description.
    m_desk.prompts.inputAnswers = {"minutes.2024-05.txt", "welcome v2.txt", "about it"};

    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("welcome.txt", strBody));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "welcome v2.txt");
    ASSERT_EQ(m_desk.prompts.inputs.size(), 3u);
    EXPECT_EQ(m_desk.prompts.inputs[0].strTitle, "File Exists On Server");
    EXPECT_EQ(m_desk.prompts.inputs[0].strDefault, "welcome.txt");
    EXPECT_EQ(m_desk.prompts.inputs[1].strTitle, "File Exists On Server");
    EXPECT_EQ(m_desk.prompts.inputs[1].strDefault, "minutes.2024-05.txt");
    EXPECT_EQ(m_desk.prompts.inputs[2].strTitle, "File Description");
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];

    EXPECT_EQ(ServerFile("documents/welcome v2.txt"), strBody);
    EXPECT_EQ(ServerFile("documents/welcome v2_txt.log"),
              InfoText("welcome v2.txt", "bob", "alice"));
    EXPECT_EQ(Entries("bob"), (std::vector<Entry>{{"welcome v2.txt", "yes"}}));
    // The documents whose names were in use are untouched.
    EXPECT_EQ(ServerFile("documents/welcome.txt"), kWelcome);
    EXPECT_EQ(ServerFile("documents/welcome_txt.log"), InfoText("welcome.txt", "alice", "carol"));
    EXPECT_EQ(ServerFile("documents/minutes.2024-05.txt"), kMinutes);
    EXPECT_EQ(Entries("alice").size(), 2u);
}

// An empty document counts as a free name and is replaced (on Apache, a
// HEAD for an empty file carries no Content-Length).
TEST_P(ServerMatrix, SendReplacesAnEmptyDocumentWithoutAsking) {
    m_server->Write("documents/blank.txt", "");
    m_desk.prompts.inputAnswers = {"about it"};

    const SendResult result =
        m_inbox->CreateDocument("bob", LocalFile("blank.txt", "now with text"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "blank.txt");
    ASSERT_EQ(m_desk.prompts.inputs.size(), 1u);
    EXPECT_EQ(m_desk.prompts.inputs[0].strTitle, "File Description");
    EXPECT_EQ(ServerFile("documents/blank.txt"), "now with text");
    EXPECT_EQ(Entries("bob"), (std::vector<Entry>{{"blank.txt", "yes"}}));
}

TEST_P(ServerMatrix, OpenFetchesTheDocumentAndMarksItRead) {
    Refresh();
    const ListItem* pWelcome = m_inbox->lvDocs().Item(std::string("welcome.txt"));
    std::string strCopy;
    m_desk.launcher.onLaunch = [&](const std::string& strFile) { strCopy = ReadFile(strFile); };

    const OpenResult result = m_inbox->DocsDblClick(pWelcome);

    EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
    EXPECT_TRUE(result.fMarkedRead);
    EXPECT_EQ(strCopy, kWelcome);
    // Its entry is written anew, at the end.
    EXPECT_EQ(Entries("alice"),
              (std::vector<Entry>{{"minutes.2024-05.txt", "no"}, {"welcome.txt", "no"}}));
    EXPECT_EQ(m_inbox->lvDocs().Item("welcome.txt")->Icon, 1);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_P(ServerMatrix, MoveListsItInTheOtherBoxOnly) {
    const UpdateResult result = m_inbox->MoveDocument("welcome.txt", "carol");

    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_EQ(Entries("alice"), (std::vector<Entry>{{"minutes.2024-05.txt", "no"}}));
    EXPECT_EQ(Entries("carol"), (std::vector<Entry>{{"welcome.txt", "yes"}}));
    EXPECT_EQ(ServerFile("documents/welcome.txt"), kWelcome);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

// Entries of the box list that are no plain file names are shown as they
// are, but a drop, a move or a send to one is refused with a message naming
// it, and no request leaves the server root for it: the only request made
// is the refresh's read of the own box file.
TEST_P(ServerMatrix, BoxListEntriesThatAreNoPlainNamesAreNeverRequested) {
    const std::vector<std::string> bad = {"../../other/boxes/victim", "../bob", "..", ".", "a/b",
                                          "../documents/welcome.txt"};
    std::string strList = "<boxname>bob</boxname>";
    for (const std::string& str : bad) strList += "<boxname>" + str + "</boxname>";
    m_server->Write("boxes/alice.box",
                    BoxText(strList, "<document new=\"yes\">welcome.txt</document>"));
    const std::string strVictim = BoxText("<boxname>eve</boxname>", "");
    fs::create_directories(m_server->DocRoot() / "other/boxes");
    m_server->Write("other/boxes/victim.box", strVictim);
    const std::string strFile = LocalFile("plan.txt", "a plan");
    Refresh();
    ASSERT_EQ(m_inbox->lvBoxes().Count(), static_cast<int>(bad.size()) + 1);
    for (const std::string& strEntry : bad) {
        SCOPED_TRACE(strEntry);
        const ListItem* pItem = m_inbox->lvBoxes().Item(strEntry);
        ASSERT_NE(pItem, nullptr) << "not shown as it is";
        EXPECT_EQ(pItem->Shown(), strEntry);
        DragData files{.fHasFiles = true, .files = {strFile}};
        EXPECT_EQ(m_inbox->BoxesDragOver(pItem, files, std::nullopt), DROPEFFECT_NONE);
        EXPECT_EQ(m_inbox->BoxesDragOver(pItem, {}, std::string("welcome.txt")), DROPEFFECT_NONE);
        m_desk.prompts.messages.clear();
        EXPECT_EQ(m_inbox->BoxesDragDrop(pItem, files, std::nullopt), DROPEFFECT_NONE);
        EXPECT_EQ(m_inbox->BoxesDragDrop(m_inbox->lvBoxes().Item(strEntry), {},
                                         std::string("welcome.txt")),
                  DROPEFFECT_NONE);
        EXPECT_FALSE(m_inbox->MoveDocument("welcome.txt", strEntry));
        EXPECT_EQ(m_inbox->CreateDocument(strEntry, strFile).status, SendStatus::Failed);
        ASSERT_EQ(m_desk.prompts.messages.size(), 4u);
        for (const auto& message : m_desk.prompts.messages)
            EXPECT_NE(message.strPrompt.find("entry '" + strEntry + "'"), std::string::npos)
                << message.strPrompt;
    }
    EXPECT_EQ(ServerFile("other/boxes/victim.box"), strVictim);
    EXPECT_EQ(Entries("alice"), (std::vector<Entry>{{"welcome.txt", "yes"}}));
    EXPECT_FALSE(ServerHas("documents/plan.txt"));
    const std::string strLog = m_server->FinalRequestLog();
    ASSERT_FALSE(strLog.empty());
    int iRequests = 0;
    std::size_t iStart = 0;
    while (iStart < strLog.size()) {
        const std::size_t iEnd = strLog.find('\n', iStart);
        const std::string strLine = strLog.substr(iStart, iEnd - iStart);
        iStart = iEnd == std::string::npos ? strLog.size() : iEnd + 1;
        if (strLine.empty()) continue;
        const std::size_t iPath = strLine.find(' ') + 1;
        const std::string strPath = strLine.substr(iPath, strLine.find(' ', iPath) - iPath);
        if (strPath.empty() || strPath[0] != '/') continue;  // a line of the server's own
        EXPECT_EQ(strPath, "/boxes/alice.box") << strLine;
        ++iRequests;
    }
    EXPECT_GE(iRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerMatrix, ::testing::ValuesIn(BoxServerKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace parvane::test
