// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's catalogues: Parvane's own, built into the program, and Qt's,
// for its standard buttons, installed for German and gone again with their
// owner; none at all for the C locale, whatever LANGUAGE asks for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "DocsActions.h"
#include "ShellTranslations.h"
#include "TempDir.h"
#include "frmMain.h"

namespace {

QString CancelText() {
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return buttons.button(QDialogButtonBox::Cancel)->text();
}

TEST(ShellTranslations, GermanGivesParvanesTextsAndQtsStandardButtons) {
    {
        const ShellTranslations german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_TRUE(german.HasOwnCatalogue());
        EXPECT_EQ(QCoreApplication::translate("frmMain", "Boxes you can send to"),
                  "Postfächer, an die Sie senden können");
        EXPECT_EQ(QCoreApplication::translate("NewDocumentNotice", "%n new documents", nullptr, 3),
                  "3 neue Dokumente");
        EXPECT_EQ(QCoreApplication::translate("NewDocumentNotice", "%n new documents", nullptr, 1),
                  "1 neues Dokument");
        EXPECT_EQ(CancelText(), "Abbrechen");
        QMessageBox box(QMessageBox::Question, "Parvane", "?", QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nein");
    }
    // Gone with their owner.
    EXPECT_EQ(QCoreApplication::translate("frmMain", "Boxes you can send to"),
              "Boxes you can send to");
    EXPECT_EQ(CancelText(), "Cancel");
}

TEST(ShellTranslations, AustrianGermanFindsTheGermanCatalogue) {
    const ShellTranslations austrian(QLocale(QLocale::German, QLocale::Austria));
    EXPECT_TRUE(austrian.HasOwnCatalogue());
    EXPECT_EQ(QCoreApplication::translate("frmMain", "E&xit"), "&Beenden");
}

TEST(ShellTranslations, CAndALanguageWithoutCatalogueKeepTheEnglishTexts) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Welsh, QLocale::UnitedKingdom)}) {
        const ShellTranslations none(locale);
        EXPECT_FALSE(none.HasOwnCatalogue()) << locale.name().toStdString();
        EXPECT_EQ(QCoreApplication::translate("frmMain", "E&xit"), "E&xit");
        EXPECT_EQ(CancelText(), "Cancel");
    }
}

// A menu's entries as they read, separators left out.
QStringList Entries(const QMenu& menu) {
    QStringList entries;
    for (const QAction* pAction : menu.actions())
        if (!pAction->isSeparator()) entries << pAction->text();
    return entries;
}

// The window's own menus, in German as they are made (the pop-up menus are
// not in the tree a screen reader reads, AccessibilityTest's, until shown).
TEST(ShellTranslations, TheWindowsMenusInGerman) {
    const ShellTranslations german(QLocale(QLocale::German, QLocale::Germany));
    parvane::test::TempDir dir;
    frmMain w(QString::fromStdString(dir.Str()));
    EXPECT_EQ(Entries(*w.mnuTaskBar),
              QStringList({"Parvane &anzeigen", "Eine Datei &senden …", "An&melden …",
                           "&Einstellungen …", "Beim Anmelden s&tarten", "&Beenden"}));
    EXPECT_EQ(Entries(*w.Docs().mnuDocs),
              QStringList({"Ö&ffnen", "Öffnen &mit …", "&Kopie speichern …", "&Details …",
                           "&Verschieben nach", "Als &gelesen markieren", "Als n&eu markieren",
                           "A&lle als gelesen markieren", "&Aus meinem Postfach entfernen …",
                           "Eine Datei &senden …", "A&nsicht"}));
    EXPECT_EQ(Entries(*w.Docs().mnuView), QStringList({"&Symbole", "&Details"}));
}

// Sets the variables for one case and puts the old values back after it.
class Environment {
public:
    explicit Environment(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const auto& [pszName, pszValue] : values) {
            m_saved.emplace_back(pszName, qEnvironmentVariableIsSet(pszName)
                                              ? std::optional(qgetenv(pszName))
                                              : std::nullopt);
            if (pszValue)
                qputenv(pszName, pszValue);
            else
                qunsetenv(pszName);
        }
    }
    ~Environment() {
        for (const auto& [pszName, value] : m_saved) {
            if (value)
                qputenv(pszName, *value);
            else
                qunsetenv(pszName);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST(ShellTranslations, MessagesInTheCLocaleStayEnglishWhateverLanguageSays) {
    struct Case {
        const char *pszLcAll, *pszLcMessages, *pszLang;
    };
    for (const Case& c : std::vector<Case>{{"C", nullptr, "de_DE.UTF-8"},
                                           {nullptr, "POSIX", "de_DE.UTF-8"},
                                           {nullptr, nullptr, "C.UTF-8"},
                                           {"", "C", "de_DE.UTF-8"},
                                           {nullptr, nullptr, nullptr}}) {
        const Environment env({{"LC_ALL", c.pszLcAll},
                               {"LC_MESSAGES", c.pszLcMessages},
                               {"LANG", c.pszLang},
                               {"LANGUAGE", "de"}});
        EXPECT_EQ(ShellTranslations::MessagesLocale(), QLocale::c())
            << (c.pszLcAll ? c.pszLcAll : "-") << " " << (c.pszLcMessages ? c.pszLcMessages : "-")
            << " " << (c.pszLang ? c.pszLang : "-");
    }
}

}  // namespace
