// SPDX-License-Identifier: GPL-3.0-or-later
// `cmake --install` of this build tree: the program and parvane-cli, the
// desktop entry and the icon; each user's configuration and cache among
// their own places, or, with the portable component, beside the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "CliProcess.h"
#include "DevServer.h"
#include "TempDir.h"
#include "UserPlaces.h"

namespace fs = std::filesystem;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

int Shell(const std::string& strCommand) {
    return std::system((strCommand + " >/dev/null 2>&1").c_str());
}

std::string Install(const fs::path& prefix, const std::string& strComponent = "") {
    const fs::path buildDir = fs::path(PARVANE_BIN_DIR).parent_path();
    return "cmake --install '" + buildDir.string() + "' --prefix '" + prefix.string() + "'" +
           (strComponent.empty() ? "" : " --component " + strComponent);
}

std::string ConfigText(const std::string& strRoot, const std::string& strBox) {
    return "<config><server_root>" + strRoot + "</server_root><boxname>" + strBox +
           "</boxname></config>";
}

}  // namespace

TEST(DesktopInstall, LaysOutAPortableFolder) {
    TempDir temp;
    const fs::path prefix = temp.Path() / "Parvane folder";  // a space, as users' folders have
    ASSERT_EQ(Shell(Install(prefix)), 0);
    // Without the portable component nothing lies beside the program.
    EXPECT_FALSE(fs::exists(prefix / "bin" / "ParvaneConfig.xml"));
    EXPECT_EQ(ReadFile(prefix / "share" / "doc" / "parvane" / "ParvaneConfig.xml"),
              ReadFile(fs::path(PARVANE_SOURCE_DIR) / "shell" / "desktop" / "ParvaneConfig.xml"));
    ASSERT_EQ(Shell(Install(prefix, "portable")), 0);

    // The program and its command-line companion, which reads the same
    // configuration beside it.
    for (const char* pszProgram : {"parvane", "parvane-cli"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / pszProgram)) << pszProgram;
        EXPECT_NE(fs::status(prefix / "bin" / pszProgram).permissions() & fs::perms::owner_exec,
                  fs::perms::none)
            << pszProgram;
    }
    const std::string strConfig = ReadFile(prefix / "bin" / "ParvaneConfig.xml");
    EXPECT_NE(strConfig.find("<server_root>"), std::string::npos);
    EXPECT_NE(strConfig.find("<boxname>"), std::string::npos);

    const fs::path icon =
        prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "org.parvane.Parvane.svg";
    EXPECT_EQ(ReadFile(icon),
              ReadFile(fs::path(PARVANE_SOURCE_DIR) / "shell" / "icons" / "folder-design.svg"));

    const fs::path entry = prefix / "share" / "applications" / "org.parvane.Parvane.desktop";
    const std::string strEntry = ReadFile(entry);
    EXPECT_NE(strEntry.find("\nName=Parvane\n"), std::string::npos);
    EXPECT_NE(strEntry.find("\nExec=\"" + (prefix / "bin" / "parvane").string() + "\"\n"),
              std::string::npos)
        << strEntry;
    EXPECT_NE(strEntry.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nStartupWMClass=Parvane\n"), std::string::npos);
    EXPECT_EQ(Shell("desktop-file-validate '" + entry.string() + "'"), 0);

    // Installing again keeps the user's own configuration.
    WriteFile(prefix / "bin" / "ParvaneConfig.xml", "<config><boxname>mine</boxname></config>");
    ASSERT_EQ(Shell(Install(prefix)), 0);
    ASSERT_EQ(Shell(Install(prefix, "portable")), 0);
    EXPECT_EQ(ReadFile(prefix / "bin" / "ParvaneConfig.xml"),
              "<config><boxname>mine</boxname></config>");
}

// Where desktops look by name (/usr, /usr/local), the entry names the
// program and its themed icon; the icon lies where the theme has it.
TEST(DesktopInstall, IntoTheSystemsFoldersTheEntryNamesProgramAndIconByName) {
    for (const char* pszPrefix : {"/usr", "/usr/local"}) {
        SCOPED_TRACE(pszPrefix);
        TempDir destDir;
        ASSERT_EQ(Shell("DESTDIR='" + destDir.Str() + "' " + Install(pszPrefix)), 0);
        const fs::path root = destDir.Path() / fs::path(pszPrefix).relative_path();
        const fs::path entry = root / "share" / "applications" / "org.parvane.Parvane.desktop";
        const std::string strEntry = ReadFile(entry);
        EXPECT_NE(strEntry.find("\nExec=parvane\n"), std::string::npos) << strEntry;
        EXPECT_NE(strEntry.find("\nIcon=org.parvane.Parvane\n"), std::string::npos) << strEntry;
        EXPECT_NE(strEntry.find("\nStartupWMClass=Parvane\n"), std::string::npos) << strEntry;
        EXPECT_TRUE(fs::is_regular_file(root / "share" / "icons" / "hicolor" / "scalable" / "apps" /
                                        "org.parvane.Parvane.svg"));
        EXPECT_TRUE(fs::is_regular_file(root / "bin" / "parvane"));
        EXPECT_EQ(Shell("desktop-file-validate '" + entry.string() + "'"), 0);
    }
}

// The portable component alone, on a folder that does not exist yet, lays
// the example configuration where the program will be.
TEST(DesktopInstall, ThePortableComponentAloneMakesItsFolder) {
    TempDir temp;
    const fs::path prefix = temp.Path() / "fresh" / "Parvane";
    ASSERT_EQ(Shell(Install(prefix, "portable")), 0);
    EXPECT_EQ(ReadFile(prefix / "bin" / "ParvaneConfig.xml"),
              ReadFile(fs::path(PARVANE_SOURCE_DIR) / "shell" / "desktop" / "ParvaneConfig.xml"));
    // The rest then comes beside it, and the configuration stays.
    ASSERT_EQ(Shell(Install(prefix)), 0);
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "parvane"));
    EXPECT_EQ(ReadFile(prefix / "bin" / "ParvaneConfig.xml"),
              ReadFile(fs::path(PARVANE_SOURCE_DIR) / "shell" / "desktop" / "ParvaneConfig.xml"));
}

// Both layouts run from installed copies: where the configuration is read
// and where an opened document is cached.
TEST(DesktopInstall, InstalledAndPortableCopiesKeepTheirPlaces) {
    parvane::test::DevServer server({.fSeed = true});
    parvane::test::ScopedUserPlaces places;
    const std::map<std::string, std::string> env = {
        {"XDG_CONFIG_HOME", places.ConfigHome().string()},
        {"XDG_CACHE_HOME", places.CacheHome().string()}};
    TempDir temp;
    for (bool fPortable : {false, true}) {
        SCOPED_TRACE(fPortable ? "portable" : "installed");
        const fs::path prefix = temp.Path() / (fPortable ? "portable" : "usr");
        ASSERT_EQ(Shell(Install(prefix)), 0);
        if (fPortable) {
            ASSERT_EQ(Shell(Install(prefix, "portable")), 0);
        }
        const std::string strCli = (prefix / "bin" / "parvane-cli").string();

        if (!fPortable) {
            // No configuration yet: the one it asks for is the user's own.
            const parvane::test::CliResult none =
                parvane::test::RunCliProgram({"list"}, env, strCli);
            EXPECT_EQ(none.iExit, 1);
            EXPECT_NE(none.strErr.find(places.ConfigFile().string()), std::string::npos)
                << none.strErr;
            fs::create_directories(places.ConfigFile().parent_path());
            WriteFile(places.ConfigFile(), ConfigText(server.BaseURL(), "alice"));
        } else {
            // The portable copy's own configuration wins over the user's.
            WriteFile(prefix / "bin" / "ParvaneConfig.xml", ConfigText(server.BaseURL(), "bob"));
        }
        const parvane::test::CliResult listed = parvane::test::RunCliProgram({"list"}, env, strCli);
        EXPECT_EQ(listed.iExit, 0) << listed.strErr;
        EXPECT_NE(listed.strOut.find(fPortable ? "box\talice" : "box\tbob"), std::string::npos)
            << listed.strOut;

        const std::string strDoc = fPortable ? "plan.final.txt" : "welcome.txt";
        const parvane::test::CliResult opened =
            parvane::test::RunCliProgram({"open", strDoc}, env, strCli);
        EXPECT_EQ(opened.iExit, 0) << opened.strErr;
        const fs::path cache = fPortable ? prefix / "bin" / "cache" : places.CacheFolder();
        EXPECT_EQ(opened.strOut, (cache / strDoc).string() + "\n");
        EXPECT_TRUE(fs::is_regular_file(cache / strDoc));
        if (!fPortable) {
            // Nothing written beside an installed program.
            EXPECT_FALSE(fs::exists(prefix / "bin" / "cache"));
            EXPECT_FALSE(fs::exists(prefix / "bin" / "ParvaneConfig.xml"));
        } else {
            EXPECT_FALSE(fs::exists(places.CacheFolder() / strDoc));
        }
    }
}
