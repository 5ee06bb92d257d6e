// SPDX-License-Identifier: GPL-3.0-or-later
// The inbox on an object store with the S3 API: a real single-node Ceph
// cluster with two RADOS gateways, started once for this program. Every
// case works under a prefix of its own in the one bucket.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "CephCluster.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "LoopbackPort.h"
#include "TempDir.h"
#include "box/BoxFileStore.h"

namespace parvane {
namespace {

using test::CephCluster;

// Stops the cluster once every case has run.
class CephEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (CephCluster::Installed(nullptr)) {
            const auto started = std::chrono::steady_clock::now();
            const double dStart = CephCluster::Shared().StartSeconds();
            CephCluster::StopShared();
            std::printf(
                "Ceph cluster: started in %.2f s, stopped in %.2f s\n", dStart,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
    }
};
[[maybe_unused]] ::testing::Environment* const kCephEnvironment =
    ::testing::AddGlobalTestEnvironment(new CephEnvironment);

std::string Config(const std::string& strRoot, const std::string& strBox) {
    return "<config><server_root>" + strRoot + "</server_root><boxname>" + strBox +
           "</boxname><s3_region>us-east-1</s3_region></config>";
}

std::string BoxXml(const std::vector<std::string>& boxes,
                   const std::vector<std::pair<std::string, std::string>>& docs) {
    std::string strXml = "<box><box_list>";
    for (const auto& strBox : boxes) strXml += "<boxname>" + strBox + "</boxname>";
    strXml += "</box_list><documents>";
    for (const auto& [strName, strNew] : docs)
        strXml += "<document new=\"" + strNew + "\">" + strName + "</document>";
    return strXml + "</documents></box>";
}

// The entries of a box file text: name -> "new" value, with the count of
// each name.
struct Entries {
    std::map<std::string, std::string> marks;
    std::map<std::string, int> counts;
    bool fParsed = false;
};
Entries ParseEntries(const std::string& strXml) {
    Entries entries;
    pugi::xml_document doc;
    entries.fParsed = static_cast<bool>(doc.load_string(strXml.c_str()));
    for (pugi::xml_node entry : doc.document_element().child("documents").children("document")) {
        entries.marks[entry.text().get()] = entry.attribute("new").value();
        ++entries.counts[entry.text().get()];
    }
    return entries;
}

class S3Inbox : public ::testing::Test {
public:
    // A client process forked from the test ends with _exit, which runs no
    // destructor: it drops the folders its MakeInbox calls made before that.
    std::size_t AppFolders() const { return m_apps.size(); }
    void DropAppFoldersAfter(std::size_t n) { m_apps.resize(n); }

protected:
    void SetUp() override {
        std::string strWhy;
        if (!CephCluster::Installed(&strWhy)) GTEST_SKIP() << strWhy;
        m_cluster = &CephCluster::Shared();
        ASSERT_TRUE(m_cluster->IsRunning()) << m_cluster->Why();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_strPrefix = std::string(info->name()) + "-" + std::to_string(::getpid());
        for (char& ch : m_strPrefix)
            if (ch == '/') ch = '-';
        Seed("boxes/alice.box",
             BoxXml({"alice", "bob"}, {{"welcome.txt", "yes"}, {"old.txt", "no"}}));
        Seed("boxes/bob.box", BoxXml({"alice", "bob"}, {}));
        Seed("documents/welcome.txt", "Welcome to the object store.\n");
        Seed("documents/old.txt", "old");
    }

    std::string Root(int iGateway = 0) const { return m_cluster->Root(m_strPrefix, iGateway); }
    std::string Key(const std::string& strRel) const { return m_strPrefix + "/" + strRel; }
    void Seed(const std::string& strRel, const std::string& strBytes) const {
        ASSERT_EQ(m_cluster->Put(Key(strRel), strBytes).iStatus, 200) << strRel;
    }
    CephCluster::Answer Object(const std::string& strRel) const {
        return m_cluster->Get(Key(strRel));
    }
    Entries Box(const std::string& strBox) const {
        return ParseEntries(Object("boxes/" + strBox + ".box").strBody);
    }

    // A client of alice, configured from a file as the window's would be,
    // with the keys given as a netrc file would give them (no prompt).
    std::unique_ptr<Inbox> MakeInbox(test::FakeDesktop& desk, bool fWithKeys = true,
                                     int iGateway = 0) {
        m_apps.push_back(std::make_unique<test::TempDir>());
        test::WriteFile(m_apps.back()->Path() / "ParvaneConfig.xml",
                        Config(Root(iGateway), "alice"));
        auto pInbox = std::make_unique<Inbox>(desk.Services(false), m_apps.back()->Str());
        pInbox->LoadConfig();
        EXPECT_EQ(pInbox->strS3Region(), "us-east-1");
        if (fWithKeys) {
            pInbox->UseLogin(m_cluster->AccessKey(), m_cluster->SecretKey());
        }
        return pInbox;
    }

    std::string LocalFile(const std::string& strName, const std::string& strBytes) {
        const auto path = m_local.Path() / strName;
        test::WriteFile(path, strBytes);
        return path.string();
    }

    CephCluster* m_cluster = nullptr;
    std::string m_strPrefix;
    std::vector<std::unique_ptr<test::TempDir>> m_apps;
    test::TempDir m_local;
};

TEST_F(S3Inbox, RefreshListsTheBoxThenAsksOnlyForChanges) {
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    EXPECT_EQ(inbox->RefreshBox(inbox->strMyBoxPath()).status, RefreshStatus::Changed);
    ASSERT_EQ(inbox->lvDocs().Count(), 2);
    EXPECT_NE(inbox->lvDocs().Item("welcome.txt"), nullptr);
    EXPECT_EQ(inbox->lvBoxes().Count(), 2);
    EXPECT_EQ(desk.face.icon, WindowIcon::FullFolder);

    // The gateway answers 304 without a tag: the tag already known must
    // stay, or every later poll would read the whole file again.
    for (int i = 0; i < 3; ++i) {
        const RefreshResult polled = inbox->RefreshBox(inbox->strMyBoxPath());
        EXPECT_EQ(polled.status, RefreshStatus::Unchanged) << "poll " << i;
        EXPECT_EQ(polled.iStatus, 304) << "poll " << i;
    }
    EXPECT_EQ(inbox->lvDocs().Count(), 2);

    Seed("boxes/alice.box", BoxXml({"alice", "bob"}, {{"old.txt", "no"}, {"news.txt", "no"}}));
    EXPECT_EQ(inbox->RefreshBox(inbox->strMyBoxPath()).status, RefreshStatus::Changed);
    EXPECT_EQ(inbox->lvDocs().Item("welcome.txt"), nullptr);
    EXPECT_NE(inbox->lvDocs().Item("news.txt"), nullptr);
    EXPECT_EQ(desk.face.icon, WindowIcon::EmptyFolder);
    EXPECT_EQ(desk.prompts.iLoginCalls, 0);
}

TEST_F(S3Inbox, SendStoresBodyInformationAndEntry) {
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    desk.prompts.inputAnswers = {std::string("the plan")};
    std::string strBody(300 * 1024, 'p');  // streamed from the file, with its length
    const SendResult sent = inbox->CreateDocument("bob", LocalFile("plan.doc", strBody));
    ASSERT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_TRUE(desk.prompts.messages.empty()) << desk.prompts.MessageTexts()[0];
    EXPECT_EQ(Object("documents/plan.doc").strBody, strBody);
    const std::string strInfo = Object("documents/plan_doc.log").strBody;
    EXPECT_NE(strInfo.find("<description>the plan</description>"), std::string::npos) << strInfo;
    EXPECT_NE(strInfo.find("<sender>alice</sender>"), std::string::npos) << strInfo;
    EXPECT_EQ(Box("bob").marks, (std::map<std::string, std::string>{{"plan.doc", "yes"}}));
}

TEST_F(S3Inbox, SendToATakenNameAsksForAnother) {
    Seed("documents/report.txt", "someone else's");
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    desk.prompts.inputAnswers = {std::string("report-2.txt"), std::string("")};
    const SendResult sent = inbox->CreateDocument("bob", LocalFile("report.txt", "mine"));
    ASSERT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(sent.strName, "report-2.txt");
    ASSERT_FALSE(desk.prompts.inputs.empty());
    EXPECT_EQ(desk.prompts.inputs[0].strTitle, "File Exists On Server");
    EXPECT_EQ(Object("documents/report.txt").strBody, "someone else's");
    EXPECT_EQ(Object("documents/report-2.txt").strBody, "mine");
    EXPECT_EQ(Box("bob").marks, (std::map<std::string, std::string>{{"report-2.txt", "yes"}}));
}

// With the description given ahead, as on the command line, the gateway's
// own If-None-Match: * on the upload and on the information file's write is
// what finds a name or its information path in use: what stands there stays
// as it was and the file goes under the name asked for; an empty document or
// information file (one taken back) is replaced.
TEST_F(S3Inbox, WithTheDescriptionGivenTheWritesConditionsFindANameInUse) {
    Seed("documents/report.txt", "someone else's");
    Seed("documents/blank.txt", "");
    test::FakeDesktop desk;
    desk.prompts.givenDescription = "given";
    auto inbox = MakeInbox(desk);
    desk.prompts.inputAnswers = {std::string("report-2.txt")};
    const SendResult sent = inbox->CreateDocument("bob", LocalFile("report.txt", "mine"));
    ASSERT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(sent.strName, "report-2.txt");
    ASSERT_EQ(desk.prompts.inputs.size(), 1u);
    EXPECT_EQ(desk.prompts.inputs[0].strTitle, "File Exists On Server");
    EXPECT_EQ(Object("documents/report.txt").strBody, "someone else's");
    EXPECT_EQ(Object("documents/report-2.txt").strBody, "mine");
    EXPECT_NE(Object("documents/report-2_txt.log").strBody.find("<description>given</description>"),
              std::string::npos);

    const SendResult replaced = inbox->CreateDocument("bob", LocalFile("blank.txt", "filled"));
    ASSERT_EQ(replaced.status, SendStatus::Sent) << replaced.strWhy;
    EXPECT_EQ(replaced.strName, "blank.txt");
    EXPECT_EQ(desk.prompts.inputs.size(), 1u) << "nothing more asked";
    EXPECT_EQ(Object("documents/blank.txt").strBody, "filled");

    // An information file left by a document taken back is written over on
    // its tag; one of another document stays, and the name is asked again.
    Seed("documents/again_txt.log", "");
    const SendResult again = inbox->CreateDocument("bob", LocalFile("again.txt", "again"));
    ASSERT_EQ(again.status, SendStatus::Sent) << again.strWhy;
    EXPECT_NE(Object("documents/again_txt.log").strBody.find("<file_name>again.txt<"),
              std::string::npos);
    const std::string strOtherInfo =
        "<document_info><file_name>memo_txt</file_name><description>theirs</description>"
        "<owner>bob</owner><sender>bob</sender></document_info>";
    Seed("documents/memo_txt", "theirs");
    Seed("documents/memo_txt.log", strOtherInfo);
    desk.prompts.inputAnswers = {std::string("memo-2.txt")};
    const SendResult memo = inbox->CreateDocument("bob", LocalFile("memo.txt", "mine"));
    ASSERT_EQ(memo.status, SendStatus::Sent) << memo.strWhy;
    EXPECT_EQ(memo.strName, "memo-2.txt");
    EXPECT_EQ(desk.prompts.inputs.size(), 2u);
    EXPECT_EQ(Object("documents/memo_txt.log").strBody, strOtherInfo);
    EXPECT_EQ(Object("documents/memo_txt").strBody, "theirs");
    EXPECT_EQ(Object("documents/memo-2.txt").strBody, "mine");
    EXPECT_EQ(Object("documents/memo.txt").strBody, "") << "taken back";
    EXPECT_TRUE(desk.prompts.messages.empty()) << desk.prompts.MessageTexts()[0];
    EXPECT_EQ(Box("bob").marks, (std::map<std::string, std::string>{{"report-2.txt", "yes"},
                                                                    {"blank.txt", "yes"},
                                                                    {"again.txt", "yes"},
                                                                    {"memo-2.txt", "yes"}}));
}

// An information file left behind by a document taken back is written over
// on the tag just read, which the store must be sent in its own form.
TEST_F(S3Inbox, SendOverALeftInformationFileWritesOnItsTag) {
    Seed("documents/again_txt.log", "");
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    desk.prompts.inputAnswers = {std::string("second try")};
    const SendResult sent = inbox->CreateDocument("bob", LocalFile("again.txt", "again"));
    ASSERT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(sent.strName, "again.txt");
    EXPECT_TRUE(desk.prompts.messages.empty()) << desk.prompts.MessageTexts()[0];
    EXPECT_NE(Object("documents/again_txt.log").strBody.find("second try"), std::string::npos);
    EXPECT_EQ(Box("bob").marks, (std::map<std::string, std::string>{{"again.txt", "yes"}}));
}

// Clients that pick the same free name at once: the store lets exactly one
// create it (If-None-Match: *), the others are asked for another name, and
// no body is overwritten.
TEST_F(S3Inbox, SendersRacingForOneNameOverwriteNothing) {
    constexpr int kSenders = 6;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kSenders; ++i) {
        // Each sender's file is called same.txt, in a folder of its own.
        const auto folder = m_local.Path() / std::to_string(i);
        std::filesystem::create_directories(folder);
        test::WriteFile(folder / "same.txt", "body of " + std::to_string(i));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[1]);
            char ch;
            while (::read(fds[0], &ch, 1) < 0) {
            }
            int iCode = 1;
            const std::size_t nFolders = AppFolders();
            {
                test::FakeDesktop desk;
                auto inbox = MakeInbox(desk);
                // An empty description; a name of its own when same.txt is
                // taken, found by the check before the description (when
                // another sender was quicker) or by the upload after it.
                const std::string strOwnName = "same-" + std::to_string(i) + ".txt";
                desk.prompts.onInput = [&](const test::FakePrompts::Input& input) {
                    desk.prompts.inputAnswers = {
                        input.asked == test::FakePrompts::Asked::NewName ? strOwnName : ""};
                };
                const SendResult sent =
                    inbox->CreateDocument("bob", (folder / "same.txt").string());
                if (sent.status == SendStatus::Sent) {
                    iCode = sent.strName == "same.txt" ? 10 : 0;
                } else {
                    std::fprintf(stderr, "sender %d: %s\n", i, sent.strWhy.c_str());
                }
            }
            DropAppFoldersAfter(nFolders);
            ::_exit(iCode);
        }
        pids.push_back(pid);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    int iWinners = 0, iFailed = 0;
    for (pid_t pid : pids) {
        int iStatus = 0;
        ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(iStatus));
        if (WEXITSTATUS(iStatus) == 10)
            ++iWinners;
        else if (WEXITSTATUS(iStatus) != 0)
            ++iFailed;
    }
    EXPECT_EQ(iWinners, 1);
    EXPECT_EQ(iFailed, 0);
    const Entries bob = Box("bob");
    EXPECT_EQ(bob.marks.size(), size_t(kSenders));
    ASSERT_EQ(bob.marks.count("same.txt"), 1u);
    // Each listed name holds the body of the one sender that took it.
    const std::string strShared = Object("documents/same.txt").strBody;
    EXPECT_EQ(strShared.rfind("body of ", 0), 0u) << strShared;
    for (int i = 0; i < kSenders; ++i) {
        const std::string strName = "same-" + std::to_string(i) + ".txt";
        if (bob.marks.count(strName)) {
            EXPECT_EQ(Object("documents/" + strName).strBody, "body of " + std::to_string(i));
            EXPECT_NE(strShared, "body of " + std::to_string(i)) << "sent twice";
        }
    }
}

TEST_F(S3Inbox, OpenDownloadsAndMarksRead) {
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    inbox->RefreshBox(inbox->strMyBoxPath());
    const std::string strOut = (m_local.Path() / "welcome.out").string();
    const OpenResult opened = inbox->OpenDocument("welcome.txt", strOut, false);
    ASSERT_EQ(opened.status, OpenStatus::Opened) << opened.strWhy;
    EXPECT_TRUE(opened.fMarkedRead) << opened.strWhy;
    EXPECT_EQ(test::ReadFile(strOut), "Welcome to the object store.\n");
    EXPECT_EQ(Box("alice").marks,
              (std::map<std::string, std::string>{{"welcome.txt", "no"}, {"old.txt", "no"}}));
    // The next poll sees the change the client made itself.
    EXPECT_EQ(inbox->RefreshBox(inbox->strMyBoxPath()).status, RefreshStatus::Changed);
    EXPECT_EQ(desk.face.icon, WindowIcon::EmptyFolder);
}

TEST_F(S3Inbox, MoveListsInTargetThenLeavesOwnBox) {
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    const UpdateResult moved = inbox->MoveDocument("welcome.txt", "bob");
    ASSERT_TRUE(moved) << moved.strWhy;
    EXPECT_EQ(Box("bob").marks, (std::map<std::string, std::string>{{"welcome.txt", "yes"}}));
    EXPECT_EQ(Box("alice").marks, (std::map<std::string, std::string>{{"old.txt", "no"}}));
    EXPECT_TRUE(desk.prompts.messages.empty());
}

// The bucket in the host name (https://BUCKET.host/prefix) is an ordinary
// root as well: the gateway knows "localhost" as its domain, and
// BUCKET.localhost is loopback.
// The box-file store's requests, counted on their way to the inbox: what
// one update asks of the store, and how many bytes of box file come back.
class CountingSession : public BoxSession {
public:
    explicit CountingSession(Inbox& inbox) : m_inbox(inbox) {}
    HttpResponse FetchDocument(const std::string& strPath, const FetchOptions& options) override {
        HttpResponse response = m_inbox.FetchDocument(strPath, options);
        Count((options.fHeadOnly ? "HEAD " : "GET ") + std::to_string(response.iStatus), strPath);
        m_iBytesDown += static_cast<std::int64_t>(response.strBody.size());
        return response;
    }
    HttpResponse PutDocument(HttpRequest request) override {
        const std::string strPath = request.strURL;
        HttpResponse response = m_inbox.PutDocument(std::move(request));
        Count("PUT " + std::to_string(response.iStatus), strPath);
        return response;
    }
    HttpResponse SendRequest(HttpRequest request) override {
        const std::string strWhat = request.strMethod, strPath = request.strURL;
        HttpResponse response = m_inbox.SendRequest(std::move(request));
        Count(strWhat + " " + std::to_string(response.iStatus), strPath);
        return response;
    }
    HttpResponse FetchBoxOf(const std::string& strRoot, const std::string& strBox) override {
        return m_inbox.FetchBoxOf(strRoot, strBox);
    }
    const std::string& strServerRoot() const override { return m_inbox.strServerRoot(); }
    const std::string& strS3Region() const override { return m_inbox.strS3Region(); }
    std::string GetFullBoxConfigPath(const std::string& strBox) const override {
        return m_inbox.GetFullBoxConfigPath(strBox);
    }
    std::string GetFullDocPath(const std::string& strPath) const override {
        return m_inbox.GetFullDocPath(strPath);
    }
    std::string GetFullDocLogPath(const std::string& strPath) const override {
        return m_inbox.GetFullDocLogPath(strPath);
    }
    const ServerPolicy* pServerPolicy() const override { return m_inbox.pServerPolicy(); }
    std::optional<bool> LocksOffered(const std::string& strRoot) const override {
        return m_inbox.LocksOffered(strRoot);
    }
    void NoteLocksOffered(const std::string& strRoot, bool fOffered) override {
        m_inbox.NoteLocksOffered(strRoot, fOffered);
    }
    bool NoteIgnoredCondition(const std::string& strRoot) override {
        return m_inbox.NoteIgnoredCondition(strRoot);
    }
    DesktopServices& Desktop() override { return m_inbox.Desktop(); }
    bool IsBusy() const override { return m_inbox.IsBusy(); }

    // "METHOD STATUS" of the requests for paths ending so, in order.
    std::vector<std::string> For(const std::string& strEnd) const {
        std::vector<std::string> found;
        for (const auto& [strWhat, strPath] : m_requests)
            if (strPath.size() >= strEnd.size() &&
                strPath.compare(strPath.size() - strEnd.size(), strEnd.size(), strEnd) == 0)
                found.push_back(strWhat);
        return found;
    }
    std::int64_t BytesDown() const { return m_iBytesDown; }
    void Clear() {
        m_requests.clear();
        m_iBytesDown = 0;
    }

private:
    void Count(const std::string& strWhat, const std::string& strPath) {
        m_requests.emplace_back(strWhat, strPath);
    }
    Inbox& m_inbox;
    std::vector<std::pair<std::string, std::string>> m_requests;
    std::int64_t m_iBytesDown = 0;
};

// On the store a listing reads the box file once and writes it once: the
// gateway's answer to the conditional write carries the MD5 of what was
// sent, which confirms it without a read-back; after a look (a send's check)
// the listing does not read at all. Every entry is there in the end.
TEST_F(S3Inbox, AListingReadsTheBoxOnceAndIsConfirmedByTheDigest) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 2000; ++i) entries.emplace_back("doc-" + std::to_string(i) + ".pdf", "no");
    const std::string strBox = BoxXml({"alice", "bob"}, entries);
    Seed("boxes/bob.box", strBox);
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk);
    CountingSession session(*inbox);
    {
        BoxFileStore store(session);
        const UpdateResult result = store.Update("bob", changes::Status("one.pdf", false, true));
        ASSERT_TRUE(result) << result.strWhy;
        EXPECT_EQ(session.For("boxes/bob.box"), (std::vector<std::string>{"GET 200", "PUT 200"}));
        EXPECT_EQ(session.BytesDown(), static_cast<std::int64_t>(strBox.size()));
    }
    session.Clear();
    {
        BoxFileStore store(session);
        ASSERT_TRUE(store.Look("bob").IsOK());
        const UpdateResult result = store.Update("bob", changes::Status("two.pdf", false, true));
        ASSERT_TRUE(result) << result.strWhy;
        EXPECT_EQ(session.For("boxes/bob.box"), (std::vector<std::string>{"GET 200", "PUT 200"}));
    }
    // A look whose parse was let go (a large upload in between): the text
    // kept is parsed again, nothing more is asked, and every byte of the
    // file but the new entry stays as it was.
    session.Clear();
    const std::string strBefore = Object("boxes/bob.box").strBody;
    {
        BoxFileStore store(session);
        ASSERT_TRUE(store.Look("bob").IsOK());
        store.LetGoOfParse();
        const UpdateResult result = store.Update("bob", changes::Status("three.pdf", false, true));
        ASSERT_TRUE(result) << result.strWhy;
        EXPECT_EQ(session.For("boxes/bob.box"), (std::vector<std::string>{"GET 200", "PUT 200"}));
    }
    const std::string strAfter = Object("boxes/bob.box").strBody;
    const std::string strKept = strBefore.substr(0, strBefore.rfind("</documents>"));
    EXPECT_EQ(strAfter.substr(0, strKept.size()), strKept);
    EXPECT_NE(strAfter.find("three.pdf", strKept.size()), std::string::npos);
    const Entries box = Box("bob");
    ASSERT_TRUE(box.fParsed);
    EXPECT_EQ(box.counts.size(), entries.size() + 3);
    EXPECT_EQ(box.marks.count("one.pdf") ? box.marks.at("one.pdf") : "", "yes");
    EXPECT_EQ(box.marks.count("two.pdf") ? box.marks.at("two.pdf") : "", "yes");
}

TEST_F(S3Inbox, AVirtualHostStyleRootWorksAsAPathStyleOne) {
    const std::string strGateway = m_cluster->GatewayURL(0);  // http://127.0.0.1:PORT/
    const std::string strPort =
        strGateway.substr(strGateway.rfind(':') + 1, strGateway.size() - strGateway.rfind(':') - 2);
    const std::string strRoot =
        "http://" + m_cluster->Bucket() + ".localhost:" + strPort + "/" + m_strPrefix + "/";
    test::FakeDesktop desk;
    m_apps.push_back(std::make_unique<test::TempDir>());
    test::WriteFile(m_apps.back()->Path() / "ParvaneConfig.xml", Config(strRoot, "alice"));
    Inbox inbox(desk.Services(false), m_apps.back()->Str());
    inbox.LoadConfig();
    inbox.UseLogin(m_cluster->AccessKey(), m_cluster->SecretKey());
    EXPECT_EQ(inbox.RefreshBox(inbox.strMyBoxPath()).status, RefreshStatus::Changed);
    EXPECT_EQ(inbox.lvDocs().Count(), 2);
    EXPECT_EQ(inbox.RefreshBox(inbox.strMyBoxPath()).status, RefreshStatus::Unchanged);
    desk.prompts.inputAnswers = {std::string("virtual")};
    const SendResult sent = inbox.CreateDocument("bob", LocalFile("vhost.txt", "by host name"));
    ASSERT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(Object("documents/vhost.txt").strBody, "by host name");
    EXPECT_TRUE(inbox.MoveDocument("old.txt", "bob"));
    EXPECT_EQ(Box("bob").marks,
              (std::map<std::string, std::string>{{"vhost.txt", "yes"}, {"old.txt", "yes"}}));
    EXPECT_EQ(desk.prompts.iLoginCalls, 0);
}

TEST_F(S3Inbox, NoKeysAskForTheLoginOnce) {
    test::FakeDesktop desk;
    auto inbox = MakeInbox(desk, false);
    desk.prompts.loginAnswers = {LoginAnswer{true, m_cluster->AccessKey(), m_cluster->SecretKey()}};
    inbox->RefreshBox(inbox->strMyBoxPath());
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);
    EXPECT_EQ(inbox->lvDocs().Count(), 2);
    // Kept in memory for the next requests, which need no prompt.
    EXPECT_EQ(inbox->inet().UserName, m_cluster->AccessKey());
    const UpdateResult moved = inbox->MoveDocument("old.txt", "bob");
    EXPECT_TRUE(moved) << moved.strWhy;
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);
}

// Keys that the store refuses: one prompt, then a message that names the
// refusal, and nothing written.
TEST_F(S3Inbox, WrongKeysGiveOnePromptAndAClearMessage) {
    struct Case {
        const char* szName;
        bool fWrongAccessKey;
    };
    for (const Case& c : {Case{"wrong secret", false}, Case{"unknown access key", true}}) {
        SCOPED_TRACE(c.szName);
        test::FakeDesktop desk;
        auto inbox = MakeInbox(desk, false);
        inbox->UseLogin(c.fWrongAccessKey ? "NOSUCHKEY0000000" : m_cluster->AccessKey(),
                        "not the secret");
        // The prompt is cancelled: the refresh stays silent, the send tells.
        inbox->RefreshBox(inbox->strMyBoxPath());
        EXPECT_EQ(desk.prompts.iLoginCalls, 1);
        EXPECT_EQ(inbox->lvDocs().Count(), 0);
        EXPECT_TRUE(desk.prompts.messages.empty());

        const SendResult sent = inbox->CreateDocument("bob", LocalFile("refused.txt", "x"));
        EXPECT_EQ(sent.status, SendStatus::Failed);
        EXPECT_EQ(desk.prompts.iLoginCalls, 2);
        ASSERT_EQ(desk.prompts.messages.size(), 1u);
        const std::string strMessage = desk.prompts.messages[0].strPrompt;
        EXPECT_NE(strMessage.find("403"), std::string::npos) << strMessage;
        EXPECT_NE(strMessage.find("access key"), std::string::npos) << strMessage;
        EXPECT_EQ(Object("documents/refused.txt").iStatus, 404);
    }
}

// The faults that an object store can show, each with what the user is told.
TEST_F(S3Inbox, FaultsAreReportedAndChangeNothing) {
    struct Case {
        const char* szName;
        std::string strRoot;  // "" for the case's own root
        const char* szBox;
        const char* szExpected;
    };
    const std::string strNoBucket =
        m_cluster->GatewayURL(0) + "no-such-bucket-" + std::to_string(::getpid()) + "/";
    const std::string strNoGateway =
        "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/bucket/";
    Seed("boxes/broken.box", "<box><documents>");
    const Case cases[] = {
        {"no box file", "", "carol", "There is no box \"carol\" on the server."},
        {"not a box file", "", "broken", "is not a box file"},
        {"no bucket", strNoBucket, "bob", "There is no box \"bob\" on the server."},
        {"gateway down", strNoGateway, "bob", "Could not read the box file of \"bob\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::FakeDesktop desk;
        auto inbox = MakeInbox(desk);
        if (!c.strRoot.empty())
            inbox->UseSettings({.strServerRoot = c.strRoot,
                                .strBoxName = inbox->strMyBox(),
                                .strS3Region = inbox->strS3Region()});
        const UpdateResult result = inbox->UpdateDocStatus(c.szBox, "x.txt", false, true);
        EXPECT_FALSE(result);
        EXPECT_NE(result.strWhy.find(c.szExpected), std::string::npos) << result.strWhy;
        EXPECT_EQ(desk.prompts.iLoginCalls, 0);
    }
    EXPECT_EQ(Object("boxes/carol.box").iStatus, 404);
    EXPECT_EQ(Object("boxes/broken.box").strBody, "<box><documents>");
}

// A team in one bucket: bob, a user of his own, sends into alice's box
// under a bucket policy that grants the team the prefix, and alice (the
// bucket's owner) opens what he sent. Objects belong to whoever wrote them,
// so the owner is one of the policy's principals too. Without s3:ListBucket
// a missing key is answered 403 rather than 404, so the name check cannot
// tell a free name from a refusal: the send stops and says so.
TEST_F(S3Inbox, ATeamMemberSendsUnderABucketPolicy) {
    std::string strBobKey, strBobSecret;
    ASSERT_TRUE(m_cluster->AddUser("bob", &strBobKey, &strBobSecret));
    const std::string strGrant =
        R"({"Effect":"Allow","Principal":{"AWS":["arn:aws:iam:::user/bob",)"
        R"("arn:aws:iam:::user/)" +
        CephCluster::OwnerUid() + R"("]},)";
    const std::string strObjects =
        strGrant + R"("Action":["s3:GetObject","s3:PutObject"],"Resource":"arn:aws:s3:::)" +
        m_cluster->Bucket() + "/" + m_strPrefix + R"(/*"})";
    const std::string strList = strGrant + R"("Action":"s3:ListBucket","Resource":"arn:aws:s3:::)" +
                                m_cluster->Bucket() + R"("})";
    struct Case {
        const char* szName;
        std::string strStatements;
        bool fSent;
    };
    const Case cases[] = {
        {"objects only", strObjects, false},
        {"objects and listing", strObjects + "," + strList, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_EQ(m_cluster->SetBucketPolicy(R"({"Version":"2012-10-17","Statement":[)" +
                                             c.strStatements + "]}"),
                  204);
        test::FakeDesktop desk;
        m_apps.push_back(std::make_unique<test::TempDir>());
        test::WriteFile(m_apps.back()->Path() / "ParvaneConfig.xml", Config(Root(), "bob"));
        Inbox bob(desk.Services(false), m_apps.back()->Str());
        bob.LoadConfig();
        bob.UseLogin(strBobKey, strBobSecret);
        const std::string strName = std::string("team-") + (c.fSent ? "b" : "a") + ".txt";
        desk.prompts.inputAnswers = {std::string("from bob")};
        const SendResult sent = bob.CreateDocument("alice", LocalFile(strName, "for alice"));
        if (c.fSent) {
            EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
            EXPECT_EQ(Box("alice").marks.count(strName), 1u);
            EXPECT_EQ(Object("documents/" + strName).strBody, "for alice");
            EXPECT_EQ(desk.prompts.iLoginCalls, 0);
            // Alice opens it: her client reads bob's objects and rewrites
            // the box file he wrote last.
            test::FakeDesktop aliceDesk;
            auto alice = MakeInbox(aliceDesk);
            const OpenResult opened =
                alice->OpenDocument(strName, (m_local.Path() / "from-bob").string(), false);
            EXPECT_EQ(opened.status, OpenStatus::Opened) << opened.strWhy;
            EXPECT_TRUE(opened.fMarkedRead) << opened.strWhy;
            EXPECT_EQ(Box("alice").marks[strName], "no");
        } else {
            EXPECT_EQ(sent.status, SendStatus::Failed);
            EXPECT_NE(sent.strWhy.find("could not be checked"), std::string::npos) << sent.strWhy;
            EXPECT_NE(sent.strWhy.find("object store"), std::string::npos) << sent.strWhy;
            EXPECT_EQ(desk.prompts.iLoginCalls, 1);  // a 403: asked, cancelled
            EXPECT_EQ(Object("documents/" + strName).iStatus, 404);
        }
    }
    EXPECT_EQ(m_cluster->SetBucketPolicy(R"({"Version":"2012-10-17","Statement":[]})"), 204);
}

// The command line with the keys in a netrc file: list, send, open, box
// administration, and keys the store refuses (exit 2, a message that says
// so).
TEST_F(S3Inbox, CommandLineTakesTheKeysFromNetrc) {
    const auto dir = m_local.Path() / "cli";
    std::filesystem::create_directories(dir);
    test::WriteFile(dir / "ParvaneConfig.xml", Config(Root(), "alice"));
    test::WriteFile(dir / "netrc", "machine 127.0.0.1 login " + m_cluster->AccessKey() +
                                       " password " + m_cluster->SecretKey() + "\n");
    test::WriteFile(dir / "bad-netrc",
                    "machine 127.0.0.1 login " + m_cluster->AccessKey() + " password wrong\n");
    std::filesystem::permissions(
        dir / "netrc", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::permissions(dir / "bad-netrc", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    test::WriteFile(dir / "note.txt", "a note");
    // The arguments are paths of the test's own folder: no secret, nothing
    // the shell would read.
    auto run = [&](const std::string& strNetrc, const std::string& strArgs, std::string* pstrOut) {
        const std::string strCommand = std::string(PARVANE_BIN_DIR) + "/parvane-cli --config " +
                                       (dir / "ParvaneConfig.xml").string() + " --netrc-file " +
                                       (dir / strNetrc).string() + " " + strArgs +
                                       " 2>&1 </dev/null";
        FILE* pipe = ::popen(strCommand.c_str(), "r");
        if (!pipe) return -1;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            pstrOut->append(buf, n);
        const int iStatus = ::pclose(pipe);
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    };
    std::string strOut;
    EXPECT_EQ(run("netrc", "list", &strOut), 0) << strOut;
    EXPECT_NE(strOut.find("new\twelcome.txt"), std::string::npos) << strOut;
    strOut.clear();
    EXPECT_EQ(run("netrc", "send " + (dir / "note.txt").string() + " --to bob --description cli",
                  &strOut),
              0)
        << strOut;
    EXPECT_EQ(Object("documents/note.txt").strBody, "a note");
    EXPECT_EQ(Box("bob").marks, (std::map<std::string, std::string>{{"note.txt", "yes"}}));
    strOut.clear();
    EXPECT_EQ(run("netrc", "open welcome.txt --output " + (dir / "welcome.out").string(), &strOut),
              0)
        << strOut;
    EXPECT_EQ(test::ReadFile(dir / "welcome.out"), "Welcome to the object store.\n");
    EXPECT_EQ(Box("alice").marks.at("welcome.txt"), "no");

    // Box administration: a new box only where none is, a changed box list.
    strOut.clear();
    EXPECT_EQ(run("netrc", "box create carol --send-to alice", &strOut), 0) << strOut;
    strOut.clear();
    EXPECT_EQ(run("netrc", "box create carol", &strOut), 3) << strOut;
    strOut.clear();
    EXPECT_EQ(run("netrc", "box allow carol bob", &strOut), 0) << strOut;
    const std::string strCarol = Object("boxes/carol.box").strBody;
    EXPECT_NE(strCarol.find("<boxname>alice</boxname>"), std::string::npos) << strCarol;
    EXPECT_NE(strCarol.find("<boxname>bob</boxname>"), std::string::npos) << strCarol;

    strOut.clear();
    EXPECT_EQ(run("bad-netrc", "list", &strOut), 2) << strOut;
    EXPECT_NE(strOut.find("refused the login"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("wrong"), std::string::npos) << "the secret is never shown: " << strOut;
}

constexpr int kWriters = 8;
constexpr int kUpdatesEach = 25;

// kWriters clients in processes of their own add kUpdatesEach entries each
// to one box file; writer i talks to gateway i % iGateways.
void WriteConcurrently(
    S3Inbox& fixture, int iGateways,
    const std::function<std::unique_ptr<Inbox>(test::FakeDesktop&, int)>& makeInbox,
    const std::function<Entries()>& readBox) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> pids;
    for (int iWriter = 0; iWriter < kWriters; ++iWriter) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[1]);
            char ch;
            while (::read(fds[0], &ch, 1) < 0) {
            }
            int iFailed = 0;
            const std::size_t nFolders = fixture.AppFolders();
            {
                test::FakeDesktop desk;
                auto inbox = makeInbox(desk, iWriter % iGateways);
                for (int i = 0; i < kUpdatesEach; ++i) {
                    const std::string strDoc =
                        "w" + std::to_string(iWriter) + "-" + std::to_string(i) + ".doc";
                    const UpdateResult result =
                        inbox->UpdateDocStatus("shared", strDoc, false, true);
                    if (!result) {
                        ++iFailed;
                        std::fprintf(stderr, "writer %d, %s: %s\n", iWriter, strDoc.c_str(),
                                     result.strWhy.c_str());
                    }
                }
            }
            fixture.DropAppFoldersAfter(nFolders);
            std::fflush(stderr);
            ::_exit(iFailed);
        }
        pids.push_back(pid);
    }
    ::close(fds[0]);
    const auto started = std::chrono::steady_clock::now();
    ::close(fds[1]);  // all start at once
    int iFailed = 0;
    for (pid_t pid : pids) {
        int iStatus = 0;
        ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(iStatus)) << "a writer crashed";
        iFailed += WEXITSTATUS(iStatus);
    }
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Entries entries = readBox();
    ASSERT_TRUE(entries.fParsed);
    int iMissing = 0, iDoubled = 0;
    for (int iWriter = 0; iWriter < kWriters; ++iWriter) {
        for (int i = 0; i < kUpdatesEach; ++i) {
            const std::string strDoc =
                "w" + std::to_string(iWriter) + "-" + std::to_string(i) + ".doc";
            const auto it = entries.counts.find(strDoc);
            if (it == entries.counts.end())
                ++iMissing;
            else if (it->second > 1)
                ++iDoubled;
        }
    }
    std::printf("%d writers x %d updates on %d gateway(s): %.2f s, %d failed, %d lost, %d listed\n",
                kWriters, kUpdatesEach, iGateways, dSeconds, iFailed, iMissing,
                kWriters * kUpdatesEach - iMissing);
    EXPECT_EQ(iFailed, 0) << "updates that reported failure";
    EXPECT_EQ(iMissing, 0) << "entries lost";
    EXPECT_EQ(iDoubled, 0) << "entries listed twice";
    EXPECT_EQ(entries.counts.count("first.doc"), 1u);
    (void)fixture;
}

class S3LostUpdates : public S3Inbox, public ::testing::WithParamInterface<int> {};

TEST_P(S3LostUpdates, ConcurrentWritersLoseNothing) {
    const int iGateways = GetParam();
    Seed("boxes/shared.box", BoxXml({"alice"}, {{"first.doc", "yes"}}));
    WriteConcurrently(
        *this, iGateways,
        [this](test::FakeDesktop& desk, int iGateway) { return MakeInbox(desk, true, iGateway); },
        [this] { return Box("shared"); });
}

INSTANTIATE_TEST_SUITE_P(Gateways, S3LostUpdates, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OneGateway")
                                                    : std::string("TwoGateways");
                         });

}  // namespace
}  // namespace parvane
