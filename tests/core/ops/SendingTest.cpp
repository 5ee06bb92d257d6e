// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "BoxServer.h"
#include "FakeDesktop.h"
#include "ScriptedServer.h"
#include "ServerInboxFixture.h"
#include "TempDir.h"
#include "net/Md5.h"

namespace parvane::test {
namespace {

using Entry = std::pair<std::string, std::string>;

const char kClash[] = "File Exists On Server";

std::string ClashPrompt(const std::string& strName) {
    return "The filename '" + strName +
           "' is already in use on the server. Please enter a new file name.";
}

class SendingTest : public ServerInboxFixture {};

TEST_F(SendingTest, StoresBodyInformationFileAndNewEntry) {
    const std::string strBody = std::string("line one\r\n\0binary\xff", 19);
    const std::string strPath = LocalFile("q3.report.doc", strBody);
    m_desk.prompts.inputAnswers = {"Third quarter <figures> & \"notes\""};

    const SendResult result = m_inbox->CreateDocument("bob", strPath);

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "q3.report.doc");
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    EXPECT_EQ(ServerFile("documents/q3.report.doc"), strBody);
    EXPECT_EQ(ServerFile("documents/q3_report_doc.log"),
              "<document_info><file_name>q3.report.doc</file_name>"
              "<description>Third quarter &lt;figures&gt; &amp; \"notes\"</description>"
              "<owner>bob</owner><sender>alice</sender></document_info>");
    EXPECT_EQ(Entries("bob").back(), Entry("q3.report.doc", "yes"));
    EXPECT_EQ(EntryState("alice", "q3.report.doc"), "");

    // Asked for the description only.
    ASSERT_EQ(m_desk.prompts.inputs.size(), 1u);
    EXPECT_EQ(m_desk.prompts.inputs[0].strPrompt, "Please enter a short description of this file.");
    EXPECT_EQ(m_desk.prompts.inputs[0].strTitle, "File Description");
    EXPECT_EQ(m_desk.prompts.inputs[0].asked, FakePrompts::Asked::Description);
    EXPECT_EQ(m_desk.prompts.inputs[0].strName, "q3.report.doc");
    EXPECT_EQ(m_desk.prompts.inputs[0].strLocalFile, strPath);
    EXPECT_EQ(m_desk.prompts.inputs[0].strBox, "bob");
    const auto puts = Puts();
    ASSERT_EQ(puts.size(), 3u);
    EXPECT_EQ(puts[0].rfind("PUT /documents/q3.report.doc ", 0), 0u) << puts[0];
    EXPECT_EQ(puts[1].rfind("PUT /documents/q3_report_doc.log ", 0), 0u) << puts[1];
    EXPECT_EQ(puts[2].rfind("PUT /boxes/bob.box ", 0), 0u) << puts[2];
    // The upload's progress names the document.
    ASSERT_FALSE(m_desk.progress.names.empty());
    EXPECT_EQ(m_desk.progress.names[0], "q3.report.doc");
}

// The description comes before anything is written, so that a person can
// leave a long upload alone; what is stored is the same.
// A server that loses the information file's lock while it is held (Apache
// does, for a file not yet made, while others write beside it) answers the
// PUT with 412: the path, still free, is written on its own condition, and
// the name is not taken for someone else's.
TEST_F(SendingTest, AnInformationFileWhoseLockWasLostIsWrittenOnItsCondition) {
    m_server.InjectFault("status 412 method=PUT prefix=/documents/lost_txt.log");
    m_desk.prompts.inputAnswers = {"kept"};

    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("lost.txt", "body"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "lost.txt");
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    EXPECT_EQ(ServerFile("documents/lost.txt"), "body");
    EXPECT_NE(ServerFile("documents/lost_txt.log").find("<description>kept</description>"),
              std::string::npos);
    EXPECT_EQ(Entries("bob").back(), Entry("lost.txt", "yes"));
    ASSERT_EQ(m_desk.prompts.inputs.size(), 1u);  // no name asked
    // Written under the lock first, then on its condition alone.
    const std::string strLog = m_server.RequestLog();
    EXPECT_NE(strLog.find("LOCK /documents/lost_txt.log"), std::string::npos) << strLog;
}

TEST_F(SendingTest, DescriptionIsAskedBeforeTheUpload) {
    const std::string strPath = LocalFile("plan.txt", "plan");
    m_desk.prompts.inputAnswers = {"the plan"};
    std::vector<std::string> putsWhileAsked;
    m_desk.prompts.onInput = [&](const FakePrompts::Input&) { putsWhileAsked = Puts(); };

    const SendResult result = m_inbox->CreateDocument("bob", strPath);

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    ASSERT_EQ(m_desk.prompts.inputs.size(), 1u);
    EXPECT_TRUE(putsWhileAsked.empty()) << putsWhileAsked[0];
    EXPECT_EQ(ServerFile("documents/plan.txt"), "plan");
    EXPECT_NE(ServerFile("documents/plan_txt.log").find("<description>the plan</description>"),
              std::string::npos);
    EXPECT_EQ(EntryState("bob", "plan.txt"), "yes");
}

// "Don't send" at the description stops the sending: nothing reaches the
// server, not even after a name was asked for.
TEST_F(SendingTest, DontSendAtTheDescriptionWritesNothing) {
    struct Case {
        const char* pszFile;
        std::deque<std::optional<std::string>> answers;
        std::string strAbandoned;
    };
    LocalFile("clash/notes.txt", "seed");
    const std::string strTaken = LocalFile("taken/notes.txt", "first");
    m_desk.prompts.inputAnswers = {"first"};
    ASSERT_EQ(m_inbox->CreateDocument("bob", strTaken).status, SendStatus::Sent);
    const auto entriesBefore = Entries("bob");
    for (const Case& c :
         {Case{"fresh.txt", {FakePrompts::kDontSend}, "fresh.txt"},
          Case{"clash/notes.txt", {"notes-2.txt", FakePrompts::kDontSend}, "notes-2.txt"}}) {
        SCOPED_TRACE(c.pszFile);
        m_server.ClearRequestLog();
        m_desk.prompts.inputs.clear();
        m_desk.prompts.messages.clear();
        m_desk.prompts.inputAnswers = c.answers;
        const std::string strPath = (m_local.Path() / c.pszFile).string();
        if (!std::filesystem::exists(strPath)) LocalFile(c.pszFile, "body");

        const SendResult result = m_inbox->CreateDocument("bob", strPath);

        EXPECT_EQ(result.status, SendStatus::Abandoned);
        EXPECT_EQ(result.strName, c.strAbandoned);
        EXPECT_TRUE(Puts().empty()) << Puts()[0];
        EXPECT_FALSE(ServerHas("documents/" + c.strAbandoned));
        EXPECT_TRUE(m_desk.prompts.messages.empty());
        EXPECT_EQ(Entries("bob"), entriesBefore);
    }
}

TEST_F(SendingTest, EmptyFileAndCancelledDescriptionStillGoWhole) {
    const std::string strPath = LocalFile("empty.txt", "");
    // No answers queued: the description prompt is cancelled.
    const SendResult result = m_inbox->CreateDocument("alice", strPath);

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_TRUE(ServerHas("documents/empty.txt"));
    EXPECT_EQ(ServerFile("documents/empty.txt"), "");
    EXPECT_EQ(ServerFile("documents/empty_txt.log"),
              "<document_info><file_name>empty.txt</file_name><description/>"
              "<owner>alice</owner><sender>alice</sender></document_info>");
    EXPECT_EQ(Entries("alice").back(), Entry("empty.txt", "yes"));
}

TEST_F(SendingTest, ClashPromptComesBackUntilAFreeNameAndKeepsItWhole) {
    const std::string strOld = ServerFile("documents/welcome.txt");
    const std::string strPath = LocalFile("welcome.txt", "mine");
    // In use twice over, then a free name with spaces and URL characters.
    const std::string strTyped = " Plan v2 ?#%20&.txt ";
    m_desk.prompts.inputAnswers = {"minutes.2024-05.txt", strTyped, "described"};

    const SendResult result = m_inbox->CreateDocument("bob", strPath);

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, strTyped);
    ASSERT_EQ(m_desk.prompts.inputs.size(), 3u);
    EXPECT_EQ(m_desk.prompts.inputs[0].strPrompt, ClashPrompt("welcome.txt"));
    EXPECT_EQ(m_desk.prompts.inputs[0].strTitle, kClash);
    EXPECT_EQ(m_desk.prompts.inputs[0].strDefault, "welcome.txt");
    EXPECT_EQ(m_desk.prompts.inputs[1].strPrompt, ClashPrompt("minutes.2024-05.txt"));
    EXPECT_EQ(m_desk.prompts.inputs[1].strDefault, "minutes.2024-05.txt");
    EXPECT_EQ(m_desk.prompts.inputs[2].strTitle, "File Description");

    EXPECT_EQ(ServerFile("documents/" + strTyped), "mine");
    EXPECT_EQ(ServerFile("documents/welcome.txt"), strOld);
    EXPECT_TRUE(ServerHas("documents/ Plan v2 ?#%20&_txt .log"));
    EXPECT_EQ(Entries("bob").back(), Entry(strTyped, "yes"));
}

TEST_F(SendingTest, CancelOrEmptyAnswerAtTheClashPromptAbandonsTheFile) {
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(answer ? "empty answer" : "cancel");
        m_desk.prompts.inputs.clear();
        m_desk.prompts.inputAnswers = {answer};
        const std::string strOld = ServerFile("documents/welcome.txt");
        const auto entriesBefore = Entries("bob");
        m_server.ClearRequestLog();

        const SendResult result = m_inbox->CreateDocument("bob", LocalFile("welcome.txt", "mine"));

        EXPECT_EQ(result.status, SendStatus::Abandoned);
        EXPECT_TRUE(result.fNameInUse);
        EXPECT_EQ(m_desk.prompts.inputs.size(), 1u);  // no description asked
        EXPECT_TRUE(Puts().empty());
        EXPECT_EQ(ServerFile("documents/welcome.txt"), strOld);
        EXPECT_EQ(Entries("bob"), entriesBefore);
    }
}

TEST_F(SendingTest, ANameThatWouldLeaveTheDocumentsFolderIsAskedForAgain) {
    const auto bobBefore = ServerFile("boxes/bob.box");
    m_desk.prompts.inputAnswers = {"../boxes/bob.box", "..", "fine.txt", ""};

    const SendResult result = m_inbox->CreateDocument("alice", LocalFile("welcome.txt", "mine"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "fine.txt");
    ASSERT_EQ(m_desk.prompts.inputs.size(), 4u);
    EXPECT_EQ(m_desk.prompts.inputs[1].strPrompt, ClashPrompt("welcome.txt"));
    EXPECT_EQ(m_desk.prompts.inputs[1].strDefault, "../boxes/bob.box");
    EXPECT_EQ(m_desk.prompts.messages.size(), 2u);
    EXPECT_EQ(ServerFile("boxes/bob.box"), bobBefore);
    EXPECT_EQ(ServerFile("documents/fine.txt"), "mine");
    EXPECT_EQ(Entries("alice").back(), Entry("fine.txt", "yes"));
}

TEST_F(SendingTest, AnEmptyDocumentOnTheServerCountsAsFreeAndIsReplaced) {
    WriteFile(ServerPath("documents/blank.txt"), "");
    const SendResult result =
        m_inbox->CreateDocument("bob", LocalFile("blank.txt", "now with text"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(m_desk.prompts.inputs.size(), 1u);  // only the description
    EXPECT_EQ(ServerFile("documents/blank.txt"), "now with text");
    EXPECT_EQ(Entries("bob").back(), Entry("blank.txt", "yes"));
    // Refused once by the server's If-None-Match, checked again, then replaced.
    const auto puts = Puts();
    ASSERT_EQ(puts.size(), 4u);
    EXPECT_EQ(puts[0], "PUT /documents/blank.txt 412");
    EXPECT_EQ(puts[1], "PUT /documents/blank.txt 204");
}

TEST_F(SendingTest, CancelDuringTheUploadListsNothing) {
    m_desk.progress.fCancel = true;
    const std::string strPath = LocalFile("big.bin", std::string(8 << 20, 'b'));

    const SendResult result = m_inbox->CreateDocument("bob", strPath);

    EXPECT_EQ(result.status, SendStatus::Failed);
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("cancelled"), std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    // The description was asked before the upload began, and only then.
    ASSERT_EQ(m_desk.prompts.inputs.size(), 1u);
    EXPECT_EQ(m_desk.prompts.inputs[0].asked, FakePrompts::Asked::Description);
    EXPECT_FALSE(ServerHas("documents/big.bin"));
    EXPECT_FALSE(ServerHas("documents/big_bin.log"));
    EXPECT_EQ(EntryState("bob", "big.bin"), "");
}

TEST_F(SendingTest, ANameTakenBetweenCheckAndUploadGoesBackToThePrompt) {
    // The upload is stored but answered 412, as if another client had been
    // quicker; the check that follows finds the name in use.
    m_server.InjectFault("status 412 method=PUT prefix=/documents/taken.txt apply=1");
    // The description comes first, and is not asked again for the new name.
    m_desk.prompts.inputAnswers = {"d", "other.txt"};

    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("taken.txt", "body"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "other.txt");
    ASSERT_EQ(m_desk.prompts.inputs.size(), 2u);
    EXPECT_EQ(m_desk.prompts.inputs[0].asked, FakePrompts::Asked::Description);
    EXPECT_EQ(m_desk.prompts.inputs[1].strPrompt, ClashPrompt("taken.txt"));
    EXPECT_NE(ServerFile("documents/other_txt.log").find("<description>d</description>"),
              std::string::npos);
    EXPECT_EQ(ServerFile("documents/other.txt"), "body");
    EXPECT_EQ(EntryState("bob", "other.txt"), "yes");
    EXPECT_EQ(EntryState("bob", "taken.txt"), "");
}

TEST_F(SendingTest, AFailedBodyUploadWritesNothingMoreAndSaysWhy) {
    struct Case {
        const char* pszFault;
        const char* pszWhy;  // part of the message
    };
    const Case cases[] = {
        {"status 507 method=PUT prefix=/documents/", "507"},
        {"status 401 method=PUT prefix=/documents/", "401"},
        {"reset method=PUT prefix=/documents/ count=all", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFault);
        m_desk.prompts.messages.clear();
        m_desk.prompts.inputs.clear();
        m_server.ClearFaults();
        m_server.InjectFault(c.pszFault);
        const auto bobBefore = Entries("bob");
        const std::string strPath = LocalFile("report.txt", "report body");

        const SendResult result = m_inbox->CreateDocument("bob", strPath);

        EXPECT_EQ(result.status, SendStatus::Failed) << m_server.RequestLog();
        ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
        const std::string& strMessage = m_desk.prompts.messages[0].strPrompt;
        EXPECT_NE(strMessage.find(strPath), std::string::npos) << strMessage;
        EXPECT_NE(strMessage.find(c.pszWhy), std::string::npos) << strMessage;
        EXPECT_EQ(m_desk.prompts.messages[0].strTitle, "Parvane");
        // The description was asked before the upload; nothing after it.
        ASSERT_EQ(m_desk.prompts.inputs.size(), 1u);
        EXPECT_EQ(m_desk.prompts.inputs[0].asked, FakePrompts::Asked::Description);
        EXPECT_FALSE(ServerHas("documents/report.txt"));
        EXPECT_FALSE(ServerHas("documents/report_txt.log"));
        EXPECT_EQ(Entries("bob"), bobBefore);
    }
}

// A server that refuses the method where a write goes (405: WebDAV not on
// there, a root outside what it serves) is said to take no writes there,
// for the document as for the box file.
TEST_F(SendingTest, AWriteRefusedWith405SaysTheServerTakesNoWritesThere) {
    for (const char* pszFault : {"status 405 method=PUT prefix=/documents/ count=all",
                                 "status 405 method=PUT prefix=/boxes/ count=all"}) {
        SCOPED_TRACE(pszFault);
        m_desk.prompts.messages.clear();
        m_server.ClearFaults();
        m_server.InjectFault(pszFault);
        const std::string strPath = LocalFile("refused.txt", "body");

        const SendResult result = m_inbox->CreateDocument("bob", strPath);

        EXPECT_EQ(result.status, SendStatus::Failed);
        ASSERT_FALSE(m_desk.prompts.messages.empty());
        const std::string& strMessage = m_desk.prompts.messages.back().strPrompt;
        EXPECT_NE(strMessage.find("405"), std::string::npos) << strMessage;
        EXPECT_NE(strMessage.find("does not accept writes there"), std::string::npos) << strMessage;
        EXPECT_EQ(EntryState("bob", "refused.txt"), "");
        m_server.ClearFaults();
    }
}

// A box that the box list names but that was never made: nothing reaches
// the server, nothing is asked, and the message says why.
TEST_F(SendingTest, ADropOnABoxThatIsNotThereLeavesNothing) {
    const std::string strPath = LocalFile("for-dave.txt", "body");
    m_desk.prompts.inputAnswers = {"described"};

    const SendResult result = m_inbox->CreateDocument("dave", strPath);

    EXPECT_EQ(result.status, SendStatus::Failed);
    EXPECT_TRUE(m_desk.prompts.inputs.empty());
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("there is no box 'dave' on the server"),
              std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    EXPECT_TRUE(Puts().empty()) << Puts()[0];
    EXPECT_FALSE(ServerHas("documents/for-dave.txt"));
    EXPECT_FALSE(ServerHas("documents/for-dave_txt.log"));
    EXPECT_FALSE(ServerHas("boxes/dave.box"));
}

// A server that answers "stored" but keeps nothing: the send fails saying
// so, and no box lists a document that is not there.
TEST_F(SendingTest, AnUploadAnsweredAsStoredButNotKeptIsNotListed) {
    m_server.InjectFault("status 201 method=PUT prefix=/documents/report.txt");
    const auto bobBefore = Entries("bob");
    const std::string strPath = LocalFile("report.txt", "report body");

    const SendResult result = m_inbox->CreateDocument("bob", strPath);

    EXPECT_EQ(result.status, SendStatus::Failed) << m_server.RequestLog();
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    const std::string& strMessage = m_desk.prompts.messages[0].strPrompt;
    EXPECT_NE(strMessage.find("answered as stored"), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("does not hold it"), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("not listed in any box"), std::string::npos) << strMessage;
    EXPECT_FALSE(ServerHas("documents/report.txt"));
    EXPECT_FALSE(ServerHas("documents/report_txt.log"));
    EXPECT_EQ(Entries("bob"), bobBefore);
}

// One that keeps a part: the same, and the part is taken back.
TEST(SendingScripted, AnUploadKeptInPartIsNotListedAndTakenBack) {
    std::atomic<bool> fStored{false};
    ScriptedServer server([&](const ScriptedServer::Request& request) {
        if (request.strPath == "/documents/report.txt") {
            if (request.strMethod == "HEAD")
                return fStored ? ScriptedServer::Reply{{{"HTTP/1.1 200 OK\r\nContent-Length: "
                                                         "3\r\nConnection: close\r\n\r\n",
                                                         0}}}
                               : ScriptedServer::Answer("HTTP/1.1 404 Not Found");
            if (request.strMethod == "PUT") {
                fStored = true;
                return ScriptedServer::Answer("HTTP/1.1 201 Created");
            }
        }
        if (request.strMethod == "GET" && request.strPath == "/boxes/bob.box")
            return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box><documents/></box>");
        if (request.strMethod == "HEAD" && request.strPath == "/boxes/bob.box")
            return ScriptedServer::Reply{
                {{"HTTP/1.1 200 OK\r\nContent-Length: 23\r\nConnection: close\r\n\r\n", 0}}};
        return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
    });
    TempDir app, local;
    FakeDesktop desk;
    desk.prompts.inputAnswers = {std::string("about it")};
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server.URL("/"), .strBoxName = "alice"});
    WriteFile(local.Path() / "report.txt", "report body");

    const SendResult result = inbox.CreateDocument("bob", (local.Path() / "report.txt").string());

    EXPECT_EQ(result.status, SendStatus::Failed);
    ASSERT_EQ(desk.prompts.messages.size(), 1u);
    EXPECT_NE(desk.prompts.messages[0].strPrompt.find("holds 3 of its 11 bytes"), std::string::npos)
        << desk.prompts.messages[0].strPrompt;
    int iBodyPuts = 0;
    for (const auto& request : server.Requests()) {
        EXPECT_FALSE(request.strPath.rfind("/boxes/", 0) == 0 && request.strMethod == "PUT")
            << "listed: " << request.strPath;
        EXPECT_FALSE(request.strMethod == "PUT" && request.strPath == "/documents/report_txt.log")
            << "information written";
        if (request.strMethod == "PUT" && request.strPath == "/documents/report.txt") {
            ++iBodyPuts;
            if (iBodyPuts == 2) {
                EXPECT_EQ(request.strBody, "") << "taken back";
            }
        }
    }
    EXPECT_EQ(iBodyPuts, 2);
}

// An object store answers an upload with the digest of what it stored:
// when that is the file's own digest, nothing more is asked to see that the
// body is there; any other tag leaves the check to a HEAD.
TEST(SendingScripted, AnUploadAnsweredWithItsOwnDigestIsNotAskedForAgain) {
    const std::string strBody = "the body of the report";
    struct Case {
        const char* szWhat;
        bool fOwnDigest;
    };
    for (const Case& c : {Case{"own digest", true}, Case{"another tag", false}}) {
        SCOPED_TRACE(c.szWhat);
        std::mutex mutex;
        std::map<std::string, std::string> objects = {
            {"/boxes/bob.box", "<box><documents/></box>"}};
        ScriptedServer store([&](const ScriptedServer::Request& request) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = objects.find(request.strPath);
            if (request.strMethod == "PUT") {
                if (request.Header("If-None-Match") == "*" && it != objects.end())
                    return ScriptedServer::Answer("HTTP/1.1 412 Precondition Failed");
                objects[request.strPath] = request.strBody;
                const std::string strTag =
                    c.fOwnDigest ? Md5Hex(request.strBody) : std::string(32, 'f');
                return ScriptedServer::Answer("HTTP/1.1 200 OK", "", {"ETag: \"" + strTag + "\""});
            }
            if (it == objects.end()) return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
            const std::vector<std::string> tag = {"ETag: \"" + Md5Hex(it->second) + "\""};
            if (request.strMethod == "HEAD")
                return ScriptedServer::Reply{
                    {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                          "\r\n" + tag[0] + "\r\nConnection: close\r\n\r\n",
                      0}}};
            return ScriptedServer::Answer("HTTP/1.1 200 OK", it->second, tag);
        });
        TempDir app, local;
        FakeDesktop desk;
        desk.prompts.inputAnswers = {std::string("about it")};
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings(
            {.strServerRoot = store.URL("/"), .strBoxName = "alice", .strS3Region = "us-east-1"});
        inbox.UseLogin("AKIDEXAMPLE", "wJalrXUtnFEMI");
        WriteFile(local.Path() / "report.txt", strBody);

        const SendResult result =
            inbox.CreateDocument("bob", (local.Path() / "report.txt").string());

        EXPECT_EQ(result.status, SendStatus::Sent)
            << ::testing::PrintToString(desk.prompts.MessageTexts());
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(objects["/documents/report.txt"], strBody);
            EXPECT_NE(objects["/boxes/bob.box"].find("report.txt"), std::string::npos);
        }
        // The HEADs of the body after its upload.
        int iAfter = 0;
        bool fUploaded = false;
        for (const auto& request : store.Requests()) {
            if (request.strPath != "/documents/report.txt") continue;
            if (request.strMethod == "PUT") fUploaded = true;
            if (fUploaded && request.strMethod == "HEAD") ++iAfter;
        }
        EXPECT_TRUE(fUploaded);
        EXPECT_EQ(iAfter, c.fOwnDigest ? 0 : 1);
    }
}

// Where the store tests If-None-Match: * with the write and the description
// is already known, a small upload's condition is what says whether its name
// is free, and the information file's write on the same condition whether
// its path is: nothing is asked before the upload. A name in use is refused
// by the upload itself and asked for again, an empty document is replaced,
// an information file left by a document that is gone is written on its tag,
// one of another document stays and the name is asked for again. A web
// server, a large body or a description still to be asked keep the checks
// before the upload.
TEST(SendingScripted, TheWritesConditionsCheckTheNameWhereTheStoreTestsThemWithTheWrite) {
    const std::string kOtherInfo =
        "<document_info><file_name>report_txt</file_name><description>other</description>"
        "<owner>bob</owner><sender>carol</sender></document_info>";
    struct Case {
        const char* szWhat;
        bool fStore;  // an object store (atomic conditions), else a web server
        bool fGiven;  // the description given ahead
        std::size_t iSize;
        std::map<std::string, std::string> standing;  // on the server before
        bool fChecksFirst;  // the name and its information path asked before the upload
        const char* szSentAs;
        std::map<std::string, std::string> after;  // on the server after, beside the sent file
    };
    const std::size_t kSmall = 22, kLarge = 1024 * 1024 + 1;
    const std::vector<Case> cases = {
        {"free name", true, true, kSmall, {}, false, "report.txt", {}},
        {"name in use",
         true,
         true,
         kSmall,
         {{"/documents/report.txt", "someone else's"}},
         false,
         "report-2.txt",
         {{"/documents/report.txt", "someone else's"}}},
        {"empty document",
         true,
         true,
         kSmall,
         {{"/documents/report.txt", ""}},
         false,
         "report.txt",
         {}},
        {"information file left behind",
         true,
         true,
         kSmall,
         {{"/documents/report_txt.log", ""}},
         false,
         "report.txt",
         {}},
        {"information path of another document",
         true,
         true,
         kSmall,
         {{"/documents/report_txt", "other"}, {"/documents/report_txt.log", kOtherInfo}},
         false,
         "report-2.txt",
         {{"/documents/report_txt.log", kOtherInfo}, {"/documents/report.txt", ""}}},
        {"description still to ask", true, false, kSmall, {}, true, "report.txt", {}},
        {"large body", true, true, kLarge, {}, true, "report.txt", {}},
        {"web server", false, true, kSmall, {}, true, "report.txt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::mutex mutex;
        std::map<std::string, std::string> objects = c.standing;
        objects["/boxes/bob.box"] = "<box><documents/></box>";
        ScriptedServer store([&](const ScriptedServer::Request& request) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = objects.find(request.strPath);
            if (request.strMethod == "PUT") {
                // Bare from an object store's client, quoted from a web server's.
                std::string strIfMatch = request.Header("If-Match");
                if (strIfMatch.size() >= 2 && strIfMatch.front() == '"')
                    strIfMatch = strIfMatch.substr(1, strIfMatch.size() - 2);
                if ((request.Header("If-None-Match") == "*" && it != objects.end()) ||
                    (!strIfMatch.empty() &&
                     (it == objects.end() || strIfMatch != Md5Hex(it->second))))
                    return ScriptedServer::Answer("HTTP/1.1 412 Precondition Failed");
                objects[request.strPath] = request.strBody;
                return ScriptedServer::Answer("HTTP/1.1 200 OK", "",
                                              {"ETag: \"" + Md5Hex(request.strBody) + "\""});
            }
            if (it == objects.end()) return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
            const std::string strTag = "ETag: \"" + Md5Hex(it->second) + "\"";
            if (request.strMethod == "HEAD")
                return ScriptedServer::Reply{
                    {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                          "\r\n" + strTag + "\r\nConnection: close\r\n\r\n",
                      0}}};
            if (request.strMethod == "GET")
                return ScriptedServer::Answer("HTTP/1.1 200 OK", it->second, {strTag});
            return ScriptedServer::Answer("HTTP/1.1 405 Method Not Allowed");
        });
        TempDir app, local;
        FakeDesktop desk;
        if (c.fGiven) desk.prompts.givenDescription = "about it";
        desk.prompts.inputAnswers = {std::string(c.fGiven ? "report-2.txt" : "about it")};
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = store.URL("/"),
                           .strBoxName = "alice",
                           .strS3Region = c.fStore ? "us-east-1" : ""});
        if (c.fStore) inbox.UseLogin("AKIDEXAMPLE", "wJalrXUtnFEMI");
        const std::string strBody(c.iSize, 'r');
        WriteFile(local.Path() / "report.txt", strBody);

        const SendResult result =
            inbox.CreateDocument("bob", (local.Path() / "report.txt").string());

        ASSERT_EQ(result.status, SendStatus::Sent)
            << ::testing::PrintToString(desk.prompts.MessageTexts());
        EXPECT_EQ(result.strName, c.szSentAs);
        const std::string strSent = std::string("/documents/") + c.szSentAs;
        const std::string strSentInfo = strSent.substr(0, strSent.rfind('.')) + "_" +
                                        strSent.substr(strSent.rfind('.') + 1) + ".log";
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(objects[strSent], strBody);
            EXPECT_NE(objects[strSentInfo].find("<file_name>" + std::string(c.szSentAs) + "<"),
                      std::string::npos)
                << objects[strSentInfo];
            for (const auto& [strPath, strBytes] : c.after) EXPECT_EQ(objects[strPath], strBytes);
            EXPECT_NE(objects["/boxes/bob.box"].find(c.szSentAs), std::string::npos);
            EXPECT_TRUE(desk.prompts.messages.empty()) << desk.prompts.messages[0].strPrompt;
        }
        // Only the name prompt, and only for a name in use.
        const bool fClash = std::string(c.szSentAs) != "report.txt";
        const std::size_t iAsked = (c.fGiven ? 0u : 1u) + (fClash ? 1u : 0u);
        EXPECT_EQ(desk.prompts.inputs.size(), iAsked);
        // What was asked of the name and its information path before the
        // first upload.
        std::vector<std::string> before;
        for (const auto& request : store.Requests()) {
            if (request.strMethod == "PUT") break;
            if (request.strPath.rfind("/documents/", 0) == 0)
                before.push_back(request.strMethod + " " + request.strPath);
        }
        const std::vector<std::string> checks = {"HEAD /documents/report.txt",
                                                 "GET /documents/report_txt.log"};
        EXPECT_EQ(before, c.fChecksFirst ? checks : std::vector<std::string>());
    }
}

TEST_F(SendingTest, AFailedPresenceCheckNeverOverwrites) {
    // The name is taken, but the server fails to say so.
    m_server.InjectFault("status 503 prefix=/documents/welcome.txt count=all");
    const std::string strOld = ServerFile("documents/welcome.txt");

    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("welcome.txt", "mine"));

    EXPECT_EQ(result.status, SendStatus::Failed);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_TRUE(m_desk.prompts.inputs.empty());
    EXPECT_TRUE(Puts().empty());
    EXPECT_EQ(ServerFile("documents/welcome.txt"), strOld);
}

TEST_F(SendingTest, LaterFailuresAreReported) {
    {
        SCOPED_TRACE("information file");
        m_server.InjectFault("status 500 method=PUT prefix=/documents/a_txt.log");
        const SendResult result = m_inbox->CreateDocument("bob", LocalFile("a.txt", "a"));
        // Nothing reads the information file back: the document is listed.
        EXPECT_EQ(result.status, SendStatus::Sent);
        ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
        EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("information file"), std::string::npos);
        EXPECT_EQ(EntryState("bob", "a.txt"), "yes");
    }
    {
        SCOPED_TRACE("box file");
        m_desk.prompts.messages.clear();
        m_server.ClearFaults();
        m_server.InjectFault("status 500 prefix=/boxes/bob.box count=all");
        const SendResult result = m_inbox->CreateDocument("bob", LocalFile("b.txt", "b"));
        EXPECT_EQ(result.status, SendStatus::Failed);
        ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
        EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("'bob'"), std::string::npos);
        m_server.ClearFaults();
        EXPECT_EQ(EntryState("bob", "b.txt"), "");
    }
}

std::string InfoOf(const std::string& strName, const std::string& strOwner) {
    return "<document_info><file_name>" + strName +
           "</file_name><description>d</description><owner>" + strOwner +
           "</owner><sender>carol</sender></document_info>";
}

// "plan.final.txt" and "plan_final.txt" share "plan_final_txt.log": the
// second is not free while the first is stored, and its sending never
// touches the first one's information file.
TEST_F(SendingTest, ANameWhoseInformationFileHoldsAnotherDocumentIsNotFree) {
    m_desk.prompts.inputAnswers = {"first"};
    ASSERT_EQ(m_inbox->CreateDocument("bob", LocalFile("plan.final.txt", "one")).status,
              SendStatus::Sent);
    const std::string strFirstInfo = ServerFile("documents/plan_final_txt.log");
    ASSERT_NE(strFirstInfo.find("plan.final.txt"), std::string::npos);

    m_desk.prompts.inputs.clear();
    m_desk.prompts.inputAnswers = {"plan-final.txt", "second"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("plan_final.txt", "two"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "plan-final.txt");
    ASSERT_GE(m_desk.prompts.inputs.size(), 1u);
    EXPECT_EQ(m_desk.prompts.inputs[0].strPrompt, ClashPrompt("plan_final.txt"));
    EXPECT_EQ(ServerFile("documents/plan_final_txt.log"), strFirstInfo);
    EXPECT_FALSE(ServerHas("documents/plan_final.txt"));
    EXPECT_EQ(
        ServerFile("documents/plan-final_txt.log").find("<file_name>plan-final.txt</file_name>"),
        15u);
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
}

// Left behind by a document that is no longer stored, an information file
// does not hold the name; it is replaced.
TEST_F(SendingTest, AnInformationFileOfAGoneDocumentDoesNotHoldTheName) {
    WriteFile(ServerPath("documents/old_doc.log"), InfoOf("old.doc", "carol"));
    m_desk.prompts.inputAnswers = {"mine"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("old_doc", "now"));
    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(m_desk.prompts.inputs.size(), 1u) << "asked for a name";
    EXPECT_NE(ServerFile("documents/old_doc.log").find("<file_name>old_doc</file_name>"),
              std::string::npos);
}

// Another document takes the information file's path between the check and
// the write: the write is conditional, so it fails, the body goes again and
// the name is asked anew; the other document's information stays.
TEST_F(SendingTest, AnInformationFileTakenMeanwhileIsNeverOverwritten) {
    m_server.InjectFault("delay 150 method=PUT prefix=/documents/a.b");
    bool fTaken = false;
    int iPumpsInBody = 0;  // the body's PUT waits long; the checks before it do not
    m_desk.pump.onPump = [&] {
        const std::string& strURL = m_inbox->inet().URL;
        iPumpsInBody =
            strURL.size() > 14 && strURL.compare(strURL.size() - 14, 14, "/documents/a.b") == 0
                ? iPumpsInBody + 1
                : 0;
        if (fTaken || iPumpsInBody < 5) return;
        fTaken = true;
        WriteFile(ServerPath("documents/a_b"), "theirs");
        WriteFile(ServerPath("documents/a_b.log"), InfoOf("a_b", "carol"));
    };
    m_desk.prompts.inputAnswers = {"mine", "a-b"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("a.b", "ours"));
    m_server.ClearFaults();

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "a-b");
    EXPECT_EQ(ServerFile("documents/a_b.log"), InfoOf("a_b", "carol"));
    EXPECT_EQ(ServerFile("documents/a.b"), "") << "taken back before it was listed";
    EXPECT_EQ(ServerFile("documents/a-b"), "ours");
    EXPECT_EQ(EntryState("bob", "a.b"), "");
    EXPECT_EQ(EntryState("bob", "a-b"), "yes");
    ASSERT_EQ(m_desk.prompts.inputs.size(), 2u);
    EXPECT_EQ(m_desk.prompts.inputs[1].strPrompt, ClashPrompt("a.b"));
    EXPECT_NE(ServerFile("documents/a-b.log").find("<description>mine</description>"),
              std::string::npos)
        << "the description is asked once";
}

// Taking a document back after a failed listing empties its own
// information file only, never one that another document now holds.
TEST_F(SendingTest, TakingADocumentBackNeverEmptiesAnotherDocumentsInformationFile) {
    m_server.InjectFault("status 500 method=PUT prefix=/boxes/bob.box count=all");
    m_server.InjectFault("delay 150 method=GET prefix=/boxes/bob.box");
    m_desk.pump.onPump = [&] {
        // While the listing waits, x_y takes the shared path.
        if (ServerFile("documents/x_y.log").find("x.y") != std::string::npos) {
            WriteFile(ServerPath("documents/x_y.log"), InfoOf("x_y", "carol"));
        }
    };
    m_desk.prompts.inputAnswers = {"mine"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("x.y", "ours"));
    m_server.ClearFaults();

    EXPECT_EQ(result.status, SendStatus::Failed);
    EXPECT_EQ(ServerFile("documents/x.y"), "");
    EXPECT_EQ(ServerFile("documents/x_y.log"), InfoOf("x_y", "carol"));
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("taken off the server again"),
              std::string::npos);
}

// The box file lists the document, but the read that would confirm it fails
// every time: the document stays, and the user is told plainly.
TEST_F(SendingTest, AListingThatCannotBeConfirmedLeavesTheDocument) {
    m_server.InjectFault("readback prefix=/boxes/bob.box fails=50");
    m_desk.prompts.inputAnswers = {"mine"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("c.txt", "ours"));
    m_server.ClearFaults();

    EXPECT_EQ(result.status, SendStatus::Failed);
    EXPECT_TRUE(result.fUnconfirmed);
    EXPECT_EQ(ServerFile("documents/c.txt"), "ours");
    EXPECT_EQ(EntryState("bob", "c.txt"), "yes");
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    const std::string& strMessage = m_desk.prompts.messages[0].strPrompt;
    EXPECT_NE(strMessage.find("could not be confirmed"), std::string::npos) << strMessage;
    EXPECT_EQ(strMessage.find(".."), std::string::npos) << strMessage;
    EXPECT_EQ(strMessage.find("taken off"), std::string::npos) << strMessage;
}

// A name re-used: the target box file still lists it (its document was
// taken back, so the name is free). The listing is decided on the file as
// read at that moment: one entry, new, at the end.
TEST_F(SendingTest, ANameReusedIsListedOnceAsTheFileStandsThen) {
    WriteFile(ServerPath("documents/again.txt"), "");
    std::string strBox = ServerFile("boxes/bob.box");
    strBox.insert(strBox.find("</documents>"), "<document new=\"no\">again.txt</document>");
    WriteFile(ServerPath("boxes/bob.box"), strBox);
    m_desk.prompts.inputAnswers = {"second time"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("again.txt", "now"));
    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    int iEntries = 0;
    for (const auto& [strName, strNew] : Entries("bob")) iEntries += strName == "again.txt";
    EXPECT_EQ(iEntries, 1);
    EXPECT_EQ(Entries("bob").back(), Entry("again.txt", "yes"));
    EXPECT_EQ(ServerFile("documents/again.txt"), "now");
}

TEST_F(SendingTest, ADropSendsItsFilesInOrderAndSkipsUnreadableOnes) {
    const std::string strMissing = (m_local.Path() / "gone.txt").string();
    const std::string strFolder = (m_local.Path() / "a folder").string();
    std::filesystem::create_directories(strFolder);
    DragData data;
    data.fHasFiles = true;
    data.files = {LocalFile("one.txt", "1"), strMissing, strFolder, LocalFile("two.txt", "2")};
    m_desk.prompts.inputAnswers = {"first", "second"};

    m_inbox->DocsDragDrop(data);

    const auto texts = m_desk.prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(strMissing), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(strFolder), std::string::npos) << texts[1];
    const auto entries = Entries("alice");
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], Entry("one.txt", "yes"));
    EXPECT_EQ(entries.back(), Entry("two.txt", "yes"));
    EXPECT_NE(ServerFile("documents/one_txt.log").find("<description>first</description>"),
              std::string::npos);
    EXPECT_NE(ServerFile("documents/two_txt.log").find("<description>second</description>"),
              std::string::npos);
    EXPECT_FALSE(m_inbox->IsBusy());
}

}  // namespace
}  // namespace parvane::test

namespace parvane::test {
namespace {

// "\" is an ordinary character of a local file name here: the whole name
// goes to the server, percent-encoded in the URL.
TEST_F(SendingTest, ABackslashIsPartOfTheLocalName) {
    m_desk.prompts.inputAnswers = {"figures"};
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("Q3\\report.txt", "q3"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "Q3\\report.txt");
    EXPECT_EQ(ServerFile("documents/Q3\\report.txt"), "q3");
    EXPECT_FALSE(ServerHas("documents/report.txt"));
    EXPECT_EQ(Entries("bob").back(), Entry("Q3\\report.txt", "yes"));
    const auto puts = Puts();
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts[0].rfind("PUT /documents/Q3%5Creport.txt ", 0), 0u) << puts[0];
}

// A control character cannot be written into a box file that others read:
// such a name is refused before anything is written, and a typed one is
// asked for again, each time saying why.
TEST_F(SendingTest, NamesWithControlCharactersAreRefusedBeforeAnythingIsWritten) {
    const auto bobBefore = ServerFile("boxes/bob.box");
    const SendResult refused = m_inbox->CreateDocument("bob", LocalFile("ctl\x01.txt", "x"));
    EXPECT_EQ(refused.status, SendStatus::Failed);
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("control characters (it holds byte 0x01)"),
              std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    EXPECT_EQ(m_server.RequestLog(), "") << "nothing asked, nothing written";
    EXPECT_TRUE(m_desk.prompts.inputs.empty());

    // At the prompt: refused with the reason, asked again.
    m_desk.prompts.messages.clear();
    m_desk.prompts.inputAnswers = {"tab\there.txt", "bell\x07.txt", "clean.txt", ""};
    const SendResult sent = m_inbox->CreateDocument("bob", LocalFile("welcome.txt", "mine"));
    EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(sent.strName, "clean.txt");
    ASSERT_EQ(m_desk.prompts.messages.size(), 2u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("byte 0x09"), std::string::npos);
    EXPECT_NE(m_desk.prompts.messages[1].strPrompt.find("byte 0x07"), std::string::npos);
    for (const auto& message : m_desk.prompts.messages) {
        EXPECT_EQ(message.strPrompt.find(".."), std::string::npos) << message.strPrompt;
    }
    EXPECT_EQ(m_desk.prompts.inputs[1].strDefault, "tab\there.txt");
    for (const auto& put : Puts()) {
        EXPECT_EQ(put.find("%09"), std::string::npos) << put;
        EXPECT_EQ(put.find("%07"), std::string::npos) << put;
    }
    EXPECT_EQ(ServerFile("documents/clean.txt"), "mine");
    EXPECT_EQ(ServerFile("boxes/bob.box").find("&#"), std::string::npos);
    EXPECT_NE(ServerFile("boxes/bob.box"), bobBefore);
}

// The target box is read through the store that lists the document, and
// the listing starts from that read. A box missing or empty gets nothing,
// on every server; a real one gets the document.
class SendingTargetCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(SendingTargetCheck, AMissingOrEmptyBoxGetsNothingARealOneIsNotReadAgain) {
    const std::unique_ptr<BoxServer> server = MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    server->Write("boxes/alice.box",
                  "<box><box_list><boxname>bob</boxname><boxname>eve</boxname>"
                  "<boxname>dave</boxname></box_list><documents></documents></box>");
    server->Write("boxes/bob.box", "<box><documents></documents></box>");
    server->Write("boxes/eve.box", "");
    // Written an hour ago, as most box files are: the tag names the content.
    std::filesystem::last_write_time(
        server->DocRoot() / "boxes" / "bob.box",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    TempDir app, local;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root(), .strBoxName = "alice"});
    const struct {
        const char* szBox;
        bool fSent;
    } cases[] = {{"dave", false}, {"eve", false}, {"bob", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szBox);
        const std::string strName = std::string("for-") + c.szBox + ".txt";
        const std::string strPath = (local.Path() / strName).string();
        WriteFile(strPath, "body");
        desk.prompts.inputAnswers = {"described"};
        const SendResult result = inbox.CreateDocument(c.szBox, strPath);
        EXPECT_EQ(result.status == SendStatus::Sent, c.fSent);
        EXPECT_EQ(std::filesystem::exists(server->DocRoot() / "documents" / strName), c.fSent);
    }
    const std::string strLog = server->FinalRequestLog();
    int iFullReads = 0;
    std::istringstream lines(strLog);
    for (std::string strLine; std::getline(lines, strLine);)
        if (strLine == "GET /boxes/bob.box 200") ++iFullReads;
    // The check alone. Without tags nothing can be kept or confirmed by a
    // tag: the listing reads again, under the lock and back.
    EXPECT_EQ(iFullReads, GetParam() == "LighttpdUntagged" ? 4 : 1) << strLog;
    EXPECT_NE(ReadFile(server->DocRoot() / "boxes" / "bob.box").find("for-bob.txt"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, SendingTargetCheck, ::testing::ValuesIn(BoxServerKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace parvane::test
