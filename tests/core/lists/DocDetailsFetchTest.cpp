// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the details of the own box's documents from a real server: only
// for what is shown, once per arrival, again only when sent anew, kept
// across runs on disk, and a name alone for whatever is no information file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "BoxServer.h"
#include "OperationGuard.h"
#include "ServerInboxFixture.h"
#include "lists/DocDetails.h"
#include "ops/Removing.h"

namespace parvane::test {
namespace {

std::string Info(const std::string& strName, const std::string& strSender,
                 const std::string& strDescription) {
    return "<document_info><file_name>" + strName + "</file_name><description>" + strDescription +
           "</description><owner>alice</owner><sender>" + strSender + "</sender></document_info>";
}

class DocDetailsFetch : public ServerInboxFixture {
protected:
    void SetUp() override {
        ServerInboxFixture::SetUp();
        m_cache = std::make_unique<DocDetailsCache>(*m_inbox, m_inbox->lvDocs());
        m_cache->Load(KeptFile(), m_inbox->strMyBoxPath());
        m_cache->onChanged = [this](const std::string& strName) { m_changed.push_back(strName); };
    }
    // A refresh as the window makes it, and the cache told of it.
    void Refresh() {
        const RefreshResult result = m_inbox->RefreshBox(m_inbox->strMyBoxPath());
        ASSERT_TRUE(result.WasRead());
        m_cache->AfterRefresh(result.docChanges);
    }
    // Every listed name, as a view showing them all gives them.
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (int i = 1; i <= m_inbox->lvDocs().Count(); ++i)
            names.push_back(m_inbox->lvDocs().Item(i)->Key);
        return names;
    }
    int FetchAll() {
        int n = 0;
        while (m_cache->FetchNext(Listed())) ++n;
        return n;
    }
    std::string KeptFile() const { return m_inbox->strCachePath() + "/.parvane-details"; }
    // The program started again: a new inbox and cache, the kept details read.
    // fSave false: as after a crash, the file on disk as it is.
    void Restart(bool fSave = true) {
        if (fSave) {
            ASSERT_TRUE(m_cache->Save());
        }
        m_cache.reset();
        m_inbox = std::make_unique<Inbox>(m_desk.Services(), m_app.Str());
        m_inbox->LoadConfig();
        m_cache = std::make_unique<DocDetailsCache>(*m_inbox, m_inbox->lvDocs());
        m_cache->Load(KeptFile(), m_inbox->strMyBoxPath());
        m_server.ClearRequestLog();
    }
    // The request lines of the server's log since the last clear.
    std::vector<std::string> Requests() {
        std::vector<std::string> lines;
        std::istringstream in(m_server.RequestLog());
        for (std::string strLine; std::getline(in, strLine);)
            if (!strLine.empty()) lines.push_back(strLine);
        m_server.ClearRequestLog();
        return lines;
    }
    void WriteBox(const std::string& strDocs) {
        WriteFile(ServerPath("boxes/alice.box"),
                  "<box><box_list><boxname>bob</boxname></box_list><documents>" + strDocs +
                      "</documents></box>");
    }

    std::unique_ptr<DocDetailsCache> m_cache;
    std::vector<std::string> m_changed;
};

TEST_F(DocDetailsFetch, ReadOnceAfterTheListIsShownAndKeptAcrossPolls) {
    Refresh();
    // The refresh itself asks for the box file alone.
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /boxes/alice.box 200"});
    EXPECT_EQ(m_cache->PendingCount(), 2u);
    EXPECT_EQ(m_cache->Find("welcome.txt"), nullptr);

    EXPECT_EQ(FetchAll(), 2);
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /documents/welcome_txt.log 200",
                                                  "HEAD /documents/welcome.txt 200",
                                                  "GET /documents/minutes_2024-05_txt.log 200",
                                                  "HEAD /documents/minutes.2024-05.txt 200"}));
    const DocDetails* pWelcome = m_cache->Find("welcome.txt");
    ASSERT_NE(pWelcome, nullptr);
    EXPECT_TRUE(pWelcome->fHasInfo);
    EXPECT_EQ(pWelcome->strSender, "carol");
    EXPECT_EQ(pWelcome->strDescription, "Welcome to Parvane");
    EXPECT_EQ(pWelcome->iSize,
              static_cast<std::int64_t>(ServerFile("documents/welcome.txt").size()));
    EXPECT_GT(pWelcome->iReceived, 1600000000);
    EXPECT_EQ(m_changed, (std::vector<std::string>{"welcome.txt", "minutes.2024-05.txt"}));

    // An idle poll: the 304 and nothing else, however often.
    for (int i = 0; i < 3; ++i) {
        Refresh();
        EXPECT_EQ(FetchAll(), 0);
    }
    EXPECT_EQ(Requests(), std::vector<std::string>(3, "GET /boxes/alice.box 304"));
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_F(DocDetailsFetch, ReadAgainOnlyWhenSentAnewOrBackAfterLeaving) {
    Refresh();
    FetchAll();
    // Opened: marked read. Not a reason to read again.
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, false));
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 0u);

    // Sent anew by dave, with a new information file: read again.
    WriteFile(ServerPath("documents/welcome_txt.log"), Info("welcome.txt", "dave", "second try"));
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, true));
    Refresh();
    EXPECT_TRUE(m_cache->IsPending("welcome.txt"));
    m_server.ClearRequestLog();
    EXPECT_EQ(FetchAll(), 1);
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "dave");

    // Sent anew with the same information file: the read is conditional.
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, false));
    Refresh();
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, true));
    Refresh();
    m_server.ClearRequestLog();
    EXPECT_EQ(FetchAll(), 1);
    const std::vector<std::string> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "GET /documents/welcome_txt.log 304");
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "dave");
    EXPECT_EQ(m_cache->Find("welcome.txt")->strDescription, "second try");

    // Gone from the box: forgotten; back: read again.
    ASSERT_TRUE(RemoveFromMyBox(*m_inbox, "welcome.txt"));
    Refresh();
    EXPECT_EQ(m_cache->Find("welcome.txt"), nullptr);
    EXPECT_FALSE(m_cache->IsPending("welcome.txt"));
    WriteFile(ServerPath("documents/welcome_txt.log"), Info("welcome.txt", "erin", "third"));
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, false));
    Refresh();
    EXPECT_TRUE(m_cache->IsPending("welcome.txt"));
    EXPECT_EQ(FetchAll(), 1);
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "erin");
}

TEST_F(DocDetailsFetch, ALargeBoxReadsOnlyWhatIsShownTwoRequestsEach) {
    std::string strDocs;
    for (int i = 0; i < 10000; ++i)
        strDocs += "<document new=\"no\">d" + std::to_string(i) + ".txt</document>";
    WriteBox(strDocs);
    WriteFile(ServerPath("documents/d7777.txt"), "seven");
    WriteFile(ServerPath("documents/d7777_txt.log"), Info("d7777.txt", "bob", "the shown one"));
    Refresh();
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /boxes/alice.box 200"});
    EXPECT_EQ(m_cache->PendingCount(), 10000u);

    // Nothing shown, nothing read.
    EXPECT_FALSE(m_cache->FetchNext({}));
    EXPECT_TRUE(Requests().empty());

    // What the view shows, whatever the order of the box, one per call.
    ASSERT_TRUE(m_cache->FetchNext({"d7777.txt", "d7778.txt"}));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /documents/d7777_txt.log 200",
                                                    "HEAD /documents/d7777.txt 200"}));
    EXPECT_EQ(m_cache->Find("d7777.txt")->strSender, "bob");
    EXPECT_EQ(m_cache->Find("d7777.txt")->iSize, 5);
    ASSERT_TRUE(m_cache->FetchNext({"d7777.txt", "d7778.txt"}));
    EXPECT_FALSE(m_cache->FetchNext({"d7777.txt", "d7778.txt"}));
    EXPECT_EQ(Requests().size(), 2u);
    // Scrolled on: the rows now in view.
    const std::vector<std::string> shown = {"d0.txt", "d1.txt", "d2.txt", "d3.txt"};
    while (m_cache->FetchNext(shown)) {
    }
    EXPECT_EQ(Requests().size(), 8u);
    EXPECT_EQ(m_cache->PendingCount(), 10000u - 6u);
    // Without information files: the name alone, no message.
    ASSERT_NE(m_cache->Find("d0.txt"), nullptr);
    EXPECT_FALSE(m_cache->Find("d0.txt")->fHasInfo);
    EXPECT_EQ(m_cache->Find("d9999.txt"), nullptr);
    EXPECT_TRUE(m_desk.prompts.messages.empty());

    // A refresh that finds the box as it was asks for nothing more.
    Refresh();
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /boxes/alice.box 304"});
    EXPECT_EQ(m_cache->PendingCount(), 10000u - 6u);

    // One name in a hundred changed: only the new ones wait in addition.
    strDocs.clear();
    for (int i = 0; i < 10000; ++i)
        strDocs += std::string("<document new=\"no\">") + (i % 100 == 50 ? "e" : "d") +
                   std::to_string(i) + ".txt</document>";
    WriteBox(strDocs);
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 10000u - 6u);
    EXPECT_TRUE(m_cache->IsPending("e50.txt"));
    EXPECT_FALSE(m_cache->IsPending("d50.txt"));
    EXPECT_NE(m_cache->Find("d7777.txt"), nullptr);

    // A view that needs them all (a report sorted by sender): the longest
    // waiting first, shown or not, one per call.
    ASSERT_TRUE(m_cache->FetchAnyWaiting());
    EXPECT_NE(m_cache->Find("d4.txt"), nullptr);
    EXPECT_EQ(m_cache->PendingCount(), 10000u - 7u);
    ASSERT_TRUE(m_cache->FetchAnyWaiting());
    EXPECT_NE(m_cache->Find("d5.txt"), nullptr);
}

TEST_F(DocDetailsFetch, WhatIsNoInformationFileGivesTheNameAloneWithoutAMessage) {
    struct Case {
        const char* szName;
        std::optional<std::string> info;  // none: no information file at all
    };
    const Case cases[] = {
        {"missing.txt", std::nullopt},
        {"empty.txt", std::string()},
        {"notxml.txt", std::string("this is { not xml")},
        {"otherroot.txt", std::string("<box><documents/></box>")},
        {"huge.txt", "<document_info><description>" + std::string(10 * 1024 * 1024, 'x') +
                         "</description><sender>mallory</sender></document_info>"},
    };
    std::string strDocs;
    for (const Case& c : cases) {
        strDocs += std::string("<document new=\"no\">") + c.szName + "</document>";
        WriteFile(ServerPath(std::string("documents/") + c.szName), "body");
        if (c.info) {
            std::string strLog = c.szName;
            strLog.replace(strLog.find('.'), 1, "_");
            WriteFile(ServerPath("documents/" + strLog + ".log"), *c.info);
        }
    }
    WriteBox(strDocs);
    Refresh();
    EXPECT_EQ(FetchAll(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        const DocDetails* pDetails = m_cache->Find(c.szName);
        ASSERT_NE(pDetails, nullptr) << c.szName;
        EXPECT_FALSE(pDetails->fHasInfo) << c.szName;
        EXPECT_EQ(pDetails->strSender, "") << c.szName;
        // The document's own headers still give its size.
        EXPECT_EQ(pDetails->iSize, 4) << c.szName;
    }
    EXPECT_TRUE(m_desk.prompts.messages.empty());

    // The 10 MB file is given up after a small part, never held whole.
    FetchOptions options;
    options.iMaxBody = kMaxInfoBytes;
    const HttpResponse huge =
        m_inbox->FetchDocument(m_inbox->GetFullDocLogPath("huge.txt"), options);
    EXPECT_TRUE(huge.fTooLarge);
    EXPECT_LE(huge.strBody.size(), static_cast<std::size_t>(kMaxInfoBytes));
    EXPECT_LE(huge.strBody.capacity(), static_cast<std::size_t>(2 * kMaxInfoBytes));
}

// "a.b" and "a_b" share one information-file path: its details belong to
// the document its file_name names, and the other shows its name alone.
TEST_F(DocDetailsFetch, AnInformationFileOfAnotherDocumentGivesTheNameAlone) {
    WriteBox(
        "<document new=\"no\">a.b</document><document new=\"no\">a_b</document>"
        "<document new=\"no\">c.d</document>");
    WriteFile(ServerPath("documents/a.b"), "first");
    WriteFile(ServerPath("documents/a_b"), "second!");
    WriteFile(ServerPath("documents/c.d"), "third");
    WriteFile(ServerPath("documents/a_b.log"), Info("a.b", "bob", "the first"));
    // One without a file_name is no document's.
    WriteFile(ServerPath("documents/c_d.log"),
              "<document_info><description>whose?</description><sender>mallory</sender>"
              "</document_info>");
    Refresh();
    EXPECT_EQ(FetchAll(), 3);
    const DocDetails* pOwn = m_cache->Find("a.b");
    ASSERT_NE(pOwn, nullptr);
    EXPECT_TRUE(pOwn->fHasInfo);
    EXPECT_EQ(pOwn->strSender, "bob");
    EXPECT_EQ(pOwn->strDescription, "the first");
    EXPECT_EQ(pOwn->iSize, 5);
    for (const char* szName : {"a_b", "c.d"}) {
        const DocDetails* pOther = m_cache->Find(szName);
        ASSERT_NE(pOther, nullptr) << szName;
        EXPECT_FALSE(pOther->fHasInfo) << szName;
        EXPECT_EQ(pOther->strSender, "") << szName;
        EXPECT_EQ(pOther->strDescription, "") << szName;
        EXPECT_EQ(pOther->strFileName, "") << szName;
        EXPECT_GT(pOther->iSize, 0) << szName;  // its own headers still count
    }
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_F(DocDetailsFetch, HostileTextIsKeptAsTextForTheScreenToShowPlainly) {
    WriteBox("<document new=\"yes\">evil.txt</document>");
    WriteFile(ServerPath("documents/evil.txt"), "x");
    WriteFile(ServerPath("documents/evil_txt.log"),
              "<document_info><file_name>evil.txt</file_name><description>&lt;b&gt;bold&lt;/b&gt; "
              "&lt;a href=\"http://x\"&gt;click&lt;/a&gt;\x1b[31m</description><owner>alice</owner>"
              "<sender>bob\x07</sender></document_info>");
    Refresh();
    ASSERT_EQ(FetchAll(), 1);
    const DocDetails* pDetails = m_cache->Find("evil.txt");
    ASSERT_NE(pDetails, nullptr);
    ASSERT_TRUE(pDetails->fHasInfo);
    EXPECT_EQ(pDetails->strDescription, "<b>bold</b> <a href=\"http://x\">click</a>\x1b[31m");
    EXPECT_EQ(ShownValue(pDetails->strDescription),
              "<b>bold</b> <a href=\"http://x\">click</a>[31m");
    EXPECT_EQ(ShownValue(pDetails->strSender), "bob");
}

TEST_F(DocDetailsFetch, PassingFailuresAreTriedAgainAFewTimesThenGiveTheNameAlone) {
    m_server.InjectFault({.kind = Fault::Status,
                          .iStatus = 503,
                          .iCount = 1,
                          .strPrefix = "/documents/welcome_txt"});
    Refresh();
    EXPECT_EQ(FetchAll(), 3);  // welcome.txt after minutes, the second time
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "carol");

    // A server that keeps failing: given up after three reads.
    WriteBox("<document new=\"no\">a.txt</document>");
    m_server.InjectFault(
        {.kind = Fault::Status, .iStatus = 503, .iCount = 0, .strPrefix = "/documents/a_txt"});
    Refresh();
    m_server.ClearRequestLog();
    EXPECT_EQ(FetchAll(), 3);
    ASSERT_NE(m_cache->Find("a.txt"), nullptr);
    EXPECT_FALSE(m_cache->Find("a.txt")->fHasInfo);
    EXPECT_EQ(m_cache->PendingCount(), 0u);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_F(DocDetailsFetch, NothingIsFetchedWhileAnOperationRuns) {
    Refresh();
    {
        // A user operation in progress (a send's prompt, say).
        OperationGuard busy(*m_inbox);
        EXPECT_FALSE(m_cache->FetchNext(Listed()));
        EXPECT_EQ(m_cache->FetchNow("welcome.txt"), nullptr);
    }
    EXPECT_TRUE(m_cache->FetchNext(Listed()));
}

TEST_F(DocDetailsFetch, KeptOnDiskARestartReadsOnlyWhatWasSentAnew) {
    Refresh();
    EXPECT_EQ(FetchAll(), 2);
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, false));
    Refresh();

    // Started again: the box file, and no details request.
    Restart();
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 0u);
    EXPECT_EQ(FetchAll(), 0);
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /boxes/alice.box 200"});
    ASSERT_NE(m_cache->Find("welcome.txt"), nullptr);
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "carol");
    EXPECT_EQ(m_cache->Find("welcome.txt")->strDescription, "Welcome to Parvane");
    EXPECT_GT(m_cache->Find("welcome.txt")->iSize, 0);

    // Sent anew while the program was not running, under another tag: read
    // again (and the other one not).
    WriteFile(ServerPath("documents/welcome_txt.log"), Info("welcome.txt", "dave", "again"));
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, true));
    Restart();
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 1u);
    EXPECT_TRUE(m_cache->IsPending("welcome.txt"));
    Requests();
    EXPECT_EQ(FetchAll(), 1);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /documents/welcome_txt.log 200",
                                                    "HEAD /documents/welcome.txt 200"}));
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "dave");

    // Asked for again (the details dialog): a conditional read, and a
    // changed information file read whole.
    EXPECT_EQ(m_cache->FetchNow("welcome.txt", true)->strSender, "dave");
    EXPECT_EQ(Requests().front(), "GET /documents/welcome_txt.log 304");
    WriteFile(ServerPath("documents/welcome_txt.log"), Info("welcome.txt", "erin", "third"));
    EXPECT_EQ(m_cache->FetchNow("welcome.txt", true)->strSender, "erin");
    EXPECT_EQ(Requests().front(), "GET /documents/welcome_txt.log 200");
    Restart();
    Refresh();
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "erin");
    EXPECT_EQ(m_cache->PendingCount(), 0u);
}

// Fewer names kept than listed: the rest wait without a lookup each, the
// kept ones only when sent anew since, and the report's reads take the one
// sent anew first, then the others in list order.
TEST_F(DocDetailsFetch, AFewKeptOfALargeBoxTheRestWaitInListOrder) {
    auto box = [](int iRenewed, int iGone1, int iGone2) {
        std::string strDocs;
        for (int i = 0; i < 50; ++i) {
            if (i == iGone1 || i == iGone2) continue;
            strDocs += std::string("<document new=\"") + (i == iRenewed ? "yes" : "no") + "\">d" +
                       std::to_string(i) + ".txt</document>";
        }
        return strDocs;
    };
    WriteBox(box(-1, -1, -1));
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 50u);
    while (m_cache->FetchNext({"d10.txt", "d20.txt"})) {
    }
    EXPECT_EQ(m_cache->PendingCount(), 48u);

    WriteBox(box(20, -1, -1));
    Restart();
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 49u);
    EXPECT_TRUE(m_cache->IsPending("d20.txt"));
    EXPECT_FALSE(m_cache->IsPending("d10.txt"));
    EXPECT_NE(m_cache->Find("d10.txt"), nullptr);
    EXPECT_TRUE(m_cache->IsPending("d0.txt"));
    EXPECT_EQ(m_cache->Find("d0.txt"), nullptr);
    EXPECT_FALSE(m_cache->IsPending("d50.txt"));

    ASSERT_TRUE(m_cache->FetchAnyWaiting());
    EXPECT_FALSE(m_cache->IsPending("d20.txt"));
    EXPECT_EQ(m_cache->Find("d0.txt"), nullptr);
    ASSERT_TRUE(m_cache->FetchAnyWaiting());
    EXPECT_NE(m_cache->Find("d0.txt"), nullptr);
    EXPECT_EQ(m_cache->Find("d1.txt"), nullptr);
    ASSERT_TRUE(m_cache->FetchAnyWaiting());
    EXPECT_NE(m_cache->Find("d1.txt"), nullptr);
    EXPECT_EQ(m_cache->PendingCount(), 46u);

    // One never read and one read leave: one fewer waits.
    WriteBox(box(20, 2, 10));
    Refresh();
    EXPECT_EQ(m_cache->PendingCount(), 45u);
    EXPECT_FALSE(m_cache->IsPending("d2.txt"));
    EXPECT_EQ(m_cache->Find("d10.txt"), nullptr);
    int n = 0;
    while (m_cache->FetchAnyWaiting()) ++n;
    EXPECT_EQ(n, 45);
    EXPECT_EQ(m_cache->PendingCount(), 0u);
    EXPECT_NE(m_cache->Find("d49.txt"), nullptr);
}

TEST_F(DocDetailsFetch, AForeignOrBrokenKeptFileIsReadAsFarAsItMakesSense) {
    Refresh();
    EXPECT_EQ(FetchAll(), 2);
    ASSERT_TRUE(m_cache->Save());
    const std::string strKept = ReadFile(KeptFile());
    ASSERT_FALSE(strKept.empty());
    struct Case {
        const char* pszWhat;
        std::string strFile;
        std::size_t nPending;  // of the two documents, after the first refresh
    };
    const std::string strHeader = strKept.substr(0, strKept.find('\n') + 1);
    const std::string strLines = strKept.substr(strHeader.size());
    const std::size_t iSecond = strLines.find('\n') + 1;
    const Case cases[] = {
        {"as written", strKept, 0},
        {"missing", "", 2},
        {"another program's", "<?xml version=\"1.0\"?><cache/>\n" + strLines, 2},
        {"another box's", "parvane-details 1\thttp://elsewhere/boxes/zed.box\n" + strLines, 2},
        {"a line cut short",
         strHeader + strLines.substr(0, iSecond / 2) + "\n" + strLines.substr(iSecond), 1},
        {"a bad escape and a bad number",
         strHeader + "x\\q\t\t1\t0\t\t\t\t\t1\t1\n" + "y\t\t1\t0\t\t\t\t\tbig\t1\n" + strLines, 0},
        {"bytes of no text", std::string("\0\xff\x01\n\n\t", 6), 2},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(KeptFile());
        if (!c.strFile.empty()) WriteFile(KeptFile(), c.strFile);
        Restart(false);
        Refresh();
        EXPECT_EQ(m_cache->PendingCount(), c.nPending) << c.pszWhat;
        EXPECT_EQ(FetchAll(), static_cast<int>(c.nPending)) << c.pszWhat;
        EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "carol") << c.pszWhat;
    }
    EXPECT_TRUE(m_desk.prompts.messages.empty());

    // Loaded for another box (the own box changed): nothing of this one's,
    // and what is still listed waits to be read as after a first read.
    ASSERT_TRUE(m_cache->Save());
    m_cache->Load(KeptFile(), m_inbox->strMyBoxPath() + "-other");
    EXPECT_EQ(m_cache->Find("welcome.txt"), nullptr);
    EXPECT_EQ(m_cache->PendingCount(), 2u);
    EXPECT_TRUE(m_cache->IsPending("welcome.txt"));
    EXPECT_EQ(FetchAll(), 2);
    EXPECT_EQ(m_cache->Find("welcome.txt")->strSender, "carol");
    EXPECT_EQ(m_cache->PendingCount(), 0u);
}

// --- Taking a document out of the own box

using RemoveFromMyBoxTest = ServerInboxFixture;

TEST_F(RemoveFromMyBoxTest, TheEntryLeavesTheDocumentStays) {
    const UpdateResult result = RemoveFromMyBox(*m_inbox, "welcome.txt");
    EXPECT_TRUE(result.fDone) << result.strWhy;
    EXPECT_EQ(result.outcome, UpdateOutcome::Done);
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "");
    EXPECT_EQ(EntryState("alice", "minutes.2024-05.txt"), "no");
    EXPECT_TRUE(ServerHas("documents/welcome.txt"));
    EXPECT_TRUE(ServerHas("documents/welcome_txt.log"));
    // Written conditionally.
    EXPECT_EQ(Puts(), std::vector<std::string>{"PUT /boxes/alice.box 204"});
}

TEST_F(RemoveFromMyBoxTest, RefusedWhenAlreadyGoneAndFailedKeepsTheEntry) {
    // Another client moved it away since the list was read.
    ASSERT_TRUE(m_inbox->MoveDocument("welcome.txt", "bob"));
    m_server.ClearRequestLog();
    UpdateResult result = RemoveFromMyBox(*m_inbox, "welcome.txt");
    EXPECT_EQ(result.outcome, UpdateOutcome::Refused);
    EXPECT_NE(result.strWhy.find("no longer in your box"), std::string::npos) << result.strWhy;
    EXPECT_TRUE(Puts().empty());
    EXPECT_EQ(EntryState("bob", "welcome.txt"), "yes");

    // A server that refuses every write: the entry stays.
    m_server.InjectFault({.kind = Fault::Status, .iStatus = 500, .iCount = 0, .strMethod = "PUT"});
    result = RemoveFromMyBox(*m_inbox, "minutes.2024-05.txt");
    EXPECT_FALSE(result.fDone);
    EXPECT_EQ(result.outcome, UpdateOutcome::Failed);
    EXPECT_FALSE(result.strWhy.empty());
    EXPECT_EQ(EntryState("alice", "minutes.2024-05.txt"), "no");
}

// --- The same against the real web servers

class DocDetailsOnServers : public ::testing::TestWithParam<std::string> {};

TEST_P(DocDetailsOnServers, SenderSizeAndTimeFromTheServer) {
    std::unique_ptr<BoxServer> server = MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    server->Write("boxes/alice.box",
                  "<box><box_list><boxname>bob</boxname></box_list><documents>"
                  "<document new=\"yes\">plan.doc</document><document "
                  "new=\"no\">bare.doc</document></documents></box>");
    server->Write("documents/plan.doc", "twelve bytes");
    server->Write("documents/plan_doc.log", Info("plan.doc", "bob", "the plan"));
    server->Write("documents/bare.doc", "");
    TempDir app;
    WriteFile(app.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server->Root() +
                  "</server_root><boxname>alice</boxname></config>");
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.LoadConfig();
    DocDetailsCache cache(inbox, inbox.lvDocs());
    const RefreshResult first = inbox.RefreshBox(inbox.strMyBoxPath());
    ASSERT_TRUE(first.WasRead());
    cache.AfterRefresh(first.docChanges);
    while (cache.FetchNext({"plan.doc", "bare.doc"})) {
    }
    const DocDetails* pPlan = cache.Find("plan.doc");
    ASSERT_NE(pPlan, nullptr);
    EXPECT_EQ(pPlan->strSender, "bob");
    EXPECT_EQ(pPlan->strDescription, "the plan");
    EXPECT_EQ(pPlan->iSize, 12);
    EXPECT_GT(pPlan->iReceived, 1600000000);
    const DocDetails* pBare = cache.Find("bare.doc");
    ASSERT_NE(pBare, nullptr);
    EXPECT_FALSE(pBare->fHasInfo);

    ASSERT_TRUE(RemoveFromMyBox(inbox, "plan.doc"));
    ASSERT_TRUE(inbox.RefreshBox(inbox.strMyBoxPath()).WasRead());
    EXPECT_EQ(inbox.lvDocs().Item("plan.doc"), nullptr);
    EXPECT_NE(inbox.lvDocs().Item("bare.doc"), nullptr);
    EXPECT_TRUE(desk.prompts.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, DocDetailsOnServers, ::testing::Values("DevServer", "Apache"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace parvane::test
