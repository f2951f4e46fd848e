// Which installed dictionaries serve the user's languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/spell_languages.h"

namespace brenvale::core {
namespace {

using Names = std::vector<std::string>;

// The results are compared as ordered lists: dictionaries follows the user's preference, not the
// order of installed.
struct LanguageCase {
  const char* name;
  Names locale_names;  // as g_get_language_names() gives them
  Names installed;
  Names dictionaries;
  // Names a dictionary was sought for in vain, without their encoding.
  Names missing;
};

class SpellLanguagesFor : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SpellLanguagesFor, MatchesTheLocaleToDictionaries) {
  const LanguageCase& c = GetParam();
  const SpellLanguages languages = spell_languages_for(c.locale_names, c.installed);
  EXPECT_EQ(languages.dictionaries, c.dictionaries);
  EXPECT_EQ(languages.missing, c.missing);
}

// One language fills several entries, from the most specific to the barest, and "C" ends the list.
// The matcher has to see them as one wish, not four.
const Names kUsEnglish = {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"};
const Names kAustrianGerman = {"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"};

// An exact match wins, then the language's home country, then any variant: de_AT takes de_DE
// although de_CH is listed first, and de_CH_frami only when nothing closer exists. The closing "C"
// brings in English only when no real language was named, so French without a dictionary yields
// none and is reported missing. Malformed names such as "../../x" are dropped without being
// reported, which leaves "C" to decide.
INSTANTIATE_TEST_SUITE_P(
    Locales, SpellLanguagesFor,
    ::testing::Values(
        LanguageCase{"OwnDictionary", kUsEnglish, {"de_DE", "en_US"}, {"en_US"}, {}},
        LanguageCase{"CountryFallsBackToTheLanguagesHome", kAustrianGerman,
                     {"de_CH", "de_DE", "en_US"}, {"de_DE"}, {}},
        LanguageCase{"CountryFallsBackToAnyOfTheLanguage", kAustrianGerman,
                     {"de_CH_frami", "en_US"}, {"de_CH_frami"}, {}},
        LanguageCase{"BritishEnglishTakesAmerican",
                     {"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"en_AU", "en_US"},
                     {"en_US"}, {}},
        LanguageCase{"ModifierAndEncodingIgnored", {"ca_ES.UTF-8@valencia", "ca_ES", "ca"},
                     {"ca_ES"}, {"ca_ES"}, {}},
        // LANGUAGE=fr:de names two languages: both, in order.
        LanguageCase{"SeveralLanguages", {"fr_FR.UTF-8", "fr_FR", "fr", "de_DE", "de", "C"},
                     {"de_DE", "en_US", "fr_FR"}, {"fr_FR", "de_DE"}, {}},
        // The C locale says nothing about a language: the package's English.
        LanguageCase{"CLocale", {"C"}, {"en_US"}, {"en_US"}, {}},
        LanguageCase{"PosixLocaleWithoutEnglish", {"POSIX", "C"}, {"de_DE"}, {}, {}},
        // A language without a dictionary is not checked in another one.
        LanguageCase{"MissingLanguage", {"fr_FR.UTF-8", "fr_FR", "fr", "C"}, {"en_US"}, {},
                     {"fr_FR", "fr"}},
        LanguageCase{"NoDictionaries", kUsEnglish, {}, {}, {"en_US", "en"}},
        LanguageCase{"HyphenatedTag", {"pt-BR", "pt"}, {"pt_BR", "pt_PT"}, {"pt_BR"}, {}},
        // The bare language after a served locale adds no second dictionary of it.
        LanguageCase{"LanguageAfterItsLocale", {"en_GB.UTF-8", "en_GB", "en", "C"},
                     {"en_GB", "en_US"}, {"en_GB"}, {}},
        LanguageCase{"NotALocaleName", {"../../x", "e", "english", "C"}, {"en_US"}, {"en_US"},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty result means that the file is no dictionary. Hunspell keeps an .aff file beside each
// .dic, so accepting both would list a language twice. A leading dot rules a file out, even with
// the right ending.
TEST(DictionaryOfFile, NamesOnlyWordLists) {
  EXPECT_EQ(dictionary_of_file("en_US.dic"), "en_US");
  EXPECT_EQ(dictionary_of_file("de_CH_frami.dic"), "de_CH_frami");
  EXPECT_EQ(dictionary_of_file("en_US.aff"), "");
  EXPECT_EQ(dictionary_of_file(".dic"), "");
  EXPECT_EQ(dictionary_of_file(".hidden.dic"), "");
  EXPECT_EQ(dictionary_of_file("README"), "");
}

}  // namespace
}  // namespace brenvale::core
