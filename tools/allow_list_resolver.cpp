/*
 * Turns a folder of JSON capability files into a map from command name to the grants that permit
 * it. All permission manifests are loaded first into a map keyed by manifest name, because
 * capabilities refer to permissions and sets through it. Each capability then expands its
 * references into one pool of allowed and denied commands, subtracts the denied ones and appends a
 * grant per window and context to the shared list. The first error ends the whole run and is
 * returned with the file it came from, so no partial list reaches the caller.
 */
#include "allow_list_resolver.h"

#include <algorithm>
#include <set>

#include "config/url_pattern.h"
#include "json_input.h"

namespace brenvale::gen {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A permission may fill both lists; they stay apart until a whole capability has been expanded.
struct Permission {
  std::vector<std::string> allow;  // command names as invoked (with the manifest's prefix)
  std::vector<std::string> deny;
};

// One facility's permissions and sets. The shell's own manifest has the empty name: its
// permissions are referred to by bare identifier.
struct Manifest {
  std::string name;
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;  // "default" included when present
};

// Looks at direct children only. A folder that cannot be opened gives an empty list, not an error,
// so callers decide whether that is acceptable.
std::vector<fs::path> json_files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the order of grants, and the choice of which
  // error is reported first, the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

Result<Manifest> load_manifest(const fs::path& file) {
  auto document = read_json_file(file);
  if (!document) return document.error();
  const json& doc = document.value();
  FieldReader reader(doc, file.string());
  reader.only({"manifest", "commandPrefix", "description", "default", "permissions", "sets"});
  Manifest manifest;
  // Read by hand because three forms are accepted: a string, null and no member at all. The last
  // two both give the empty name of the shell's own manifest.
  const json* name = nullptr;
  if (auto it = doc.find("manifest"); it != doc.end()) name = &*it;
  if (name && !name->is_null() && !name->is_string()) {
    return Error{file.string() + ": \"manifest\" must be a name or null"};
  }
  manifest.name = name && name->is_string() ? name->get<std::string>() : "";
  std::string prefix = reader.text("commandPrefix", "");
  if (!reader.ok()) return reader.error();

  // The lookup on a const document requires the key to exist, hence the contains test first.
  const json* permissions = doc.contains("permissions") ? &doc["permissions"] : nullptr;
  if (!permissions || !permissions->is_array()) {
    return Error{file.string() + ": \"permissions\" must be a list"};
  }
  for (const json& item : *permissions) {
    if (!item.is_object()) return Error{file.string() + ": every permission must be an object"};
    FieldReader permission_reader(item, file.string());
    permission_reader.only({"identifier", "description", "commands"});
    std::string identifier = permission_reader.text("identifier");
    permission_reader.text("description", "");
    const json* commands = permission_reader.object("commands");
    // Has to come before commands is dereferenced below.
    if (!permission_reader.ok()) return permission_reader.error();
    FieldReader command_reader(*commands, file.string() + ": permission " + identifier);
    command_reader.only({"allow", "deny"});
    Permission permission;
    // The prefix is joined on here, so everything later compares full command names: prefix "p|"
    // and command "listen" are stored as "p|listen".
    for (const std::string& command : command_reader.texts("allow", std::vector<std::string>{})) {
      permission.allow.push_back(prefix + command);
    }
    for (const std::string& command : command_reader.texts("deny", std::vector<std::string>{})) {
      permission.deny.push_back(prefix + command);
    }
    if (!command_reader.ok()) return command_reader.error();
    // emplace keeps the existing entry and reports false for a repeated identifier. The identifier
    // is copied, not moved, so it is still there for the message.
    if (!manifest.permissions.emplace(identifier, std::move(permission)).second) {
      return Error{file.string() + ": permission " + identifier + " is defined twice"};
    }
  }

  if (const json* defaults = reader.object("default", false)) {
    FieldReader default_reader(*defaults, file.string() + ": default set");
    // Stored as an ordinary set, so a reference ending in "default" needs no special handling in
    // expand. Because it goes in first, an entry in "sets" that is also called "default" is
    // refused as a duplicate.
    manifest.sets["default"] = default_reader.texts("permissions");
    if (!default_reader.ok()) return default_reader.error();
  }
  if (auto it = doc.find("sets"); it != doc.end()) {
    if (!it->is_array()) return Error{file.string() + ": \"sets\" must be a list"};
    for (const json& item : *it) {
      if (!item.is_object()) return Error{file.string() + ": every set must be an object"};
      FieldReader set_reader(item, file.string());
      set_reader.only({"identifier", "description", "permissions"});
      std::string identifier = set_reader.text("identifier");
      set_reader.text("description", "");
      std::vector<std::string> members = set_reader.texts("permissions");
      if (!set_reader.ok()) return set_reader.error();
      if (!manifest.sets.emplace(identifier, std::move(members)).second) {
        return Error{file.string() + ": set " + identifier + " is defined twice"};
      }
    }
  }
  // "default" was read through this reader after the earlier check, so its outcome is tested here.
  if (!reader.ok()) return reader.error();
  return manifest;
}

// Sets, because several references may bring in the same command and it must yield its grants only
// once per capability.
struct Expansion {
  std::set<std::string> allowed;
  std::set<std::string> denied;
};

// Adds what one permission or set of `manifest` allows and denies. `depth` stops sets that
// name each other in a circle.
Result<void> expand(const Manifest& manifest, const std::string& identifier, Expansion& out,
                    int depth = 0) {
  const std::string shown = manifest.name.empty() ? identifier : manifest.name + ":" + identifier;
  // The reference itself has depth 0, so 16 levels of nesting are followed and the seventeenth
  // ends the recursion.
  if (depth > 16) return Error{"permission set " + shown + " refers to itself"};
  // Permissions are searched before sets, so a permission hides a set with the same identifier.
  if (auto it = manifest.permissions.find(identifier); it != manifest.permissions.end()) {
    out.allowed.insert(it->second.allow.begin(), it->second.allow.end());
    out.denied.insert(it->second.deny.begin(), it->second.deny.end());
    return {};
  }
  if (auto it = manifest.sets.find(identifier); it != manifest.sets.end()) {
    for (const std::string& member : it->second) {
      // Members are looked up in the same manifest by their bare identifier; a set cannot reach
      // into another manifest.
      auto expanded = expand(manifest, member, out, depth + 1);
      if (!expanded) return expanded;
    }
    return {};
  }
  return Error{"unknown permission " + shown};
}

// "core:event:allow-listen" → manifest "core:event", identifier "allow-listen";
// a bare identifier belongs to the shell's own manifest.
Result<void> expand_reference(const std::map<std::string, Manifest>& manifests,
                              const std::string& reference, Expansion& out) {
  // Splits at the last colon, since manifest names may contain colons themselves.
  std::size_t colon = reference.rfind(':');
  std::string manifest_name = colon == std::string::npos ? "" : reference.substr(0, colon);
  std::string identifier = colon == std::string::npos ? reference : reference.substr(colon + 1);
  auto manifest = manifests.find(manifest_name);
  if (manifest == manifests.end()) {
    return Error{"unknown permission " + reference + " (no manifest " +
                 (manifest_name.empty() ? std::string("of the shell's own") : manifest_name) + ")"};
  }
  return expand(manifest->second, identifier, out);
}

// The list is touched only after every field is checked and every reference expanded, so a failing
// capability adds nothing to it.
Result<void> add_capability(const fs::path& file, const std::map<std::string, Manifest>& manifests,
                            ResolvedAllowList& list) {
  auto document = read_json_file(file);
  if (!document) return document.error();
  const json& doc = document.value();
  FieldReader reader(doc, file.string());
  reader.only({"identifier", "description", "local", "windows", "webviews", "remote", "permissions",
               "platforms"});
  reader.text("identifier");
  reader.text("description", "");
  bool local = reader.flag("local", true);
  std::vector<std::string> windows = reader.texts("windows");
  std::vector<std::string> webviews = reader.texts("webviews", std::vector<std::string>{});
  std::vector<std::string> references = reader.texts("permissions");
  std::vector<std::string> urls;
  if (const json* remote = reader.object("remote", false)) {
    FieldReader remote_reader(*remote, file.string() + ": remote");
    remote_reader.only({"urls"});
    urls = remote_reader.texts("urls");
    if (!remote_reader.ok()) return remote_reader.error();
  }
  if (!reader.ok()) return reader.error();
  if (!webviews.empty()) return Error{file.string() + ": webview restrictions are not supported"};
  if (windows.empty()) return Error{file.string() + ": \"windows\" names no window"};
  for (const std::string& url : urls) {
    if (!config::UrlPattern::parse(url)) {
      return Error{file.string() + ": remote URL " + url + " is not of the form origin/*"};
    }
  }

  Expansion expansion;
  for (const std::string& reference : references) {
    auto expanded = expand_reference(manifests, reference, expansion);
    if (!expanded) return Error{file.string() + ": " + expanded.error().message};
  }
  for (const std::string& command : expansion.allowed) {
    // The denied set belongs to this capability alone; it does not remove grants that another
    // capability gives for the same command.
    if (expansion.denied.count(command)) continue;  // a deny always wins
    std::vector<ResolvedGrant>& grants = list[command];
    for (const std::string& window : windows) {
      // Local and remote use get separate grants. Two windows with local set and one URL give four
      // grants per command.
      if (local) grants.push_back({true, "", window});
      for (const std::string& url : urls) grants.push_back({false, url, window});
    }
  }
  return {};
}

}  // namespace

Result<ResolvedAllowList> resolve_allow_list(const fs::path& capability_dir) {
  std::map<std::string, Manifest> manifests;
  // A missing permissions folder leaves the map empty, and any reference in a capability then
  // fails as unknown.
  for (const fs::path& file : json_files_in(capability_dir / "permissions")) {
    auto manifest = load_manifest(file);
    if (!manifest) return manifest.error();
    // Copied out before the manifest is moved into the map, because the name serves as the key and
    // is needed again for the message.
    std::string name = manifest.value().name;
    if (!manifests.emplace(name, std::move(manifest.value())).second) {
      return Error{file.string() + ": a second manifest named \"" + name + "\""};
    }
  }
  std::vector<fs::path> capabilities = json_files_in(capability_dir);
  if (capabilities.empty()) return Error{"no capability file in " + capability_dir.string()};
  ResolvedAllowList list;
  for (const fs::path& file : capabilities) {
    auto added = add_capability(file, manifests, list);
    if (!added) return added.error();
  }
  return list;
}

}  // namespace brenvale::gen
