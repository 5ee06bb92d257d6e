// SPDX-License-Identifier: GPL-3.0-or-later
// Box administration through the real parvane-cli against the development
// server and Apache: creating, refusing an existing box, changing the box
// list beside other writers, and names that must not reach the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApacheServer.h"
#include "BoxAdmin.h"
#include "BoxServer.h"
#include "CliProcess.h"
#include "DevServer.h"
#include "TempDir.h"
#include "xml/Xml.h"

namespace fs = std::filesystem;
using namespace parvane;
using parvane::test::CliProcess;
using parvane::test::CliResult;
using parvane::test::ReadFile;
using parvane::test::RunCliProgram;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

const char kAliceBox[] =
    "<?xml version=\"1.0\"?>\n<!-- kept as it is -->\n<box owner=\"alice\">\n"
    "  <box_list><boxname>bob</boxname><boxname>carol</boxname></box_list>\n"
    "  <note lang=\"en\">a note of the admin</note>\n"
    "  <documents><document new=\"yes\">plan.doc</document><document "
    "new=\"no\">old.txt</document></documents>\n"
    "</box>\n";

// The server's files and how many requests it served.
class Peer {
public:
    virtual ~Peer() = default;
    virtual std::string Root() const = 0;
    virtual void Write(const std::string& strRel, const std::string& strBytes) = 0;
    virtual std::string Read(const std::string& strRel) = 0;
    virtual bool Has(const std::string& strRel) = 0;
    virtual size_t Requests() = 0;
};

class DevServerPeer : public Peer {
public:
    DevServerPeer() : m_server(test::DevServerOptions{.fFaults = true}) {
        fs::create_directories(m_server.Root() / "boxes");
        fs::create_directories(m_server.Root() / "documents");
    }
    std::string Root() const override { return m_server.BaseURL(); }
    void Write(const std::string& strRel, const std::string& strBytes) override {
        WriteFile(m_server.Root() / strRel, strBytes);
    }
    std::string Read(const std::string& strRel) override {
        return ReadFile(m_server.Root() / strRel);
    }
    bool Has(const std::string& strRel) override { return fs::exists(m_server.Root() / strRel); }
    size_t Requests() override {
        const std::string strLog = m_server.RequestLog();
        return static_cast<size_t>(std::count(strLog.begin(), strLog.end(), '\n'));
    }

private:
    test::DevServer m_server;
};

class ApachePeer : public Peer {
public:
    std::string Root() const override { return m_server.URL(); }
    void Write(const std::string& strRel, const std::string& strBytes) override {
        m_server.WriteDoc(strRel, strBytes);
    }
    std::string Read(const std::string& strRel) override { return m_server.ReadDoc(strRel); }
    bool Has(const std::string& strRel) override { return fs::exists(m_server.DocRoot() / strRel); }
    size_t Requests() override {
        const std::string strLog = m_server.AccessLog();
        return static_cast<size_t>(std::count(strLog.begin(), strLog.end(), '\n'));
    }
    bool IsRunning() const { return m_server.IsRunning(); }

private:
    test::ApacheServer m_server;
};

std::vector<std::string> Entries(const std::string& strBoxFile, const std::string& strPath) {
    XmlDocument xml;
    std::vector<std::string> out;
    if (!xml.LoadXML(strBoxFile)) return {"(not XML)"};
    for (const XmlElement& entry : xml.DocumentElement().SelectNodes(strPath))
        out.push_back(entry.Text());
    return out;
}

class BoxAdminTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "Apache") {
            auto apache = std::make_unique<ApachePeer>();
            if (!apache->IsRunning()) GTEST_SKIP() << "Apache did not start";
            m_peer = std::move(apache);
        } else {
            m_peer = std::make_unique<DevServerPeer>();
        }
        WriteFile(m_config.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + m_peer->Root() +
                      "</server_root><boxname>alice</boxname></config>");
    }

    std::vector<std::string> Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--config", (m_config.Path() / "ParvaneConfig.xml").string()});
        return args;
    }
    CliResult Run(std::vector<std::string> args) { return RunCliProgram(Cli(std::move(args))); }

    std::unique_ptr<Peer> m_peer;
    TempDir m_config;
};

}  // namespace

TEST_P(BoxAdminTest, CreateWritesANewBoxAndNeverOverwritesOne) {
    const CliResult created =
        Run({"box", "create", "team.a", "--send-to", "bob,carol", "--send-to", "bob"});
    EXPECT_EQ(created.iExit, 0) << created.strErr;
    const std::string strFile = m_peer->Read("boxes/team.a.box");
    EXPECT_EQ(Entries(strFile, "box_list/boxname"), (std::vector<std::string>{"bob", "carol"}));
    XmlDocument xml;
    ASSERT_TRUE(xml.LoadXML(strFile));
    EXPECT_TRUE(xml.SelectFirstAnywhere("documents"));
    EXPECT_TRUE(Entries(strFile, "documents/document").empty());

    // The new box reads as a box: show prints its list.
    const CliResult shown = Run({"box", "show", "team.a"});
    EXPECT_EQ(shown.iExit, 0) << shown.strErr;
    EXPECT_EQ(shown.strOut, "box\tbob\nbox\tcarol\n");

    // An existing box is refused and left byte for byte.
    m_peer->Write("boxes/alice.box", kAliceBox);
    for (const char* pszName : {"team.a", "alice"}) {
        SCOPED_TRACE(pszName);
        const std::string strBefore = m_peer->Read(std::string("boxes/") + pszName + ".box");
        const CliResult again = Run({"box", "create", pszName, "--send-to", "dave"});
        EXPECT_EQ(again.iExit, 3) << again.strErr;
        EXPECT_NE(again.strErr.find("exists already"), std::string::npos) << again.strErr;
        EXPECT_EQ(m_peer->Read(std::string("boxes/") + pszName + ".box"), strBefore);
    }
}

TEST_P(BoxAdminTest, AllowAndDenyChangeOnlyTheBoxList) {
    m_peer->Write("boxes/alice.box", kAliceBox);
    struct Step {
        std::vector<std::string> args;
        std::vector<std::string> boxes;  // the box list afterwards
    };
    const Step steps[] = {
        {{"box", "allow", "alice", "dave", "erin"}, {"bob", "carol", "dave", "erin"}},
        {{"box", "allow", "alice", "bob"}, {"bob", "carol", "dave", "erin"}},  // already there
        {{"box", "deny", "alice", "bob", "erin", "nobody"}, {"carol", "dave"}},
        {{"box", "deny", "alice", "carol", "dave"}, {}},
        {{"box", "allow", "alice", "bob"}, {"bob"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args[1] + " " + step.args[3]);
        const CliResult result = Run(step.args);
        EXPECT_EQ(result.iExit, 0) << result.strErr;
        const std::string strFile = m_peer->Read("boxes/alice.box");
        EXPECT_EQ(Entries(strFile, "box_list/boxname"), step.boxes) << strFile;
        // Everything else passes through.
        EXPECT_NE(strFile.find("<!-- kept as it is -->"), std::string::npos) << strFile;
        EXPECT_NE(strFile.find("<box owner=\"alice\">"), std::string::npos) << strFile;
        EXPECT_NE(strFile.find("<note lang=\"en\">a note of the admin</note>"), std::string::npos)
            << strFile;
        EXPECT_NE(
            strFile.find(
                "<documents><document new=\"yes\">plan.doc</document><document new=\"no\">old.txt"
                "</document></documents>"),
            std::string::npos)
            << strFile;
    }
    // Nothing to change writes nothing.
    const std::string strBefore = m_peer->Read("boxes/alice.box");
    const size_t nBefore = m_peer->Requests();
    EXPECT_EQ(Run({"box", "allow", "alice", "bob"}).iExit, 0);
    EXPECT_EQ(m_peer->Read("boxes/alice.box"), strBefore);
    EXPECT_EQ(m_peer->Requests(), nBefore + 1);  // the read only

    // A box that is not there is not made by allow.
    const CliResult missing = Run({"box", "allow", "nobody", "bob"});
    EXPECT_EQ(missing.iExit, 2);
    EXPECT_FALSE(m_peer->Has("boxes/nobody.box"));
}

// A box list naming a box that is not on the server is still written (the
// box may come later), but the administrator is told: nothing could be
// sent to it meanwhile.
TEST_P(BoxAdminTest, AllowWarnsOfABoxThatIsNotThere) {
    m_peer->Write("boxes/alice.box", kAliceBox);
    m_peer->Write("boxes/erin.box", "<box><documents/></box>");
    const CliResult allowed = Run({"box", "allow", "alice", "dave", "erin"});
    EXPECT_EQ(allowed.iExit, 0) << allowed.strErr;
    EXPECT_NE(allowed.strErr.find("warning: there is no box 'dave' on the server"),
              std::string::npos)
        << allowed.strErr;
    EXPECT_NE(allowed.strErr.find("box create dave"), std::string::npos) << allowed.strErr;
    EXPECT_EQ(allowed.strErr.find("'erin'"), std::string::npos) << allowed.strErr;
    EXPECT_EQ(Entries(m_peer->Read("boxes/alice.box"), "box_list/boxname"),
              (std::vector<std::string>{"bob", "carol", "dave", "erin"}));

    // At the making of a box too.
    const CliResult created = Run({"box", "create", "frank", "--send-to", "erin,gina"});
    EXPECT_EQ(created.iExit, 0) << created.strErr;
    EXPECT_NE(created.strErr.find("no box 'gina'"), std::string::npos) << created.strErr;
    EXPECT_EQ(created.strErr.find("'erin'"), std::string::npos) << created.strErr;
}

TEST_P(BoxAdminTest, AllowAndDenyBesideOtherWriters) {
    // Administrators changing the list and clients sending documents into
    // the same box at the same moment: nothing anyone did is lost.
    m_peer->Write("boxes/alice.box", kAliceBox);
    TempDir files;
    constexpr int kEach = 4;
    for (bool fAllow : {true, false}) {
        SCOPED_TRACE(fAllow ? "allow" : "deny");
        std::vector<std::unique_ptr<CliProcess>> runs;
        for (int i = 0; i < kEach; ++i) {
            const std::string strBox = "team" + std::to_string(i);
            runs.push_back(std::make_unique<CliProcess>(
                Cli({"box", fAllow ? "allow" : "deny", "alice", strBox})));
            const fs::path file =
                files.Path() / (std::string(fAllow ? "a" : "d") + std::to_string(i) + ".txt");
            WriteFile(file, "bytes");
            runs.push_back(std::make_unique<CliProcess>(
                Cli({"send", file.string(), "--description", "concurrent"})));
        }
        for (auto& run : runs) {
            const CliResult result = run->Wait();
            EXPECT_EQ(result.iExit, 0) << result.strErr;
        }
        const std::string strFile = m_peer->Read("boxes/alice.box");
        const std::vector<std::string> boxes = Entries(strFile, "box_list/boxname");
        const std::vector<std::string> docs = Entries(strFile, "documents/document");
        for (int i = 0; i < kEach; ++i) {
            const std::string strBox = "team" + std::to_string(i);
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), strBox), fAllow ? 1 : 0) << strFile;
            const std::string strDoc = std::string(fAllow ? "a" : "d") + std::to_string(i) + ".txt";
            EXPECT_EQ(std::count(docs.begin(), docs.end(), strDoc), 1) << strFile;
        }
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "bob"), 1) << strFile;
        EXPECT_EQ(std::count(docs.begin(), docs.end(), "plan.doc"), 1) << strFile;
    }
}

TEST_P(BoxAdminTest, HostileNamesAreRefusedBeforeAnyRequest) {
    m_peer->Write("boxes/alice.box", kAliceBox);
    const std::vector<std::string> names = {"..",          ".",      "", "a/b", "../../etc/passwd",
                                            "line\nbreak", "nul\x01"};
    for (const std::string& strName : names) {
        SCOPED_TRACE("name '" + strName + "'");
        const std::vector<std::vector<std::string>> commands = {
            {"box", "create", strName},
            {"box", "create", "fine", "--send-to", "bob," + strName},
            {"box", "allow", strName, "bob"},
            {"box", "allow", "alice", strName},
            {"box", "deny", "alice", "bob", strName},
            {"box", "show", strName},
        };
        for (const auto& command : commands) {
            const size_t nBefore = m_peer->Requests();
            const CliResult result = Run(command);
            EXPECT_EQ(result.iExit, 1) << command[1] << ": " << result.strErr;
            EXPECT_NE(result.strErr.find("cannot be used"), std::string::npos) << result.strErr;
            EXPECT_EQ(m_peer->Requests(), nBefore) << command[1];
        }
    }
    EXPECT_EQ(m_peer->Read("boxes/alice.box"), kAliceBox);
    EXPECT_FALSE(m_peer->Has("boxes/fine.box"));
}

INSTANTIATE_TEST_SUITE_P(Servers, BoxAdminTest, ::testing::Values("DevServer", "Apache"),
                         [](const auto& info) { return std::string(info.param); });

// On every kind of server, those that ignore If-None-Match included (nginx),
// `box create` over an existing box reads it, refuses, and writes nothing;
// a new box is written once, under the lock where the server offers one.
class BoxCreate : public ::testing::TestWithParam<std::string> {};

int CountLines(const std::string& strLog, const std::string& strStart) {
    int n = 0;
    std::istringstream in(strLog);
    for (std::string strLine; std::getline(in, strLine);) n += strLine.rfind(strStart, 0) == 0;
    return n;
}

TEST_P(BoxCreate, AnExistingBoxIsReadAndNeverWrittenOver) {
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    server->Write("boxes/dave.box", kAliceBox);
    TempDir config;
    WriteFile(config.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server->Root() +
                  "</server_root><boxname>alice</boxname></config>");
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--config", (config.Path() / "ParvaneConfig.xml").string()});
        return RunCliProgram(args);
    };
    const CliResult again = run({"box", "create", "dave", "--send-to", "bob"});
    EXPECT_EQ(again.iExit, 3) << again.strErr;
    EXPECT_NE(again.strErr.find("exists already"), std::string::npos) << again.strErr;
    EXPECT_EQ(ReadFile(server->DocRoot() / "boxes" / "dave.box"), kAliceBox);
    const CliResult created = run({"box", "create", "erin", "--send-to", "bob"});
    EXPECT_EQ(created.iExit, 0) << created.strErr;
    EXPECT_EQ(Entries(ReadFile(server->DocRoot() / "boxes" / "erin.box"), "box_list/boxname"),
              (std::vector<std::string>{"bob"}));

    const std::string strLog = server->FinalRequestLog();
    EXPECT_EQ(CountLines(strLog, "PUT /boxes/dave.box"), 0) << strLog;
    EXPECT_EQ(CountLines(strLog, "LOCK /boxes/dave.box"), 0) << strLog;
    EXPECT_EQ(CountLines(strLog, "GET /boxes/dave.box"), 1) << strLog;
    EXPECT_EQ(CountLines(strLog, "PUT /boxes/erin.box"), 1) << strLog;
    // Where locks are offered, the new box was written under one, given back.
    const int iLocks = CountLines(strLog, "LOCK /boxes/erin.box");
    EXPECT_EQ(CountLines(strLog, "UNLOCK /boxes/erin.box"), iLocks) << strLog;
    EXPECT_EQ(iLocks, GetParam() == "DevServerNoLocks" ? 0 : 1) << strLog;
}

INSTANTIATE_TEST_SUITE_P(Servers, BoxCreate, ::testing::ValuesIn(test::BoxServerKinds()),
                         [](const auto& info) { return info.param; });

// A server that ignores If-None-Match (the dev server's fault): the read
// first is what keeps the box.
TEST(BoxAdmin, CreateKeepsABoxOnAServerThatIgnoresConditions) {
    test::DevServer server({.fFaults = true});
    fs::create_directories(server.Root() / "boxes");
    WriteFile(server.Root() / "boxes" / "dave.box", kAliceBox);
    server.InjectFault("noconditional count=all");
    TempDir config;
    WriteFile(config.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server.BaseURL() +
                  "</server_root><boxname>alice</boxname></config>");
    const CliResult again = RunCliProgram(
        {"--config", (config.Path() / "ParvaneConfig.xml").string(), "box", "create", "dave"});
    EXPECT_EQ(again.iExit, 3) << again.strErr;
    EXPECT_EQ(ReadFile(server.Root() / "boxes" / "dave.box"), kAliceBox);
    const std::string strLog = server.RequestLog();
    EXPECT_EQ(CountLines(strLog, "GET /boxes/dave.box 200"), 1) << strLog;
    EXPECT_EQ(CountLines(strLog, "PUT "), 0) << strLog;
    std::cout << "[ measured ] box create over an existing box: "
              << std::count(strLog.begin(), strLog.end(), '\n') << " request(s)\n";
}

TEST(BoxAdmin, NewBoxFileListsEachBoxOnce) {
    const std::string strFile = cli::NewBoxFile({"bob", "a&b", "bob", "<c>"});
    EXPECT_EQ(Entries(strFile, "box_list/boxname"),
              (std::vector<std::string>{"bob", "a&b", "<c>"}));
    EXPECT_TRUE(Entries(strFile, "documents/document").empty());
}
