// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "Translation.h"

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
        return texts.size() == 2 ? Told{texts[0], texts[1]} : Told{};
    };

    const Told german = tell(kGerman);
    EXPECT_EQ(german.strFolder,
              "„" + strFolder + "“ ist ein Ordner: Es können nur Dateien gesendet werden.");
    EXPECT_EQ(german.strBadBox,
              "Es wurde nichts gesendet: Der Eintrag „a/b“ der Postfachliste ist kein "
              "verwendbarer Postfachname (ein Name darf kein „/“ enthalten).");

    const Told english = tell("C");
    EXPECT_EQ(english.strFolder, "'" + strFolder + "' is a folder: only files can be sent.");
    EXPECT_EQ(english.strBadBox,
              "Nothing was sent: the box list entry 'a/b' is not a box name that can be used (a "
              "name must not contain \"/\").");
    EXPECT_TRUE(server.Requests().empty()) << "refused before anything is asked";
}

}  // namespace
}  // namespace parvane::test
