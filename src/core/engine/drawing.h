// How the engine draws pages, chosen at start to fit the machine: where the display's GL
// renderer is a software one (llvmpipe, softpipe, swrast...) or there is none, composited
// drawing only emulates a GPU at a high cost in memory, start-up and frames, so pages are drawn
// in software; where a GPU renders, the engine's own default (composited, accelerated) stays.
// `compositing=on|off` in BRENVALE_ENGINE decides instead, without asking the display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvale::core {

enum class Drawing {
  software,        // no compositing: drawn by the CPU, no GL needed
  engine_default,  // the engine's own choice (composited through the GPU)
  composited,      // composited always, as BRENVALE_ENGINE asked
};

struct DrawingChoice {
  Drawing drawing;
  std::string reason;  // for the log: what decided it
  bool operator==(const DrawingChoice&) const = default;
};

// Whether a GL renderer string names a renderer that draws on the CPU.
bool is_software_renderer(std::string_view renderer);

// `compositing` as BRENVALE_ENGINE set it (unset: decide from the display); `renderer` the
// display's GL renderer string, nullopt when there is none (or it was not asked for).
DrawingChoice choose_drawing(std::optional<bool> compositing,
                             const std::optional<std::string>& renderer);

}  // namespace brenvale::core
