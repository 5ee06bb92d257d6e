#include <gtest/gtest.h>

#include <filesystem>

#include "ServerInboxFixture.h"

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

    // Asked for the description only, after the body went up.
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
    EXPECT_TRUE(m_desk.prompts.inputs.empty());
    EXPECT_FALSE(ServerHas("documents/big.bin"));
    EXPECT_FALSE(ServerHas("documents/big_bin.log"));
    EXPECT_EQ(EntryState("bob", "big.bin"), "");
}

TEST_F(SendingTest, ANameTakenBetweenCheckAndUploadGoesBackToThePrompt) {
    // The upload is stored but answered 412, as if another client had been
    // quicker; the check that follows finds the name in use.
    m_server.InjectFault("status 412 method=PUT prefix=/documents/taken.txt apply=1");
    m_desk.prompts.inputAnswers = {"other.txt", "d"};

    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("taken.txt", "body"));

    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    EXPECT_EQ(result.strName, "other.txt");
    ASSERT_EQ(m_desk.prompts.inputs.size(), 2u);
    EXPECT_EQ(m_desk.prompts.inputs[0].strPrompt, ClashPrompt("taken.txt"));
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
        EXPECT_TRUE(m_desk.prompts.inputs.empty());  // no description asked
        EXPECT_FALSE(ServerHas("documents/report.txt"));
        EXPECT_FALSE(ServerHas("documents/report_txt.log"));
        EXPECT_EQ(Entries("bob"), bobBefore);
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

}  // namespace
}  // namespace parvane::test
