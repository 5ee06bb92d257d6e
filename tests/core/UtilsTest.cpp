// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <tuple>

#include "Utils.h"

using namespace parvane;

TEST(Utils, JoinPathUsesTheRootsSeparator) {
    struct Case {
        const char* pszFirst;
        const char* pszSecond;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"http://h/inbox", "boxes", "http://h/inbox/boxes"},
        {"http://h/inbox/", "boxes", "http://h/inbox/boxes"},
        {"\\\\server\\inbox", "boxes", "\\\\server\\inbox\\boxes"},
        {"\\\\server\\inbox\\", "boxes", "\\\\server\\inbox\\boxes"},
        {"http://h/a\\b", "boxes", "http://h/a\\b\\boxes"},  // a backslash anywhere wins
        {"http://h/a\\b/", "boxes",
         "http://h/a\\b/\\boxes"},  // the other kind at the end is not looked at
        {"", "boxes", "/boxes"},
        {"/root", "/x", "/root//x"},  // the second part is not trimmed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.pszFirst, c.pszSecond), c.pszExpected)
            << c.pszFirst << " + " << c.pszSecond;
    }
}

// On this platform "\\" is an ordinary character of a local file name.
TEST(Utils, FileNameFromPathSplitsAtTheSlashOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ann/Q3\\report.txt", "Q3\\report.txt"},
        {"docs/sub/a.txt", "a.txt"},
        {"a\\b/c.txt", "c.txt"},
        {"C:\\docs\\a.txt", "C:\\docs\\a.txt"},
        {"docs/", ""},
        {"plain.txt", "plain.txt"},
        {"", ""},
    };
    for (const auto& [pszPath, pszName] : cases)
        EXPECT_EQ(FileNameFromPath(pszPath), pszName) << pszPath;
}

TEST(Utils, FolderFromPathIsWhatComesBeforeTheLastSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ann/Q3\\report.txt", "/home/ann"},
        {"docs/sub/a.txt", "docs/sub"},
        {"docs/", "docs"},
        {"/a.txt", "/"},
        {"plain.txt", "."},
        {"", "."},
    };
    for (const auto& [pszPath, pszFolder] : cases)
        EXPECT_EQ(FolderFromPath(pszPath), pszFolder) << pszPath;
}

TEST(Utils, StartsWithNoCaseAndTrim) {
    EXPECT_TRUE(StartsWithNoCase("Retry-After: 3", "retry-after:"));
    EXPECT_TRUE(StartsWithNoCase("content-length: 3", "Content-Length:"));
    EXPECT_TRUE(StartsWithNoCase("abc", ""));
    EXPECT_FALSE(StartsWithNoCase("ETa", "etag"));
    EXPECT_FALSE(StartsWithNoCase("X-ETag:", "etag"));
    // Only ASCII letters fold: "[" is not "{" nor "@" "`".
    EXPECT_FALSE(StartsWithNoCase("[", "{"));
    EXPECT_FALSE(StartsWithNoCase("@", "`"));
    const std::pair<const char*, const char*> trims[] = {
        {" \t 42\r\n", "42"}, {"a b", "a b"}, {" \r\n", ""}, {"", ""}, {"\r\nx", "\r\nx"},
    };
    for (const auto& [pszIn, pszOut] : trims) EXPECT_EQ(Trim(pszIn), pszOut) << pszIn;
}

TEST(Utils, JoinLocalPathUsesTheSlash) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/opt/a\\b/cache", "x.txt", "/opt/a\\b/cache/x.txt"},
        {"/opt/cache/", "x.txt", "/opt/cache/x.txt"},
        {"/opt/cache", "Q3\\report.txt", "/opt/cache/Q3\\report.txt"},
        {"", "x", "/x"},
    };
    for (const auto& [pszFolder, pszName, pszJoined] : cases)
        EXPECT_EQ(JoinLocalPath(pszFolder, pszName), pszJoined) << pszFolder << " + " << pszName;
}

TEST(Utils, IsPlainFileName) {
    const std::pair<std::string, bool> cases[] = {
        {"a.txt", true},        {"...", true},
        {"a b", true},          {".hidden", true},
        {"a\\b", true},         {"caf\xC3\xA9.txt", true},
        {"del\x7F.txt", true},  {"", false},
        {".", false},           {"..", false},
        {"a/b", false},         {std::string("a\0b", 3), false},
        {"ctl\x01.txt", false}, {"tab\t.txt", false},
        {"line\n.txt", false},  {"cr\r.txt", false},
        {"esc\x1B.txt", false}, {"\x1F", false},
    };
    for (const auto& [strName, fPlain] : cases)
        EXPECT_EQ(IsPlainFileName(strName), fPlain) << strName;
}

TEST(Utils, FileNameProblemSaysWhy) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "empty"},
        {"..", "\"..\""},
        {"a/b", "\"/\""},
        {"ctl\x01.txt", "control characters (it holds byte 0x01): XML 1.0 forbids"},
        {"x\x1F", "byte 0x1F"},
        {"caf\xe9.txt", "UTF-8 (it holds byte 0xE9"},
        {"over\xc0\xaflong", "UTF-8 (it holds byte 0xC0"},
        {"cut\xe2\x82", "UTF-8 (it holds byte 0xE2"},
    };
    for (const auto& [strName, pszWhy] : cases) {
        const std::string strWhy = FileNameProblem(strName);
        EXPECT_NE(strWhy.find(pszWhy), std::string::npos) << strName << ": " << strWhy;
        EXPECT_NE(strWhy.back(), '.') << "the caller ends the sentence";
    }
    EXPECT_EQ(FileNameProblem("Q3\\report.txt"), "");
    EXPECT_EQ(FileNameProblem("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84.txt"), "");
}

TEST(Utils, EncodePathSegmentKeepsOnlyUnreservedBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.final.doc", "report.final.doc"},
        {"Az09-._~", "Az09-._~"},
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"a?b", "a%3Fb"},
        {"a#b", "a%23b"},
        {"50%", "50%25"},
        {"../boxes/bob.box", "..%2Fboxes%2Fbob.box"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"\xC3\xA4.txt", "%C3%A4.txt"},
        {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& [strName, strEncoded] : cases)
        EXPECT_EQ(EncodePathSegment(strName), strEncoded) << strName;
}

TEST(Utils, IsWebRoot) {
    const std::pair<const char*, bool> cases[] = {
        {"http://h/inbox", true},     {"HTTPS://h", true},   {"Http://h", true},
        {"\\\\server\\inbox", false}, {"/srv/inbox", false}, {"", false},
        {"http:/h", false},           {"ftp://h", false},    {"xhttp://h", false},
    };
    for (const auto& [pszRoot, fWeb] : cases) EXPECT_EQ(IsWebRoot(pszRoot), fWeb) << pszRoot;
}

TEST(Utils, PickValue) {
    EXPECT_EQ(PickValue(true, "yes", "no"), "yes");
    EXPECT_EQ(PickValue(false, "yes", "no"), "no");
    EXPECT_EQ(PickValue(false, 1, 2), 2);
}
