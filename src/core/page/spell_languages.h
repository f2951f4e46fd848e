// Which dictionaries the spell checker uses: the user's languages, most preferred first, as
// the locale names them (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), matched to the installed
// Hunspell dictionaries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenvale::core {

// The dictionary used when the locale names no language at all (C, POSIX): the one the
// package depends on.
inline constexpr std::string_view kFallbackDictionary = "en_US";

struct SpellLanguages {
  std::vector<std::string> dictionaries;  // empty: spell checking stays off
  std::vector<std::string> missing;       // the user's languages no dictionary serves
};

// `locale_names` as the C library names them ("de_AT.UTF-8", "de_AT", "de", "C"), most
// preferred first; `installed` the names of the dictionaries ("de_DE", "en_US"). A locale's
// own dictionary comes first, else one of its language (de_AT → de_DE, the language's home
// country preferred, then en_US for English, then the first by name). Each dictionary once.
SpellLanguages spell_languages_for(const std::vector<std::string>& locale_names,
                                   const std::vector<std::string>& installed);

// The dictionary name of a Hunspell file name ("en_US.dic" → "en_US"); empty for a file that
// is no dictionary.
std::string dictionary_of_file(std::string_view file_name);

}  // namespace brenvale::core
