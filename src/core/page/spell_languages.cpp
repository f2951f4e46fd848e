/*
 * Turns locale names into the dictionaries a spell checker is to use, and file names into
 * dictionary names. Each locale name is split into language and country, then looked up among the
 * installed dictionaries, first under its exact name and then by language alone. A hit goes to one
 * list of the result, a miss to the other, both in the order of the input and without duplicates.
 * The installed names come in as an argument, so nothing here touches the disk or the environment.
 */
#include "core/page/spell_languages.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace brenvale::core {
namespace {

// std::isalpha is undefined for negative values other than EOF, and a plain char can be negative
// for bytes beyond ASCII, hence the cast.
bool is_ascii_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

struct Locale {
  std::string language;  // "de"
  std::string country;   // "AT", or empty
};

// "de_AT.UTF-8@euro" → {de, AT}; "C", "POSIX" and what is no locale name → nothing.
std::optional<Locale> parse_locale(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  const auto separator = name.find_first_of("_-");
  const std::string_view language = name.substr(0, separator);
  if (language.size() < 2 || language.size() > 3 ||
      !std::all_of(language.begin(), language.end(), is_ascii_alpha)) {
    return std::nullopt;  // C, POSIX, empty
  }
  Locale locale{lower(language), {}};
  if (separator != std::string_view::npos) {
    const std::string_view country = name.substr(separator + 1);
    // A second part of another length, as in "zh-Hant", voids the whole name instead of leaving
    // the bare language.
    if (country.size() != 2 || !std::all_of(country.begin(), country.end(), is_ascii_alpha)) {
      return std::nullopt;
    }
    locale.country = upper(country);
  }
  return locale;
}

std::string language_of_dictionary(std::string_view dictionary) {
  return lower(dictionary.substr(0, dictionary.find_first_of("_-")));
}

// The best installed dictionary of a language: "de_DE" for de, "en_US" for en, else the
// first by name among those of the language.
std::string dictionary_of_language(const std::string& language,
                                   const std::vector<std::string>& installed) {
  std::vector<std::string> candidates;
  for (const std::string& name : installed) {
    if (language_of_dictionary(name) == language) candidates.push_back(name);
  }
  if (candidates.empty()) return {};
  // For "de" this tries "de", then "de_DE"; for "en" it tries "en", "en_EN" and "en_US". Other
  // languages get an empty third entry, which is skipped.
  for (const std::string& preferred :
       {language, language + "_" + upper(language), std::string(language == "en" ? "en_US" : "")}) {
    if (!preferred.empty() &&
        std::find(candidates.begin(), candidates.end(), preferred) != candidates.end()) {
      return preferred;
    }
  }
  // There is at least one candidate here, so the iterator may be dereferenced. Taking the smallest
  // name makes the choice independent of the order of the installed list.
  return *std::min_element(candidates.begin(), candidates.end());
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

SpellLanguages spell_languages_for(const std::vector<std::string>& locale_names,
                                   const std::vector<std::string>& installed) {
  SpellLanguages result;
  bool named_a_language = false;
  for (const std::string& name : locale_names) {
    const std::optional<Locale> locale = parse_locale(name);
    if (!locale) continue;
    // Set before the lookup, so a language without a dictionary still counts as named and the
    // fallback below stays out.
    named_a_language = true;
    // "de" after "de_AT" (as the C library lists them) adds nothing once German is served.
    if (locale->country.empty() &&
        std::any_of(result.dictionaries.begin(), result.dictionaries.end(),
                    [&](const std::string& d) { return language_of_dictionary(d) == locale->language; })) {
      continue;
    }
    std::string dictionary;
    const std::string own = locale->language + (locale->country.empty() ? "" : "_" + locale->country);
    if (contains(installed, own)) {
      dictionary = own;
    } else {
      dictionary = dictionary_of_language(locale->language, installed);
    }
    if (dictionary.empty()) {
      if (!contains(result.missing, own)) result.missing.push_back(own);
    } else if (!contains(result.dictionaries, dictionary)) {
      result.dictionaries.push_back(dictionary);
    }
  }
  if (!named_a_language && contains(installed, kFallbackDictionary)) {
    result.dictionaries.emplace_back(kFallbackDictionary);
  }
  return result;
}

std::string dictionary_of_file(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".dic";
  // The <= leaves at least one character before the suffix, which stem.front() below needs; ".dic"
  // alone gives an empty name.
  if (file_name.size() <= kSuffix.size() || !file_name.ends_with(kSuffix)) return {};
  const std::string_view stem = file_name.substr(0, file_name.size() - kSuffix.size());
  if (stem.front() == '.' || stem.find('/') != std::string_view::npos) return {};
  return std::string(stem);
}

}  // namespace brenvale::core
