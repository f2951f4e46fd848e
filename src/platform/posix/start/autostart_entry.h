// The launch-at-login entry: an XDG autostart desktop entry that starts this program with
// --minimized. Builds its text, reads it back, and finds where it lives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace brenvale::platform::posix {

inline constexpr std::string_view kMinimizedArgument = "--minimized";

// <configuration folder>/autostart/<product name>.desktop ("Brenvale.desktop"), the folder
// found by the one rule for the user's folders (core/files/state_paths.h); the error says why there
// is none. Pass the environment values, or null when unset.
Result<std::string> autostart_entry_path(std::string_view product_name, const char* xdg_config_home,
                                         const char* home);

// One Exec argument in double quotes, with `"`, `` ` ``, `$` and `\` escaped by a backslash
// and `%` doubled, as the Desktop Entry Specification asks. The result is the argument as
// the Exec parser sees it, before the string-level escaping of the file.
std::string quote_exec_argument(std::string_view argument);

// The string-level escaping of a value in a desktop entry file: `\` becomes `\\`, and
// newline, tab and carriage return become `\n`, `\t` and `\r`.
std::string escape_string_value(std::string_view value);

// The Exec value as written in the file: the quoted executable followed by --minimized. A
// path holding `%` is started through `env`: GLib's desktop-entry parser (what dex and the
// GNOME session use) looks for the program before it turns `%%` back into `%`, finds no
// such file and refuses the whole entry, while `env` is found and gets the path undone.
std::string autostart_exec_value(std::string_view executable);

// Why no entry can start this executable, or nullopt when one can. GLib reads an entry's
// values as UTF-8 only; and `env` would take a path holding `=` for a variable to set, so a
// path with both `%` and `=` has no form GLib accepts.
std::optional<std::string> autostart_entry_refusal(std::string_view executable);

// The whole entry file for this executable (one that autostart_entry_refusal accepts), named
// after the product.
std::string autostart_entry_text(std::string_view product_name, std::string_view executable);

// Reads an Exec value as it stands in the file back into its arguments: undoes the
// string-level escaping, splits at unquoted spaces, unquotes and turns `%%` into `%`.
// nullopt for anything malformed, and for field codes (this program never writes them).
std::optional<std::vector<std::string>> parse_exec_value(std::string_view value);

// The value of `key` in the [Desktop Entry] group, as it stands in the file (spaces
// around `=` dropped, nothing unescaped); nullopt when absent.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key);

// Whether an entry file starts this executable at login: its Exec runs this very
// executable (directly or through `env`), and the entry is neither Hidden nor switched off
// with X-GNOME-Autostart-enabled=false.
bool autostart_entry_starts(std::string_view text, std::string_view executable);

}  // namespace brenvale::platform::posix
