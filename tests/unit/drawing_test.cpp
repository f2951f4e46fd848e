/*
 * Checks how the way of drawing is chosen from two inputs: an optional on/off setting and the name
 * of the display's GL renderer. The first table leaves the setting out, so the renderer alone
 * decides. The second adds the setting, which wins whenever it is present, and also compares the
 * sentence that explains the choice. Both go through the same function, so a change to how
 * renderers are recognised can show up in either table.
 */
#include <gtest/gtest.h>

#include "core/engine/drawing.h"

namespace brenvale::core {
namespace {

struct RendererCase {
  const char* name;
  std::optional<std::string> renderer;  // the display's GL renderer; nullopt: none
  Drawing drawing;
};

class DrawingFromRenderer : public ::testing::TestWithParam<RendererCase> {};

TEST_P(DrawingFromRenderer, SoftwareRenderersAndNoneDrawInSoftware) {
  const RendererCase& c = GetParam();
  // Looks at the drawing alone; the wording of the reason is left to the second table.
  EXPECT_EQ(choose_drawing(std::nullopt, c.renderer).drawing, c.drawing);
}

// A software renderer is recognised anywhere in the text and in any case, since zink and virgl
// wrap the name of the renderer beneath them: "virgl (LLVMPIPE ...)" is software, while virgl over
// an Intel GPU is not. The match must not be as loose as "LLVM", which the Radeon row also
// contains. An empty or blank name counts as no renderer.
INSTANTIATE_TEST_SUITE_P(
    Renderers, DrawingFromRenderer,
    ::testing::Values(
        RendererCase{"Llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", Drawing::software},
        RendererCase{"Softpipe", "softpipe", Drawing::software},
        RendererCase{"Swrast", "swrast", Drawing::software},
        RendererCase{"ClassicSoftwareRasterizer", "Software Rasterizer", Drawing::software},
        RendererCase{"ZinkOnLavapipe",
                     "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))",
                     Drawing::software},
        RendererCase{"VirglOnHostLlvmpipe", "virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))",
                     Drawing::software},
        RendererCase{"NoRenderer", std::nullopt, Drawing::software},
        RendererCase{"EmptyRenderer", "", Drawing::software},
        RendererCase{"BlankRenderer", "  ", Drawing::software},
        RendererCase{"IntelMesa", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Drawing::engine_default},
        // LLVM compiles shaders for this GPU: a hardware renderer all the same.
        RendererCase{"AmdRadeonsi", "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
                     Drawing::engine_default},
        RendererCase{"NvidiaProprietary", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", Drawing::engine_default},
        RendererCase{"Nouveau", "NV134", Drawing::engine_default},
        RendererCase{"VirglOnHostGpu", "virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", Drawing::engine_default}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingCase {
  const char* name;
  // Three states: true and false force the choice, and nullopt leaves it to the renderer.
  std::optional<bool> compositing;
  std::optional<std::string> renderer;
  DrawingChoice choice;
};

class DrawingAsSet : public ::testing::TestWithParam<SettingCase> {};

TEST_P(DrawingAsSet, TheVariableDecidesOverTheRendererAndTheReasonSaysWhy) {
  const SettingCase& c = GetParam();
  // Compares drawing and reason together, so rewording a reason means changing its row.
  EXPECT_EQ(choose_drawing(c.compositing, c.renderer), c.choice);
}

// A forced choice names the variable and does not mention the renderer; compositing stays on even
// with no GL at all. Without the setting, the reason quotes the renderer's name in full, or says
// that there is none.
INSTANTIATE_TEST_SUITE_P(
    Settings, DrawingAsSet,
    ::testing::Values(
        SettingCase{"OffOverAGpu", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
                    {Drawing::software, "in software, as BRENVALE_ENGINE says"}},
        SettingCase{"OnOverLlvmpipe", true, "llvmpipe (LLVM 15.0.6, 256 bits)",
                    {Drawing::composited, "composited, as BRENVALE_ENGINE says"}},
        SettingCase{"OnWithoutGl", true, std::nullopt,
                    {Drawing::composited, "composited, as BRENVALE_ENGINE says"}},
        SettingCase{"UnsetLlvmpipe", std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)",
                    {Drawing::software,
                     "in software: the display's GL renderer is llvmpipe (LLVM 15.0.6, 256 bits)"}},
        SettingCase{"UnsetNone", std::nullopt, std::nullopt,
                    {Drawing::software, "in software: the display offers no GL renderer"}},
        SettingCase{"UnsetGpu", std::nullopt, "NV134",
                    {Drawing::engine_default,
                     "as the engine chooses: the display's GL renderer is NV134"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::core
