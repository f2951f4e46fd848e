// The built-in asset table (Brotli-compressed files of the front-end folder) and the rule
// that maps a request path under the asset scheme to an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace brenvale::config {

struct AssetEntry {
  std::string_view key;   // "/" + file name
  std::string_view mime;  // "text/html", "text/javascript", ...
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;   // decompressed size in bytes
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetEntry> entries);

  // Decompressed bytes of the entry with exactly this key.
  std::optional<std::string> get(std::string_view key) const;
  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

struct ServedAsset {
  std::string key;
  std::string bytes;
  std::string mime;
};

// Maps the path of a request under the asset scheme to its entry, with the fallbacks to
// ".html", "/index.html" and the start screen. Error: "asset not found: " + path.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view url_path);

}  // namespace brenvale::config
