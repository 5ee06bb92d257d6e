// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "ServerInboxFixture.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

class OpeningTest : public ServerInboxFixture {
protected:
    void SetUp() override {
        ServerInboxFixture::SetUp();
        m_inbox->lvDocs().Add("welcome.txt", "welcome.txt", 2);
        m_inbox->lvDocs().Add("minutes.2024-05.txt", "minutes.2024-05.txt", 1);
    }
    // The window's selection in lvDocs.
    void Select(const std::string& strKey) { m_selected = strKey; }
    const ListItem* Selected() {
        return m_selected ? m_inbox->lvDocs().Item(*m_selected) : nullptr;
    }
    std::optional<std::string> m_selected;
    fs::path CachePath(const std::string& strName) const {
        return fs::path(m_inbox->strCachePath()) / strName;
    }
    std::set<std::string> CacheListing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_inbox->strCachePath()))
            names.insert(entry.path().filename());
        return names;
    }
    int IconOf(const std::string& strKey) { return m_inbox->lvDocs().Item(strKey)->Icon; }
};

// While the document is open here, another client of the same box moves it
// away. Marking it read afterwards must not list it in the own box again.
TEST_F(OpeningTest, AMarkReadRacingAnotherClientsMoveDoesNotBringItBack) {
    FakeDesktop deskB;
    Inbox clientB(deskB.Services(false), m_app.Str());
    clientB.LoadConfig();
    bool fMovedMeanwhile = false;
    m_desk.launcher.onLaunch = [&](const std::string&) {
        fMovedMeanwhile = static_cast<bool>(clientB.MoveDocument("welcome.txt", "bob"));
    };
    Select("welcome.txt");

    const OpenResult result = m_inbox->DocsDblClick(Selected());

    ASSERT_TRUE(fMovedMeanwhile);
    EXPECT_EQ(result.status, OpenStatus::Opened);
    EXPECT_FALSE(result.fMarkedRead);
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "") << "listed again by the mark";
    EXPECT_EQ(EntryState("bob", "welcome.txt"), "yes");
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("no longer in your box"), std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    EXPECT_EQ(result.strWhy, m_desk.prompts.messages[0].strPrompt);
}

TEST_F(OpeningTest, OpensTheSelectedDocumentAndMarksItReadAfterwards) {
    const std::string strBody = ServerFile("documents/welcome.txt");
    Select("welcome.txt");
    std::string strCopyWhileOpen, strStateWhileOpen;
    mode_t mode = 0;
    m_desk.launcher.onLaunch = [&](const std::string& strFile) {
        strCopyWhileOpen = ReadFile(strFile);
        struct stat st {};
        stat(strFile.c_str(), &st);
        mode = st.st_mode;
        strStateWhileOpen = EntryState("alice", "welcome.txt");
    };

    const OpenResult result = m_inbox->DocsDblClick(Selected());

    EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
    EXPECT_TRUE(result.fMarkedRead);
    ASSERT_EQ(m_desk.launcher.files, std::vector<std::string>{CachePath("welcome.txt").string()});
    EXPECT_EQ(strCopyWhileOpen, strBody);
    EXPECT_EQ(mode & 0777, 0444u);        // never run itself; an editor warns before saving
    EXPECT_EQ(strStateWhileOpen, "yes");  // read only once the application is done
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "no");
    EXPECT_EQ(IconOf("welcome.txt"), 1);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
    EXPECT_EQ(CacheListing(), std::set<std::string>{"welcome.txt"});
    EXPECT_FALSE(m_inbox->IsBusy());
}

TEST_F(OpeningTest, NothingSelectedSendsNothing) {
    const OpenResult result = m_inbox->DocsDblClick(Selected());
    EXPECT_EQ(result.status, OpenStatus::NothingSelected);
    EXPECT_TRUE(m_server.RequestLog().empty());
    EXPECT_TRUE(m_desk.launcher.files.empty());
}

TEST_F(OpeningTest, ADoubleClickDuringAnotherOpenIsRefused) {
    Select("welcome.txt");
    OpenResult inner;
    m_desk.launcher.onLaunch = [&](const std::string&) {
        Select("minutes.2024-05.txt");
        inner = m_inbox->DocsDblClick(Selected());
    };
    const OpenResult outer = m_inbox->DocsDblClick(Selected());
    EXPECT_EQ(outer.status, OpenStatus::Opened);
    EXPECT_EQ(inner.status, OpenStatus::Busy);
    EXPECT_EQ(m_desk.face.iBeeps, 1);
    EXPECT_EQ(m_desk.launcher.files.size(), 1u);
}

// An old copy that differs from the document was changed here: it is set
// aside, and the download takes its place whole, nothing of the old copy
// after it.
TEST_F(OpeningTest, ALongerOldCacheCopyIsReplacedWholeAndKeptAside) {
    const std::string strBody = ServerFile("documents/welcome.txt");
    const std::string strOld(strBody.size() * 3 + 1000, 'x');
    WriteFile(CachePath("welcome.txt"), strOld);
    ASSERT_EQ(m_inbox->OpenDocument("welcome.txt").status, OpenStatus::Opened);
    EXPECT_EQ(ReadFile(CachePath("welcome.txt")), strBody);
    EXPECT_EQ(ReadFile(CachePath("welcome (edited).txt")), strOld);

    // A really empty document opens as an empty file.
    WriteFile(ServerPath("documents/blank.txt"), "");
    WriteFile(CachePath("blank.txt"), "old content");
    const OpenResult result = m_inbox->OpenDocument("blank.txt");
    EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
    EXPECT_TRUE(fs::exists(CachePath("blank.txt")));
    EXPECT_EQ(fs::file_size(CachePath("blank.txt")), 0u);
    EXPECT_EQ(m_desk.launcher.files.back(), CachePath("blank.txt").string());
    EXPECT_EQ(ReadFile(CachePath("blank (edited).txt")), "old content");
}

// The cache copy is read-only, so that an editor warns before saving; one
// saved all the same is never overwritten by the next opening: it is kept
// beside under a name that says so, and the person is told where.
TEST_F(OpeningTest, AChangedCacheCopyIsKeptBesideAndThePersonTold) {
    const std::string strBody = ServerFile("documents/welcome.txt");
    ASSERT_EQ(m_inbox->OpenDocument("welcome.txt").status, OpenStatus::Opened);
    EXPECT_EQ(fs::status(CachePath("welcome.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(m_desk.prompts.messages.empty());

    // Opened again unchanged: replaced without a word, nothing kept.
    ASSERT_EQ(m_inbox->OpenDocument("welcome.txt").status, OpenStatus::Opened);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
    EXPECT_EQ(CacheListing(), std::set<std::string>{"welcome.txt"});

    struct Edit {
        const char* pszText;
        const char* pszKeptAs;
    };
    for (const Edit& edit : {Edit{"my notes", "welcome (edited).txt"},
                             Edit{"my notes", "welcome (edited).txt"},  // the same again
                             Edit{"other notes", "welcome (edited 2).txt"}}) {
        SCOPED_TRACE(edit.pszText);
        m_desk.prompts.messages.clear();
        // Saved as an editor does when told to save anyway.
        fs::permissions(CachePath("welcome.txt"), fs::perms::owner_write, fs::perm_options::add);
        WriteFile(CachePath("welcome.txt"), edit.pszText);

        const OpenResult result = m_inbox->OpenDocument("welcome.txt");

        EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
        EXPECT_EQ(result.strKeptAs, CachePath(edit.pszKeptAs).string());
        EXPECT_EQ(ReadFile(CachePath(edit.pszKeptAs)), edit.pszText);
        EXPECT_EQ(ReadFile(CachePath("welcome.txt")), strBody);
        EXPECT_EQ(m_desk.launcher.files.back(), CachePath("welcome.txt").string());
        ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
        EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find(CachePath(edit.pszKeptAs).string()),
                  std::string::npos)
            << m_desk.prompts.messages[0].strPrompt;
    }
    EXPECT_EQ(CacheListing(), (std::set<std::string>{"welcome.txt", "welcome (edited).txt",
                                                     "welcome (edited 2).txt"}));
}

TEST_F(OpeningTest, NamesThatAreNotPlainFileNamesAreRefused) {
    // Documents the server would hand out, under names that would step out.
    WriteFile(ServerPath("boxes/evil"), "x");
    const std::string names[] = {"",
                                 ".",
                                 "..",
                                 "../evil",
                                 "../../ParvaneConfig.xml",
                                 "sub/x.txt",
                                 "ctl\x01.txt",
                                 std::string("a\0b", 3)};
    for (const std::string& strName : names) {
        SCOPED_TRACE(strName);
        m_desk.prompts.messages.clear();
        m_inbox->lvDocs().Add(strName, strName, 2);
        Select(strName);
        const OpenResult result = m_inbox->DocsDblClick(Selected());
        EXPECT_EQ(result.status, OpenStatus::BadName);
        EXPECT_FALSE(result.fMarkedRead);
        EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    }
    EXPECT_TRUE(m_server.RequestLog().empty());
    EXPECT_TRUE(m_desk.launcher.files.empty());
    EXPECT_TRUE(CacheListing().empty());
    std::set<std::string> appFiles;
    for (const auto& entry : fs::recursive_directory_iterator(m_app.Path()))
        appFiles.insert(entry.path().filename());
    EXPECT_EQ(appFiles, (std::set<std::string>{"ParvaneConfig.xml", "cache"}));
}

TEST_F(OpeningTest, AFailedDownloadLeavesItUnreadAndTheOldCopyIntact) {
    const char* faults[] = {
        "",  // no fault: the document is missing on the server (404)
        "status 500 method=GET prefix=/documents/ count=all",
        "status 401 method=GET prefix=/documents/ count=all",
        "truncate method=GET prefix=/documents/ count=all",
        "reset method=GET prefix=/documents/ count=all",
    };
    for (const char* pszFault : faults) {
        SCOPED_TRACE(pszFault);
        m_desk.prompts.messages.clear();
        m_server.ClearFaults();
        if (*pszFault == '\0') {
            fs::rename(ServerPath("documents/welcome.txt"), ServerPath("welcome.away"));
        } else {
            m_server.InjectFault(pszFault);
        }
        WriteFile(CachePath("welcome.txt"), "the old copy");
        Select("welcome.txt");

        const OpenResult result = m_inbox->DocsDblClick(Selected());

        EXPECT_EQ(result.status, OpenStatus::DownloadFailed);
        EXPECT_FALSE(result.fMarkedRead);
        ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
        EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("welcome.txt"), std::string::npos);
        EXPECT_TRUE(m_desk.launcher.files.empty());
        EXPECT_EQ(ReadFile(CachePath("welcome.txt")), "the old copy");
        EXPECT_EQ(CacheListing(), std::set<std::string>{"welcome.txt"});  // no temporary left
        m_server.ClearFaults();
        EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
        EXPECT_EQ(IconOf("welcome.txt"), 2);
        if (*pszFault == '\0')
            fs::rename(ServerPath("welcome.away"), ServerPath("documents/welcome.txt"));
    }
}

TEST_F(OpeningTest, CancelDuringTheDownloadOpensNothing) {
    WriteFile(ServerPath("documents/big.bin"), std::string(8 << 20, 'b'));
    m_desk.progress.fCancel = true;
    const OpenResult result = m_inbox->OpenDocument("big.bin");
    EXPECT_EQ(result.status, OpenStatus::DownloadFailed);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_TRUE(m_desk.launcher.files.empty());
    EXPECT_TRUE(CacheListing().empty());
    ASSERT_FALSE(m_desk.progress.names.empty());
    EXPECT_EQ(m_desk.progress.names[0], "big.bin");
}

TEST_F(OpeningTest, WithoutAnApplicationItStaysUnread) {
    struct Case {
        std::string strError;
        std::string strMessage;
    };
    const Case cases[] = {
        {"", "No application is set up to open welcome.txt."},
        {"The viewer could not be started.", "The viewer could not be started."},
    };
    for (const Case& c : cases) {
        m_desk.prompts.messages.clear();
        m_desk.launcher.result = LaunchResult{false, c.strError};
        Select("welcome.txt");
        const OpenResult result = m_inbox->DocsDblClick(Selected());
        EXPECT_EQ(result.status, OpenStatus::LaunchFailed);
        EXPECT_FALSE(result.fMarkedRead);
        EXPECT_EQ(m_desk.prompts.MessageTexts(), std::vector<std::string>{c.strMessage});
        EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
        EXPECT_EQ(IconOf("welcome.txt"), 2);
    }
}

TEST_F(OpeningTest, ACacheThatCannotBeWrittenOpensNothing) {
    m_inbox->UseConfigLocation({.strCachePath = (m_app.Path() / "no such folder").string()});
    Select("welcome.txt");
    const OpenResult result = m_inbox->DocsDblClick(Selected());
    EXPECT_EQ(result.status, OpenStatus::CacheFailed);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_TRUE(m_desk.launcher.files.empty());
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");

    // The cache copy's place is taken by a folder: nothing is opened either.
    m_inbox->UseConfigLocation({.strCachePath = (m_app.Path() / "cache").string()});
    fs::create_directories(CachePath("welcome.txt") / "inside");
    m_desk.prompts.messages.clear();
    EXPECT_EQ(m_inbox->DocsDblClick(Selected()).status, OpenStatus::CacheFailed);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_TRUE(m_desk.launcher.files.empty());
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
    EXPECT_EQ(CacheListing(), std::set<std::string>{"welcome.txt"});
}

TEST_F(OpeningTest, TheIconFollowsTheItemWhenAListRebuildRanMeanwhile) {
    Select("welcome.txt");
    m_desk.launcher.onLaunch = [&](const std::string&) {
        // A refresh while the application is open replaced the item.
        m_inbox->lvDocs().Remove(
            m_inbox->lvDocs().PositionOf(m_inbox->lvDocs().Item("welcome.txt")));
        m_inbox->lvDocs().Add("welcome.txt", "welcome.txt", 2);
    };
    EXPECT_EQ(m_inbox->DocsDblClick(Selected()).status, OpenStatus::Opened);
    EXPECT_EQ(IconOf("welcome.txt"), 1);
}

TEST_F(OpeningTest, DownloadsToAnotherPathWithoutLaunching) {
    const fs::path out = m_local.Path() / "saved.txt";
    const OpenResult result = m_inbox->OpenDocument("welcome.txt", out.string(), false);
    EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
    EXPECT_TRUE(result.fMarkedRead);
    EXPECT_EQ(ReadFile(out), ServerFile("documents/welcome.txt"));
    EXPECT_TRUE(m_desk.launcher.files.empty());
    EXPECT_FALSE(fs::exists(CachePath("welcome.txt")));
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "no");
}

}  // namespace
}  // namespace parvane::test

namespace parvane::test {
namespace {

// A program folder with "\" in its name: the cache is made inside it and
// the copies go into the cache, never beside it.
TEST_F(OpeningTest, AProgramFolderWithABackslashKeepsTheCacheInside) {
    const fs::path folder = m_app.Path() / "Parvane\\alice";
    fs::create_directories(folder);
    WriteFile(folder / "ParvaneConfig.xml", "<config><server_root>" + m_server.BaseURL() +
                                                "</server_root><boxname>alice</boxname></config>");
    FakeDesktop desk;
    Inbox inbox(desk.Services(), folder.string());
    inbox.LoadConfig();
    ASSERT_TRUE(desk.prompts.messages.empty());
    EXPECT_EQ(inbox.strCachePath(), (folder / "cache").string());
    EXPECT_TRUE(fs::is_directory(folder / "cache"));

    const OpenResult result = inbox.OpenDocument("welcome.txt");
    EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
    ASSERT_EQ(desk.launcher.files,
              std::vector<std::string>{(folder / "cache" / "welcome.txt").string()});
    EXPECT_EQ(ReadFile(folder / "cache" / "welcome.txt"), ServerFile("documents/welcome.txt"));
    std::set<std::string> listing;
    for (const auto& entry : fs::directory_iterator(folder))
        listing.insert(entry.path().filename());
    EXPECT_EQ(listing, (std::set<std::string>{"ParvaneConfig.xml", "cache"}));
}

}  // namespace
}  // namespace parvane::test
