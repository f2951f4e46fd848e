/*
 * Finds the Hunspell dictionaries on the machine, matches them with the locale's languages and
 * switches the web context's spell checker on or off accordingly. installed_dictionaries()
 * collects names folder by folder into one list, and set_up_spell_checking() passes that list with
 * the locale names to the core, then logs and applies the answer.
 */
#include "platform/gtk/page/spelling.h"

#include <algorithm>

#include "core/start/log.h"
#include "core/page/spell_languages.h"
#include "core/files/state_paths.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Appends to a list shared between folders, so a name found in an earlier folder is skipped in
// later ones. A folder that is missing or unreadable adds nothing.
void add_dictionaries_in(const std::string& folder, std::vector<std::string>& found) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const gchar* file = g_dir_read_name(dir)) {
    const std::string name = core::dictionary_of_file(file);
    // An empty name means the file is not taken for a dictionary.
    if (name.empty() || std::find(found.begin(), found.end(), name) != found.end()) continue;
    // A dictionary is a pair of files: the word list and its affix rules.
    GCharPtr affixes(g_build_filename(folder.c_str(), (name + ".aff").c_str(), nullptr));
    if (g_file_test(affixes.get(), G_FILE_TEST_IS_REGULAR)) found.push_back(name);
  }
  g_dir_close(dir);
}

}  // namespace

std::vector<std::string> installed_dictionaries() {
  std::vector<std::string> found;
  // Without a config folder the search goes on with the system's.
  if (const auto config_home = core::user_folder(core::UserFolder::config)) {
    add_dictionaries_in((config_home.value() / "enchant" / "hunspell").string(), found);
  }
  for (const gchar* const* data = g_get_system_data_dirs(); *data; ++data) {
    for (const char* kind : {"hunspell", "myspell"}) {
      GCharPtr folder(g_build_filename(*data, kind, nullptr));
      add_dictionaries_in(folder.get(), found);
    }
  }
  return found;
}

void set_up_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> locale_names;
  // GLib lists the names by preference with their shorter variants: de_DE.UTF-8 gives de_DE.UTF-8,
  // de_DE, de and finally C.
  for (const gchar* const* name = g_get_language_names(); *name; ++name) locale_names.emplace_back(*name);
  const std::vector<std::string> installed = installed_dictionaries();
  const core::SpellLanguages languages = core::spell_languages_for(locale_names, installed);
  // Missing languages do not stop the set-up: with one language found and another missing, this is
  // logged and checking still goes on for the first.
  if (!languages.missing.empty()) {
    log::unexpected("spell checking: no dictionary for " + joined(languages.missing) +
                    " (installed: " + (installed.empty() ? "none" : joined(installed)) +
                    "); a hunspell-* package of the language adds one");
  }
  if (languages.dictionaries.empty()) {
    log::expected("spell checking off: no dictionary for the locale's languages");
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    return;
  }
  // The engine wants a null-terminated array. Its pointers borrow from languages.dictionaries,
  // which must stay unchanged until the call below has returned.
  std::vector<const gchar*> list;
  for (const std::string& dictionary : languages.dictionaries) list.push_back(dictionary.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  log::expected("spell checking in " + joined(languages.dictionaries));
}

}  // namespace brenvale::platform::gtk
