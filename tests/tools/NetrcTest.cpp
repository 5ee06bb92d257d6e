// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>

#include "Netrc.h"
#include "TempDir.h"

using parvane::cli::FindNetrcLogin;
using parvane::cli::HostOfURL;

namespace {

struct NetrcCase {
    const char* pszWhat;
    const char* pszText;
    const char* pszHost;
    const char* pszUser;  // nullptr: no login expected
    const char* pszPassword;
};

// Some rows carry a decoy login named "bad" that must be passed over. In the macdef row a blank
// line ends the macro body, so the entry before it is skipped and the one after it is found.
const NetrcCase kCases[] = {
    {"one line", "machine example.org login ann password s3cret", "example.org", "ann", "s3cret"},
    {"fields on lines", "machine example.org\n  login ann\n  password s3cret\n", "example.org",
     "ann", "s3cret"},
    {"host without letter case", "machine Example.ORG login ann password pw", "example.org", "ann",
     "pw"},
    {"other machine", "machine other.org login ann password pw", "example.org", nullptr, nullptr},
    {"first match wins", "machine h login a password 1\nmachine h login b password 2", "h", "a",
     "1"},
    {"default after machines", "machine x login a password 1\ndefault login d password dp", "h",
     "d", "dp"},
    {"machine before default", "machine h login a password 1\ndefault login d password dp", "h",
     "a", "1"},
    {"no password", "machine h login a", "h", nullptr, nullptr},
    {"fields stop at next entry", "machine h login a\nmachine x password p", "h", nullptr, nullptr},
    {"account skipped", "machine h login a account acct password p", "h", "a", "p"},
    {"quoted with escapes", "machine h login \"a b\" password \"p\\\"w\\\\x\"", "h", "a b",
     "p\"w\\x"},
    {"comment lines", "# machine h login bad password bad\nmachine h login a password p", "h", "a",
     "p"},
    {"hash inside a token", "machine h login a password p#q", "h", "a", "p#q"},
    {"macdef body skipped",
     "macdef init\nmachine h login bad password bad\n\nmachine h login a password p", "h", "a",
     "p"},
    {"keyword as a quoted value", "machine h login \"machine\" password p", "h", "machine", "p"},
    {"empty file", "", "h", nullptr, nullptr},
};

TEST(NetrcTest, FindsTheLoginAsCurlDoes) {
    for (const NetrcCase& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        auto login = FindNetrcLogin(c.pszText, c.pszHost);
        // A row without a user has no password to compare either, so it ends here, before the
        // value is read.
        if (!c.pszUser) {
            EXPECT_FALSE(login.has_value());
            continue;
        }
        // ASSERT leaves the test at once, since the next lines would otherwise read through an
        // empty optional.
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->strUserName, c.pszUser);
        EXPECT_EQ(login->strPassword, c.pszPassword);
    }
}

TEST(NetrcTest, HostOfURL) {
    // The host comes back without user part, port, brackets and query, and in the letter case of
    // the URL. Text that names no host, such as a local path, gives an empty string.
    const std::pair<const char*, const char*> kUrls[] = {
        {"http://127.0.0.1:8080/root/", "127.0.0.1"},
        {"https://user:pw@Example.org/x", "Example.org"},
        {"http://[::1]:80/", "::1"},
        {"http://host", "host"},
        {"http://host?q", "host"},
        {"/local/path", ""},
        {"C:\\boxes", ""},
    };
    for (const auto& [pszUrl, pszHost] : kUrls) EXPECT_EQ(HostOfURL(pszUrl), pszHost) << pszUrl;
}

}  // namespace

namespace {

// A netrc file others may read gives a warning, as other netrc readers
// give; one that is not a regular file (a FIFO) is not read at all.
TEST(NetrcTest, WarnsOfAFileOthersMayReadAndReadsOnlyRegularFiles) {
    parvane::test::TempDir dir;
    const std::string strFile = (dir.Path() / "netrc").string();
    parvane::test::WriteFile(strFile, "machine h login ann password s3cret\n");
    for (const auto& [mode, fWarned] :
         {std::pair{0600, false}, std::pair{0400, false}, std::pair{0640, true},
          std::pair{0644, true}, std::pair{0604, true}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(strFile.c_str(), static_cast<mode_t>(mode)), 0);
        std::string strWhy, strWarning;
        const auto login = parvane::cli::ReadNetrcLogin(strFile, "h", &strWhy, &strWarning);
        ASSERT_TRUE(login) << strWhy;
        EXPECT_EQ(login->strPassword, "s3cret");
        EXPECT_EQ(!strWarning.empty(), fWarned) << strWarning;
        if (fWarned) {
            EXPECT_NE(strWarning.find(strFile), std::string::npos) << strWarning;
            EXPECT_NE(strWarning.find("chmod 600"), std::string::npos) << strWarning;
        }
    }
    const std::string strFifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
    std::string strWhy;
    EXPECT_FALSE(parvane::cli::ReadNetrcLogin(strFifo, "h", &strWhy));
    EXPECT_NE(strWhy.find("not a regular file"), std::string::npos) << strWhy;
}

}  // namespace
