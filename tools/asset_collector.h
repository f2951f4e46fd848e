// Collects the front-end folder (and extra files named on the command line) into asset
// entries: key, MIME type, the bytes and their Brotli compression.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace brenvale::gen {

struct CollectedAsset {
  std::string key;   // "/" + path relative to the folder
  std::string mime;
  std::string bytes;
  std::string compressed;
};

struct ExtraAsset {
  std::string name;  // file name the asset is served under
  std::filesystem::path file;
};

// Sorted by key. Fails on an unreadable file or two files under the same key.
Result<std::vector<CollectedAsset>> collect_assets(const std::filesystem::path& folder,
                                                   const std::vector<ExtraAsset>& extras);

std::string mime_type_for(std::string_view key);

Result<std::string> brotli_compress(const std::string& bytes);

}  // namespace brenvale::gen
