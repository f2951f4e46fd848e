/*
 * Resolves a request path to a built-in file: one trailing slash goes, escapes are decoded, and
 * candidate keys are tried in order until the table has one, which is then decompressed.
 */
#include "config/assets.h"
#include "config/url.h"
#include "config/utf8.h"

namespace brenvale::config {
namespace {

std::string key_for(std::string_view path) {
  return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

}  // namespace

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view url_path) {
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(url_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // For "/about" the order is /about, /about.html, /about/index.html, /index.html; the exact name
  // must come first.
  const std::string candidates[] = {key_for(path), key_for(path + ".html"),
                                    key_for(path + "/index.html"), key_for("index.html")};
  for (const std::string& key : candidates) {
    const AssetEntry* entry = table.find(key);
    if (!entry) continue;
    std::optional<std::string> bytes = table.get(key);
    // Data that fails to decompress is an error at once, with no further fallback.
    if (!bytes) return Error{"asset could not be decompressed: " + key};
    return ServedAsset{key, std::move(*bytes), std::string(entry->mime)};
  }
  return Error{"asset not found: " + path};
}

}  // namespace brenvale::config
