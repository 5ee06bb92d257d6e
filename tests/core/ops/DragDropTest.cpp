// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ServerInboxFixture.h"

namespace parvane::test {
namespace {

using Entry = std::pair<std::string, std::string>;

class DragDropTest : public ServerInboxFixture {
protected:
    void SetUp() override {
        ServerInboxFixture::SetUp();
        m_inbox->lvDocs().Add("welcome.txt", "welcome.txt", 2);
        m_inbox->lvDocs().Add("minutes.2024-05.txt", "minutes.2024-05.txt", 1);
        for (const char* pszBox : {"alice", "bob", "carol"})
            m_inbox->lvBoxes().Add(pszBox, pszBox, 1);
        m_desk.prompts.inputAnswers.assign(10, std::optional<std::string>("about it"));
    }
};

TEST_F(DragDropTest, StartOfADocumentDrag) {
    EXPECT_EQ(m_inbox->DocsStartDrag(nullptr), DROPEFFECT_NONE);  // nothing selected
    EXPECT_EQ(m_inbox->DocsStartDrag(m_inbox->lvDocs().Item(std::string("minutes.2024-05.txt"))),
              DROPEFFECT_MOVE);
}

// One gesture each: what the pointer shows while over the list, what the
// drop reports, and what the box files say afterwards.
TEST_F(DragDropTest, DecisionsOfBothLists) {
    enum class Over { Docs, BoxEntry, EmptyBoxArea };
    struct Case {
        const char* pszName;
        Over over;
        const char* pszTarget;   // the box entry under the pointer
        const char* pszDragged;  // a document dragged out of lvDocs, or none
        int iFiles;              // local files in the drag (none: no file list at all)
        DropEffect over_effect;
        DropEffect drop_effect;
        // Box, document, "new" after the drop ("" = not listed there).
        std::vector<std::tuple<std::string, std::string, std::string>> expect;
        int iPuts;  // PUT requests the drop made
    };
    const Case cases[] = {
        {"files on docs",
         Over::Docs,
         nullptr,
         nullptr,
         2,
         DROPEFFECT_COPY,
         DROPEFFECT_NONE,
         {{"alice", "f0.txt", "yes"}, {"alice", "f1.txt", "yes"}},
         6},
        {"files on a box entry",
         Over::BoxEntry,
         "bob",
         nullptr,
         2,
         DROPEFFECT_COPY,
         DROPEFFECT_COPY,
         {{"bob", "f0.txt", "yes"}, {"bob", "f1.txt", "yes"}, {"alice", "f0.txt", ""}},
         6},
        {"files on an empty area",
         Over::EmptyBoxArea,
         nullptr,
         nullptr,
         1,
         DROPEFFECT_NONE,
         DROPEFFECT_NONE,
         {{"alice", "f0.txt", ""}},
         0},
        {"a document on a box",
         Over::BoxEntry,
         "carol",
         "welcome.txt",
         0,
         DROPEFFECT_MOVE,
         DROPEFFECT_MOVE,
         {{"carol", "welcome.txt", "yes"}, {"alice", "welcome.txt", ""}},
         2},
        {"a document with files on a box",
         Over::BoxEntry,
         "carol",
         "welcome.txt",
         1,
         DROPEFFECT_MOVE,
         DROPEFFECT_MOVE,
         {{"carol", "welcome.txt", "yes"}, {"carol", "f0.txt", ""}},
         2},
        {"a document on the own box",
         Over::BoxEntry,
         "alice",
         "minutes.2024-05.txt",
         0,
         DROPEFFECT_MOVE,
         DROPEFFECT_MOVE,
         {{"alice", "minutes.2024-05.txt", "yes"}},
         1},
        {"a document back on docs",
         Over::Docs,
         nullptr,
         "welcome.txt",
         0,
         DROPEFFECT_NONE,
         DROPEFFECT_NONE,
         {{"alice", "welcome.txt", "yes"}},
         0},
        {"a document on an empty area",
         Over::EmptyBoxArea,
         nullptr,
         "welcome.txt",
         0,
         DROPEFFECT_NONE,
         DROPEFFECT_NONE,
         {{"alice", "welcome.txt", "yes"}},
         0},
        {"plain text on docs",
         Over::Docs,
         nullptr,
         nullptr,
         0,
         DROPEFFECT_NONE,
         DROPEFFECT_NONE,
         {},
         0},
        {"plain text on a box entry",
         Over::BoxEntry,
         "bob",
         nullptr,
         0,
         DROPEFFECT_NONE,
         DROPEFFECT_NONE,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Every case starts from the seeded server.
        DevServer server({.fSeed = true});
        m_inbox->UseSettings({.strServerRoot = server.BaseURL(), .strBoxName = "alice"});
        m_desk.prompts.messages.clear();

        DragData data;
        data.fHasFiles = c.iFiles > 0;
        for (int i = 0; i < c.iFiles; ++i) {
            data.files.push_back(
                LocalFile("f" + std::to_string(i) + ".txt", "file " + std::to_string(i)));
        }
        // The window's drag state, as lvDocs keeps it.
        std::optional<std::string> liDragged;
        if (c.pszDragged) {
            ASSERT_EQ(m_inbox->DocsStartDrag(m_inbox->lvDocs().Item(std::string(c.pszDragged))),
                      DROPEFFECT_MOVE);
            liDragged = c.pszDragged;
        }
        const ListItem* pTarget =
            c.pszTarget ? m_inbox->lvBoxes().Item(std::string(c.pszTarget)) : nullptr;

        DropEffect overEffect, dropEffect = DROPEFFECT_NONE;
        if (c.over == Over::Docs) {
            overEffect = m_inbox->DocsDragOver(data);
            m_inbox->DocsDragDrop(data);
        } else {
            // Hovering over other entries first sends nothing.
            m_inbox->BoxesDragOver(m_inbox->lvBoxes().Item(std::string("carol")), data, liDragged);
            overEffect = m_inbox->BoxesDragOver(pTarget, data, liDragged);
            dropEffect = m_inbox->BoxesDragDrop(pTarget, data, liDragged);
        }

        EXPECT_EQ(overEffect, c.over_effect);
        EXPECT_EQ(dropEffect, c.drop_effect);
        EXPECT_TRUE(m_desk.prompts.messages.empty());
        for (const auto& [strBox, strDoc, strNew] : c.expect) {
            XmlDocument doc;
            ASSERT_TRUE(doc.LoadXML(ReadFile(server.Root() / "boxes" / (strBox + ".box"))));
            std::string strFound;
            for (const XmlElement& entry :
                 doc.DocumentElement().SelectNodes("documents/document")) {
                if (entry.Text() == strDoc) strFound = entry.GetAttribute("new").value_or("?");
            }
            EXPECT_EQ(strFound, strNew) << strBox << " " << strDoc;
        }
        int iPuts = 0;
        const std::string strLog = ReadFile(server.LogPath());
        for (std::size_t i = strLog.find("PUT "); i != std::string::npos;
             i = strLog.find("PUT ", i + 1))
            ++iPuts;
        EXPECT_EQ(iPuts, c.iPuts) << strLog;
    }
}

// Two clients of the same box: B moves a document away, and A's list, a
// refresh behind, still shows it. A's drag of it onto another box moves
// nothing, writes nothing and says so once.
TEST_F(DragDropTest, ADocumentMovedAwayByAnotherClientIsNotMovedAgainFromAStaleList) {
    FakeDesktop deskB;
    Inbox clientB(deskB.Services(false), m_app.Str());
    clientB.LoadConfig();
    ASSERT_TRUE(clientB.MoveDocument("welcome.txt", "bob"));
    ASSERT_EQ(EntryState("bob", "welcome.txt"), "yes");
    ASSERT_NE(m_inbox->lvDocs().Item(std::string("welcome.txt")), nullptr) << "A's list is stale";
    m_server.ClearRequestLog();

    const ListItem* pDragged = m_inbox->lvDocs().Item(std::string("welcome.txt"));
    ASSERT_EQ(m_inbox->DocsStartDrag(pDragged), DROPEFFECT_MOVE);
    m_inbox->BoxesDragDrop(m_inbox->lvBoxes().Item(std::string("carol")), DragData{},
                           pDragged->Key);

    EXPECT_TRUE(Puts().empty()) << m_server.RequestLog();
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("no longer in your box"), std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    EXPECT_EQ(EntryState("carol", "welcome.txt"), "");
    EXPECT_EQ(EntryState("bob", "welcome.txt"), "yes");
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "");
    // Re-marking it on the own box's entry is refused the same way.
    m_desk.prompts.messages.clear();
    EXPECT_EQ(m_inbox->MoveDocument("welcome.txt", "alice").outcome, UpdateOutcome::Refused);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "");
    EXPECT_TRUE(Puts().empty()) << m_server.RequestLog();
}

TEST_F(DragDropTest, GesturesAreRefusedWhileAnOpenIsInProgress) {
    DragData files;
    files.fHasFiles = true;
    files.files = {LocalFile("x.txt", "x")};
    const ListItem* pBob = m_inbox->lvBoxes().Item(std::string("bob"));
    std::vector<int> effects;
    const ListItem* pWelcome = m_inbox->lvDocs().Item(std::string("welcome.txt"));
    m_desk.launcher.onLaunch = [&](const std::string&) {
        effects = {m_inbox->DocsDragOver(files), m_inbox->BoxesDragOver(pBob, files, std::nullopt),
                   m_inbox->BoxesDragDrop(pBob, files, std::nullopt),
                   m_inbox->DocsStartDrag(pWelcome)};
        m_inbox->DocsDragDrop(files);
    };
    ASSERT_EQ(m_inbox->DocsDblClick(pWelcome).status, OpenStatus::Opened);
    EXPECT_EQ(effects, (std::vector<int>{DROPEFFECT_NONE, DROPEFFECT_NONE, DROPEFFECT_NONE,
                                         DROPEFFECT_NONE}));
    EXPECT_FALSE(ServerHas("documents/x.txt"));
    // Free again afterwards.
    EXPECT_EQ(m_inbox->BoxesDragOver(pBob, files, std::nullopt), DROPEFFECT_COPY);
}

}  // namespace
}  // namespace parvane::test
