// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the configuration of the first-run set-up: a whole file or
// nothing, never over one that exists unless it is the one being mended.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "TempDir.h"
#include "config/ConfigWriter.h"
#include "xml/Xml.h"

using namespace parvane;
namespace fs = std::filesystem;

namespace {

std::string Value(const fs::path& file, const char* pszName) {
    XmlDocument xml;
    if (!xml.Load(file.string())) return "(not XML)";
    return xml.DocumentElement().SelectSingleNode(pszName).Text();
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(ConfigWriter, WritesANewFileWithItsFolders) {
    test::TempDir dir;
    const fs::path file = dir.Path() / "config" / "parvane" / "ParvaneConfig.xml";
    std::string strWhy;
    // Characters XML must escape come back as typed.
    ASSERT_TRUE(SaveConfig(file.string(), "https://h/a&b<c>/", "team \"a\"", false, &strWhy))
        << strWhy;
    EXPECT_EQ(Value(file, "server_root"), "https://h/a&b<c>/");
    EXPECT_EQ(Value(file, "boxname"), "team \"a\"");
    EXPECT_EQ(Names(file.parent_path()), std::vector<std::string>{"ParvaneConfig.xml"});
    EXPECT_NE(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST(ConfigWriter, NeverWritesOverAFileUnlessReplacing) {
    test::TempDir dir;
    const fs::path file = dir.Path() / "ParvaneConfig.xml";
    const std::string strTheirs =
        "<config>\n  <serverroot>http://typo/</serverroot>\n  <note>mine</note>\n</config>\n";
    test::WriteFile(file, strTheirs);
    std::string strWhy;
    EXPECT_FALSE(SaveConfig(file.string(), "http://h/", "alice", false, &strWhy));
    EXPECT_NE(strWhy.find("exists already"), std::string::npos) << strWhy;
    EXPECT_EQ(test::ReadFile(file), strTheirs);

    // Mending a file that lacks a value keeps everything else in it.
    ASSERT_TRUE(SaveConfig(file.string(), "http://h/", "alice", true, &strWhy)) << strWhy;
    const std::string strMended = test::ReadFile(file);
    EXPECT_NE(strMended.find("<note>mine</note>"), std::string::npos) << strMended;
    EXPECT_NE(strMended.find("<serverroot>http://typo/</serverroot>"), std::string::npos)
        << strMended;
    EXPECT_EQ(Value(file, "server_root"), "http://h/");
    EXPECT_EQ(Value(file, "boxname"), "alice");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"ParvaneConfig.xml"});
}

TEST(ConfigWriter, AFolderThatCannotBeWrittenIsNamedAndNothingIsLeft) {
    test::TempDir dir;
    const fs::path folder = dir.Path() / "ro";
    fs::create_directories(folder);
    // A read-only file system: even root cannot write there.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string strWhy;
    EXPECT_FALSE(
        SaveConfig((folder / "ParvaneConfig.xml").string(), "http://h/", "alice", false, &strWhy));
    EXPECT_NE(strWhy.find("the folder " + folder.string() + " cannot be written"),
              std::string::npos)
        << strWhy;
    EXPECT_TRUE(Names(folder).empty());
    ::umount2(folder.c_str(), MNT_DETACH);

    // A folder that cannot be made (a file in its way) is named too.
    test::WriteFile(dir.Path() / "file", "x");
    EXPECT_FALSE(SaveConfig((dir.Path() / "file" / "sub" / "ParvaneConfig.xml").string(),
                            "http://h/", "a", false, &strWhy));
    EXPECT_NE(strWhy.find((dir.Path() / "file" / "sub").string()), std::string::npos) << strWhy;
    EXPECT_EQ(test::ReadFile(dir.Path() / "file"), "x");
}
