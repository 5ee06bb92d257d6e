// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's texts in the person's language: Parvane's own catalogue,
// built into the program as a resource (:/i18n/parvane_<language>.qm), and
// Qt's, for its standard buttons and dialogs, from Qt's translations folder.
#pragma once

#include <QLocale>
#include <QString>
#include <memory>
#include <vector>

class QTranslator;

class ShellTranslations {
public:
    // Installs the catalogues for locale into the application (made
    // before); a language without a catalogue leaves the English source
    // texts. They are removed again when this goes.
    explicit ShellTranslations(const QLocale& locale);
    ~ShellTranslations();
    ShellTranslations(const ShellTranslations&) = delete;
    ShellTranslations& operator=(const ShellTranslations&) = delete;

    // Whether Parvane's own catalogue was found for the locale.
    bool HasOwnCatalogue() const { return m_fOwn; }

    // The locale whose language the messages follow: the system's, or C when
    // the environment names C or POSIX for messages, where, as with gettext,
    // LANGUAGE is not looked at.
    static QLocale MessagesLocale();

private:
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    bool m_fOwn = false;
};
