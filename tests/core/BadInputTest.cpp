// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile or broken input: box files, configuration files and local files
// to send. Nothing crashes or hangs, nothing is written outside the cache,
// no request leaves the server's boxes and documents folders, and what is
// listed is what the file says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "Growth.h"
#include "ServerInboxFixture.h"
#include "Utils.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

// Sanitized and unoptimised builds run several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr double kSlowdown = 6;
#else
constexpr double kSlowdown = 1;
#endif

std::string Doc(const std::string& strName, const char* pszNew = "yes") {
    return "<document new=\"" + std::string(pszNew) + "\">" + strName + "</document>";
}

std::string Repeat(const std::string& str, std::size_t n) {
    std::string strOut;
    strOut.reserve(str.size() * n);
    for (std::size_t i = 0; i < n; ++i) strOut += str;
    return strOut;
}

// Many entries "d<i>.txt", with a filler attribute making each about
// iEntryBytes long.
std::string ManyEntries(std::size_t n, std::size_t iEntryBytes) {
    std::string strOut = "<box><box_list><boxname>bob</boxname></box_list><documents>";
    const std::size_t iFill = iEntryBytes > 60 ? iEntryBytes - 60 : 0;
    const std::string strFill(iFill, 'f');
    strOut.reserve(n * (iEntryBytes + 10) + 100);
    for (std::size_t i = 0; i < n; ++i) {
        strOut +=
            "<document new=\"no\" x=\"" + strFill + "\">d" + std::to_string(i) + ".txt</document>";
    }
    return strOut + "</documents></box>";
}

Names ManyNames(std::size_t n) {
    Names names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) names.push_back("d" + std::to_string(i) + ".txt");
    return names;
}

const char kBillionLaughs[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE box [\n<!ENTITY lol \"lol\">\n"
    "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
    "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
    "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
    "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
    "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
    "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
    "]>\n<box><box_list><boxname>&lol9;</boxname></box_list>"
    "<documents><document new=\"yes\">&lol9;</document></documents></box>";

struct BoxCase {
    const char* pszName;
    std::function<std::string()> box;  // makes the bytes of alice's box file
    bool fParses;                      // false: the lists keep their former state
    Names boxes;                       // listed when it parses
    Names docs;
    double dMaxSeconds = 3;  // the refresh's CPU seconds stay below this
    std::size_t nMany = 0;   // docs are "d0.txt"... "d<nMany-1>.txt" instead
};

std::vector<BoxCase> BoxCases() {
    const std::string strLong(10000, 'n');
    auto text = [](std::string str) { return [str] { return str; }; };
    std::vector<BoxCase> cases = {
        {"Empty", text(""), false, {}, {}},
        {"NotXml", text("this is not a box file"), false, {}, {}},
        {"Unclosed", text("<box><documents>" + Doc("a.txt")), false, {}, {}},
        {"TwoRoots", text("<box><documents/></box><box/>"), false, {}, {}},
        {"OtherRoot",
         text("<inbox><box_list><boxname>x</boxname></box_list><documents>" + Doc("a.txt") +
              "</documents></inbox>"),
         true,
         {"x"},
         {"a.txt"}},
        {"NoDocuments",
         text("<box><box_list><boxname>bob</boxname></box_list></box>"),
         true,
         {"bob"},
         {}},
        {"DocumentOutsideDocuments",
         text("<box>" + Doc("stray.txt") + "<documents><x>" + Doc("deeper.txt") +
              "</x></documents></box>"),
         true,
         {},
         {}},
        {"NestedElementsInNames",
         text("<box><box_list><boxname>b<i>o</i>b</boxname></box_list><documents>"
              "<document new=\"yes\">a<b>c<c/>d</b>.txt</document></documents></box>"),
         true,
         {"bob"},
         {"acd.txt"}},
        {"BillionLaughs", text(kBillionLaughs), true, {"&lol9;"}, {"&lol9;"}},
        {"DeepNesting",
         text("<box><documents><document new=\"yes\">" + Repeat("<a>", 100000) + "deep.txt" +
              Repeat("</a>", 100000) + "</document></documents>" + Repeat("<z>", 100000) +
              Repeat("</z>", 100000) + "</box>"),
         true,
         {},
         {"deep.txt"}},
        {"NonUtf8",
         text("<box><box_list><boxname>\xff\xfe</boxname></box_list><documents>" +
              Doc("caf\xe9.txt") + Doc("\xc3\x28.txt") + "</documents></box>"),
         true,
         {"\xff\xfe"},
         {"caf\xe9.txt", "\xc3\x28.txt"}},
        {"HostileNames",
         text("<box><box_list><boxname>..</boxname><boxname>../boxes/bob</boxname>"
              "<boxname>a\\b</boxname></box_list><documents>" +
              Doc("..") + Doc(".") + Doc("../boxes/bob.box") + Doc("a/b.txt") + Doc("a\\b.txt") +
              Doc("ctl\x01\x1f.txt") + Doc("tab\t&#10;.txt") + Doc("nul&#0;.txt") + Doc("%2E%2E") +
              Doc("q?x#y.txt") + Doc(strLong) + "</documents></box>"),
         true,
         {"..", "../boxes/bob", "a\\b"},
         {"..", ".", "../boxes/bob.box", "a/b.txt", "a\\b.txt", "ctl\x01\x1f.txt", "tab\t\n.txt",
          "nul", "%2E%2E", "q?x#y.txt", strLong}},
        {"OddMarks",
         text("<box><documents>" + Doc("upper.txt", "YES") + "<document>none.txt</document>" +
              Doc("dup.txt") + Doc("dup.txt", "no") + "</documents></box>"),
         true,
         {},
         {"upper.txt", "none.txt", "dup.txt"}},
        {"FiftyMegabytes", [] { return ManyEntries(400000, 130); }, true, {"bob"}, {}, 20, 400000},
        {"MillionEntries", [] { return ManyEntries(1000000, 0); }, true, {"bob"}, {}, 30, 1000000},
    };
    return cases;
}

std::string Decoded(const std::string& str) {
    std::string strOut;
    for (std::size_t i = 0; i < str.size(); ++i) {
        if (str[i] == '%' && i + 2 < str.size()) {
            strOut += static_cast<char>(std::stoi(str.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            strOut += str[i];
        }
    }
    return strOut;
}

// Every request in a dev server log goes to one segment under boxes/ or
// documents/.
void ExpectOnlyOwnPaths(const std::string& strLog) {
    std::size_t iStart = 0;
    while (iStart < strLog.size()) {
        std::size_t iEnd = strLog.find('\n', iStart);
        if (iEnd == std::string::npos) iEnd = strLog.size();
        const std::string strLine = strLog.substr(iStart, iEnd - iStart);
        iStart = iEnd + 1;
        const auto iPath = strLine.find(' ');
        const std::string strPath =
            strLine.substr(iPath + 1, strLine.find(' ', iPath + 1) - iPath - 1);
        const bool fBox = strPath.rfind("/boxes/", 0) == 0;
        const bool fDoc = strPath.rfind("/documents/", 0) == 0;
        EXPECT_TRUE(fBox || fDoc) << strLine;
        const std::string strSegment = strPath.substr(fBox ? 7 : 11);
        EXPECT_EQ(strSegment.find('/'), std::string::npos) << strLine;
        const std::string strDecoded = Decoded(strSegment);
        EXPECT_NE(strDecoded, "..") << strLine;
        EXPECT_NE(strDecoded, ".") << strLine;
    }
}

class BadBoxFiles : public ServerInboxFixture, public ::testing::WithParamInterface<std::size_t> {
protected:
    Names Keys(const ListItems& list) {
        Names keys;
        for (int i = 1; i <= list.Count(); ++i) keys.push_back(list.Item(i)->Key);
        return keys;
    }

    // Every request the server saw stays inside its boxes or documents
    // folder, one segment deep.
    void ExpectOnlyOwnPaths() { parvane::test::ExpectOnlyOwnPaths(m_server.RequestLog()); }

    // The program folder holds the configuration and the cache, the cache
    // only plain files, none of them executable.
    void ExpectNothingOutsideTheCache() {
        for (const auto& entry : fs::recursive_directory_iterator(m_app.Path())) {
            const fs::path rel = fs::relative(entry.path(), m_app.Path());
            if (rel == "ParvaneConfig.xml" || rel == "cache") continue;
            ASSERT_EQ(rel.parent_path(), fs::path("cache")) << "written outside the cache: " << rel;
            EXPECT_TRUE(entry.is_regular_file()) << rel;
            EXPECT_EQ(entry.status().permissions() &
                          (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                      fs::perms::none)
                << rel;
        }
        for (const std::string& strFile : m_desk.launcher.files) {
            EXPECT_EQ(fs::path(strFile).parent_path(), fs::path(m_inbox->strCachePath()))
                << strFile;
        }
    }
};

TEST_P(BadBoxFiles, ListWhatTheFileSaysAndStayInside) {
    const BoxCase c = BoxCases()[GetParam()];
    m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    const Names boxesBefore = Keys(m_inbox->lvBoxes());
    const Names docsBefore = Keys(m_inbox->lvDocs());
    ASSERT_EQ(docsBefore.size(), 2u);
    WriteFile(ServerPath("boxes/alice.box"), c.box());
    const Names expectedDocs = c.nMany ? ManyNames(c.nMany) : c.docs;
    // The documents it names exist, so that opening them goes all the way.
    for (const std::string& strDoc : c.docs) {
        if (c.docs.size() < 100 && IsPlainFileName(strDoc) &&
            strDoc.find_first_of("?#%") == std::string::npos)
            WriteFile(ServerPath("documents/" + strDoc), "body of " + strDoc.substr(0, 20));
    }

    // The refresh's own work, in this thread's CPU time: a busy machine
    // that makes the thread wait does not count, a parse that blows up does.
    const double dStarted = ThreadCpuSeconds();
    m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    const double dTook = ThreadCpuSeconds() - dStarted;
    EXPECT_LT(dTook, c.dMaxSeconds * kSlowdown);
    RecordProperty("refresh_cpu_seconds", std::to_string(dTook));

    EXPECT_TRUE(m_desk.prompts.messages.empty());
    if (!c.fParses) {
        EXPECT_EQ(Keys(m_inbox->lvBoxes()), boxesBefore);
        EXPECT_EQ(Keys(m_inbox->lvDocs()), docsBefore);
    } else {
        EXPECT_EQ(Keys(m_inbox->lvBoxes()), c.boxes);
        const Names docs = Keys(m_inbox->lvDocs());
        EXPECT_EQ(docs.size(), expectedDocs.size());
        if (docs.size() < 100) {
            EXPECT_EQ(docs, expectedDocs);
        } else {
            EXPECT_TRUE(docs == expectedDocs) << "the long list differs";
        }
    }

    // Opening and moving what is listed: refused or done, never elsewhere.
    if (c.fParses && c.nMany == 0) {
        m_desk.prompts.messages.clear();
        for (const std::string& strDoc : Keys(m_inbox->lvDocs())) {
            const OpenResult result = m_inbox->OpenDocument(strDoc);
            if (!IsPlainFileName(strDoc)) {
                EXPECT_EQ(result.status, OpenStatus::BadName) << strDoc;
            }
        }
        for (const std::string& strDoc : Keys(m_inbox->lvDocs()))
            m_inbox->MoveDocument(strDoc, "bob");
        for (const std::string& strBox : Keys(m_inbox->lvBoxes())) {
            m_inbox->UpdateDocStatus(strBox, "welcome.txt", false, true);
        }
    }
    // Whatever the file says, the other boxes stay box files.
    for (const char* pszBox : {"bob", "carol"}) {
        XmlDocument doc;
        EXPECT_TRUE(doc.LoadXML(ServerFile(std::string("boxes/") + pszBox + ".box"))) << pszBox;
    }
    ExpectOnlyOwnPaths();
    ExpectNothingOutsideTheCache();
}

INSTANTIATE_TEST_SUITE_P(Table, BadBoxFiles, ::testing::Range<std::size_t>(0, BoxCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(BoxCases()[info.param].pszName);
                         });

// Configuration files: read or refused with one clear message at most, and
// no request anywhere but the configured web server.
class BadConfigurationFiles : public ServerInboxFixture {};

TEST_F(BadConfigurationFiles, ReadOrRefusedWithoutReachingElsewhere) {
    struct Case {
        const char* pszName;
        std::string strConfig;
        bool fRefreshes;  // the box is read from the dev server; else no request but to boxes/
    };
    const std::string strPort = std::to_string(m_server.Port());
    const std::string strBox = "<boxname>alice</boxname>";
    auto root = [&](const std::string& strRoot) {
        return "<config><server_root>" + strRoot + "</server_root>" + strBox + "</config>";
    };
    const Case cases[] = {
        {"empty", "", false},
        {"not XML", "server_root=http://x", false},
        {"huge",
         "<config><server_root>" + m_server.BaseURL() + "</server_root>" + strBox + "<pad>" +
             std::string(20 << 20, 'p') + "</pad></config>",
         true},
        {"wrong root",
         "<settings><server_root>" + m_server.BaseURL() + "</server_root>" + strBox + "</settings>",
         true},
        {"values nested deeper",
         "<config><x><server_root>" + m_server.BaseURL() + "</server_root>" + strBox +
             "</x></config>",
         false},
        {"no scheme", root("127.0.0.1:" + strPort + "/"), false},
        {"ftp", root("ftp://127.0.0.1:" + strPort + "/"), false},
        {"file", root("file:///etc/"), false},
        {"root with spaces", root("http://127.0.0.1:" + strPort + "/my inbox/"), false},
        {"user in the root", root("http://eve:secret@127.0.0.1:" + strPort + "/"), true},
        {"hostile box name",
         "<config><server_root>" + m_server.BaseURL() +
             "</server_root><boxname>../documents/welcome.txt?</boxname></config>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir app;
        WriteFile(app.Path() / "ParvaneConfig.xml", c.strConfig);
        FakeDesktop desk;
        Inbox inbox(desk.Services(), app.Str());
        inbox.SetTimeouts(1000, 1);
        m_server.ClearRequestLog();
        inbox.LoadConfig();
        EXPECT_LE(desk.prompts.messages.size(), 1u);
        for (int i = 0; i < 3; ++i) inbox.RefreshBox(inbox.strMyBoxPath());
        EXPECT_LE(desk.prompts.messages.size(), 1u) << "the polls talk";
        const std::string strLog = m_server.RequestLog();
        // One request a poll at most: nothing is tried again and again.
        EXPECT_LE(std::count(strLog.begin(), strLog.end(), '\n'), 3) << strLog;
        if (c.fRefreshes) {
            EXPECT_EQ(inbox.lvDocs().Count(), 2);
            EXPECT_EQ(strLog.rfind("GET /boxes/alice.box 200", 0), 0u) << strLog;
        } else {
            EXPECT_EQ(inbox.lvDocs().Count(), 0);
            EXPECT_EQ(strLog.find(" 200"), std::string::npos) << strLog;
        }
        ExpectOnlyOwnPaths(strLog);
        for (const auto& entry : fs::directory_iterator(app.Path())) {
            const std::string strName = entry.path().filename().string();
            EXPECT_TRUE(strName == "ParvaneConfig.xml" || strName == "cache") << strName;
        }
    }
}

// Local files to send that cannot be read, or change while they go up.
class BadLocalFiles : public ServerInboxFixture {
protected:
    void SetUp() override {
        ServerInboxFixture::SetUp();
        m_inbox->SetTimeouts(1000, 1);
        m_desk.prompts.inputAnswers = {"a description"};
    }
    // Runs fn once, while the body of the document is going up.
    void DuringTheUpload(std::function<void()> fn) {
        m_desk.pump.onPump = [this, fn, fDone = false]() mutable {
            if (!fDone && !m_desk.progress.names.empty() && m_desk.progress.iLastDone > 0) {
                fDone = true;
                fn();
            }
        };
    }
    // A whole document that is listed, or nothing stored and nothing listed.
    void ExpectWholeOrNothing(const SendResult& result, const std::string& strSent) {
        if (result.status == SendStatus::Sent) {
            EXPECT_EQ(ServerFile("documents/big.bin"), strSent);
            EXPECT_EQ(EntryState("bob", "big.bin"), "yes");
        } else {
            EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
            EXPECT_FALSE(ServerHas("documents/big.bin") &&
                         fs::file_size(ServerPath("documents/big.bin")) > 0);
            EXPECT_EQ(EntryState("bob", "big.bin"), "");
        }
        // The server drops a broken upload's temporary file once it sees the
        // client go.
        const auto until = Clock::now() + std::chrono::seconds(2);
        auto leftovers = [&] {
            int n = 0;
            for (const auto& entry : fs::directory_iterator(ServerPath("documents")))
                n += entry.path().filename().string()[0] == '.';
            return n;
        };
        while (leftovers() > 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(leftovers(), 0);
    }
    // More than loopback's socket buffers take in while the server waits:
    // with 8 MiB the whole body could be on its way before the file changed
    // (seen under ASan on two cores), and the change then tested nothing.
    const std::string m_strBody = std::string(64 << 20, 'x');
};

TEST_F(BadLocalFiles, UnreadableFileIsRefusedBeforeAnyRequest) {
    const std::string strPath = LocalFile("secret.txt", "no");
    ::chmod(strPath.c_str(), 0);
    // Root reads everything: read it as somebody else.
    ::chown(m_local.Str().c_str(), 65534, 65534);
    ASSERT_EQ(::setegid(65534), 0);
    ASSERT_EQ(::seteuid(65534), 0);
    const SendResult result = m_inbox->CreateDocument("bob", strPath);
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
    EXPECT_EQ(result.status, SendStatus::Failed);
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("Permission denied"), std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    EXPECT_EQ(m_server.RequestLog(), "");
}

TEST_F(BadLocalFiles, FileVanishingWhileUploadingGoesWhole) {
    const std::string strPath = LocalFile("big.bin", m_strBody);
    m_server.InjectFault("delay 300 method=PUT prefix=/documents/big.bin");
    DuringTheUpload([&] { fs::remove(strPath); });
    const SendResult result = m_inbox->CreateDocument("bob", strPath);
    EXPECT_FALSE(fs::exists(strPath));
    // The open file is still read to its end.
    EXPECT_EQ(result.status, SendStatus::Sent) << result.strWhy;
    ExpectWholeOrNothing(result, m_strBody);
}

TEST_F(BadLocalFiles, FileCutWhileUploadingStoresNothing) {
    const std::string strPath = LocalFile("big.bin", m_strBody);
    m_server.InjectFault("delay 300 method=PUT prefix=/documents/big.bin");
    DuringTheUpload([&] { fs::resize_file(strPath, 1000); });
    m_server.ClearRequestLog();
    const SendResult result = m_inbox->CreateDocument("bob", strPath);
    EXPECT_EQ(result.status, SendStatus::Failed);
    // The cut body is not sent again.
    const std::string strLog = m_server.RequestLog();
    int iPuts = 0;
    for (auto i = strLog.find("PUT /documents/big.bin"); i != std::string::npos;
         i = strLog.find("PUT /documents/big.bin", i + 1))
        ++iPuts;
    EXPECT_LE(iPuts, 1) << strLog;
    ExpectWholeOrNothing(result, m_strBody);
}

TEST_F(BadLocalFiles, FileGrowingWhileUploadingGoesAsItWasAtTheStart) {
    const std::string strPath = LocalFile("big.bin", m_strBody);
    m_server.InjectFault("delay 300 method=PUT prefix=/documents/big.bin");
    DuringTheUpload([&] {
        std::FILE* f = std::fopen(strPath.c_str(), "ab");
        std::fputs("appended while it went up", f);
        std::fclose(f);
    });
    const SendResult result = m_inbox->CreateDocument("bob", strPath);
    ExpectWholeOrNothing(result, m_strBody);
}

}  // namespace
}  // namespace parvane::test
