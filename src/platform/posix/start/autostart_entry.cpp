/*
 * Writes and reads the text of the desktop entry that starts a program at login, without touching
 * the file. An Exec value carries two layers of escaping: writing quotes the path first and then
 * escapes the whole value for the file, and reading undoes them in the opposite order.
 * autostart_entry_starts relies on that symmetry, as the path it parses must equal, byte for byte,
 * the one given to autostart_entry_text. A change in one direction therefore needs the matching
 * change in the other.
 */
#include "platform/posix/start/autostart_entry.h"

#include "config/utf8.h"
#include "core/files/state_paths.h"

namespace brenvale::platform::posix {

namespace {

// Null gives nullopt, while a variable set to nothing stays a present, empty view, so
// core::user_folder can tell the two apart.
std::optional<std::string_view> variable(const char* value) {
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// Undoes the string-level escapes of a desktop entry value: \s \n \t \r \\.
std::optional<std::string> unescape_string_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Characters that an unquoted Exec argument may not hold.
bool is_reserved(char c) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  return reserved.find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

Result<std::string> autostart_entry_path(std::string_view product_name, const char* xdg_config_home,
                                         const char* home) {
  const auto config_home =
      core::user_folder(core::UserFolder::config, variable(xdg_config_home), variable(home));
  if (!config_home) return config_home.error();
  std::string folder = config_home.value().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // With the extra slashes gone, `/home/a/.config//` leads to `/home/a/.config/autostart/`; a bare
  // `/` is kept and gets no second slash.
  if (folder != "/") folder += '/';
  return folder + "autostart/" + std::string(product_name) + ".desktop";
}

std::string quote_exec_argument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string escape_string_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {
constexpr std::string_view kEnv = "env";
bool needs_env(std::string_view executable) { return executable.find('%') != std::string_view::npos; }
}  // namespace

// Quoting must come before the string-level escaping, which then doubles the backslashes that
// quoting added: `/opt/a$b` becomes `"/opt/a\$b"` and ends up as `"/opt/a\\$b" --minimized`. A
// path with a percent sign, `/opt/50%/app`, becomes `env "/opt/50%%/app" --minimized`.
std::string autostart_exec_value(std::string_view executable) {
  const std::string program = quote_exec_argument(executable);
  return escape_string_value((needs_env(executable) ? std::string(kEnv) + " " + program : program) +
                             " " + std::string(kMinimizedArgument));
}

std::optional<std::string> autostart_entry_refusal(std::string_view executable) {
  if (!config::is_valid_utf8(executable)) {
    return "launch at login needs a program path that is valid UTF-8; this one is not";
  }
  // `=` alone is no obstacle, because such a path is started directly, without `env`.
  if (needs_env(executable) && executable.find('=') != std::string_view::npos) {
    return "launch at login cannot start a program whose path holds both \"%\" and \"=\": " +
           std::string(executable);
  }
  return std::nullopt;
}

// The name gets only the string-level escaping, as it is not an Exec argument.
std::string autostart_entry_text(std::string_view product_name, std::string_view executable) {
  const std::string name = escape_string_value(product_name);
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + name + "\n";
  text += "Comment=Start " + name + " in the background at login\n";
  text += "Exec=" + autostart_exec_value(executable) + "\n";
  text += "Terminal=false\n";
  text += "StartupNotify=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

// A fault anywhere rejects the whole value, not just one argument. `env "/opt/50%%/app"
// --minimized` gives `env`, `/opt/50%/app` and `--minimized`.
std::optional<std::vector<std::string>> parse_exec_value(std::string_view value) {
  const auto unescaped = unescape_string_value(value);
  if (!unescaped) return std::nullopt;
  // A view into `unescaped`, which has to outlive the loop.
  const std::string_view line = *unescaped;

  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i == line.size()) return std::nullopt;
          const char next = line[i++];
          if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
          arg += next;
        } else if (c == '%') {
          // Only `%%` passes; a single `%`, as in `%U`, is a field code and rejects the value.
          if (i == line.size() || line[i] != '%') return std::nullopt;
          ++i;
          arg += '%';
        } else {
          arg += c;
        }
      }
      // A quoted argument is quoted in whole: a space or the end must follow.
      if (!closed || (i < line.size() && line[i] != ' ')) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ') {
        const char c = line[i++];
        if (c == '%') {
          if (i == line.size() || line[i] != '%') return std::nullopt;
          ++i;
          arg += '%';
        } else if (is_reserved(c)) {
          // A quote in mid-argument lands here too, so `a"b"` is malformed.
          return std::nullopt;
        } else {
          arg += c;
        }
      }
    }
    args.push_back(std::move(arg));
  }
  if (args.empty()) return std::nullopt;
  return args;
}

// The first matching line wins; later duplicates are never reached.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  bool in_main_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves `text` empty, which ends the loop after it.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // An exact match: another group header, such as `[Desktop Action new]`, turns the flag off,
      // so that its own Exec line is not taken for the main one.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(line.substr(0, eq)) != key) continue;
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    return std::string(value);
  }
  return std::nullopt;
}

// A missing switch key compares unequal to either text, so an entry without them counts as
// switched on.
bool autostart_entry_starts(std::string_view text, std::string_view executable) {
  if (desktop_entry_value(text, "Hidden") == "true") return false;
  if (desktop_entry_value(text, "X-GNOME-Autostart-enabled") == "false") return false;
  const auto exec = desktop_entry_value(text, "Exec");
  if (!exec) return false;
  const auto args = parse_exec_value(*exec);
  if (!args) return false;
  // With `env` the path must come right after it, so `env A=1 /opt/app` does not count as starting
  // `/opt/app`. Later arguments are not compared, so an entry without --minimized still counts.
  if (args->front() == kEnv && args->size() > 1) return (*args)[1] == executable;
  return args->front() == executable;
}

}  // namespace brenvale::platform::posix
