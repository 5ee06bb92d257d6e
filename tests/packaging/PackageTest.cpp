// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian packages as a user gets them: made by CPack from this build,
// checked by lintian, their desktop entry by desktop-file-validate and
// their AppStream file by appstreamcli; installed with dpkg, which checks
// the dependencies against this machine's packages, run, and removed.
//
// dpkg installs into a root of the test's own (--root), with this machine's
// package list copied in: the dependency check is dpkg's own, and nothing
// of the machine's /usr changes under the other tests running beside this
// one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "DevServer.h"
#include "ProjectVersion.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::CliResult;
using parvane::test::ReadFile;
using parvane::test::RunCliProgram;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

std::string Quoted(const std::string& str) {
    std::string strOut = "'";
    for (char c : str) strOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strOut + "'";
}

// Runs a shell command; its exit status, and its output and errors in
// *pstrOut.
int Shell(const std::string& strCommand, std::string* pstrOut = nullptr) {
    std::string strOut;
    FILE* pPipe = popen((strCommand + " 2>&1").c_str(), "r");
    if (!pPipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pPipe)) > 0) strOut.append(buf, n);
    const int iStatus = pclose(pPipe);
    if (pstrOut) *pstrOut = strOut;
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

std::string Output(const std::string& strCommand) {
    std::string strOut;
    Shell(strCommand, &strOut);
    return strOut;
}

// The package names of a relation field ("a (>= 1), b | c"): a, b, c.
std::set<std::string> PackagesOf(const std::string& strField) {
    std::set<std::string> names;
    static const std::regex name(R"((^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");
    for (auto it = std::sregex_iterator(strField.begin(), strField.end(), name);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[2].str());
    return names;
}

// The package of this machine that holds a file matching strPattern (as
// dpkg -S takes it), without its architecture.
std::string OwnerOf(const std::string& strPattern) {
    const std::string strOut = Output("dpkg -S " + Quoted(strPattern));
    const size_t iColon = strOut.find(':');
    return iColon == std::string::npos ? "" : strOut.substr(0, iColon);
}

// The packages, made once for all cases (CPack installs the build's
// components and packs them: a few seconds).
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pWork = new TempDir;
        std::string strOut;
        const int iExit = Shell(Quoted(PARVANE_CPACK) + " --config " +
                                    Quoted(std::string(PARVANE_BUILD_DIR) + "/CPackConfig.cmake") +
                                    " -B " + Quoted(s_pWork->Str()),
                                &strOut);
        s_strMade = iExit == 0 ? "" : "cpack failed:\n" + strOut;
        const std::string strVersion = parvane::test::ProjectVersion();
        s_parvane = s_pWork->Path() / ("parvane_" + strVersion + "_amd64.deb");
        s_devserver = s_pWork->Path() / ("parvane-devserver_" + strVersion + "_amd64.deb");
        if (s_strMade.empty() &&
            !(fs::is_regular_file(s_parvane) && fs::is_regular_file(s_devserver)))
            s_strMade = "cpack made no " + s_parvane.string() + ":\n" + strOut;
    }
    static void TearDownTestSuite() {
        delete s_pWork;
        s_pWork = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_strMade, ""); }

    // The package's files laid out in a folder of the case's own.
    fs::path Extracted(const fs::path& deb) {
        const fs::path folder = m_temp.Path() / deb.stem();
        EXPECT_EQ(Shell("dpkg-deb -x " + Quoted(deb.string()) + " " + Quoted(folder.string())), 0);
        return folder;
    }

    static TempDir* s_pWork;
    static std::string s_strMade;
    static fs::path s_parvane, s_devserver;
    TempDir m_temp;
};

TempDir* Package::s_pWork = nullptr;
std::string Package::s_strMade;
fs::path Package::s_parvane, Package::s_devserver;

// No error and no warning; what lintian says below that (hardening notes,
// the unneeded .comment section) is listed with its reason in
// docs/architecture.md.
TEST_F(Package, LintianFindsNoErrorAndNoWarning) {
    std::string strOut;
    const int iExit = Shell("lintian --fail-on error,warning --no-tag-display-limit " +
                                Quoted(s_parvane.string()) + " " + Quoted(s_devserver.string()),
                            &strOut);
    EXPECT_EQ(iExit, 0) << strOut;
    EXPECT_EQ(strOut.find("\nE: "), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("\nW: "), std::string::npos) << strOut;
}

// Every library the sources open at run time (core/net/LoadedLibrary), by the
// names they give it ("libgio-2.0.so.0").
std::set<std::string> LibrariesOpenedBySources() {
    std::set<std::string> names;
    static const std::regex library(R"re("(lib[A-Za-z0-9_+.-]+\.so\.[0-9]+)")re");
    for (const char* pszFolder : {"core", "shell", "keyring", "tools"}) {
        for (const fs::directory_entry& file :
             fs::recursive_directory_iterator(fs::path(PARVANE_SOURCE_DIR) / pszFolder)) {
            if (file.path().extension() != ".cpp") continue;
            const std::string strSource = ReadFile(file.path());
            for (auto it = std::sregex_iterator(strSource.begin(), strSource.end(), library);
                 it != std::sregex_iterator(); ++it)
                names.insert((*it)[1].str());
        }
    }
    return names;
}

// What the programs link is found by dpkg-shlibdeps; what they open at run
// time and the plug-ins Qt loads are named by hand. Each is checked by the
// package of this machine that holds the file.
TEST_F(Package, DependsOnWhatTheProgramsLinkOpenAndLoad) {
    const std::set<std::string> depends =
        PackagesOf(Output("dpkg-deb -f " + Quoted(s_parvane.string()) + " Depends"));
    const std::set<std::string> recommends =
        PackagesOf(Output("dpkg-deb -f " + Quoted(s_parvane.string()) + " Recommends"));
    const fs::path files = Extracted(s_parvane);
    std::set<std::string> needed;
    for (const char* pszProgram : {"parvane", "parvane-cli"}) {
        std::istringstream lines(
            Output("readelf -d " + Quoted((files / "usr" / "bin" / pszProgram).string())));
        std::string strLine;
        static const std::regex library(R"(\(NEEDED\).*\[(.+)\])");
        std::smatch match;
        while (std::getline(lines, strLine))
            if (std::regex_search(strLine, match, library)) needed.insert("*/" + match[1].str());
    }
    ASSERT_TRUE(needed.count("*/libQt6Widgets.so.6")) << "readelf listed nothing";
    for (const char* pszOpened :
         {"*/libgio-2.0.so.0", "*/libsecret-1.so.0", "*/qt6/plugins/platforms/libqxcb.so",
          "*/qt6/plugins/platforms/libqwayland-generic.so",
          "*/qt6/plugins/platforms/libqwayland-egl.so", "*/qt6/plugins/iconengines/libqsvgicon.so"})
        needed.insert(pszOpened);
    for (const std::string& strFile : needed) {
        SCOPED_TRACE(strFile);
        const std::string strOwner = OwnerOf(strFile);
        ASSERT_NE(strOwner, "") << "no package of this machine holds it";
        EXPECT_TRUE(depends.count(strOwner)) << strOwner << " is not among the dependencies";
    }
    // Any other library the program opens is at least recommended (the
    // program goes on without it: the sounds' libcanberra).
    const std::set<std::string> opened = LibrariesOpenedBySources();
    ASSERT_TRUE(opened.count("libgio-2.0.so.0")) << "the sources named no library";
    for (const std::string& strLibrary : opened) {
        SCOPED_TRACE(strLibrary);
        const std::string strOwner = OwnerOf("*/" + strLibrary);
        ASSERT_NE(strOwner, "") << "no package of this machine holds it";
        EXPECT_TRUE(depends.count(strOwner) || recommends.count(strOwner))
            << strOwner << " is neither a dependency nor recommended";
    }
    // The sound where the platform has no beep: opened at run time, and
    // the program works without it.
    EXPECT_EQ(PackagesOf(Output("dpkg-deb -f " + Quoted(s_parvane.string()) + " Recommends")),
              (std::set<std::string>{OwnerOf("*/libcanberra.so.0"), "sound-theme-freedesktop"}));
    // The dev server's package stands alone.
    const std::set<std::string> serverDepends =
        PackagesOf(Output("dpkg-deb -f " + Quoted(s_devserver.string()) + " Depends"));
    EXPECT_TRUE(serverDepends.count(OwnerOf("*/libmicrohttpd.so.12")));
    EXPECT_FALSE(serverDepends.count("parvane"));
}

// The desktop entry, the AppStream file, the manual pages, the completion,
// the licence and the changelog, as the package holds them.
TEST_F(Package, DesktopAndDocumentFilesAreValidAndAgree) {
    const fs::path files = Extracted(s_parvane);
    const fs::path share = files / "usr" / "share";
    const std::string strVersion = parvane::test::ProjectVersion();
    std::string strOut;

    const fs::path entry = share / "applications" / "org.parvane.Parvane.desktop";
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(entry.string()), &strOut), 0) << strOut;
    EXPECT_EQ(strOut, "");
    const std::string strEntry = ReadFile(entry);
    EXPECT_NE(strEntry.find("\nExec=parvane\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nIcon=org.parvane.Parvane\n"), std::string::npos) << strEntry;
    EXPECT_TRUE(fs::is_regular_file(share / "icons" / "hicolor" / "scalable" / "apps" /
                                    "org.parvane.Parvane.svg"));

    const fs::path metainfo = share / "metainfo" / "org.parvane.Parvane.metainfo.xml";
    EXPECT_EQ(Shell("appstreamcli validate --no-net " + Quoted(metainfo.string()), &strOut), 0)
        << strOut;
    const std::string strMetainfo = ReadFile(metainfo);
    EXPECT_NE(strMetainfo.find("<launchable type=\"desktop-id\">org.parvane.Parvane.desktop<"),
              std::string::npos);
    EXPECT_NE(strMetainfo.find("<project_license>GPL-3.0-or-later</project_license>"),
              std::string::npos);
    // The newest release is this version, in the AppStream file and in the
    // changelog alike.
    std::smatch match;
    ASSERT_TRUE(
        std::regex_search(strMetainfo, match, std::regex(R"re(<release version="([^"]+)")re")));
    EXPECT_EQ(match[1].str(), strVersion);
    const std::string strChangelog =
        Output("zcat " + Quoted((share / "doc" / "parvane" / "changelog.gz").string()));
    EXPECT_EQ(strChangelog.rfind("parvane (" + strVersion + ") ", 0), 0u) << strChangelog;
    EXPECT_NE(ReadFile(share / "doc" / "parvane" / "copyright").find("License: GPL-3+"),
              std::string::npos);

    // The manual pages render without a complaint and name every option of
    // the program's own --help.
    for (const char* pszProgram : {"parvane", "parvane-cli"}) {
        SCOPED_TRACE(pszProgram);
        const fs::path page = share / "man" / "man1" / (std::string(pszProgram) + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page));
        EXPECT_EQ(Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + Quoted(page.string()) +
                            " 2>&1 >/dev/null",
                        &strOut),
                  0);
        EXPECT_EQ(strOut, "");
        const std::string strPage =
            Output("LC_ALL=C.UTF-8 MANWIDTH=200 man -l " + Quoted(page.string()) + " | col -b");
        const std::string strHelp = RunCliProgram({"--help"}, {{"DISPLAY", ""}},
                                                  (files / "usr" / "bin" / pszProgram).string())
                                        .strOut;
        static const std::regex option(R"(\s(--[a-z][a-z-]*))");
        int iOptions = 0;
        for (auto it = std::sregex_iterator(strHelp.begin(), strHelp.end(), option);
             it != std::sregex_iterator(); ++it, ++iOptions)
            EXPECT_NE(strPage.find((*it)[1].str()), std::string::npos) << (*it)[1].str();
        EXPECT_GE(iOptions, 2) << strHelp;
    }
    EXPECT_EQ(
        ReadFile(share / "bash-completion" / "completions" / "parvane-cli"),
        ReadFile(fs::path(PARVANE_SOURCE_DIR) / "tools" / "cli" / "parvane-cli.bash-completion"));
}

// Installed by dpkg (dependencies checked), run as a user runs it, removed
// without a trace.
TEST_F(Package, InstallsRunsAndGoesWithoutATrace) {
    const fs::path root = m_temp.Path() / "root";
    const fs::path admin = root / "var" / "lib" / "dpkg";
    for (const char* pszFolder : {"info", "updates", "triggers"})
        fs::create_directories(admin / pszFolder);
    // This machine's installed packages and their file lists, so that dpkg
    // checks the dependencies and the files' owners against them as on
    // this machine (their files stay where they are; none of their
    // scripts runs). A snapshot: apt may change the real ones meanwhile.
    fs::copy_file("/var/lib/dpkg/status", admin / "status");
    const std::string strStatusBefore = ReadFile(admin / "status");
    for (const fs::directory_entry& file : fs::directory_iterator("/var/lib/dpkg/info")) {
        if (file.path().extension() == ".list")
            fs::copy_file(file.path(), admin / "info" / file.path().filename());
    }
    const std::string strDpkg =
        std::string(geteuid() == 0 ? "" : "fakeroot ") +
        "env PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg --root=" + Quoted(root.string()) +
        " --log=/dev/null" + (geteuid() == 0 ? "" : " --force-not-root");
    std::string strOut;
    ASSERT_EQ(Shell(strDpkg + " --install " + Quoted(s_parvane.string()) + " " +
                        Quoted(s_devserver.string()),
                    &strOut),
              0)
        << strOut;
    EXPECT_EQ(strOut.find("dependency problems"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("warning"), std::string::npos) << strOut;

    const std::string strListed = Output(strDpkg + " --listfiles parvane");
    for (const char* pszFile :
         {"/usr/bin/parvane", "/usr/bin/parvane-cli", "/usr/share/man/man1/parvane.1.gz",
          "/usr/share/man/man1/parvane-cli.1.gz",
          "/usr/share/bash-completion/completions/parvane-cli",
          "/usr/share/metainfo/org.parvane.Parvane.metainfo.xml",
          "/usr/share/applications/org.parvane.Parvane.desktop",
          "/usr/share/icons/hicolor/scalable/apps/org.parvane.Parvane.svg",
          "/usr/share/doc/parvane/copyright", "/usr/share/doc/parvane/changelog.gz",
          "/usr/share/locale/de/LC_MESSAGES/parvane.mo"}) {
        SCOPED_TRACE(pszFile);
        EXPECT_NE(strListed.find(std::string(pszFile) + "\n"), std::string::npos) << strListed;
        EXPECT_TRUE(fs::is_regular_file(root / fs::path(pszFile).relative_path()));
    }

    // The installed programs, as a user runs them: --version without a
    // display, and a listing against the installed dev server with the
    // user's own configuration.
    const std::string strVersion = parvane::test::ProjectVersion();
    const fs::path bin = root / "usr" / "bin";
    CliResult run = RunCliProgram({"--version"}, {{"DISPLAY", ""}}, (bin / "parvane").string());
    EXPECT_EQ(run.iExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "parvane " + strVersion + "\n");
    run = RunCliProgram({"--version"}, {}, (bin / "parvane-cli").string());
    EXPECT_EQ(run.strOut, "parvane-cli " + strVersion + "\n");
    {
        parvane::test::DevServer server({.fSeed = true, .program = bin / "parvane-devserver"});
        const fs::path config = m_temp.Path() / "home" / "config";
        fs::create_directories(config / "parvane");
        WriteFile(config / "parvane" / "ParvaneConfig.xml",
                  "<config><server_root>" + server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        run = RunCliProgram({"list"},
                            {{"XDG_CONFIG_HOME", config.string()},
                             {"XDG_CACHE_HOME", (m_temp.Path() / "home" / "cache").string()}},
                            (bin / "parvane-cli").string());
        EXPECT_EQ(run.iExit, 0) << run.strErr;
        EXPECT_EQ(run.strOut,
                  "box\tbob\nbox\tcarol\nnew\twelcome.txt\nread\tminutes.2024-05.txt\n");
        EXPECT_NE(server.Log().find("/boxes/alice.box"), std::string::npos);
    }

    ASSERT_EQ(Shell(strDpkg + " --purge parvane parvane-devserver", &strOut), 0) << strOut;
    // Nothing left but dpkg's own records, and the package list as it was.
    std::vector<std::string> left;
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(file.path(), root);
        if (*relative.begin() != "var" && !file.is_directory()) left.push_back(relative.string());
        if (!file.is_directory() && relative.string().find("var/lib/dpkg/info/parvane") == 0)
            left.push_back(relative.string());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    std::vector<std::string> folders;
    for (const fs::directory_entry& file : fs::directory_iterator(root))
        folders.push_back(file.path().filename());
    EXPECT_EQ(folders, std::vector<std::string>{"var"});
    EXPECT_EQ(ReadFile(admin / "status"), strStatusBefore);
}

}  // namespace
