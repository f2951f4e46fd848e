// How the web engine is set up: the program's defaults, and BRENVALE_ENGINE to try others
// (bench/engine measures them) or to turn one off on a machine where it misbehaves.
//
//   BRENVALE_ENGINE="compositing=on cache=document-viewer memory-limit=300"
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"

namespace brenvale::core {

inline constexpr std::string_view kEngineVariable = "BRENVALE_ENGINE";

// The engine's cache models, from the least memory to the most.
enum class CacheModel { document_viewer, document_browser, web_browser };

struct EngineSettings {
  // Composited (GPU) drawing on or off; unset: chosen at start from the display's GL renderer
  // (core/engine/drawing.h).
  std::optional<bool> compositing;
  CacheModel cache = CacheModel::web_browser;
  // The web process's memory limit in MiB, from which the engine frees its caches; unset:
  // the engine's own (a share of the machine's memory).
  std::optional<unsigned> memory_limit_mib;

  bool operator==(const EngineSettings&) const = default;
};

// Settings from the variable's value (unset: the defaults). Words are separated by spaces or
// commas; a word that is not `name=value` with a known name and value is an error.
Result<EngineSettings> engine_settings_from(std::optional<std::string_view> raw);

// Reads the environment.
Result<EngineSettings> resolve_engine_settings();

}  // namespace brenvale::core
