// The engine's spell checker for editable fields, in the dictionaries of the user's
// languages that are installed (Hunspell, as Enchant finds them).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace brenvale::platform::gtk {

// The Hunspell dictionaries installed for this user: the user's own Enchant folder, then
// hunspell/ and myspell/ in each system data folder. Each name once.
std::vector<std::string> installed_dictionaries();

// Turns spell checking on with the languages of the locale; says in the log which
// dictionaries it uses and which of the user's languages have none.
void set_up_spell_checking(WebKitWebContext* context);

}  // namespace brenvale::platform::gtk
