// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translation.h"

#include <libintl.h>

#include <bitset>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <vector>

namespace parvane {

namespace {

constexpr std::size_t kMaxPlaces = 9;

// The places "%1".."%9" a template names.
std::bitset<kMaxPlaces + 1> PlacesOf(std::string_view str) {
    std::bitset<kMaxPlaces + 1> places;
    for (std::size_t i = 0; i + 1 < str.size(); ++i)
        if (str[i] == '%' && str[i + 1] >= '1' && str[i + 1] <= '9') places.set(str[i + 1] - '0');
    return places;
}

}  // namespace

std::string LocaleFolderFor(const std::string& strProgramFolder) {
    std::filesystem::path folder = std::filesystem::path(strProgramFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // "/usr/bin/"
    return (folder.parent_path() / "share" / "locale").string();
}

void UseTranslations(const std::string& strLocaleFolder) {
    bindtextdomain(kTextDomain, strLocaleFolder.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

namespace {

std::string Fill(std::string_view strTemplate, const std::vector<const std::string*>& args) {
    std::string strOut;
    strOut.reserve(strTemplate.size());
    for (std::size_t i = 0; i < strTemplate.size(); ++i) {
        const char ch = strTemplate[i];
        if (ch == '%' && i + 1 < strTemplate.size() && strTemplate[i + 1] >= '1' &&
            strTemplate[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(strTemplate[i + 1] - '0');
            if (n <= args.size()) {
                strOut += *args[n - 1];
                ++i;
                continue;
            }
        }
        strOut += ch;
    }
    return strOut;
}

// Whether the messages are the C locale's, C.UTF-8 included: glibc's
// gettext reads LANGUAGE for every locale but "C", and the C locale's
// messages are the English ones (the shell's too).
bool MessagesInC() {
    // Only asked: the locale is set once at start-up, before any thread.
    const char* pszLocale = std::setlocale(LC_MESSAGES, nullptr);  // NOLINT(concurrency-mt-unsafe)
    return pszLocale == nullptr || std::strcmp(pszLocale, "C") == 0 ||
           std::strcmp(pszLocale, "POSIX") == 0 || std::strncmp(pszLocale, "C.", 2) == 0;
}

}  // namespace

std::string FillTemplate(std::string_view strTemplate, std::initializer_list<std::string> values) {
    std::vector<const std::string*> args;
    for (const std::string& str : values) args.push_back(&str);
    return Fill(strTemplate, args);
}

std::string_view CheckedTranslation(std::string_view strEnglish, std::string_view strTranslated) {
    if (strTranslated.empty() || PlacesOf(strEnglish) != PlacesOf(strTranslated)) return strEnglish;
    return strTranslated;
}

std::string Tr(const char* pszEnglish, std::initializer_list<std::string> values) {
    // gettext answers "" with the catalogue's header.
    if (*pszEnglish == '\0') return {};
    if (MessagesInC()) return FillTemplate(pszEnglish, values);
    return FillTemplate(CheckedTranslation(pszEnglish, dgettext(kTextDomain, pszEnglish)), values);
}

std::string TrN(const char* pszSingular, const char* pszPlural, unsigned long iCount,
                std::initializer_list<std::string> values) {
    const std::string_view strEnglish = iCount == 1 ? pszSingular : pszPlural;
    const std::string_view strTranslated =
        MessagesInC() ? strEnglish : dngettext(kTextDomain, pszSingular, pszPlural, iCount);
    // A form may leave the count (%1) out where its words say it ("one
    // document"); every other place it must keep.
    std::bitset<kMaxPlaces + 1> count;
    count.set(1);
    const auto english = PlacesOf(strEnglish) & ~count;
    const auto translated = PlacesOf(strTranslated) & ~count;
    const std::string_view strChecked =
        strTranslated.empty() || english != translated ? strEnglish : strTranslated;
    const std::string strCount = std::to_string(iCount);
    std::vector<const std::string*> args{&strCount};
    for (const std::string& str : values) args.push_back(&str);
    return Fill(strChecked, args);
}

}  // namespace parvane
