// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "Translation.h"
#include "lists/OfflineHint.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

// The process's locale for one case, and the C locale again after it. The
// language comes from the locale alone: LANGUAGE would override it.
class LocaleScope {
public:
    explicit LocaleScope(const char* pszLocale) {
        ::unsetenv("LANGUAGE");
        m_fSet = std::setlocale(LC_ALL, pszLocale) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool Set() const { return m_fSet; }

private:
    bool m_fSet = false;
};

constexpr char kGerman[] = "de_DE.UTF-8";
constexpr char kNoGerman[] = "the locale de_DE.UTF-8 is not generated: run scripts/install-deps";

TEST(Translation, TemplatesFillEachPlaceOnce) {
    struct Case {
        const char* pszTemplate;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"'%1' to '%2'", "'a.txt' to 'bob'"},
        {"%2, then %1", "bob, then a.txt"},
        {"%1 and %1", "a.txt and a.txt"},
        {"no places", "no places"},
        {"%3 stays, as does 100% and a last %", "%3 stays, as does 100% and a last %"},
        {"%0 is no place", "%0 is no place"},
        {"%12", "a.txt2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillTemplate(c.pszTemplate, {"a.txt", "bob"}), c.pszExpected) << c.pszTemplate;
    // A value is never read as a template itself.
    EXPECT_EQ(FillTemplate("%1 then %2", {"%2", "x"}), "%2 then x");
}

TEST(Translation, ABrokenTranslationGivesTheEnglish) {
    struct Case {
        const char* pszEnglish;
        const char* pszTranslated;
        const char* pszUsed;
    };
    const Case cases[] = {
        {"'%1' in '%2'", "„%2“ hat „%1“", "„%2“ hat „%1“"},  // reordered: kept
        {"'%1' in '%2'", "„%1“", "'%1' in '%2'"},            // a value lost
        {"'%1'", "„%1“ und %2", "'%1'"},                     // a value made up
        {"'%1'", "", "'%1'"},
        {"plain", "schlicht", "schlicht"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckedTranslation(c.pszEnglish, c.pszTranslated), c.pszUsed) << c.pszTranslated;
}

TEST(Translation, CataloguesLieInShareLocaleBesideBin) {
    EXPECT_EQ(LocaleFolderFor("/usr/bin"), "/usr/share/locale");
    EXPECT_EQ(LocaleFolderFor("/opt/parvane/bin/"), "/opt/parvane/share/locale");
    EXPECT_TRUE(fs::exists(fs::path(LocaleFolderFor(PARVANE_BIN_DIR)) / "de" / "LC_MESSAGES" /
                           "parvane.mo"))
        << "the build makes its catalogues beside bin/";
}

// A catalogue a translator broke (msgfmt without --check takes it): the
// message shows in English with every value, never with one lost.
TEST(Translation, ABrokenCatalogueEntryFallsBackToTheEnglish) {
    TempDir locale;
    const fs::path folder = locale.Path() / "de" / "LC_MESSAGES";
    fs::create_directories(folder);
    WriteFile(locale.Path() / "de.po",
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"The file '%1' cannot be sent: %2\"\n"
              "msgstr \"Die Datei kann nicht gesendet werden: %2\"\n\n"
              "msgid \"'%1' is a folder: only files can be sent\"\n"
              "msgstr \"„%1“ ist ein Ordner: %2\"\n\n"
              "msgid \"Nothing was sent: %1\"\n"
              "msgstr \"Es wurde nichts gesendet: %1\"\n");
    const std::string strCommand = "msgfmt -o '" + (folder / "parvane.mo").string() + "' '" +
                                   (locale.Path() / "de.po").string() + "'";
    ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    LocaleScope german(kGerman);
    ASSERT_TRUE(german.Set()) << kNoGerman;
    UseTranslations(locale.Str());

    EXPECT_EQ(Tr("The file '%1' cannot be sent: %2", {"a.txt", "it does not exist"}),
              "The file 'a.txt' cannot be sent: it does not exist");
    EXPECT_EQ(Tr("'%1' is a folder: only files can be sent", {"docs"}),
              "'docs' is a folder: only files can be sent");
    EXPECT_EQ(Tr("Nothing was sent: %1", {"x"}), "Es wurde nichts gesendet: x");
    EXPECT_EQ(Tr(""), "") << "never the catalogue's header";
    UseTranslations(LocaleFolderFor(PARVANE_BIN_DIR));
}

// The same refusals of a sending, told by the core under German and under
// the C locale: the catalogue the build made gives the German; C gives the
// English of every release so far.
TEST(Translation, TheCoresMessagesFollowTheLocale) {
    ScriptedServer server([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
    });
    TempDir app, local;
    fs::create_directories(local.Path() / "Berichte");
    WriteFile(local.Path() / "plan.txt", "plan");
    const std::string strFolder = (local.Path() / "Berichte").string();
    const std::string strFile = (local.Path() / "plan.txt").string();
    UseTranslations(LocaleFolderFor(PARVANE_BIN_DIR));

    struct Told {
        std::string strFolder;
        std::string strBadBox;
        std::string strTitle;
    };
    auto tell = [&](const char* pszLocale) {
        LocaleScope scope(pszLocale);
        EXPECT_TRUE(scope.Set()) << pszLocale << ": " << kNoGerman;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.URL("/"), .strBoxName = "alice"});
        inbox.CreateDocument("alice", strFolder);
        inbox.CreateDocument("a/b", strFile);
        const std::vector<std::string> texts = desk.prompts.MessageTexts();
        EXPECT_EQ(texts.size(), 2u);
        return texts.size() == 2 ? Told{texts[0], texts[1], inbox.strTitle()} : Told{};
    };

    const Told german = tell(kGerman);
    EXPECT_EQ(german.strFolder,
              "„" + strFolder + "“ ist ein Ordner: Es können nur Dateien gesendet werden.");
    EXPECT_EQ(german.strBadBox,
              "Es wurde nichts gesendet: Der Eintrag „a/b“ der Postfachliste ist kein "
              "verwendbarer Postfachname (ein Name darf kein „/“ enthalten).");
    EXPECT_EQ(german.strTitle, "Parvane-Anwendung");

    const Told english = tell("C");
    EXPECT_EQ(english.strFolder, "'" + strFolder + "' is a folder: only files can be sent.");
    EXPECT_EQ(english.strBadBox,
              "Nothing was sent: the box list entry 'a/b' is not a box name that can be used (a "
              "name must not contain \"/\").");
    EXPECT_EQ(english.strTitle, "Parvane Application");
    EXPECT_TRUE(server.Requests().empty()) << "refused before anything is asked";
}

// A count takes the language's plural forms: the tray tip's new documents.
TEST(Translation, CountsTakeTheLanguagesPluralForms) {
    UseTranslations(LocaleFolderFor(PARVANE_BIN_DIR));
    const OfflineHint hint;
    const auto now = OfflineHint::Clock::now();
    struct Case {
        const char* pszLocale;
        int iNew;
        const char* pszTip;
    };
    const Case cases[] = {
        {kGerman, 0, "Parvane - alice: keine neuen Dokumente"},
        {kGerman, 1, "Parvane - alice: 1 neues Dokument"},
        {kGerman, 2, "Parvane - alice: 2 neue Dokumente"},
        {"C", 0, "Parvane - alice: no new documents"},
        {"C", 1, "Parvane - alice: 1 new document"},
        {"C", 2, "Parvane - alice: 2 new documents"},
    };
    for (const Case& c : cases) {
        LocaleScope scope(c.pszLocale);
        ASSERT_TRUE(scope.Set()) << c.pszLocale << ": " << kNoGerman;
        EXPECT_EQ(hint.Tip("Parvane - alice", c.iNew, now), c.pszTip)
            << c.pszLocale << " " << c.iNew;
    }
}

// A small WebDAV-like store: what is put is there to get, with a tag that
// names its content, and conditional writes honoured.
class StoreServer {
public:
    StoreServer()
        : m_server([this](const ScriptedServer::Request& request) { return Answer(request); }) {}
    void Reset(std::map<std::string, std::string> files) {
        const std::lock_guard lock(m_mutex);
        m_files = std::move(files);
    }
    std::map<std::string, std::string> Files() const {
        const std::lock_guard lock(m_mutex);
        return m_files;
    }
    ScriptedServer& Server() { return m_server; }

private:
    static std::string Tag(const std::string& str) {
        return "\"" + std::to_string(std::hash<std::string>()(str)) + "\"";
    }
    ScriptedServer::Reply Answer(const ScriptedServer::Request& request) {
        const std::lock_guard lock(m_mutex);
        const auto it = m_files.find(request.strPath);
        const bool fThere = it != m_files.end();
        if (request.strMethod == "GET" || request.strMethod == "HEAD") {
            if (!fThere) return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
            if (request.strMethod == "GET")
                return ScriptedServer::Answer("HTTP/1.1 200 OK", it->second,
                                              {"ETag: " + Tag(it->second)});
            return ScriptedServer::Reply{
                {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                      "\r\nETag: " + Tag(it->second) + "\r\nConnection: close\r\n\r\n",
                  0}}};
        }
        if (request.strMethod == "PUT") {
            const std::string strIfMatch = request.Header("If-Match");
            if ((request.Header("If-None-Match") == "*" && fThere) ||
                (!strIfMatch.empty() && (!fThere || strIfMatch != Tag(it->second))))
                return ScriptedServer::Answer("HTTP/1.1 412 Precondition Failed");
            m_files[request.strPath] = request.strBody;
            return ScriptedServer::Answer(
                fThere ? "HTTP/1.1 204 No Content" : "HTTP/1.1 201 Created", "",
                {"ETag: " + Tag(request.strBody)});
        }
        return ScriptedServer::Answer("HTTP/1.1 405 Method Not Allowed");
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    ScriptedServer m_server;  // last: its thread goes first
};

// Under the German locale (decimal comma, other dates, other letters'
// classes) what goes to the server and what is written there is byte for
// byte what goes under the C locale: a refresh, a send with a description
// and a move.
TEST(Translation, TheWireAndTheFilesDoNotFollowTheLocale) {
    StoreServer store;
    TempDir app, local;
    WriteFile(local.Path() / "Übersicht 3,5.txt", "1.5 and 2,5\n");
    const std::string strFile = (local.Path() / "Übersicht 3,5.txt").string();
    const std::map<std::string, std::string> start = {
        {"/boxes/alice.box",
         "<?xml version=\"1.0\"?>\n<box><box_list><boxname>bob</boxname></box_list>"
         "<documents><document new=\"yes\">plan 1.5.txt</document></documents></box>\n"},
        {"/boxes/bob.box", "<box><box_list/><documents/></box>"},
        {"/documents/plan%201.5.txt", "plan"}};  // as the request names it

    struct Run {
        std::vector<ScriptedServer::Request> requests;
        std::map<std::string, std::string> files;
        std::vector<std::string> messages;
    };
    auto run = [&](const char* pszLocale) {
        LocaleScope scope(pszLocale);
        EXPECT_TRUE(scope.Set()) << pszLocale << ": " << kNoGerman;
        store.Reset(start);
        const std::size_t iFirst = store.Server().RequestCount();
        FakeDesktop desk;
        desk.prompts.inputAnswers = {std::string("Zahlen: 1.234,5 – 3,5 % – 2027-01-04")};
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = store.Server().URL("/"), .strBoxName = "alice"});
        inbox.RefreshBox(inbox.strMyBoxPath());
        inbox.CreateDocument("bob", strFile);
        inbox.MoveDocument("plan 1.5.txt", "bob");
        const std::vector<ScriptedServer::Request> all = store.Server().Requests();
        return Run{
            std::vector<ScriptedServer::Request>(all.begin() + std::ptrdiff_t(iFirst), all.end()),
            store.Files(), desk.prompts.MessageTexts()};
    };

    const Run c = run("C");
    const Run german = run(kGerman);
    EXPECT_TRUE(c.messages.empty()) << c.messages.front();
    EXPECT_TRUE(german.messages.empty()) << german.messages.front();
    ASSERT_EQ(german.requests.size(), c.requests.size());
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        SCOPED_TRACE(c.requests[i].strMethod + " " + c.requests[i].strPath);
        EXPECT_EQ(german.requests[i].strMethod, c.requests[i].strMethod);
        EXPECT_EQ(german.requests[i].strPath, c.requests[i].strPath);
        EXPECT_EQ(german.requests[i].strHeaders, c.requests[i].strHeaders);
        EXPECT_EQ(german.requests[i].strBody, c.requests[i].strBody);
    }
    EXPECT_EQ(german.files, c.files);
    // The run did what it was for: sent, listed and moved.
    EXPECT_NE(c.files.at("/boxes/bob.box").find("plan 1.5.txt"), std::string::npos);
    EXPECT_NE(c.files.at("/boxes/bob.box").find("Übersicht 3,5.txt"), std::string::npos);
    EXPECT_EQ(c.files.at("/boxes/alice.box").find("plan 1.5.txt"), std::string::npos);
    const auto info = c.files.find("/documents/%C3%9Cbersicht%203%2C5_txt.log");
    ASSERT_NE(info, c.files.end());
    EXPECT_NE(info->second.find("1.234,5"), std::string::npos) << info->second;
}

// LANGUAGE names the languages to use for any locale but C: the C locale's
// messages, C.UTF-8's too, are the English ones (glibc's gettext would read
// LANGUAGE for C.UTF-8), as the shell's are.
TEST(Translation, TheCLocaleKeepsTheEnglishWhateverLanguageSays) {
    UseTranslations(LocaleFolderFor(PARVANE_BIN_DIR));
    for (const char* pszLocale : {"C", "C.UTF-8", "POSIX"}) {
        LocaleScope scope(pszLocale);
        ASSERT_TRUE(scope.Set()) << pszLocale;
        ::setenv("LANGUAGE", "de", 1);
        EXPECT_EQ(Tr("Nothing was sent: %1", {"x"}), "Nothing was sent: x") << pszLocale;
        ::unsetenv("LANGUAGE");
    }
    // The same catalogue under German.
    LocaleScope german(kGerman);
    ASSERT_TRUE(german.Set()) << kNoGerman;
    EXPECT_EQ(Tr("Nothing was sent: %1", {"x"}), "Es wurde nichts gesendet: x");
}

}  // namespace
}  // namespace parvane::test
