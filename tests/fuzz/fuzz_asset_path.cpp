// A request path under the asset scheme, as a page or a link can write it, mapped to the
// entry that is served.
//
// Input: the URL path, raw bytes (percent escapes are the program's to decode).
#include <cstdint>
#include <memory>
#include <string>

#include "config/config.h"
#include "config/utf8.h"
#include "fuzz_input.h"

namespace {

using namespace brenvale;
using brenvale::fuzz::check;

const config::AssetTable& table() {
  static const std::unique_ptr<const config::Materialised> instance = config::materialise();
  return instance->assets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = fuzz::as_text(data, size);
  const config::AssetTable& assets = table();

  auto served = config::serve_asset(assets, path);
  // The start screen is the last fallback and always exists, so every path is answered.
  check(served.ok(), "every path is answered");
  const config::AssetEntry* entry = assets.find(served.value().key);
  check(entry != nullptr, "the served key is a key of the table");
  check(served.value().bytes.size() == entry->size, "the whole entry is served");
  check(served.value().mime == entry->mime, "the entry's own type is served");

  // A path that is exactly a key, with nothing to decode or trim, is served as itself.
  if (assets.find(path) && path.find('%') == std::string_view::npos && !path.ends_with('/')) {
    check(served.value().key == path, "an exact key is served as itself");
  }
  return 0;
}
