// Resolves the capability files against the permission manifests into the allow-list:
// every command a capability grants, with one grant per execution context and window.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"

namespace brenvale::gen {

struct ResolvedGrant {
  bool local = false;
  std::string url_pattern;
  std::string window;
};

using ResolvedAllowList = std::map<std::string, std::vector<ResolvedGrant>>;

// capability_dir holds the capability files (*.json) and permissions/ the manifests.
Result<ResolvedAllowList> resolve_allow_list(const std::filesystem::path& capability_dir);

}  // namespace brenvale::gen
