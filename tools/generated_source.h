// Writes the generated C++ file: the configuration record, the asset table, the script-hash
// list, the resolved allow-list, the default window icon and the embedded texts.
#pragma once

#include <string>
#include <vector>

#include "allow_list_resolver.h"
#include "asset_collector.h"
#include "config/config.h"

namespace brenvale::gen {

// A text compiled in a second time, uncompressed: the variable in brenvale::embedded and
// the asset it copies.
struct EmbeddedText {
  std::string variable;
  const CollectedAsset* asset = nullptr;
};

struct GeneratedInputs {
  config::Configuration config;
  std::vector<CollectedAsset> assets;
  ResolvedAllowList allow_list;
  std::string window_icon_rgba;  // 32 * 32 * 4 bytes
  std::vector<EmbeddedText> embedded;
};

std::string generated_source(const GeneratedInputs& inputs);

}  // namespace brenvale::gen
