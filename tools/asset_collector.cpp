/*
 * Gathers files into memory as servable assets, each with a key, a MIME type, its raw bytes and a
 * Brotli copy. Files under the folder get their key from their relative path, extras from their
 * given name, and both go through the same loading step. The combined list is then sorted by key,
 * which also brings duplicate keys together so they can be refused. Any failure drops the whole
 * collection.
 */
#include "asset_collector.h"

#include <algorithm>

#include <brotli/encode.h>

#include "json_input.h"

namespace brenvale::gen {
namespace {

namespace fs = std::filesystem;

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

Result<CollectedAsset> load_asset(std::string key, const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return bytes.error();
  auto compressed = brotli_compress(bytes.value());
  if (!compressed) return Error{file.string() + ": " + compressed.error().message};
  CollectedAsset asset;
  // Must precede the next line, which moves the key away.
  asset.mime = mime_type_for(key);
  asset.key = std::move(key);
  asset.bytes = std::move(bytes.value());
  asset.compressed = std::move(compressed.value());
  return asset;
}

}  // namespace

// Chosen by the ending alone, with case respected, so ".PNG" falls through to the generic type.
std::string mime_type_for(std::string_view key) {
  if (ends_with(key, ".html") || ends_with(key, ".htm")) return "text/html";
  if (ends_with(key, ".js") || ends_with(key, ".mjs")) return "text/javascript";
  if (ends_with(key, ".json")) return "application/json";
  if (ends_with(key, ".png")) return "image/png";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (ends_with(key, ".ico")) return "image/x-icon";
  if (ends_with(key, ".woff2")) return "font/woff2";
  return "application/octet-stream";
}

Result<std::string> brotli_compress(const std::string& bytes) {
  // Sized to the library's upper bound so that one call suffices.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) out.resize(16);  // the bound is 0 only when it cannot be computed
  // Passed in as the buffer's capacity and overwritten with the number of bytes produced, to which
  // the buffer is trimmed afterwards.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return Error{"Brotli compression failed"};
  }
  out.resize(size);
  return out;
}

Result<std::vector<CollectedAsset>> collect_assets(const fs::path& folder,
                                                   const std::vector<ExtraAsset>& extras) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Error{"front-end folder " + folder.string() + " is missing"};
  std::vector<CollectedAsset> assets;
  // Errors while walking go into ec and end the loop, so the check after it is what tells a broken
  // listing from a finished one.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // The generic form uses forward slashes on every platform: js/app.js inside the folder becomes
    // "/js/app.js".
    std::string key = "/" + fs::relative(it->path(), folder).generic_string();
    auto asset = load_asset(std::move(key), it->path());
    if (!asset) return asset.error();
    assets.push_back(std::move(asset.value()));
  }
  if (ec) return Error{"cannot list " + folder.string() + ": " + ec.message()};
  for (const ExtraAsset& extra : extras) {
    auto asset = load_asset("/" + extra.name, extra.file);
    if (!asset) return asset.error();
    assets.push_back(std::move(asset.value()));
  }
  std::sort(assets.begin(), assets.end(),
            [](const CollectedAsset& a, const CollectedAsset& b) { return a.key < b.key; });
  // Comparing neighbours is enough because the list is sorted. This also catches an extra whose
  // name matches a file at the top of the folder.
  for (std::size_t i = 1; i < assets.size(); ++i) {
    if (assets[i].key == assets[i - 1].key) return Error{"two assets under the key " + assets[i].key};
  }
  return assets;
}

}  // namespace brenvale::gen
