// `cmake --install` of this build tree: a portable folder with the program
// and parvane-cli, the example configuration beside them, the desktop entry
// and the icon.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

int Shell(const std::string& strCommand) { return std::system((strCommand + " >/dev/null 2>&1").c_str()); }

std::string Install(const fs::path& prefix) {
    const fs::path buildDir = fs::path(PARVANE_BIN_DIR).parent_path();
    return "cmake --install '" + buildDir.string() + "' --prefix '" + prefix.string() + "'";
}

}  // namespace

TEST(DesktopInstall, LaysOutAPortableFolder) {
    TempDir temp;
    const fs::path prefix = temp.Path() / "Parvane folder";  // a space, as users' folders have
    ASSERT_EQ(Shell(Install(prefix)), 0);

    // The program and its command-line companion, which reads the same
    // configuration beside it.
    for (const char* pszProgram : {"parvane", "parvane-cli"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / pszProgram)) << pszProgram;
        EXPECT_NE(fs::status(prefix / "bin" / pszProgram).permissions() & fs::perms::owner_exec, fs::perms::none)
            << pszProgram;
    }
    const std::string strConfig = ReadFile(prefix / "bin" / "ParvaneConfig.xml");
    EXPECT_NE(strConfig.find("<server_root>"), std::string::npos);
    EXPECT_NE(strConfig.find("<boxname>"), std::string::npos);

    const fs::path icon = prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "parvane.svg";
    EXPECT_EQ(ReadFile(icon), ReadFile(fs::path(PARVANE_SOURCE_DIR) / "shell" / "icons" / "folder-design.svg"));

    const fs::path entry = prefix / "share" / "applications" / "parvane.desktop";
    const std::string strEntry = ReadFile(entry);
    EXPECT_NE(strEntry.find("\nName=Parvane\n"), std::string::npos);
    EXPECT_NE(strEntry.find("\nExec=\"" + (prefix / "bin" / "parvane").string() + "\"\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nStartupWMClass=Parvane\n"), std::string::npos);
    EXPECT_EQ(Shell("desktop-file-validate '" + entry.string() + "'"), 0);

    // Installing again keeps the user's own configuration.
    WriteFile(prefix / "bin" / "ParvaneConfig.xml", "<config><boxname>mine</boxname></config>");
    ASSERT_EQ(Shell(Install(prefix)), 0);
    EXPECT_EQ(ReadFile(prefix / "bin" / "ParvaneConfig.xml"), "<config><boxname>mine</boxname></config>");
}
