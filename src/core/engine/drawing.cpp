/*
 * Picks how pages are drawn and words the reason for the log. An explicit compositing setting
 * wins; otherwise a missing or blank renderer name, or one containing a known CPU renderer's name,
 * means software. Whatever remains is left to the engine.
 */
#include "core/engine/drawing.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/engine/settings.h"

namespace brenvale::core {
namespace {

// Mesa's CPU renderers as they name themselves (also inside a layered driver's name, such as
// zink or virgl running on llvmpipe or lavapipe).
constexpr std::array<std::string_view, 5> kSoftwareRenderers = {
    "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"};

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for most negative values, which
  // a plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  const std::string name = lower(renderer);
  // Only the renderer's name is lowered, so table entries must be lower case to match.
  return std::any_of(kSoftwareRenderers.begin(), kSoftwareRenderers.end(),
                     [&](std::string_view soft) { return name.find(soft) != std::string::npos; });
}

DrawingChoice choose_drawing(std::optional<bool> compositing,
                             const std::optional<std::string>& renderer) {
  const std::string variable(kEngineVariable);
  if (compositing) {
    return *compositing
               ? DrawingChoice{Drawing::composited, "composited, as " + variable + " says"}
               : DrawingChoice{Drawing::software, "in software, as " + variable + " says"};
  }
  // A blank string counts as no renderer; this check must come before the dereferences below.
  if (!renderer || renderer->find_first_not_of(" \t") == std::string::npos) {
    return {Drawing::software, "in software: the display offers no GL renderer"};
  }
  if (is_software_renderer(*renderer)) {
    return {Drawing::software, "in software: the display's GL renderer is " + *renderer};
  }
  return {Drawing::engine_default, "as the engine chooses: the display's GL renderer is " + *renderer};
}

}  // namespace brenvale::core
