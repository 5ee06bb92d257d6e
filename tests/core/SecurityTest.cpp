// SPDX-License-Identifier: GPL-3.0-or-later
// What must never happen, whatever the server or a box file says:
// credentials showing anywhere, credentials going to another host, a bad
// certificate being accepted, a download becoming executable, a hostile name
// reaching another path.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "ApacheServer.h"
#include "CliProcess.h"
#include "LoopbackPort.h"
#include "ScriptedServer.h"
#include "SecretScan.h"
#include "ServerInboxFixture.h"
#include "Utils.h"
#include "ops/CacheCopy.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string MakeUsers(const fs::path& file, const std::string& strUser,
                      const std::string& strPassword) {
    std::string strLine;
    EXPECT_EQ(RunWithInput({"htpasswd", "-niB", strUser}, strPassword + "\n", &strLine), 0);
    WriteFile(file, strLine);
    return file.string();
}

// A seeded dev server that asks for a login, a client of alice that is
// given it at the first prompt.
class Credentials : public ::testing::Test {
protected:
    Credentials()
        : m_strPassword(RandomSecret()),
          m_server({.usersFile = MakeUsers(m_users.Path() / "htpasswd", "ann", m_strPassword),
                    .fSeed = true,
                    .fFaults = true}) {
        WriteFile(m_app.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + m_server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        m_inbox = std::make_unique<Inbox>(m_desk.Services(), m_app.Str());
        m_inbox->LoadConfig();
        m_desk.prompts.loginAnswers = {LoginAnswer{true, "ann", m_strPassword}};
    }
    std::vector<std::string> Secrets() const {
        return {m_strPassword, Base64("ann:" + m_strPassword)};
    }
    void ExpectNoSecretIn(const std::string& strWhat, const std::string& strText) {
        for (const std::string& strSecret : Secrets())
            EXPECT_EQ(strText.find(strSecret), std::string::npos) << strWhat << ": " << strText;
    }
    void ExpectNoSecretInCommandLines() {
        for (const std::string& strLine : AllCommandLines())
            ExpectNoSecretIn("process arguments", strLine);
    }

    TempDir m_users;
    std::string m_strPassword;
    DevServer m_server;
    TempDir m_app;
    TempDir m_local;
    FakeDesktop m_desk;
    std::unique_ptr<Inbox> m_inbox;
};

TEST_F(Credentials, NeverInOutputLogsFilesOrProcessArguments) {
    const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int nScans = 0;
    // Looked at while transfers wait, and while a document is open.
    m_desk.pump.onPump = [&] {
        if (nScans < 3 && m_desk.pump.iCalls % 20 == 1) {
            ++nScans;
            ExpectNoSecretInCommandLines();
        }
    };
    m_desk.launcher.onLaunch = [&](const std::string&) { ExpectNoSecretInCommandLines(); };
    m_server.InjectFault("delay 50");

    m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    EXPECT_EQ(m_inbox->lvDocs().Count(), 2);
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_TRUE(m_inbox->OpenDocument("welcome.txt").fMarkedRead);
    WriteFile(m_local.Path() / "report.txt", "report");
    m_desk.prompts.inputAnswers = {"a report"};
    EXPECT_EQ(m_inbox->CreateDocument("bob", (m_local.Path() / "report.txt").string()).status,
              SendStatus::Sent);
    EXPECT_TRUE(m_inbox->MoveDocument("minutes.2024-05.txt", "carol"));
    // Failures speak of the server, never of the login.
    m_server.ClearFaults();
    m_server.InjectFault("status 500 count=all");
    EXPECT_FALSE(m_inbox->MoveDocument("report.txt", "carol"));
    m_server.InjectFault("clear\nreset count=all");
    EXPECT_NE(m_inbox->OpenDocument("welcome.txt").status, OpenStatus::Opened);
    m_server.ClearFaults();
    // A refused login: asked again, then nothing.
    m_inbox->UseLogin(m_inbox->inet().UserName, "not it");
    m_desk.prompts.loginAnswers = {LoginAnswer{true, "ann", "wrong " + m_strPassword + "x"}};
    m_inbox->RefreshBox(m_inbox->strMyBoxPath() + "?");

    const std::string strOut = ::testing::internal::GetCapturedStdout();
    const std::string strErr = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(m_desk.pump.iCalls, 20);
    EXPECT_GE(nScans, 1);
    ExpectNoSecretIn("stdout", strOut);
    ExpectNoSecretIn("stderr", strErr);
    for (const std::string& strMessage : m_desk.prompts.MessageTexts())
        ExpectNoSecretIn("message", strMessage);
    ExpectNoSecretIn("server log", m_server.Log());
    ExpectNoSecretIn("request log", m_server.RequestLog());
    for (const fs::path& root :
         {m_app.Path(), m_server.Root(), m_local.Path(), fs::path(PARVANE_BIN_DIR).parent_path()}) {
        for (const std::string& strFile : FilesHolding(root, Secrets(), since))
            ADD_FAILURE() << "a credential is in " << strFile;
    }
}

// The command-line companion, given the login in a netrc file: its own
// arguments and those of everything else stay free of it.
TEST_F(Credentials, CommandLineRunKeepsItOutOfProcessArguments) {
    const std::string strCli = std::string(PARVANE_BIN_DIR) + "/parvane-cli";
    if (!fs::exists(strCli)) GTEST_SKIP() << "no " << strCli;
    const fs::path netrc = m_local.Path() / "netrc";
    WriteFile(netrc, "machine 127.0.0.1 login ann password " + m_strPassword + "\n");
    const fs::path out = m_local.Path() / "out";
    m_server.InjectFault("delay 300");
    const std::string strConfig = (m_app.Path() / "ParvaneConfig.xml").string();
    const std::string strNetrc = netrc.string();
    std::vector<const char*> argv = {strCli.c_str(), "--config",     strConfig.c_str(),
                                     "list",         "--netrc-file", strNetrc.c_str(),
                                     nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int iStatus = 0;
    int nScans = 0;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &iStatus, WNOHANG) == 0 && Clock::now() < until) {
        ExpectNoSecretInCommandLines();
        ++nScans;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(nScans, 3);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("welcome.txt"), std::string::npos) << ReadFile(out);
    ExpectNoSecretIn("output", ReadFile(out));
    ExpectNoSecretIn("server log", m_server.Log());
}

// A server that asks for a login and then redirects elsewhere: the
// redirect is not followed, so the other host never hears of us.
TEST(Redirects, CredentialsNeverGoToAnotherHost) {
    ScriptedServer other([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box><documents/></box>");
    });
    const std::string strSecret = RandomSecret();
    ScriptedServer server([&](const ScriptedServer::Request& request) {
        if (!request.HasHeader("Authorization"))
            return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "",
                                          {"WWW-Authenticate: Basic realm=\"Parvane\""});
        // Another port and another name for the same machine: both elsewhere.
        const std::string strTo =
            request.strPath.find("documents") != std::string::npos
                ? "http://localhost:" + std::to_string(other.Port()) + request.strPath
                : other.URL(request.strPath);
        return ScriptedServer::Answer("HTTP/1.1 302 Found", "", {"Location: " + strTo});
    });
    TempDir app;
    WriteFile(app.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server.URL("/") +
                  "</server_root><boxname>alice</boxname></config>");
    FakeDesktop desk;
    Inbox inbox(desk.Services(), app.Str());
    inbox.LoadConfig();
    desk.prompts.loginAnswers = {LoginAnswer{true, "ann", strSecret}};

    inbox.RefreshBox(inbox.strMyBoxPath());
    EXPECT_EQ(inbox.lvDocs().Count(), 0);
    EXPECT_EQ(inbox.OpenDocument("welcome.txt").status, OpenStatus::DownloadFailed);
    EXPECT_FALSE(inbox.UpdateDocStatus("bob", "x.txt", false, true));
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);
    EXPECT_EQ(other.RequestCount(), 0u);
    // The first server got the login, and only for its own paths.
    std::size_t nWithLogin = 0;
    for (const auto& request : server.Requests()) nWithLogin += request.HasHeader("Authorization");
    EXPECT_GE(nWithLogin, 3u);
}

// Apache serving https on loopback with a self-signed certificate.
class TlsApache {
public:
    TlsApache() {
        const fs::path dir = m_dir.Path();
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(dir / "run");
        fs::create_directories(dir / "www/boxes");
        fs::create_directories(dir / "www/documents");
        WriteFile(dir / "www/boxes/alice.box",
                  "<box><documents><document new=\"yes\">welcome.txt</document></documents></box>");
        WriteFile(dir / "www/documents/welcome.txt", "hello");
        for (const char* psz : {"www", "www/boxes", "www/documents"})
            fs::permissions(dir / psz, fs::perms::owner_all | fs::perms::others_read |
                                           fs::perms::others_exec | fs::perms::group_read |
                                           fs::perms::group_exec);
        // A private certification authority, and the server's certificate
        // signed by it.
        WriteFile(dir / "san.ext", "subjectAltName=IP:127.0.0.1\n");
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
        auto args = [&](std::vector<std::string> head, std::vector<std::string> tail) {
            head.insert(head.end(), ec.begin(), ec.end());
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        if (RunWithInput(
                args({"openssl", "req", "-x509"},
                     {"-keyout", (dir / "ca.key").string(), "-out", (dir / "ca.pem").string(),
                      "-days", "2", "-subj", "/CN=Parvane Test CA"}),
                "") != 0 ||
            RunWithInput(
                args({"openssl", "req"}, {"-keyout", (dir / "key.pem").string(), "-out",
                                          (dir / "server.csr").string(), "-subj", "/CN=127.0.0.1"}),
                "") != 0 ||
            RunWithInput({"openssl", "x509", "-req", "-in", (dir / "server.csr").string(), "-CA",
                          (dir / "ca.pem").string(), "-CAkey", (dir / "ca.key").string(),
                          "-CAcreateserial", "-out", (dir / "cert.pem").string(), "-days", "2",
                          "-extfile", (dir / "san.ext").string()},
                         "") != 0) {
            m_strWhy = "openssl could not make the certificates";
            return;
        }
        m_iPort = FreePort();
        const std::string strDir = dir.string();
        const std::string strMods = "/usr/lib/apache2/modules/";
        std::string strConf = "ServerRoot \"" + strDir + "\"\nDefaultRuntimeDir \"" + strDir +
                              "/run\"\nPidFile \"" + strDir +
                              "/run/httpd.pid\"\nMutex file:" + strDir +
                              "/run default\nListen 127.0.0.1:" + std::to_string(m_iPort) +
                              "\nServerName 127.0.0.1\nUser www-data\nGroup www-data\n";
        for (const char* pszMod : {"mpm_event", "authz_core", "ssl", "socache_shmcb", "mime"})
            strConf += std::string("LoadModule ") + pszMod + "_module " + strMods + "mod_" +
                       pszMod + ".so\n";
        strConf +=
            "StartServers 1\nServerLimit 1\nThreadsPerChild 4\nMaxRequestWorkers 4\n"
            "MinSpareThreads 1\nMaxSpareThreads 4\nErrorLog \"" +
            strDir + "/error.log\"\nLogFormat \"%m %U %>s\" parvane\nCustomLog \"" + strDir +
            "/access.log\" parvane\nTypesConfig /etc/mime.types\nDocumentRoot \"" + strDir +
            "/www\"\n<Directory \"" + strDir +
            "/www\">\n  Require all granted\n</Directory>\n"
            "SSLEngine on\nSSLSessionCache \"shmcb:" +
            strDir +
            "/run/ssl(51200)\"\n"
            "SSLCertificateFile \"" +
            strDir + "/cert.pem\"\nSSLCertificateKeyFile \"" + strDir + "/key.pem\"\n";
        WriteFile(dir / "httpd.conf", strConf);
        const std::string strConfPath = (dir / "httpd.conf").string();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open("/dev/null", O_WRONLY);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execl("/usr/sbin/apache2", "apache2", "-f", strConfPath.c_str(), "-DFOREGROUND",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                m_strWhy = "apache2 did not start: " + ReadFile(dir / "error.log");
                return;
            }
            if (Answers(m_iPort)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_strWhy = "apache2 did not answer in time";
    }
    ~TlsApache() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    bool IsRunning() const { return m_pid > 0 && m_strWhy.empty(); }
    const std::string& Why() const { return m_strWhy; }
    std::string URL() const { return "https://127.0.0.1:" + std::to_string(m_iPort) + "/"; }
    // The private authority's certificate, which the server's is signed by.
    fs::path CAFile() const { return m_dir.Path() / "ca.pem"; }
    // Complete: Apache logs a request just after its answer went out.
    std::string AccessLog() const {
        FinishServing(m_pid);
        std::error_code ec;
        return fs::exists(m_dir.Path() / "access.log", ec) ? ReadFile(m_dir.Path() / "access.log")
                                                           : "";
    }

private:
    TempDir m_dir;
    int m_iPort = 0;
    pid_t m_pid = -1;
    std::string m_strWhy;
};

TEST(Tls, ABadCertificateIsRefusedBeforeAnyRequest) {
    TlsApache apache;
    if (!apache.IsRunning()) GTEST_SKIP() << apache.Why();
    // The same server answers over plain openssl, so it is the certificate
    // the client refuses, not a broken server.
    std::string strOut;
    RunWithInput({"openssl", "s_client", "-connect",
                  apache.URL().substr(8, apache.URL().size() - 9), "-quiet"},
                 "GET /boxes/alice.box HTTP/1.0\r\n\r\n", &strOut);
    ASSERT_NE(strOut.find("welcome.txt"), std::string::npos) << strOut;
    const std::string strLogBefore = apache.AccessLog();

    TempDir app;
    WriteFile(
        app.Path() / "ParvaneConfig.xml",
        "<config><server_root>" + apache.URL() + "</server_root><boxname>alice</boxname></config>");
    FakeDesktop desk;
    Inbox inbox(desk.Services(), app.Str());
    inbox.LoadConfig();
    inbox.UseLogin("ann", RandomSecret());

    inbox.RefreshBox(inbox.strMyBoxPath());
    EXPECT_EQ(inbox.lvDocs().Count(), 0);
    const OpenResult opened = inbox.OpenDocument("welcome.txt");
    EXPECT_EQ(opened.status, OpenStatus::DownloadFailed);
    EXPECT_NE(opened.strWhy.find("certificate"), std::string::npos) << opened.strWhy;
    EXPECT_EQ(opened.strWhy.find(inbox.inet().Password), std::string::npos);
    EXPECT_FALSE(inbox.UpdateDocStatus("alice", "welcome.txt", false, false));
    EXPECT_EQ(desk.prompts.iLoginCalls, 0);
    EXPECT_TRUE(fs::is_empty(inbox.strCachePath()));
    // Not one HTTP request got through the handshake.
    EXPECT_EQ(apache.AccessLog(), strLogBefore);
}

// A server whose certificate a private authority signed: refused with words
// that say what to do, and trusted where that authority is named: the
// configuration's ca_file, parvane-cli's --cacert, or the variables
// people set for curl and OpenSSL.
TEST(Tls, APrivateAuthorityIsTrustedWhereNamed) {
    TlsApache apache;
    if (!apache.IsRunning()) GTEST_SKIP() << apache.Why();
    TempDir app;
    const std::string strConfig =
        "<config><server_root>" + apache.URL() + "</server_root><boxname>alice</boxname>";
    WriteFile(app.Path() / "ParvaneConfig.xml", strConfig + "</config>");
    {
        FakeDesktop desk;
        Inbox inbox(desk.Services(), app.Str());
        inbox.LoadConfig();
        const OpenResult opened = inbox.OpenDocument("welcome.txt");
        EXPECT_EQ(opened.status, OpenStatus::DownloadFailed);
        for (const char* szHint : {"update-ca-certificates", "ca_file", "--cacert"})
            EXPECT_NE(opened.strWhy.find(szHint), std::string::npos) << opened.strWhy;
    }
    // ca_file, relative to the configuration's folder.
    fs::copy_file(apache.CAFile(), app.Path() / "team-ca.pem");
    WriteFile(app.Path() / "ParvaneConfig.xml",
              strConfig + "<ca_file>team-ca.pem</ca_file></config>");
    {
        FakeDesktop desk;
        Inbox inbox(desk.Services(), app.Str());
        inbox.LoadConfig();
        inbox.RefreshBox(inbox.strMyBoxPath());
        EXPECT_EQ(inbox.lvDocs().Count(), 1);
        EXPECT_EQ(inbox.OpenDocument("welcome.txt").status, OpenStatus::Opened);
    }

    // parvane-cli: refused with the same hint, then trusted each way.
    WriteFile(app.Path() / "ParvaneConfig.xml", strConfig + "</config>");
    const std::string strCfg = (app.Path() / "ParvaneConfig.xml").string();
    const CliResult refused =
        RunCliProgram({"--config", strCfg, "list"},
                      {{"SSL_CERT_FILE", ""}, {"CURL_CA_BUNDLE", ""}, {"SSL_CERT_DIR", ""}});
    EXPECT_EQ(refused.iExit, 2) << refused.strErr;
    EXPECT_NE(refused.strErr.find("--cacert"), std::string::npos) << refused.strErr;
    // A folder of hashed names, as SSL_CERT_DIR wants.
    std::string strHash;
    ASSERT_EQ(RunWithInput({"openssl", "x509", "-hash", "-noout", "-in", apache.CAFile().string()},
                           "", &strHash),
              0);
    strHash = strHash.substr(0, strHash.find_first_of("\r\n"));
    TempDir certDir;
    fs::copy_file(apache.CAFile(), certDir.Path() / (strHash + ".0"));
    struct Way {
        const char* szWhat;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    const std::string strCA = apache.CAFile().string();
    const Way ways[] = {
        {"--cacert", {"--cacert", strCA}, {}},
        {"SSL_CERT_FILE", {}, {{"SSL_CERT_FILE", strCA}}},
        {"CURL_CA_BUNDLE", {}, {{"CURL_CA_BUNDLE", strCA}}},
        {"SSL_CERT_DIR", {}, {{"SSL_CERT_DIR", certDir.Str()}}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.szWhat);
        std::vector<std::string> args = {"--config", strCfg};
        args.insert(args.end(), way.args.begin(), way.args.end());
        args.push_back("list");
        // The variables not tried are blanked: the machine may set them all.
        std::map<std::string, std::string> env = {
            {"SSL_CERT_FILE", ""}, {"CURL_CA_BUNDLE", ""}, {"SSL_CERT_DIR", ""}};
        for (const auto& [strName, strValue] : way.env) env[strName] = strValue;
        const CliResult listed = RunCliProgram(args, env);
        EXPECT_EQ(listed.iExit, 0) << listed.strErr;
        EXPECT_NE(listed.strOut.find("welcome.txt"), std::string::npos) << listed.strOut;
    }
}

// A server root that answers with a redirect: where it points is named,
// with what to do, and it is never followed.
TEST(Redirects, WhereARedirectPointsIsNamedNeverFollowed) {
    ScriptedServer elsewhere([](const ScriptedServer::Request&) {
        return ScriptedServer::Reply{{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}};
    });
    const std::string strTarget = elsewhere.URL("/inbox/");
    for (const char* szStatus : {"301 Moved Permanently", "302 Found"}) {
        SCOPED_TRACE(szStatus);
        ScriptedServer server([&](const ScriptedServer::Request&) {
            return ScriptedServer::Reply{{{std::string("HTTP/1.1 ") + szStatus + "\r\nLocation: " +
                                           strTarget + "\r\nContent-Length: 0\r\n\r\n"}}};
        });
        TempDir app;
        WriteFile(app.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.URL("/") +
                      "</server_root><boxname>alice</boxname></config>");
        const CliResult listed =
            RunCliProgram({"--config", (app.Path() / "ParvaneConfig.xml").string(), "list"});
        EXPECT_EQ(listed.iExit, 2);
        EXPECT_NE(listed.strErr.find(szStatus), std::string::npos) << listed.strErr;
        EXPECT_NE(listed.strErr.find("pointing to " + strTarget), std::string::npos)
            << listed.strErr;
        EXPECT_NE(listed.strErr.find("put it in server_root"), std::string::npos) << listed.strErr;
    }
    EXPECT_EQ(elsewhere.RequestCount(), 0u);
}

// Downloads are handed to an application, never made runnable.
class Downloads : public ServerInboxFixture {};

TEST_F(Downloads, NeverCarryAnExecuteBit) {
    const fs::path marker = m_local.Path() / "ran";
    const std::string strScript = "#!/bin/sh\ntouch '" + marker.string() + "'\n";
    const std::string strElf = std::string(
                                   "\x7f"
                                   "ELF\x02\x01\x01",
                                   7) +
                               std::string(200, '\0');
    const std::pair<const char*, std::string> docs[] = {
        {"run.sh", strScript},
        {"tool", strElf},
        {"run.desktop",
         "[Desktop Entry]\nType=Application\nName=x\nExec=touch " + marker.string() + "\n"}};
    std::string strBox = ServerFile("boxes/alice.box");
    for (const auto& [pszName, strBody] : docs) {
        WriteFile(ServerPath(std::string("documents/") + pszName), strBody);
        fs::permissions(ServerPath(std::string("documents/") + pszName), fs::perms::all);
        strBox.insert(strBox.find("</documents>"),
                      "<document new=\"yes\">" + std::string(pszName) + "</document>");
    }
    WriteFile(ServerPath("boxes/alice.box"), strBox);
    // An older download made executable by someone is replaced by a plain one.
    WriteFile(fs::path(m_inbox->strCachePath()) / "tool", "old");
    ASSERT_TRUE(StampAsDownloaded(fs::path(m_inbox->strCachePath()) / "tool"));
    fs::permissions(fs::path(m_inbox->strCachePath()) / "tool", fs::perms::all);

    const mode_t oldMask = ::umask(0);
    for (const auto& [pszName, strBody] : docs) {
        const OpenResult result = m_inbox->OpenDocument(pszName);
        EXPECT_EQ(result.status, OpenStatus::Opened) << result.strWhy;
        const fs::path copy = fs::path(m_inbox->strCachePath()) / pszName;
        EXPECT_EQ(ReadFile(copy), strBody);
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << pszName;  // read-only, never executable
    }
    ::umask(oldMask);
    ASSERT_EQ(m_desk.launcher.files.size(), 3u);
    for (const std::string& strFile : m_desk.launcher.files)
        EXPECT_EQ(fs::path(strFile).parent_path(), fs::path(m_inbox->strCachePath()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(marker)) << "something ran a download";
}

// Hostile names given to every operation reach exactly their own URL under
// boxes/ or documents/, encoded as one segment, or no URL at all.
class HostileNames : public ServerInboxFixture {};

TEST_F(HostileNames, ReachOnlyTheirOwnSegment) {
    const std::string names[] = {"..",
                                 ".",
                                 "../boxes/bob",
                                 "../documents/welcome.txt",
                                 "a/../../b",
                                 "..\\..\\x",
                                 "%2e%2e",
                                 "x?y=1#z",
                                 "\x01\x7f",
                                 std::string(10000, 'l'),
                                 "bob.box\r\nHost: evil",
                                 "welcome.txt%00.box"};
    std::set<std::string> allowed;
    const std::string strBob = ServerFile("boxes/bob.box");
    const std::string strWelcome = ServerFile("documents/welcome.txt");
    for (const std::string& strName : names) {
        SCOPED_TRACE(strName.substr(0, 40));
        allowed = {"/boxes/" + EncodePathSegment(strName + ".box"),
                   "/documents/" + EncodePathSegment(strName), "/boxes/alice.box",
                   "/boxes/bob.box"};
        m_server.ClearRequestLog();
        m_inbox->OpenDocument(strName);
        m_inbox->UpdateDocStatus(strName, "welcome.txt", false, true);
        m_inbox->UpdateDocStatus("bob", strName, true, false);
        m_inbox->MoveDocument(strName, "bob");
        m_desk.prompts.inputAnswers = {std::string("d")};
        m_inbox->CreateDocument(strName, LocalFile("sent.txt", "s"));
        allowed.insert("/documents/sent.txt");
        allowed.insert("/documents/sent_txt.log");
        const std::string strLog = m_server.RequestLog();
        std::size_t iStart = 0;
        while (iStart < strLog.size()) {
            const std::size_t iEnd = strLog.find('\n', iStart);
            const std::string strLine = strLog.substr(iStart, iEnd - iStart);
            iStart = iEnd + 1;
            const std::size_t iPath = strLine.find(' ') + 1;
            const std::string strPath = strLine.substr(iPath, strLine.find(' ', iPath) - iPath);
            EXPECT_TRUE(allowed.count(strPath)) << strLine;
        }
        EXPECT_EQ(ServerFile("documents/welcome.txt"), strWelcome);
        for (const auto& entry : fs::recursive_directory_iterator(m_server.Root())) {
            const fs::path rel = fs::relative(entry.path(), m_server.Root());
            EXPECT_TRUE(rel == "boxes" || rel == "documents" || rel.parent_path() == "boxes" ||
                        rel.parent_path() == "documents")
                << rel;
        }
        for (const auto& entry : fs::recursive_directory_iterator(m_app.Path())) {
            const fs::path rel = fs::relative(entry.path(), m_app.Path());
            EXPECT_TRUE(rel == "ParvaneConfig.xml" || rel == "cache" ||
                        rel.parent_path() == "cache")
                << rel;
        }
        // Undo the send so that the next name finds sent.txt free again.
        fs::remove(ServerPath("documents/sent.txt"));
    }
}

}  // namespace
}  // namespace parvane::test
