// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "UserPlaces.h"

using namespace parvane;
namespace fs = std::filesystem;

namespace {

const char kMissing[] =
    "Configuration file missing, please create ParvaneConfig.xml and configure it properly.";
const char kNoRoot[] =
    "Configuration element server_root missing, please add it to ParvaneConfig.xml.";
const char kNoBox[] = "Configuration element boxname missing, please add it to ParvaneConfig.xml.";
const char kNoBoth[] =
    "Configuration elements server_root and boxname missing, please add them to ParvaneConfig.xml.";

struct ConfigFixture {
    test::ScopedUserPlaces places;
    test::TempDir dir;
    test::FakeDesktop desktop;
    Inbox inbox{desktop.Services(), dir.Str()};

    void WriteConfig(const std::string& strText) {
        test::WriteFile(dir.Path() / "ParvaneConfig.xml", strText);
    }
};

// An inbox with only a server root set, for the path builders.
struct PathFixture {
    test::FakeDesktop desktop;
    Inbox inbox{desktop.Services(), "/nowhere"};
    explicit PathFixture(const std::string& strRoot) {
        inbox.UseSettings({.strServerRoot = strRoot});
    }
};

}  // namespace

TEST(InboxConfig, ReadsTheConfigurationBesideTheProgram) {
    struct Case {
        const char* pszName;
        std::optional<std::string> config;  // none: no file
        const char* pszMessage;             // none: no message
        ConfigStatus status;
        std::string strServerRoot;
        std::string strMyBox;
        std::string strMyBoxPath;
    };
    const Case cases[] = {
        {"missing", std::nullopt, kMissing, ConfigStatus::Missing, "", "", ""},
        {"malformed", "<config><server_root>http://h/inbox</server_root>", kMissing,
         ConfigStatus::Malformed, "", "", ""},
        {"empty file", "", kMissing, ConfigStatus::Malformed, "", "", ""},
        {"plain",
         "<config><server_root>http://h/inbox</server_root><boxname>alice</boxname></config>",
         nullptr, ConfigStatus::Loaded, "http://h/inbox", "alice",
         "http://h/inbox/boxes/alice.box"},
        {"any root name, other content ignored",
         "<?xml version=\"1.0\"?><!-- c --><whatever x=\"1\"><note>hi</note><boxname>bob</boxname>"
         "<server_root>\\\\srv\\in</server_root></whatever>",
         nullptr, ConfigStatus::Loaded, "\\\\srv\\in", "bob", "\\\\srv\\in\\boxes\\bob.box"},
        {"duplicates take the first",
         "<c><server_root>http://one/</server_root><server_root>http://two/</server_root>"
         "<boxname>a</boxname><boxname>b</boxname></c>",
         nullptr, ConfigStatus::Loaded, "http://one/", "a", "http://one/boxes/a.box"},
        {"nested elements do not count",
         "<c><x><server_root>http://nested/</server_root><boxname>n</boxname></x><boxname>top</"
         "boxname></c>",
         kNoRoot, ConfigStatus::Lacking, "", "top", ""},
        {"surrounding white space kept",
         "<c>\n  <server_root> http://h/inbox\n</server_root>\n  <boxname>\talice </boxname>\n</c>",
         nullptr, ConfigStatus::Loaded, " http://h/inbox\n", "\talice ",
         " http://h/inbox\n/boxes/\talice .box"},
        {"missing boxname", "<c><server_root>http://h/</server_root></c>", kNoBox,
         ConfigStatus::Lacking, "http://h/", "", ""},
        {"missing server_root", "<c><boxname>alice</boxname></c>", kNoRoot, ConfigStatus::Lacking,
         "", "alice", ""},
        {"a typo for server_root",
         "<c><serverroot>http://h/</serverroot><boxname>alice</boxname></c>", kNoRoot,
         ConfigStatus::Lacking, "", "alice", ""},
        {"empty boxname", "<c><server_root>http://h/</server_root><boxname/></c>", kNoBox,
         ConfigStatus::Lacking, "http://h/", "", ""},
        {"no elements at all", "<c/>", kNoBoth, ConfigStatus::Lacking, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ConfigFixture f;
        if (c.config) f.WriteConfig(*c.config);
        EXPECT_EQ(f.inbox.LoadConfig(), c.status);
        EXPECT_EQ(f.inbox.LastConfigStatus(), c.status);
        // A file beside the program keeps the cache there; without one both
        // are the user's own.
        const fs::path cache = c.config ? f.dir.Path() / "cache" : f.places.CacheFolder();
        const fs::path config =
            c.config ? f.dir.Path() / "ParvaneConfig.xml" : f.places.ConfigFile();
        EXPECT_EQ(f.inbox.strCachePath(), cache.string());
        EXPECT_EQ(f.inbox.Location().strConfigFile, config.string());
        EXPECT_TRUE(fs::is_directory(cache));
        EXPECT_EQ(fs::exists(f.dir.Path() / "cache"), c.config.has_value());
        if (c.pszMessage) {
            ASSERT_EQ(f.desktop.prompts.messages.size(), 1u);
            EXPECT_EQ(f.desktop.prompts.messages[0].strPrompt, c.pszMessage);
            EXPECT_EQ(f.desktop.prompts.messages[0].strTitle, "Parvane");
        } else {
            EXPECT_TRUE(f.desktop.prompts.messages.empty());
        }
        EXPECT_EQ(f.inbox.strServerRoot(), c.strServerRoot);
        EXPECT_EQ(f.inbox.strMyBox(), c.strMyBox);
        EXPECT_EQ(f.inbox.strMyBoxPath(), c.strMyBoxPath);
    }
}

TEST(InboxConfig, CacheFolderComesFirst) {
    // Made before the configuration is read, even when that is missing.
    {
        ConfigFixture f;
        f.desktop.prompts.onMsgBox = [&](const test::FakePrompts::Message&) {
            EXPECT_TRUE(fs::is_directory(f.places.CacheFolder()));
        };
        f.inbox.LoadConfig();
        EXPECT_EQ(f.desktop.prompts.MessageTexts(), std::vector<std::string>{kMissing});
    }
    // An existing one is left as it is.
    {
        ConfigFixture f;
        fs::create_directory(f.dir.Path() / "cache");
        test::WriteFile(f.dir.Path() / "cache" / "kept.doc", "bytes");
        f.WriteConfig("<c><server_root>http://h/</server_root><boxname>a</boxname></c>");
        f.inbox.LoadConfig();
        EXPECT_TRUE(f.desktop.prompts.messages.empty());
        EXPECT_EQ(test::ReadFile(f.dir.Path() / "cache" / "kept.doc"), "bytes");
        EXPECT_EQ(f.inbox.strMyBoxPath(), "http://h/boxes/a.box");
    }
}

// A download a killed client left behind goes at the next start; one that
// another client may still be writing (touched lately), other files, and
// links or folders of that name stay.
TEST(InboxConfig, StaleDownloadsAreRemovedAtStart) {
    ConfigFixture f;
    const fs::path cache = f.dir.Path() / "cache";
    fs::create_directory(cache);
    f.WriteConfig("<c><server_root>http://h/</server_root><boxname>a</boxname></c>");
    const auto old = fs::file_time_type::clock::now() - kStaleDownloadAge - std::chrono::minutes(1);
    for (const char* szName : {".parvane-download-AbC123", ".parvane-download-x"}) {
        test::WriteFile(cache / szName, "partial");
        fs::last_write_time(cache / szName, old);
    }
    test::WriteFile(cache / ".parvane-download-Fresh1", "still coming");
    test::WriteFile(cache / "plan.doc", "kept");
    fs::last_write_time(cache / "plan.doc", old);
    fs::create_directory(cache / ".parvane-download-dir");
    const fs::path target = f.dir.Path() / "elsewhere";
    test::WriteFile(target, "not ours");
    fs::last_write_time(target, old);
    fs::create_symlink(target, cache / ".parvane-download-link");
    f.inbox.LoadConfig();
    EXPECT_FALSE(fs::exists(cache / ".parvane-download-AbC123"));
    EXPECT_FALSE(fs::exists(cache / ".parvane-download-x"));
    EXPECT_TRUE(fs::exists(cache / ".parvane-download-Fresh1"));
    EXPECT_EQ(test::ReadFile(cache / "plan.doc"), "kept");
    EXPECT_TRUE(fs::is_directory(cache / ".parvane-download-dir"));
    EXPECT_TRUE(fs::is_symlink(cache / ".parvane-download-link"));
    EXPECT_EQ(test::ReadFile(target), "not ours");
}

// A configuration that is a FIFO (or anything but a regular file) is not
// read: the start goes on as with a file that cannot be read, and says why.
TEST(InboxConfig, AConfigurationThatIsNoRegularFileIsNotRead) {
    ConfigFixture f;
    const fs::path config = f.dir.Path() / "ParvaneConfig.xml";
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    EXPECT_EQ(f.inbox.LoadConfig(), ConfigStatus::Malformed);
    EXPECT_EQ(f.desktop.prompts.messages.size(), 1u);
    std::string strWhy;
    EXPECT_FALSE(f.inbox.LoadConfigFrom(config.string(), &strWhy));
    EXPECT_NE(strWhy.find("not a regular file"), std::string::npos) << strWhy;
    fs::remove(config);
    fs::create_directory(config);
    EXPECT_FALSE(f.inbox.LoadConfigFrom(config.string(), &strWhy));
    EXPECT_NE(strWhy.find("not a regular file"), std::string::npos) << strWhy;
}

TEST(InboxConfig, UncreatableCacheFolderIsReportedAndStartUpGoesOn) {
    // A file named cache in the way beside the program, and (without a
    // configuration there) a user cache folder under a file.
    for (bool fBeside : {true, false}) {
        SCOPED_TRACE(fBeside ? "file in the way beside the program"
                             : "user cache home under a file");
        test::ScopedUserPlaces places;
        test::TempDir dir;
        test::FakeDesktop desktop;
        fs::path cache = dir.Path() / "cache";
        if (fBeside) {
            test::WriteFile(dir.Path() / "cache", "not a folder");
            test::WriteFile(dir.Path() / "ParvaneConfig.xml",
                            "<c><server_root>http://h/</server_root><boxname>a</boxname></c>");
        } else {
            test::WriteFile(dir.Path() / "file", "not a folder");
            setenv("XDG_CACHE_HOME", (dir.Path() / "file" / "cache").c_str(), 1);
            cache = dir.Path() / "file" / "cache" / "parvane";
        }
        Inbox inbox(desktop.Services(), dir.Str());
        inbox.LoadConfig();
        const auto& messages = desktop.prompts.messages;
        ASSERT_GE(messages.size(), 1u);
        EXPECT_EQ(messages[0].strTitle, "Parvane");
        EXPECT_NE(messages[0].strPrompt.find(cache.string()), std::string::npos)
            << messages[0].strPrompt;
        EXPECT_NE(messages[0].strPrompt.find(fBeside ? "not a folder" : "Not a directory"),
                  std::string::npos)
            << messages[0].strPrompt;
        EXPECT_EQ(inbox.strCachePath(), cache.string());
        EXPECT_EQ(test::ReadFile(fBeside ? dir.Path() / "cache" : dir.Path() / "file"),
                  "not a folder");
        if (fBeside) {
            EXPECT_EQ(messages.size(), 1u);
            EXPECT_EQ(inbox.strMyBoxPath(), "http://h/boxes/a.box");
        } else {
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_EQ(messages[1].strPrompt, kMissing);
        }
    }
}

TEST(InboxConfig, LocatesTheConfigurationBesideTheProgramFirst) {
    struct Case {
        const char* pszName;
        bool fConfigBeside;
        UserPlaces places;
        std::string strConfigFile;  // "@" stands for the program folder
        std::string strCachePath;
    };
    const Case cases[] = {
        {"beside the program",
         true,
         {"/home/u", "/x/config", "/x/cache"},
         "@/ParvaneConfig.xml",
         "@/cache"},
        {"XDG folders",
         false,
         {"/home/u", "/x/config", "/x/cache"},
         "/x/config/parvane/ParvaneConfig.xml",
         "/x/cache/parvane"},
        {"defaults under HOME",
         false,
         {"/home/u", "", ""},
         "/home/u/.config/parvane/ParvaneConfig.xml",
         "/home/u/.cache/parvane"},
        {"relative XDG values are not valid",
         false,
         {"/home/u", "rel/config", "rel/cache"},
         "/home/u/.config/parvane/ParvaneConfig.xml",
         "/home/u/.cache/parvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        test::TempDir dir;
        if (c.fConfigBeside) test::WriteFile(dir.Path() / "ParvaneConfig.xml", "<c/>");
        auto expand = [&](std::string str) {
            if (!str.empty() && str[0] == '@') str = dir.Str() + str.substr(1);
            return str;
        };
        const ConfigLocation location = LocateConfig(dir.Str(), c.places);
        EXPECT_EQ(location.strConfigFile, expand(c.strConfigFile));
        EXPECT_EQ(location.strCachePath, expand(c.strCachePath));
        EXPECT_EQ(location.fBesideProgram, c.fConfigBeside);
    }
    // A configuration named on a command line keeps its cache beside it.
    const ConfigLocation named = ConfigBesideFile("/srv/team/alice.xml");
    EXPECT_EQ(named.strConfigFile, "/srv/team/alice.xml");
    EXPECT_EQ(named.strCachePath, "/srv/team/cache");
}

TEST(InboxConfig, LoadConfigFromTellsWhyWithoutAMessage) {
    test::TempDir dir;
    test::FakeDesktop desktop;
    Inbox inbox(desktop.Services(), dir.Str());
    const std::string strFile = (dir.Path() / "other.xml").string();
    std::string strWhy;

    EXPECT_FALSE(inbox.LoadConfigFrom(strFile, &strWhy));
    EXPECT_NE(strWhy.find("missing"), std::string::npos) << strWhy;

    test::WriteFile(strFile, "<c>");
    EXPECT_FALSE(inbox.LoadConfigFrom(strFile, &strWhy));
    EXPECT_NE(strWhy.find("not well-formed"), std::string::npos) << strWhy;

    test::WriteFile(strFile, "<c><server_root>http://h/</server_root></c>");
    EXPECT_FALSE(inbox.LoadConfigFrom(strFile, &strWhy));
    EXPECT_NE(strWhy.find("boxname"), std::string::npos) << strWhy;
    EXPECT_EQ(inbox.strServerRoot(), "http://h/");

    test::WriteFile(strFile, "<c><server_root>http://h/</server_root><boxname>bob</boxname></c>");
    EXPECT_TRUE(inbox.LoadConfigFrom(strFile, nullptr));
    EXPECT_EQ(inbox.strMyBox(), "bob");
    EXPECT_EQ(inbox.strMyBoxPath(), "http://h/boxes/bob.box");

    // A later failure leaves no values of the earlier file behind.
    EXPECT_FALSE(inbox.LoadConfigFrom((dir.Path() / "none.xml").string(), nullptr));
    EXPECT_EQ(inbox.strServerRoot(), "");
    EXPECT_EQ(inbox.strMyBoxPath(), "");
    EXPECT_TRUE(desktop.prompts.messages.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "cache"));
}

TEST(InboxConfig, PathBuildersFollowTheWorkedExamples) {
    struct Case {
        const char* pszRoot;
        const char* pszBox;
        const char* pszDoc;
        const char* pszBoxFile;
        const char* pszDocFile;
        const char* pszLogFile;
    };
    const Case cases[] = {
        {"http://h/inbox", "alice", "report.final.doc", "http://h/inbox/boxes/alice.box",
         "http://h/inbox/documents/report.final.doc",
         "http://h/inbox/documents/report_final_doc.log"},
        {"http://h/inbox/", "alice", "report.final.doc", "http://h/inbox/boxes/alice.box",
         "http://h/inbox/documents/report.final.doc",
         "http://h/inbox/documents/report_final_doc.log"},
        {"\\\\server\\inbox", "alice", "report.final.doc", "\\\\server\\inbox\\boxes\\alice.box",
         "\\\\server\\inbox\\documents\\report.final.doc",
         "\\\\server\\inbox\\documents\\report_final_doc.log"},
        {"\\\\server\\inbox\\", "alice", "report.final.doc", "\\\\server\\inbox\\boxes\\alice.box",
         "\\\\server\\inbox\\documents\\report.final.doc",
         "\\\\server\\inbox\\documents\\report_final_doc.log"},
        {"", "alice", "report.final.doc", "/boxes/alice.box", "/documents/report.final.doc",
         "/documents/report_final_doc.log"},
        {"http://h/a\\b", "alice", "x.doc", "http://h/a\\b\\boxes\\alice.box",
         "http://h/a\\b\\documents\\x.doc", "http://h/a\\b\\documents\\x_doc.log"},
        {"http://h/inbox", "team.a", "report", "http://h/inbox/boxes/team.a.box",
         "http://h/inbox/documents/report", "http://h/inbox/documents/report.log"},
        {"/srv/inbox", "a b", "a b?.doc", "/srv/inbox/boxes/a b.box",
         "/srv/inbox/documents/a b?.doc",
         "/srv/inbox/documents/a b?_doc.log"},  // not a web root: unescaped
        {"HTTPS://h/in", "x", "y", "HTTPS://h/in/boxes/x.box", "HTTPS://h/in/documents/y",
         "HTTPS://h/in/documents/y.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszRoot);
        PathFixture f(c.pszRoot);
        EXPECT_EQ(f.inbox.GetFullBoxConfigPath(c.pszBox), c.pszBoxFile);
        EXPECT_EQ(f.inbox.GetFullDocPath(c.pszDoc), c.pszDocFile);
        EXPECT_EQ(f.inbox.GetFullDocLogPath(c.pszDoc), c.pszLogFile);
    }
    // Names differing only by "." against "_" share one information file.
    PathFixture f("http://h/inbox");
    EXPECT_EQ(f.inbox.GetFullDocLogPath("a_b.doc"), "http://h/inbox/documents/a_b_doc.log");
    EXPECT_EQ(f.inbox.GetFullDocLogPath("a.b_doc"), "http://h/inbox/documents/a_b_doc.log");
}

TEST(InboxConfig, HostileNamesStayOneSegmentOnWebRoots) {
    struct Case {
        const char* pszName;
        const char* pszBoxFile;
        const char* pszDocFile;
        const char* pszLogFile;
    };
    const Case cases[] = {
        {"../boxes/bob.box", "boxes/..%2Fboxes%2Fbob.box.box", "documents/..%2Fboxes%2Fbob.box",
         "documents/__%2Fboxes%2Fbob_box.log"},
        {"a/b", "boxes/a%2Fb.box", "documents/a%2Fb", "documents/a%2Fb.log"},
        {"a?b", "boxes/a%3Fb.box", "documents/a%3Fb", "documents/a%3Fb.log"},
        {"a#b", "boxes/a%23b.box", "documents/a%23b", "documents/a%23b.log"},
        {"a b", "boxes/a%20b.box", "documents/a%20b", "documents/a%20b.log"},
        {"a\\b", "boxes/a%5Cb.box", "documents/a%5Cb", "documents/a%5Cb.log"},
        {"..", "boxes/...box", "documents/%2E%2E", "documents/__.log"},
        {".", "boxes/..box", "documents/%2E", "documents/_.log"},
        {"50%.doc", "boxes/50%25.doc.box", "documents/50%25.doc", "documents/50%25_doc.log"},
    };
    const std::string strRoot = "http://h/my%20inbox/";  // used as configured
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        PathFixture f(strRoot);
        for (const auto& [strPath, pszTail] :
             {std::pair{f.inbox.GetFullBoxConfigPath(c.pszName), c.pszBoxFile},
              std::pair{f.inbox.GetFullDocPath(c.pszName), c.pszDocFile},
              std::pair{f.inbox.GetFullDocLogPath(c.pszName), c.pszLogFile}}) {
            EXPECT_EQ(strPath, strRoot + pszTail);
            // Exactly one segment after the folder, and nothing that ends the path.
            const std::string strLast = strPath.substr(strPath.find('/', strRoot.size()) + 1);
            EXPECT_EQ(strLast.find_first_of("/?#\\ "), std::string::npos) << strPath;
            EXPECT_NE(strLast, "..");
            EXPECT_NE(strLast, ".");
        }
    }
}

// Settings changed the file: another box or server starts afresh, and a
// login is never carried to another server.
TEST(InboxConfig, ReloadingStartsAfreshOnlyForAnotherBoxOrServer) {
    ConfigFixture f;
    auto config = [&](const std::string& strRoot, const std::string& strBox) {
        f.WriteConfig("<config><server_root>" + strRoot + "</server_root><boxname>" + strBox +
                      "</boxname></config>");
    };
    config("http://one.example/inbox/", "alice");
    ASSERT_EQ(f.inbox.LoadConfig(), ConfigStatus::Loaded);
    auto fill = [&] {
        f.inbox.lvDocs().Add("plan.doc", "plan.doc", 2);
        f.inbox.lvBoxes().Add("bob", "bob", 1);
        f.inbox.UseLogin("ann", "pw");
    };
    fill();

    // The same values: nothing changes.
    EXPECT_FALSE(f.inbox.ReloadConfig());
    EXPECT_EQ(f.inbox.lvDocs().Count(), 1);
    EXPECT_EQ(f.inbox.inet().UserName, "ann");

    // Another box on the same server: the lists go, the login stays.
    config("http://one.example/inbox/", "bob");
    EXPECT_TRUE(f.inbox.ReloadConfig());
    EXPECT_EQ(f.inbox.strMyBox(), "bob");
    EXPECT_EQ(f.inbox.strMyBoxPath(), "http://one.example/inbox/boxes/bob.box");
    EXPECT_EQ(f.inbox.lvDocs().Count(), 0);
    EXPECT_EQ(f.inbox.lvBoxes().Count(), 0);
    EXPECT_EQ(f.inbox.strTitle(), kStartTitle);
    EXPECT_EQ(f.desktop.face.strCaption, kStartTitle);
    EXPECT_EQ(f.inbox.inet().UserName, "ann");

    // Another server: its own login, never the old one.
    fill();
    config("http://two.example/inbox/", "bob");
    EXPECT_TRUE(f.inbox.ReloadConfig());
    EXPECT_EQ(f.inbox.lvDocs().Count(), 0);
    EXPECT_EQ(f.inbox.inet().UserName, "");
    EXPECT_EQ(f.inbox.inet().Password, "");
    EXPECT_TRUE(f.desktop.prompts.messages.empty());
}
