// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-cli end to end: the real binary against the development server,
// checked by its output, its exit status and the files on the server's disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ApacheServer.h"
#include "DevServer.h"
#include "LoopbackPort.h"
#include "ProjectVersion.h"
#include "ScriptedServer.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::DevServer;
using parvane::test::DevServerOptions;
using parvane::test::Fault;
using parvane::test::ReadFile;
using parvane::test::RunWithInput;
using parvane::test::ScriptedServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

DevServerOptions ServerOptions(bool fFaults = false, fs::path usersFile = {}) {
    DevServerOptions options;
    options.fSeed = true;
    options.fFaults = fFaults;
    options.usersFile = std::move(usersFile);
    return options;
}

Fault FaultRule(Fault::Kind kind, int iValue, const std::string& strPrefix,
                const std::string& strMethod = "") {
    Fault fault;
    fault.kind = kind;
    if (kind == Fault::Delay)
        fault.iDelayMs = iValue;
    else
        fault.iStatus = iValue;
    fault.strPrefix = strPrefix;
    fault.strMethod = strMethod;
    return fault;
}

const std::string kCli = std::string(PARVANE_BIN_DIR) + "/parvane-cli";
constexpr int kRunLimitSeconds = 30;

struct CliRun {
    int iExit = -1;  // -1: killed or did not end in time
    std::string strOut;
    std::string strErr;
    std::string All() const { return strOut + strErr; }
};

std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kCli.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int WaitWithLimit(pid_t pid) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
    int iStatus = 0;
    while (::waitpid(pid, &iStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > tEnd) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &iStatus, 0);
            return -1;
        }
        ::usleep(5000);
    }
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

// Runs the binary with stdin from /dev/null (so not a terminal) and its
// output caught in files, with the environment's variables and env's.
CliRun RunCli(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    TempDir out;
    const std::string strOut = (out.Path() / "out").string();
    const std::string strErr = (out.Path() / "err").string();
    std::vector<char*> argv = ArgvOf(args);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int o = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        for (const auto& [strName, strValue] : env) ::setenv(strName.c_str(), strValue.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliRun run;
    run.iExit = WaitWithLimit(pid);
    run.strOut = ReadFile(strOut);
    run.strErr = ReadFile(strErr);
    return run;
}

// As RunCli, with the program's stdout on iStdout (the caller's to close)
// and SIGPIPE at its default, as a shell's pipeline gives it.
CliRun RunCliWritingTo(int iStdout, const std::vector<std::string>& args) {
    TempDir out;
    const std::string strErr = (out.Path() / "err").string();
    std::vector<char*> argv = ArgvOf(args);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        int in = ::open("/dev/null", O_RDONLY);
        int e = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(iStdout, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliRun run;
    run.iExit = WaitWithLimit(pid);
    run.strErr = ReadFile(strErr);
    return run;
}

// Runs the binary on a terminal (a pseudo-terminal for stdin, stdout and
// stderr), answering each prompt that contains the next key of the script.
// Returns everything the terminal showed.
CliRun RunCliOnTerminal(const std::vector<std::string>& args,
                        std::vector<std::pair<std::string, std::string>> script) {
    std::vector<char*> argv = ArgvOf(args);
    int iMaster = -1;
    struct winsize ws = {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    pid_t pid = ::forkpty(&iMaster, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliRun run;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
    size_t iNext = 0, iSeen = 0;
    while (std::chrono::steady_clock::now() < tEnd) {
        struct pollfd pfd = {iMaster, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(iMaster, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the program has closed the terminal
        run.strOut.append(buf, static_cast<size_t>(n));
        if (iNext < script.size()) {
            size_t iAt = run.strOut.find(script[iNext].first, iSeen);
            if (iAt != std::string::npos) {
                iSeen = iAt + script[iNext].first.size();
                const std::string& strAnswer = script[iNext].second;
                if (::write(iMaster, strAnswer.data(), strAnswer.size()) < 0) break;
                ++iNext;
            }
        }
    }
    ::close(iMaster);
    run.iExit = WaitWithLimit(pid);
    return run;
}

// The times of a listing made comparable: each ISO 8601 time becomes "TIME".
std::string WithoutTimes(const std::string& strText) {
    static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    return std::regex_replace(strText, time, "TIME");
}

const char kSeededAliceList[] =
    "box\tbob\nbox\tcarol\nnew\twelcome.txt\nread\tminutes.2024-05.txt\n";

class CliTest : public ::testing::Test {
protected:
    explicit CliTest(DevServerOptions options = ServerOptions()) : server(options) {}

    // A client folder with its configuration; returns the file's path.
    std::string ConfigFor(const std::string& strBox, const std::string& strRoot = "") {
        const fs::path folder = clients.Path() / strBox;
        fs::create_directories(folder);
        const fs::path config = folder / "ParvaneConfig.xml";
        WriteFile(config, "<config><server_root>" + (strRoot.empty() ? server.BaseURL() : strRoot) +
                              "</server_root><boxname>" + strBox + "</boxname></config>");
        return config.string();
    }

    // parvane-cli --config <box's configuration> ARGS...
    CliRun As(const std::string& strBox, std::vector<std::string> args,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
        args.insert(args.begin(), {"--config", ConfigFor(strBox)});
        return RunCli(args, env);
    }

    std::string ServerFile(const std::string& strRelPath) {
        return ReadFile(server.Root() / strRelPath);
    }
    bool ServerHas(const std::string& strRelPath) { return fs::exists(server.Root() / strRelPath); }

    // A local file to send, in a folder of its own so its name is free.
    std::string LocalFile(const std::string& strName, const std::string& strBytes) {
        const fs::path folder = local.Path() / std::to_string(iLocal++);
        fs::create_directories(folder);
        WriteFile(folder / strName, strBytes);
        return (folder / strName).string();
    }

    DevServer server;
    TempDir clients;
    TempDir local;
    int iLocal = 0;
};

TEST_F(CliTest, ListsBoxesAndDocumentsAsTextAndJson) {
    CliRun text = As("alice", {"list"});
    EXPECT_EQ(text.iExit, 0) << text.strErr;
    EXPECT_EQ(text.strOut, kSeededAliceList);
    EXPECT_EQ(text.strErr, "");

    CliRun json = As("alice", {"list", "--json"});
    EXPECT_EQ(json.iExit, 0) << json.strErr;
    const std::string strWelcomeSize = std::to_string(ServerFile("documents/welcome.txt").size());
    const std::string strMinutesSize =
        std::to_string(ServerFile("documents/minutes.2024-05.txt").size());
    EXPECT_EQ(WithoutTimes(json.strOut),
              "{\"box\":\"alice\",\"boxes\":[\"bob\",\"carol\"],\"documents\":["
              "{\"name\":\"welcome.txt\",\"new\":true,\"from\":\"carol\",\"size\":" +
                  strWelcomeSize +
                  ",\"received\":\"TIME\",\"description\":\"Welcome to Parvane\"},"
                  "{\"name\":\"minutes.2024-05.txt\",\"new\":false,\"from\":\"bob\",\"size\":" +
                  strMinutesSize +
                  ",\"received\":\"TIME\",\"description\":\"Minutes of the May meeting\"}]}\n");

    // Names from the server cannot break either form.
    WriteFile(server.Root() / "boxes/alice.box",
              "<box><box_list><boxname>b\"o\\b</boxname></box_list><documents>"
              "<document new=\"yes\">two&#10;lines\x1b[2J</document></documents></box>");
    text = As("alice", {"list"});
    EXPECT_EQ(text.strOut, "box\tb\"o\\b\nnew\ttwo?lines?[2J\n");
    json = As("alice", {"list", "--json"});
    EXPECT_EQ(json.strOut,
              "{\"box\":\"alice\",\"boxes\":[\"b\\\"o\\\\b\"],\"documents\":["
              "{\"name\":\"two\\nlines\\u001b[2J\",\"new\":true,\"from\":\"\",\"size\":null,"
              "\"received\":null,\"description\":\"\"}]}\n");
}

// A library the user preloads (a proxy wrapper, say) stands between libcurl
// and connect.
TEST_F(CliTest, APreloadedLibrarySeesTheTransfersConnect) {
    TempDir spy;
    const std::string strLog = (spy.Path() / "connects").string();
    const char* pszAsan = std::getenv("ASAN_OPTIONS");
    const CliRun run =
        As("alice", {"list"},
           {{"LD_PRELOAD", PARVANE_CONNECT_SPY},
            {"PARVANE_CONNECT_SPY", strLog},
            // The sanitizer's runtime then comes second; it is told so.
            {"ASAN_OPTIONS", std::string(pszAsan ? pszAsan : "") + ":verify_asan_link_order=0"}});
    EXPECT_EQ(run.iExit, 0) << run.All();
    EXPECT_EQ(run.strOut, kSeededAliceList);
    EXPECT_NE(ReadFile(strLog).find("connect\n"), std::string::npos);
}

// Each response is acknowledged at once, not only the connection's first:
// the kernel leaves quick-ACK mode as a connection's traffic goes both ways,
// and a server with Nagle's algorithm on holds a response's body until then.
TEST_F(CliTest, EveryResponseIsAcknowledgedAtOnce) {
    TempDir spy;
    const std::string strLog = (spy.Path() / "connects").string();
    const char* pszAsan = std::getenv("ASAN_OPTIONS");
    const CliRun run =
        As("alice", {"send", LocalFile("quick.txt", "Q"), "--to", "bob"},
           {{"LD_PRELOAD", PARVANE_CONNECT_SPY},
            {"PARVANE_CONNECT_SPY", strLog},
            {"ASAN_OPTIONS", std::string(pszAsan ? pszAsan : "") + ":verify_asan_link_order=0"}});
    ASSERT_EQ(run.iExit, 0) << run.All();
    ASSERT_TRUE(fs::exists(server.Root() / "documents/quick.txt"));

    int iConnects = 0, iQuick = 0;
    std::istringstream lines(ReadFile(strLog));
    for (std::string strLine; std::getline(lines, strLine);) {
        if (strLine == "connect") {
            ++iConnects;
        } else {
            std::istringstream fields(strLine);
            std::string strWhat;
            int iFd = -1, iNow = -1;
            fields >> strWhat >> iFd >> iNow;
            EXPECT_EQ(strWhat, "quickack") << strLine;
            // What the socket reports right after: the mode is on.
            EXPECT_EQ(iNow, 1) << strLine;
            ++iQuick;
        }
    }
    EXPECT_GE(iConnects, 1);
    // A send reads the box, writes the document, its information and the
    // box: at least four responses beside the connections' own setting.
    EXPECT_GE(iQuick, iConnects + 4);
}

// A run's requests follow each other at once: they share the first one's
// connection, and only a document's body goes on one of its own (a request
// that libcurl sends again by itself must never be an upload).
TEST_F(CliTest, ARunsRequestsShareTheFirstConnection) {
    struct Case {
        const char* pszWhat;
        std::vector<std::string> args;
        int iConnects;
    };
    const std::vector<Case> cases = {
        {"list", {"list"}, 1},
        {"list --long", {"list", "--long"}, 1},
        {"send", {"send", LocalFile("shared.txt", "S"), "--to", "bob"}, 2},
    };
    const char* pszAsan = std::getenv("ASAN_OPTIONS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        TempDir spy;
        const std::string strLog = (spy.Path() / "connects").string();
        const CliRun run = As(
            "alice", c.args,
            {{"LD_PRELOAD", PARVANE_CONNECT_SPY},
             {"PARVANE_CONNECT_SPY", strLog},
             {"ASAN_OPTIONS", std::string(pszAsan ? pszAsan : "") + ":verify_asan_link_order=0"}});
        ASSERT_EQ(run.iExit, 0) << run.All();
        int iConnects = 0;
        std::istringstream lines(ReadFile(strLog));
        for (std::string strLine; std::getline(lines, strLine);) iConnects += strLine == "connect";
        EXPECT_EQ(iConnects, c.iConnects);
    }
    EXPECT_EQ(ServerFile("documents/shared.txt"), "S");
}

TEST_F(CliTest, LongListingInfoAndRemove) {
    const std::string strWelcomeSize = std::to_string(ServerFile("documents/welcome.txt").size());
    const std::string strMinutesSize =
        std::to_string(ServerFile("documents/minutes.2024-05.txt").size());
    CliRun run = As("alice", {"list", "--long"});
    EXPECT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(WithoutTimes(run.strOut),
              "box\tbob\nbox\tcarol\n"
              "new\twelcome.txt\tcarol\t" +
                  strWelcomeSize +
                  "\tTIME\tWelcome to Parvane\n"
                  "read\tminutes.2024-05.txt\tbob\t" +
                  strMinutesSize + "\tTIME\tMinutes of the May meeting\n");

    // Text from an information file stays on its line and sends the
    // terminal nothing; a document without one has empty fields.
    WriteFile(
        server.Root() / "documents/welcome_txt.log",
        "<document_info><file_name>welcome.txt</file_name><description>line\nbreak\x1b[2J\tand tab"
        "</description><owner>alice</owner><sender>ca\trol</sender></document_info>");
    fs::remove(server.Root() / "documents/minutes_2024-05_txt.log");
    run = As("alice", {"list", "--long"});
    EXPECT_EQ(WithoutTimes(run.strOut),
              "box\tbob\nbox\tcarol\n"
              "new\twelcome.txt\tca?rol\t" +
                  strWelcomeSize +
                  "\tTIME\tline?break?[2J?and tab\n"
                  "read\tminutes.2024-05.txt\t\t" +
                  strMinutesSize + "\tTIME\t\n");

    run = As("alice", {"info", "welcome.txt"});
    EXPECT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(WithoutTimes(run.strOut),
              "name:\twelcome.txt\nfrom:\tca?rol\nowner:\talice\n"
              "description:\tline?break?[2J?and tab\nsize:\t" +
                  strWelcomeSize + "\nreceived:\tTIME\npath:\t" +
                  server.URL("documents/welcome.txt") + "\n");
    run = As("alice", {"info", "plan.final.txt"});
    EXPECT_EQ(run.iExit, 1);
    EXPECT_NE(run.strErr.find("no document 'plan.final.txt' in the box alice"), std::string::npos)
        << run.strErr;

    // Out of the own box; the document stays on the server.
    run = As("alice", {"remove", "welcome.txt"});
    EXPECT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "");
    EXPECT_EQ(As("alice", {"list"}).strOut, "box\tbob\nbox\tcarol\nread\tminutes.2024-05.txt\n");
    EXPECT_TRUE(ServerHas("documents/welcome.txt"));
    run = As("alice", {"remove", "welcome.txt"});
    EXPECT_EQ(run.iExit, 1);
    EXPECT_NE(run.strErr.find("no document 'welcome.txt' in the box alice"), std::string::npos)
        << run.strErr;
    EXPECT_EQ(As("alice", {"remove"}).iExit, 1);
    EXPECT_EQ(As("alice", {"info", "a", "b"}).iExit, 1);
    EXPECT_EQ(As("alice", {"remove", "x", "--long"}).iExit, 1);

    // --help names them.
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.iExit, 0);
    for (const char* szLine : {"list [--long] [--json]", "remove NAME", "info NAME"})
        EXPECT_NE(help.strOut.find(szLine), std::string::npos) << szLine;
}

TEST_F(CliTest, SendStoresTheDocumentItsInformationAndItsEntry) {
    const std::string strFile = LocalFile("report.q3.txt", std::string("Q3\0\xff bytes\r\n", 12));
    CliRun run =
        As("alice", {"send", strFile, "--to", "bob", "--description", "Q3 figures & more"});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "report.q3.txt\n");
    EXPECT_EQ(ServerFile("documents/report.q3.txt"), ReadFile(strFile));
    std::string strInfo = ServerFile("documents/report_q3_txt.log");
    if (!strInfo.empty() && strInfo.back() == '\n') strInfo.pop_back();
    EXPECT_EQ(
        strInfo,
        "<document_info><file_name>report.q3.txt</file_name><description>Q3 figures &amp; more"
        "</description><owner>bob</owner><sender>alice</sender></document_info>");
    EXPECT_NE(As("bob", {"list"}).strOut.find("new\treport.q3.txt\n"), std::string::npos);
    EXPECT_EQ(As("alice", {"list"}).strOut, kSeededAliceList);

    // Into the own box by default, several files in their order, and no
    // description when none is given.
    run = As("alice", {"send", LocalFile("a.txt", "A"), LocalFile("b.txt", "B")});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "a.txt\nb.txt\n");
    EXPECT_EQ(As("alice", {"list"}).strOut,
              std::string(kSeededAliceList) + "new\ta.txt\nnew\tb.txt\n");
    const std::string strEmptyInfo = ServerFile("documents/a_txt.log");
    EXPECT_TRUE(strEmptyInfo.find("<description></description><owner>alice</owner>") !=
                    std::string::npos ||
                strEmptyInfo.find("<description/><owner>alice</owner>") != std::string::npos)
        << strEmptyInfo;
}

TEST_F(CliTest, NameInUseExitsThreeUnlessAsGivesAFreeOne) {
    const std::string strOld = ServerFile("documents/welcome.txt");
    const std::string strFile = LocalFile("welcome.txt", "a new welcome");

    CliRun run = As("alice", {"send", strFile, "--to", "bob"});
    EXPECT_EQ(run.iExit, 3);
    EXPECT_NE(run.strErr.find("'welcome.txt' is in use on the server"), std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("--as"), std::string::npos);
    EXPECT_EQ(run.strOut, "");
    EXPECT_EQ(ServerFile("documents/welcome.txt"), strOld);

    // --as a name that is taken as well: still refused.
    run = As("alice", {"send", strFile, "--to", "bob", "--as", "minutes.2024-05.txt"});
    EXPECT_EQ(run.iExit, 3) << run.strErr;
    EXPECT_NE(run.strErr.find("'minutes.2024-05.txt' is in use"), std::string::npos) << run.strErr;

    run = As("alice", {"send", strFile, "--to", "bob", "--as", "welcome-2.txt"});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "welcome-2.txt\n");
    EXPECT_EQ(ServerFile("documents/welcome-2.txt"), "a new welcome");
    EXPECT_EQ(ServerFile("documents/welcome.txt"), strOld);
    EXPECT_NE(As("bob", {"list"}).strOut.find("new\twelcome-2.txt\n"), std::string::npos);
}

TEST_F(CliTest, OpenWritesTheExactBytesAndMarksRead) {
    std::string strAll;
    for (int i = 0; i < 256; ++i) strAll += static_cast<char>(i);
    WriteFile(server.Root() / "documents/welcome.txt", strAll + strAll);
    const fs::path output = local.Path() / "copy.bin";
    WriteFile(output, std::string(4096, 'x'));  // a longer old copy is replaced whole

    CliRun run = As("alice", {"open", "welcome.txt", "--output", output.string()});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, output.string() + "\n");
    EXPECT_EQ(ReadFile(output), strAll + strAll);
    EXPECT_EQ(As("alice", {"list"}).strOut,
              "box\tbob\nbox\tcarol\nread\tminutes.2024-05.txt\nread\twelcome.txt\n");

    // Without --output into the cache beside the configuration; into a
    // folder under its own name.
    run = As("alice", {"open", "minutes.2024-05.txt"});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    const fs::path cached = clients.Path() / "alice/cache/minutes.2024-05.txt";
    EXPECT_EQ(run.strOut, cached.string() + "\n");
    EXPECT_EQ(ReadFile(cached), ServerFile("documents/minutes.2024-05.txt"));
    run = As("alice", {"open", "welcome.txt", "--output", local.Str()});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(ReadFile(local.Path() / "welcome.txt"), strAll + strAll);
}

TEST_F(CliTest, MoveListsItInTheTargetBoxOnly) {
    CliRun run = As("alice", {"move", "welcome.txt", "carol"});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(As("alice", {"list"}).strOut, "box\tbob\nbox\tcarol\nread\tminutes.2024-05.txt\n");
    EXPECT_EQ(As("carol", {"list"}).strOut,
              "box\talice\nbox\tbob\nnew\tbudget.csv\nnew\twelcome.txt\n");
}

TEST_F(CliTest, UsageErrorsExitOneAndChangeNothing) {
    const std::string strBoxBefore = ServerFile("boxes/alice.box");
    const std::string strFile = LocalFile("fresh.txt", "fresh");
    const std::vector<std::vector<std::string>> kCases = {
        {},
        {"frobnicate"},
        {"list", "--password", "secret"},
        {"send"},
        {"send", strFile, "--to"},
        {"send", (local.Path() / "missing.txt").string()},
        {"send", local.Str()},
        {"send", strFile, "--to", "nobody"},
        {"send", strFile, "--as", "../boxes/alice.box"},
        {"open", "no-such-document"},
        {"move", "welcome.txt"},
        {"move", "welcome.txt", "nobody"},
        {"move", "no-such-document", "bob"},
    };
    for (const auto& args : kCases) {
        CliRun run = As("alice", args);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run.iExit, 1);
        EXPECT_NE(run.strErr.find("parvane-cli: "), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strOut, "");
    }
    EXPECT_EQ(ServerFile("boxes/alice.box"), strBoxBefore);
    EXPECT_FALSE(ServerHas("documents/fresh.txt"));

    CliRun run = RunCli({"--config", (local.Path() / "none.xml").string(), "list"});
    EXPECT_EQ(run.iExit, 1);
    EXPECT_NE(run.strErr.find("missing"), std::string::npos) << run.strErr;

    run = RunCli({"--help"});
    EXPECT_EQ(run.iExit, 0);
    EXPECT_EQ(run.strOut.rfind("Usage: parvane-cli", 0), 0u) << run.strOut;
}

TEST_F(CliTest, VersionIsTheProjects) {
    ASSERT_NE(parvane::test::ProjectVersion(), "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"list", "--version"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.iExit, 0) << run.strErr;
        EXPECT_EQ(run.strOut, "parvane-cli " + parvane::test::ProjectVersion() + "\n");
        EXPECT_EQ(run.strErr, "");
    }
    EXPECT_NE(RunCli({"--help"}).strOut.find("  --version "), std::string::npos);
}

// Output that did not get out (a reader that went away, a full disk) fails
// a command that did its work, saying so; a command that failed keeps its
// own status, and one that wrote nothing is not failed by where its output
// goes.
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    const std::string strConfig = ConfigFor("alice");
    struct Case {
        const char* pszSink;  // "pipe": a pipe whose reader has gone; else a file to open
        std::vector<std::string> args;
        int iExit;
        const char* pszReason;  // "": no failure told
    };
    const std::vector<Case> kCases = {
        {"/dev/full", {"list"}, 2, "No space left on device"},
        {"pipe", {"list"}, 2, "Broken pipe"},
        {"pipe", {"list", "--json"}, 2, "Broken pipe"},
        {"/dev/full", {"box", "show", "bob"}, 2, "No space left on device"},
        {"pipe", {"--help"}, 2, "Broken pipe"},
        {"/dev/full", {"--version"}, 2, "No space left on device"},
        {"/dev/full", {"open", "no-such-document"}, 1, ""},
        {"pipe", {"frobnicate"}, 1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.pszSink) + " " + ::testing::PrintToString(c.args));
        int iSink = -1;
        if (std::string(c.pszSink) == "pipe") {
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            ::close(fds[0]);
            iSink = fds[1];
        } else {
            iSink = ::open(c.pszSink, O_WRONLY | O_CLOEXEC);
            ASSERT_GE(iSink, 0);
        }
        std::vector<std::string> args = {"--config", strConfig};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunCliWritingTo(iSink, args);
        ::close(iSink);
        EXPECT_EQ(run.iExit, c.iExit) << run.strErr;
        const std::string strTold = "parvane-cli: the output could not be written";
        if (*c.pszReason) {
            EXPECT_NE(run.strErr.find(strTold + ": " + c.pszReason + "\n"), std::string::npos)
                << run.strErr;
        } else {
            EXPECT_EQ(run.strErr.find(strTold), std::string::npos) << run.strErr;
        }
    }
    // The listing read the box, and that is all: nothing on the server moved.
    EXPECT_EQ(As("alice", {"list"}).strOut, kSeededAliceList);
}

// A name with a control character is refused before anything is sent,
// saying why; so is such a name given with --as.
TEST_F(CliTest, NamesWithControlCharactersAreRefusedBeforeAnythingIsSent) {
    const std::string strBox = ServerFile("boxes/alice.box");
    const std::string strGood = LocalFile("good.txt", "g");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"send", strGood, LocalFile("ctl\x01.txt", "x")},
          std::vector<std::string>{"send", LocalFile("welcome.txt", "w"), "--as", "new\x02.txt"}}) {
        CliRun run = As("alice", args);
        EXPECT_EQ(run.iExit, 1) << run.strErr;
        EXPECT_NE(run.strErr.find("control characters"), std::string::npos) << run.strErr;
        EXPECT_NE(run.strErr.find("XML 1.0"), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strErr.find('\x01'), std::string::npos) << "printed as ?";
        EXPECT_EQ(run.strOut, "");
    }
    EXPECT_FALSE(ServerHas("documents/good.txt"));
    EXPECT_EQ(ServerFile("boxes/alice.box"), strBox);
}

// A box-list entry that is no plain file name is listed as it is, but
// sending or moving there is refused, naming it, and changes nothing.
TEST_F(CliTest, BoxListEntriesThatAreNoPlainNamesAreRefused) {
    WriteFile(server.Root() / "boxes/alice.box",
              "<box><box_list><boxname>bob</boxname><boxname>../../other/victim</boxname>"
              "</box_list><documents><document new=\"yes\">welcome.txt</document></documents>"
              "</box>");
    const std::string strBox = ServerFile("boxes/alice.box");
    CliRun list = As("alice", {"list"});
    EXPECT_EQ(list.strOut, "box\tbob\nbox\t../../other/victim\nnew\twelcome.txt\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"send", LocalFile("plan.txt", "p"), "--to",
                                   "../../other/victim"},
          std::vector<std::string>{"move", "welcome.txt", "../../other/victim"}}) {
        CliRun run = As("alice", args);
        EXPECT_NE(run.iExit, 0) << args[0];
        EXPECT_NE(run.strErr.find("entry '../../other/victim'"), std::string::npos) << run.strErr;
    }
    EXPECT_FALSE(ServerHas("documents/plan.txt"));
    EXPECT_EQ(ServerFile("boxes/alice.box"), strBox);
    CliRun allow = As("alice", {"box", "allow", "alice", "../../other/victim"});
    EXPECT_EQ(allow.iExit, 1) << allow.strErr;
    EXPECT_NE(allow.strErr.find("'../../other/victim'"), std::string::npos) << allow.strErr;
    EXPECT_EQ(ServerFile("boxes/alice.box"), strBox);
}

// True when the output holds a control of any class that a terminal acts
// on or that turns what follows: C0 (tab and line feed aside), DEL, C1 (in
// UTF-8 or as a lone byte), a bidirectional control.
bool HoldsAControl(const std::string& str) {
    for (std::size_t i = 0; i < str.size(); ++i) {
        const auto c = static_cast<unsigned char>(str[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < str.size() && static_cast<unsigned char>(str[i + 1]) < 0xA0)
            return true;
        if (c >= 0x80 && c <= 0x9F && (i == 0 || static_cast<unsigned char>(str[i - 1]) < 0xC2))
            return true;
        if (c == 0xE2 && i + 2 < str.size()) {
            const auto c1 = static_cast<unsigned char>(str[i + 1]);
            const auto c2 = static_cast<unsigned char>(str[i + 2]);
            if ((c1 == 0x80 && c2 >= 0xAA && c2 <= 0xAE) ||
                (c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9))
                return true;
        }
    }
    return false;
}

// Names, details and a server's reason phrase that hold every class of
// control and override reach the terminal filtered, in every command and
// form of output, failures included.
TEST_F(CliTest, ServerTextReachesTheTerminalFiltered) {
    const std::vector<std::pair<const char*, std::string>> classes = {{"C0", "\x1b]0;title\x07"},
                                                                      {"DEL", "\x7f"},
                                                                      {"C1",
                                                                       "\xc2\x9b"
                                                                       "2J"},
                                                                      {"lone C1",
                                                                       "\x9b"
                                                                       "2J"},
                                                                      {"LRE", "\xe2\x80\xaa"},
                                                                      {"RLO", "\xe2\x80\xae"},
                                                                      {"PDF", "\xe2\x80\xac"},
                                                                      {"LRI", "\xe2\x81\xa6"},
                                                                      {"PDI", "\xe2\x81\xa9"}};
    for (const auto& [szClass, strControl] : classes) {
        SCOPED_TRACE(szClass);
        const std::string strDoc = "in" + strControl + "voice.pdf";
        // Raw in the box file: a lone byte and ESC are no XML text, so those
        // go as references where XML allows them, and as they are otherwise.
        auto xml = [](const std::string& str) {
            std::string strOut;
            for (unsigned char c : str) {
                if (c == 0x1b || c == 0x07 || c == 0x7f)
                    strOut += "&#" + std::to_string(c) + ";";
                else
                    strOut += static_cast<char>(c);
            }
            return strOut;
        };
        WriteFile(server.Root() / "boxes/alice.box", "<box><box_list><boxname>b" + xml(strControl) +
                                                         "ob</boxname></box_list>"
                                                         "<documents><document new=\"yes\">" +
                                                         xml(strDoc) +
                                                         "</document></documents></box>");
        std::string strLog = strDoc;
        for (char& ch : strLog)
            if (ch == '.') ch = '_';
        WriteFile(server.Root() / "documents" / strDoc, "pdf");
        WriteFile(server.Root() / "documents" / (strLog + ".log"),
                  "<document_info><file_name>" + xml(strDoc) + "</file_name><description>d" +
                      xml(strControl) + "</description><owner>alice</owner><sender>s" +
                      xml(strControl) + "</sender></document_info>");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list"}, std::vector<std::string>{"list", "--long"},
              std::vector<std::string>{"list", "--json"}, std::vector<std::string>{"info", strDoc},
              std::vector<std::string>{"box", "show", "alice"},
              std::vector<std::string>{"remove", "no" + strControl + "such"}}) {
            CliRun run = As("alice", args);
            EXPECT_FALSE(HoldsAControl(run.strOut)) << args[0] << ": " << run.strOut;
            EXPECT_FALSE(HoldsAControl(run.strErr)) << args[0] << ": " << run.strErr;
            // Shown as "?", or escaped in JSON.
            const bool fJson = args.size() > 1 && args[1] == "--json";
            EXPECT_NE(run.All().find(fJson ? "\\u" : "?"), std::string::npos)
                << args[0] << ": " << run.All();
        }
    }
    // A reason phrase that holds them all.
    std::string strPhrase = "Oops";
    for (const auto& entry : classes) strPhrase += entry.second;
    ScriptedServer hostile([&](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 500 " + strPhrase);
    });
    const fs::path config = clients.Path() / "hostile.xml";
    WriteFile(config, "<config><server_root>" + hostile.URL("/") +
                          "</server_root><boxname>alice</boxname></config>");
    CliRun run = RunCli({"--config", config.string(), "list"});
    EXPECT_EQ(run.iExit, 2) << run.strErr;
    EXPECT_NE(run.strErr.find("Oops"), std::string::npos) << run.strErr;
    EXPECT_FALSE(HoldsAControl(run.strErr)) << run.strErr;
    EXPECT_FALSE(HoldsAControl(run.strOut)) << run.strOut;
}

// A password written into the server root never shows: not in info's
// address, not in a failure message.
TEST_F(CliTest, APasswordInTheServerRootIsNeverShown) {
    std::string strRoot = server.BaseURL();
    strRoot.insert(strRoot.find("://") + 3, "alice:s3cret@");
    const std::string strConfig = ConfigFor("alice", strRoot);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "welcome.txt"},
          std::vector<std::string>{"box", "show", "nobody"},
          std::vector<std::string>{"open", "nosuch.txt"}, std::vector<std::string>{"list"}}) {
        std::vector<std::string> all = {"--config", strConfig};
        all.insert(all.end(), args.begin(), args.end());
        CliRun run = RunCli(all);
        EXPECT_EQ(run.All().find("s3cret"), std::string::npos) << args[0] << ": " << run.All();
        if (args[0] == "info") {
            EXPECT_NE(run.strOut.find("alice:***@"), std::string::npos) << run.All();
        }
    }
    // A server that refuses the name check: the failure names the address.
    ScriptedServer refusing([](const ScriptedServer::Request& request) {
        if (request.strPath == "/boxes/alice.box")
            return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box><box_list/><documents/></box>");
        return ScriptedServer::Answer("HTTP/1.1 418 Teapot");
    });
    std::string strRefusing = refusing.URL("/");
    strRefusing.insert(strRefusing.find("://") + 3, "alice:s3cret@");
    const fs::path config = clients.Path() / "refusing.xml";
    WriteFile(config, "<config><server_root>" + strRefusing +
                          "</server_root><boxname>alice</boxname></config>");
    CliRun failed = RunCli({"--config", config.string(), "send", LocalFile("x.txt", "x")});
    EXPECT_EQ(failed.iExit, 2) << failed.All();
    EXPECT_EQ(failed.All().find("s3cret"), std::string::npos) << failed.All();
    EXPECT_NE(failed.strErr.find("alice:***@"), std::string::npos) << failed.All();
}

// An object store sends no challenge: the keys from the netrc file sign the
// first request, which would otherwise only be refused.
TEST_F(CliTest, TheNetrcKeysSignTheFirstRequestToAnObjectStore) {
    ScriptedServer store([](const ScriptedServer::Request& request) {
        if (request.Header("Authorization").rfind("AWS4-HMAC-SHA256 ", 0) != 0)
            return ScriptedServer::Answer("HTTP/1.1 403 Forbidden",
                                          "<Error><Code>AccessDenied</Code></Error>");
        if (request.strPath == "/boxes/alice.box")
            return ScriptedServer::Answer(
                "HTTP/1.1 200 OK",
                "<box><box_list><boxname>bob</boxname></box_list><documents/></box>");
        return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
    });
    TempDir client;
    const fs::path config = client.Path() / "store.xml";
    WriteFile(config, "<config><server_root>" + store.URL("/") +
                          "</server_root><boxname>alice</boxname>"
                          "<s3_region>us-east-1</s3_region></config>");
    const fs::path netrc = client.Path() / "netrc";
    WriteFile(netrc, "machine 127.0.0.1 login AKIDEXAMPLE password wJalrXUtnFEMI\n");
    fs::permissions(netrc, fs::perms::owner_read | fs::perms::owner_write);

    const CliRun run =
        RunCli({"--config", config.string(), "--netrc-file", netrc.string(), "list"});
    EXPECT_EQ(run.iExit, 0) << run.All();
    EXPECT_EQ(run.strOut, "box\tbob\n");
    const std::vector<ScriptedServer::Request> requests = store.Requests();
    ASSERT_FALSE(requests.empty());
    for (const ScriptedServer::Request& request : requests) {
        EXPECT_NE(request.Header("Authorization").find("Credential=AKIDEXAMPLE/"),
                  std::string::npos)
            << request.strMethod << " " << request.strPath;
    }
}

// A file whose name is not UTF-8 is refused before anything is sent: its
// bytes would make the box file no well-formed XML for everyone.
TEST_F(CliTest, AFileNameThatIsNotUtf8IsRefused) {
    const std::string strBox = ServerFile("boxes/bob.box");
    const std::string strFile = LocalFile("caf\xe9.txt", "latin-1 named");
    CliRun run = As("alice", {"send", strFile, "--to", "bob"});
    EXPECT_EQ(run.iExit, 1) << run.strErr;
    EXPECT_NE(run.strErr.find("UTF-8"), std::string::npos) << run.strErr;
    EXPECT_EQ(run.strErr.find('\xe9'), std::string::npos) << "printed as ?";
    EXPECT_EQ(ServerFile("boxes/bob.box"), strBox);
    for (const auto& entry : fs::directory_iterator(server.Root() / "documents"))
        EXPECT_EQ(entry.path().filename().string().find("caf"), std::string::npos) << entry.path();
    // Nor as the name given instead.
    run = As("alice", {"send", LocalFile("welcome.txt", "w"), "--to", "bob", "--as", "n\xff.txt"});
    EXPECT_EQ(run.iExit, 1) << run.strErr;
    EXPECT_NE(run.strErr.find("UTF-8"), std::string::npos) << run.strErr;
    EXPECT_EQ(ServerFile("boxes/bob.box"), strBox);
}

TEST_F(CliTest, ServerFailuresExitTwo) {
    const std::string strDown =
        "http://127.0.0.1:" + std::to_string(parvane::test::FreePort()) + "/";
    const std::string strConfig = ConfigFor("dave", strDown);
    const std::string strFile = LocalFile("x.txt", "x");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"send", strFile},
                                                 {"open", "x.txt"},
                                                 {"move", "x.txt", "bob"}}) {
        std::vector<std::string> full = {"--config", strConfig};
        full.insert(full.end(), args.begin(), args.end());
        CliRun run = RunCli(full);
        EXPECT_EQ(run.iExit, 2) << args[0] << ": " << run.strErr;
        EXPECT_NE(run.strErr.find("parvane-cli: "), std::string::npos);
    }

    // A box file that is not there is a server failure too.
    CliRun run = As("nobody", {"list"});
    EXPECT_EQ(run.iExit, 2);
    EXPECT_NE(run.strErr.find("404"), std::string::npos) << run.strErr;
}

// The development server with a faults channel, for uploads that fail.
class CliFaultTest : public CliTest {
protected:
    CliFaultTest() : CliTest(ServerOptions(true)) {}
};

// An open's mark starts from the box file its refresh read moments before:
// the file is read in full once, then asked for with its tag under the lock
// and after the write (a change made meanwhile is found so, as after any
// look: BoxFileUpdateFromALook).
TEST_F(CliFaultTest, AnOpenReadsTheOwnBoxFileInFullOnce) {
    auto ownReads = [&] {
        const std::string strLog = server.RequestLog();
        int iReads = 0;
        for (std::size_t at = strLog.find("GET /boxes/alice.box 200"); at != std::string::npos;
             at = strLog.find("GET /boxes/alice.box 200", at + 1))
            ++iReads;
        return iReads;
    };
    const fs::path own = server.Root() / "boxes" / "alice.box";
    fs::last_write_time(own, fs::last_write_time(own) - std::chrono::seconds(10));
    server.ClearRequestLog();
    TempDir out;
    const CliRun run = As("alice", {"open", "welcome.txt", "--output", out.Str()});
    ASSERT_EQ(run.iExit, 0) << run.All();
    EXPECT_EQ(ownReads(), 1) << server.RequestLog();
    EXPECT_EQ(As("alice", {"list"}).strOut,
              "box\tbob\nbox\tcarol\nread\tminutes.2024-05.txt\nread\twelcome.txt\n");
}

// The own box file is read before a send only for the box list, which a
// send into the own box does not need: its listing reads it in full once
// (then asks with its tag under the lock and after the write).
TEST_F(CliFaultTest, ASendReadsTheOwnBoxFileOnlyWhenItNeedsIt) {
    auto ownReads = [&] {
        const std::string strLog = server.RequestLog();
        int iReads = 0;
        for (std::size_t at = strLog.find("GET /boxes/alice.box 200"); at != std::string::npos;
             at = strLog.find("GET /boxes/alice.box 200", at + 1))
            ++iReads;
        return iReads;
    };
    struct Case {
        const char* pszWhat;
        std::vector<std::string> to;
        int iOwnReads;
    };
    const Case cases[] = {
        {"into the own box", {}, 1},
        {"into the own box by name", {"--to", "alice"}, 1},
        {"into another box", {"--to", "bob"}, 1},
    };
    int iFile = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::string> args = {"send",
                                         LocalFile("own-" + std::to_string(++iFile) + ".txt", "x")};
        args.insert(args.end(), c.to.begin(), c.to.end());
        // Not written in the last second: its tag then tells a later write.
        const fs::path own = server.Root() / "boxes" / "alice.box";
        fs::last_write_time(own, fs::last_write_time(own) - std::chrono::seconds(10));
        server.ClearRequestLog();
        const CliRun run = As("alice", args);
        ASSERT_EQ(run.iExit, 0) << run.strErr;
        EXPECT_EQ(ownReads(), c.iOwnReads) << server.RequestLog();
    }
    EXPECT_EQ(As("alice", {"list"}).strOut,
              std::string(kSeededAliceList) + "new\town-1.txt\nnew\town-2.txt\n");
}

// A move's check of the own box starts from the refresh that read it
// before: asked with its tag, a 304 (the file still that one) and no second
// full read; the removal then goes on that tag under the lock.
TEST_F(CliFaultTest, AMoveReadsTheOwnBoxFileInFullOnce) {
    const fs::path own = server.Root() / "boxes" / "alice.box";
    fs::last_write_time(own, fs::last_write_time(own) - std::chrono::seconds(10));
    server.ClearRequestLog();
    const CliRun run = As("alice", {"move", "welcome.txt", "carol"});
    ASSERT_EQ(run.iExit, 0) << run.strErr;
    const std::string strLog = server.RequestLog();
    auto count = [&](const std::string& strWhat) {
        int iCount = 0;
        for (std::size_t at = strLog.find(strWhat); at != std::string::npos;
             at = strLog.find(strWhat, at + 1))
            ++iCount;
        return iCount;
    };
    EXPECT_EQ(count("GET /boxes/alice.box 200"), 1) << strLog;
    // The check's 304, the one under the removal's lock, the read-back's.
    EXPECT_EQ(count("GET /boxes/alice.box 304"), 3) << strLog;
    EXPECT_EQ(As("alice", {"list"}).strOut, "box\tbob\nbox\tcarol\nread\tminutes.2024-05.txt\n");
    EXPECT_NE(As("carol", {"list"}).strOut.find("new\twelcome.txt\n"), std::string::npos);
}

TEST_F(CliFaultTest, FailedRemovalExitsTwoAndKeepsTheEntry) {
    server.InjectFault("status 500 count=all method=PUT prefix=/boxes/");
    CliRun run = As("alice", {"remove", "welcome.txt"});
    EXPECT_EQ(run.iExit, 2);
    EXPECT_NE(run.strErr.find("cannot remove 'welcome.txt' from the box alice"), std::string::npos)
        << run.strErr;
    server.ClearFaults();
    EXPECT_EQ(As("alice", {"list"}).strOut, kSeededAliceList);
}

TEST_F(CliFaultTest, FailedUploadExitsTwoAndListsNothing) {
    server.InjectFault(FaultRule(Fault::Status, 507, "/documents/", "PUT"));
    CliRun run = As("alice", {"send", LocalFile("big.txt", "big")});
    EXPECT_EQ(run.iExit, 2);
    EXPECT_NE(run.strErr.find("big.txt"), std::string::npos) << run.strErr;
    EXPECT_EQ(As("alice", {"list"}).strOut, kSeededAliceList);
}

// Every failed read of the box file is a failure of list, said plainly:
// never an empty list with status 0.
TEST_F(CliFaultTest, ListExitsTwoForEveryFailedRead) {
    struct Case {
        const char* pszWhat;
        std::function<void()> arrange;
        const char* pszWhy;        // a part of the message
        std::string strRoot = "";  // another server_root
    };
    const std::string strBox = ServerFile("boxes/alice.box");
    auto writeBox = [&](const std::string& str) {
        WriteFile(server.Root() / "boxes" / "alice.box", str);
    };
    const std::vector<Case> cases = {
        {"a body cut short",
         [&] { server.InjectFault("truncate method=GET prefix=/boxes/alice.box"); },
         "bytes remaining"},
        {"an HTML page", [&] { writeBox("<html><body><h1>It works!</h1></body></html>"); },
         "not a box file"},
        {"a body that does not parse", [&] { writeBox("<box><documents>"); },
         "not well-formed XML"},
        {"an empty body", [&] { writeBox(""); }, "empty"},
        {"a server error", [&] { server.InjectFault("status 503 prefix=/boxes/"); }, "503"},
        {"a root that is no web address", [] {}, "not an http:// or https:// address",
         "ftp://127.0.0.1/"},
    };
    for (const Case& c : cases) {
        for (const bool fJson : {false, true}) {
            SCOPED_TRACE(std::string(c.pszWhat) + (fJson ? " (json)" : ""));
            c.arrange();
            std::vector<std::string> args = {
                "--config", c.strRoot.empty() ? ConfigFor("alice") : ConfigFor("alice", c.strRoot),
                "list"};
            if (fJson) args.push_back("--json");
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.iExit, 2) << run.strErr;
            EXPECT_EQ(run.strOut, "");
            EXPECT_NE(run.strErr.find("parvane-cli: cannot read the box file of alice: "),
                      std::string::npos)
                << run.strErr;
            EXPECT_NE(run.strErr.find(c.pszWhy), std::string::npos) << run.strErr;
            EXPECT_EQ(run.strErr.find(".."), std::string::npos) << run.strErr;
            server.ClearFaults();
            writeBox(strBox);
        }
    }
    EXPECT_EQ(As("alice", {"list"}).strOut, kSeededAliceList);
}

// What the inbox says of a failure reaches stderr once, as one sentence or
// a few, each ending in one period.
TEST_F(CliFaultTest, FailuresAreToldOnceInWholeSentences) {
    for (const char* pszRule : {"status 500 method=PUT prefix=/boxes/ count=all",
                                "status 500 method=GET prefix=/boxes/bob.box count=all",
                                "reset method=PUT prefix=/boxes/ count=all"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"send", LocalFile("x.txt", "x"), "--to", "bob",
                                       "--description", "d"},
              std::vector<std::string>{"move", "welcome.txt", "bob"}}) {
            SCOPED_TRACE(std::string(pszRule) + ": " + args[0]);
            server.ClearFaults();
            server.InjectFault(pszRule);
            const CliRun run = As("alice", args);
            server.ClearFaults();
            EXPECT_EQ(run.iExit, 2) << run.strErr;
            ASSERT_FALSE(run.strErr.empty());
            EXPECT_EQ(run.strErr.find('\n'), run.strErr.size() - 1)
                << "one message: " << run.strErr;
            EXPECT_EQ(run.strErr.rfind("parvane-cli: ", 0), 0u) << run.strErr;
            EXPECT_EQ(run.strErr.substr(run.strErr.size() - 2), ".\n") << run.strErr;
            EXPECT_EQ(run.strErr.find(".."), std::string::npos) << run.strErr;
        }
    }
    EXPECT_EQ(As("alice", {"list"}).strOut, kSeededAliceList);
}

TEST_F(CliFaultTest, ProgressShowsOnATerminalForALongTransfer) {
    server.InjectFault(FaultRule(Fault::Delay, 1200, "/documents/"));
    const fs::path output = local.Path() / "w.txt";
    CliRun run = RunCliOnTerminal(
        {"--config", ConfigFor("alice"), "open", "welcome.txt", "--output", output.string()}, {});
    EXPECT_EQ(run.iExit, 0) << run.strOut;
    EXPECT_NE(run.strOut.find("receiving welcome.txt"), std::string::npos) << run.strOut;
    EXPECT_EQ(ReadFile(output), ServerFile("documents/welcome.txt"));

    // Not on a terminal: no bar (the delay stays in force).
    CliRun plain = As("alice", {"open", "welcome.txt", "--output", output.string()});
    EXPECT_EQ(plain.iExit, 0) << plain.strErr;
    EXPECT_EQ(plain.strErr, "");
}

// A server that asks for a login: user "ann", password "open sesame".
class CliLoginTest : public CliTest {
protected:
    static constexpr const char* kUser = "ann";
    static constexpr const char* kPassword = "open sesame";

    CliLoginTest() : CliTest(ServerOptions(false, MakeUsers())) {}

    static fs::path MakeUsers() {
        static TempDir dir;
        const fs::path users = dir.Path() / "htpasswd";
        std::string strLine;
        if (RunWithInput({"htpasswd", "-niB", kUser}, std::string(kPassword) + "\n", &strLine) !=
            0) {
            ADD_FAILURE() << "htpasswd failed";
        }
        WriteFile(users, strLine);
        return users;
    }

    std::string Netrc(const std::string& strText) {
        const fs::path netrc = local.Path() / ("netrc" + std::to_string(iLocal++));
        WriteFile(netrc, strText);
        fs::permissions(netrc, fs::perms::owner_read | fs::perms::owner_write);
        return netrc.string();
    }

    static void ExpectNoCredential(const std::string& strOutput) {
        EXPECT_EQ(strOutput.find(kPassword), std::string::npos) << strOutput;
        EXPECT_EQ(strOutput.find("sesame"), std::string::npos) << strOutput;
        EXPECT_EQ(strOutput.find("wrong pass"), std::string::npos) << strOutput;
    }
};

TEST_F(CliLoginTest, LoginFromANetrcFile) {
    struct Case {
        const char* pszWhat;
        std::string strNetrc;
        int iExit;
        const char* pszMessage;
    };
    const Case kCases[] = {
        {"right login", "machine 127.0.0.1\n  login ann\n  password \"open sesame\"\n", 0, ""},
        {"default entry",
         "machine example.org login x password y\ndefault login ann password \"open sesame\"", 0,
         ""},
        {"refused login", "machine 127.0.0.1 login ann password \"wrong pass\"", 2,
         "refused the login"},
        {"no entry for the host", "machine example.org login ann password \"open sesame\"", 2,
         "no login for"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        CliRun run = As("alice", {"list", "--netrc-file", Netrc(c.strNetrc)});
        EXPECT_EQ(run.iExit, c.iExit) << run.strErr;
        if (c.iExit == 0) {
            EXPECT_EQ(run.strOut, kSeededAliceList);
        }
        EXPECT_NE(run.strErr.find(c.pszMessage), std::string::npos) << run.strErr;
        ExpectNoCredential(run.All());
    }

    // The login found for the read goes with the uploads as well.
    const std::string strNetrc = Netrc("machine 127.0.0.1 login ann password \"open sesame\"");
    CliRun run = As("alice", {"send", LocalFile("signed.txt", "s"), "--netrc-file", strNetrc});
    EXPECT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(ServerFile("documents/signed.txt"), "s");
    EXPECT_NE(ServerFile("boxes/alice.box").find(">signed.txt<"), std::string::npos);
    ExpectNoCredential(run.All());

    // Without a netrc file and without a terminal there is nobody to ask.
    run = As("alice", {"list"});
    EXPECT_EQ(run.iExit, 2);
    EXPECT_NE(run.strErr.find("asks for a login"), std::string::npos) << run.strErr;
}

// Apache's "anyone may read, a login is needed to write": the netrc file is
// read for the first write, and every write of the command goes with it.
TEST_F(CliTest, NetrcLoginForWritesOnly) {
    parvane::test::ApacheServer apache;
    ASSERT_TRUE(apache.IsRunning()) << apache.Why();
    apache.WriteDoc("writelogin/boxes/alice.box",
                    "<box><box_list><boxname>bob</boxname></box_list><documents>"
                    "<document new=\"yes\">welcome.txt</document></documents></box>");
    apache.WriteDoc("writelogin/boxes/bob.box", "<box><box_list/><documents/></box>");
    apache.WriteDoc("writelogin/documents/welcome.txt", "hello");
    const std::string strConfig = ConfigFor("alice", apache.URL("writelogin/"));
    const fs::path netrc = local.Path() / "netrc";
    WriteFile(netrc, "machine 127.0.0.1 login alice password \"wonder land\"\n");
    fs::permissions(netrc, fs::perms::owner_read | fs::perms::owner_write);
    const std::string strFile = LocalFile("report.txt", "r");

    // Without a way to log in, reading works and writing says why.
    CliRun run = RunCli({"--config", strConfig, "send", strFile, "--to", "bob"});
    EXPECT_EQ(run.iExit, 2) << run.strErr;
    EXPECT_NE(run.strErr.find("asks for a login"), std::string::npos) << run.strErr;
    EXPECT_EQ(apache.ReadDoc("writelogin/boxes/bob.box"), "<box><box_list/><documents/></box>");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"send", strFile, "--to", "bob"},
          std::vector<std::string>{"open", "welcome.txt", "--output",
                                   (local.Path() / "w.txt").string()},
          std::vector<std::string>{"move", "welcome.txt", "bob"}}) {
        std::vector<std::string> full = {"--config", strConfig, "--netrc-file", netrc.string()};
        full.insert(full.end(), args.begin(), args.end());
        run = RunCli(full);
        EXPECT_EQ(run.iExit, 0) << args[0] << ": " << run.strErr;
        EXPECT_EQ(run.strErr, "") << args[0];
    }
    EXPECT_EQ(apache.ReadDoc("writelogin/documents/report.txt"), "r");
    const std::string strBob = apache.ReadDoc("writelogin/boxes/bob.box");
    EXPECT_NE(strBob.find(">report.txt<"), std::string::npos) << strBob;
    EXPECT_NE(strBob.find(">welcome.txt<"), std::string::npos) << strBob;
    EXPECT_EQ(apache.ReadDoc("writelogin/boxes/alice.box").find("welcome.txt"), std::string::npos);
    EXPECT_EQ(ReadFile(local.Path() / "w.txt"), "hello");

    // Readable by others: still used, with a warning on the way.
    fs::permissions(netrc, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    run = RunCli({"--config", strConfig, "--netrc-file", netrc.string(), "send",
                  LocalFile("later.txt", "l"), "--to", "bob"});
    EXPECT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_NE(
        run.strErr.find("warning: the netrc file " + netrc.string() + " can be read by others"),
        std::string::npos)
        << run.strErr;
}

TEST_F(CliLoginTest, LoginTypedOnTheTerminalIsNotEchoed) {
    CliRun run = RunCliOnTerminal({"--config", ConfigFor("alice"), "list"},
                                  {{"User name: ", std::string(kUser) + "\n"},
                                   {"Password: ", std::string(kPassword) + "\n"}});
    EXPECT_EQ(run.iExit, 0) << run.strOut;
    EXPECT_NE(run.strOut.find("new\twelcome.txt"), std::string::npos) << run.strOut;
    ExpectNoCredential(run.strOut);

    // A wrong password is asked again, once; then the command fails.
    run = RunCliOnTerminal({"--config", ConfigFor("alice"), "list"},
                           {{"User name: ", std::string(kUser) + "\n"},
                            {"Password: ", "wrong pass\n"},
                            {"User name: ", std::string(kUser) + "\n"},
                            {"Password: ", "wrong pass\n"}});
    EXPECT_EQ(run.iExit, 2) << run.strOut;
    EXPECT_NE(run.strOut.find("Login refused"), std::string::npos) << run.strOut;
    ExpectNoCredential(run.strOut);
}

}  // namespace
