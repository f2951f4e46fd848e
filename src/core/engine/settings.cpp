/*
 * Turns one line of text into engine settings, starting from the struct's defaults and changing
 * just what the text names. resolve_engine_settings reads the environment and hands the value to
 * engine_settings_from, which cuts it into words and lets apply change a local EngineSettings for
 * each. The first word that fails ends the parse with its error, so a caller gets a complete set
 * of settings or none.
 */
#include "core/engine/settings.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace brenvale::core {
namespace {

constexpr unsigned kLargestMemoryLimit = 1u << 20;  // 1 TiB in MiB

Error bad(std::string_view word, std::string_view why) {
  return Error{std::string(kEngineVariable) + ": `" + std::string(word) + "`: " +
               std::string(why)};
}

std::optional<CacheModel> cache_model_named(std::string_view name) {
  if (name == "document-viewer") return CacheModel::document_viewer;
  if (name == "document-browser") return CacheModel::document_browser;
  if (name == "web-browser") return CacheModel::web_browser;
  return std::nullopt;
}

// Splits at the first `=`, so `cache=a=b` has the value `a=b` and is refused. A name given twice
// is no error: the later word wins, and `auto` or `default` clears what an earlier word set.
Result<void> apply(EngineSettings& settings, std::string_view word) {
  const auto eq = word.find('=');
  if (eq == std::string_view::npos) return bad(word, "expected name=value");
  const std::string_view name = word.substr(0, eq);
  const std::string_view value = word.substr(eq + 1);
  if (name == "compositing") {
    if (value == "auto") {
      settings.compositing.reset();
      return {};
    }
    if (value != "on" && value != "off") return bad(word, "expected on, off or auto");
    settings.compositing = value == "on";
  } else if (name == "cache") {
    auto model = cache_model_named(value);
    if (!model) return bad(word, "expected document-viewer, document-browser or web-browser");
    settings.cache = *model;
  } else if (name == "memory-limit") {
    if (value == "default") {
      settings.memory_limit_mib.reset();
      return {};
    }
    unsigned mib = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mib);
    // from_chars stops at the first character that is no digit, so `300MB` parses as 300 but
    // leaves `end` short of the value's end and is refused. An empty value, a sign or a number too
    // large for unsigned fails through `ec`.
    if (ec != std::errc() || end != value.data() + value.size() || mib == 0 ||
        mib > kLargestMemoryLimit) {
      return bad(word, "expected a number of MiB from 1 to 1048576, or default");
    }
    settings.memory_limit_mib = mib;
  } else {
    return bad(word, "unknown setting (compositing, cache, memory-limit)");
  }
  return {};
}

}  // namespace

Result<EngineSettings> engine_settings_from(std::optional<std::string_view> raw) {
  EngineSettings settings;
  if (!raw) return settings;
  std::string_view rest = *raw;
  constexpr std::string_view kSeparators = " \t,";
  while (true) {
    const auto begin = rest.find_first_not_of(kSeparators);
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    const auto end = rest.find_first_of(kSeparators);
    // With no separator left `end` is npos, and substr then takes all that remains.
    const std::string_view word = rest.substr(0, end);
    if (auto applied = apply(settings, word); !applied) return applied.error();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return settings;
}

Result<EngineSettings> resolve_engine_settings() {
  const char* raw = std::getenv(std::string(kEngineVariable).c_str());
  return engine_settings_from(raw ? std::optional<std::string_view>(raw) : std::nullopt);
}

}  // namespace brenvale::core
