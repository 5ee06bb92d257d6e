// SPDX-License-Identifier: GPL-3.0-or-later
// The core's and the command line's messages in the user's language, through
// gettext (glibc's libintl: no library beside the C library, and no Qt).
// A message is one whole sentence with numbered places, "%1" to "%9", filled
// in after it is translated, so that a translator may order them as the
// language needs. English is the source; under a C or English locale every
// text is the English one.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace parvane {

constexpr const char kTextDomain[] = "parvane";

// Where the catalogues of a program in the folder strProgramFolder lie: the
// "share/locale" beside its "bin" folder (an install, or the build tree).
std::string LocaleFolderFor(const std::string& strProgramFolder);

// Binds the text domain to strLocaleFolder (catalogues in UTF-8, as every
// text of the core is). Messages stay English until this is called; the
// program's locale is set by the caller (setlocale, or QApplication).
void UseTranslations(const std::string& strLocaleFolder);

// strTemplate with each "%n" (n from 1 to the number of values) replaced by
// the n-th value, in one pass: a value that holds "%2" is not read again.
// A "%" that names no given value stays as it is.
std::string FillTemplate(std::string_view strTemplate, std::initializer_list<std::string> values);

// The translation to use for strEnglish: strTranslated when it names exactly
// the places the English names, otherwise the English itself, so that a
// broken translation loses no value and shows no wrong one.
std::string_view CheckedTranslation(std::string_view strEnglish, std::string_view strTranslated);

// Marks a message for the catalogue where it is kept as a constant; it is
// translated where it is shown, with Tr.
constexpr const char* TrNoop(const char* pszEnglish) { return pszEnglish; }

// The message in the user's language, its places filled in.
std::string Tr(const char* pszEnglish, std::initializer_list<std::string> values = {});

// The same for a message that depends on a count: the singular or plural
// form (the language's own rule picks it), "%1" the count and "%2" on the
// values.
std::string TrN(const char* pszSingular, const char* pszPlural, unsigned long iCount,
                std::initializer_list<std::string> values = {});

}  // namespace parvane
