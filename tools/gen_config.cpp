// brenvale-gen: turns the shell configuration file, the capability files and the front-end
// folder into one C++ source file compiled into the program.
//
//   brenvale-gen --config brenvale.conf.json [--extra-asset NAME=FILE]...
//                [--sign-in-origin ORIGIN]... --output FILE.cpp
//
// On bad input it prints one line naming the file and the problem and exits with status 1.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "allow_list_resolver.h"
#include "asset_collector.h"
#include "config/url.h"
#include "config/utf8.h"
#include "generated_source.h"
#include "json_input.h"
#include "window_icon.h"

namespace {

namespace fs = std::filesystem;
using brenvale::Error;
using brenvale::Result;
using namespace brenvale::gen;
using json = nlohmann::ordered_json;

struct Options {
  // The folder holding this file is the base for the front-end folder, the capabilities folder and
  // the icon paths.
  fs::path config;
  std::vector<ExtraAsset> extras;
  std::vector<std::string> sign_in_origins;  // added to the file's list (test builds)
  fs::path output;
};

// The texts compiled in a second time, and the asset each one copies.
constexpr std::pair<const char*, const char*> kEmbeddedTexts[] = {
    {"refresh_script", "/desktop-refresh.js"},
    {"offline_watch_script", "/desktop-offline.js"},
    {"offline_ui", "/offline-ui.js"},
    {"offline_animation", "/offline.json"},
    {"lottie_player", "/lottie_light.min.js"},
};

// Arguments are consumed in pairs, so an option at the very end is reported as missing its value
// before its name is checked. A repeated --config or --output replaces the earlier value, while
// the other two options accumulate.
Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) return Error{"missing value after " + flag};
    std::string value = argv[++i];
    if (flag == "--config") {
      options.config = value;
    } else if (flag == "--output") {
      options.output = value;
    } else if (flag == "--sign-in-origin") {
      options.sign_in_origins.push_back(value);
    } else if (flag == "--extra-asset") {
      std::size_t equals = value.find('=');
      // npos is the largest size, so a value without a slash passes the last test. "a=b/c" passes
      // too, with the slash at 3 after the equals sign at 1; "x/a=b" is refused, 1 being less than
      // 3. Only the first equals sign splits, so FILE may contain more of them.
      if (equals == std::string::npos || equals == 0 || value.find('/') < equals) {
        return Error{"--extra-asset takes NAME=FILE, got " + value};
      }
      options.extras.push_back({value.substr(0, equals), value.substr(equals + 1)});
    } else {
      return Error{"unknown option " + flag};
    }
  }
  if (options.config.empty() || options.output.empty()) {
    return Error{"usage: brenvale-gen --config FILE [--extra-asset NAME=FILE]... [--sign-in-origin ORIGIN]... --output FILE"};
  }
  return options;
}

// Builds one window from its JSON object. Reading continues after a bad member, because the reader
// keeps the first problem and hands back a neutral value, so the single ok() check before the
// return covers the whole entry.
Result<brenvale::config::WindowEntry> read_window(const json& entry, const std::string& where) {
  if (!entry.is_object()) return Error{where + ": every window must be an object"};
  FieldReader r(entry, where);
  r.only({"label", "create", "url", "title", "width", "height", "minWidth", "minHeight", "center",
          "visible", "resizable", "maximizable", "minimizable", "closable", "focus", "decorations",
          "fullscreen", "maximized", "alwaysOnTop", "dragDropEnabled", "backgroundThrottling",
          "additionalBrowserArgs"});
  brenvale::config::WindowEntry w;
  w.label = r.text("label");
  // What this shell always does: it builds the window itself at set-up, hidden (start-up
  // shows it unless --minimized), and leaves files dropped on it to the page. A file that
  // asks for anything else would be silently ignored; it is refused instead.
  for (const char* key : {"create", "visible", "dragDropEnabled"}) {
    // The fallback is true, so leaving the key out is refused just like writing true. A value of
    // the wrong type reads as false and passes here, but the reader has recorded it and the check
    // at the end reports it.
    if (r.flag(key, true)) {
      return Error{where + ": \"" + key + "\" must be false: this shell builds its window itself, "
                   "hidden, and leaves drops to the page"};
    }
  }
  // From here on each fallback but those of the last two texts is the value a fresh WindowEntry
  // already holds, so an absent key leaves that default in place.
  w.url = r.text("url", w.url);
  w.title = r.text("title", w.title);
  w.width = r.number("width", w.width);
  w.height = r.number("height", w.height);
  w.min_width = r.number("minWidth", w.min_width);
  w.min_height = r.number("minHeight", w.min_height);
  w.center = r.flag("center", w.center);
  w.resizable = r.flag("resizable", w.resizable);
  w.maximizable = r.flag("maximizable", w.maximizable);
  w.minimizable = r.flag("minimizable", w.minimizable);
  w.closable = r.flag("closable", w.closable);
  w.focus = r.flag("focus", w.focus);
  w.decorations = r.flag("decorations", w.decorations);
  w.fullscreen = r.flag("fullscreen", w.fullscreen);
  w.maximized = r.flag("maximized", w.maximized);
  w.always_on_top = r.flag("alwaysOnTop", w.always_on_top);
  w.background_throttling = r.text("backgroundThrottling", "");
  // The Windows engine's command line: the engine here takes none.
  r.text("additionalBrowserArgs", "");
  if (!r.ok()) return r.error();
  return w;
}

// "scheme://host[:port]" exactly as the origin of such a URL is written.
bool is_web_origin(const std::string& text) {
  auto url = brenvale::config::parse_url(text);
  // Comparing with the URL's own origin refuses text that parses but carries more than an origin,
  // such as a path, or is spelled differently from how origin() writes it.
  return url && (url->scheme == "http" || url->scheme == "https") && url->origin() == text;
}

// Reads the document section by section and stops at the first section with a problem. Each
// section has its own reader, whose prefix makes the message say where the key belongs.
Result<brenvale::config::Configuration> read_configuration(const fs::path& file) {
  auto document = read_json_file(file);
  if (!document) return document.error();
  const json& doc = document.value();
  const std::string where = file.string();
  brenvale::config::Configuration c;

  FieldReader top(doc, where);
  top.only({"productName", "version", "identifier", "package", "build", "app", "bundle", "brenvale"});
  c.product_name = top.text("productName");
  c.version_text = top.text("version");
  c.identifier = top.text("identifier");
  const json* package = top.object("package");
  const json* build = top.object("build");
  const json* app = top.object("app");
  const json* bundle = top.object("bundle");
  const json* own = top.object("brenvale");
  // object() returns null for a missing or mistyped section and records the failure, so this check
  // must come before the pointers are dereferenced below.
  if (!top.ok()) return top.error();

  auto version = brenvale::config::SemanticVersion::parse(c.version_text);
  if (!version) return Error{where + ": \"version\" is not a semantic version: " + c.version_text};
  c.version = *version;

  FieldReader package_reader(*package, where + ": package");
  c.package_name = package_reader.text("name");
  c.description = package_reader.text("description");
  c.authors = package_reader.text("authors");
  if (!package_reader.ok()) return package_reader.error();

  FieldReader build_reader(*build, where + ": build");
  c.frontend_dist = build_reader.text("frontendDist");
  if (!build_reader.ok()) return build_reader.error();

  auto windows = app->find("windows");
  // An empty list is accepted and gives a configuration without windows. Other members of app are
  // not looked at.
  if (windows == app->end() || !windows->is_array()) return Error{where + ": app.windows must be a list"};
  for (const json& entry : *windows) {
    auto window = read_window(entry, where + ": app.windows");
    if (!window) return window.error();
    c.windows.push_back(std::move(window.value()));
  }

  // The macOS packaging values (deployment target, hardened runtime, entitlements) are for
  // a macOS build; nothing here reads them.
  FieldReader bundle_reader(*bundle, where + ": bundle");
  // There is no only() call on this reader, so further members of bundle are accepted unread.
  c.packaging.icons = bundle_reader.texts("icon");
  if (!bundle_reader.ok()) return bundle_reader.error();

  FieldReader own_reader(*own, where + ": brenvale");
  own_reader.only({"defaultPanelOrigin", "signInOrigins"});
  c.default_panel_origin = own_reader.text("defaultPanelOrigin");
  // The empty list as fallback makes this key optional, unlike defaultPanelOrigin above.
  c.sign_in_origins = own_reader.texts("signInOrigins", std::vector<std::string>{});
  if (!own_reader.ok()) return own_reader.error();
  for (const std::string& origin : c.sign_in_origins) {
    if (!is_web_origin(origin)) {
      return Error{where + ": brenvale.signInOrigins: " + origin +
                   " is not an http or https origin (scheme://host[:port], nothing after it)"};
    }
  }
  if (!c.default_panel_origin.starts_with("https://") || c.default_panel_origin.ends_with("/")) {
    return Error{where + ": brenvale.defaultPanelOrigin must be an https origin without a trailing /"};
  }
  return c;
}

// Collects everything the generated source needs. The configuration comes first because it names
// the front-end folder and the icons, and the assets come before the embedded texts, which point
// into them.
Result<GeneratedInputs> gather(const Options& options) {
  GeneratedInputs in;
  auto config = read_configuration(options.config);
  if (!config) return config.error();
  in.config = std::move(config.value());
  // Origins from the command line follow those of the file and pass the same test.
  for (const std::string& origin : options.sign_in_origins) {
    if (!is_web_origin(origin)) return Error{"--sign-in-origin " + origin + " is not an http or https origin"};
    in.config.sign_in_origins.push_back(origin);
  }
  // For a bare file name this is empty, and the paths built from it are then relative to the
  // working directory.
  const fs::path base = options.config.parent_path();

  auto assets = collect_assets(base / in.config.frontend_dist, options.extras);
  if (!assets) return assets.error();
  in.assets = std::move(assets.value());

  auto allow_list = resolve_allow_list(base / "capabilities");
  if (!allow_list) return allow_list.error();
  in.allow_list = std::move(allow_list.value());

  const std::string* icon = nullptr;
  for (const std::string& path : in.config.packaging.icons) {
    // Only the file name is compared, so the icon may be in any folder; if several entries match,
    // the last one wins. The pointer refers into in.config, whose icon list must stay unchanged
    // until the icon is decoded.
    if (fs::path(path).filename() == "32x32.png") icon = &path;
  }
  if (!icon) return Error{options.config.string() + ": bundle.icon lists no 32x32.png"};
  auto rgba = decode_window_icon(base / *icon);
  if (!rgba) return rgba.error();
  in.window_icon_rgba = std::move(rgba.value());

  for (const auto& [variable, key] : kEmbeddedTexts) {
    const CollectedAsset* found = nullptr;
    for (const CollectedAsset& asset : in.assets) {
      // The key is a C string, but asset.key is compared with it by content, not by address.
      if (asset.key == key) found = &asset;
    }
    if (!found) return Error{std::string("the asset ") + key + " is missing; it is also compiled in as text"};
    // The texts travel inside JSON strings (the offline kit), which carry only UTF-8.
    if (!brenvale::config::is_valid_utf8(found->bytes)) {
      return Error{std::string("the asset ") + key + " is not valid UTF-8 text"};
    }
    // The entry keeps a pointer to an element of in.assets, so that list must not grow or shrink
    // afterwards. Moving the whole structure keeps such pointers valid; in a copy they would still
    // point into the source's list.
    in.embedded.push_back({variable, found});
  }
  return in;
}

// Writes a sibling file and then renames it over the output, so a failed write leaves an earlier
// output as it was. Being in the same folder keeps both names on one file system, which a rename
// needs.
Result<void> write_atomically(const fs::path& output, const std::string& text) {
  fs::path temporary = output;
  temporary += ".tmp";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream in a failed state, and flushing brings out errors
    // still hidden in the buffer, so this one test covers all three. The destructor would swallow
    // them.
    if (!out.flush()) return Error{"cannot write " + temporary.string()};
  }
  std::error_code ec;
  // The error_code overload returns the failure here instead of throwing, so it reaches the user
  // as an ordinary message.
  fs::rename(temporary, output, ec);
  if (ec) return Error{"cannot write " + output.string() + ": " + ec.message()};
  return {};
}

}  // namespace

// Each stage runs only if the one before succeeded, so the output path is not touched until every
// input has been read and checked. The inputs stay alive in this function while the source text is
// made from them.
int main(int argc, char** argv) {
  auto fail = [](const Error& error) {
    std::cerr << "brenvale-gen: " << error.message << '\n';
    return 1;
  };
  auto options = parse_options(argc, argv);
  if (!options) return fail(options.error());
  auto inputs = gather(options.value());
  if (!inputs) return fail(inputs.error());
  auto written = write_atomically(options.value().output, generated_source(inputs.value()));
  if (!written) return fail(written.error());
  return 0;
}
