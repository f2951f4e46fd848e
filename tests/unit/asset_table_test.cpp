#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/assets.h"
#include "config/config.h"

namespace brenvale::config {
namespace {

namespace fs = std::filesystem;

const Materialised& built() {
  static const auto materialised = materialise();
  return *materialised;
}

const AssetTable& table() { return built().assets; }

// Where the build took each served file from.
fs::path source_of(std::string_view key) {
  const fs::path root = BRENVALE_SOURCE_DIR;
  if (key == "/lottie_light.min.js") return root / "node_modules/lottie-web/build/player/lottie_light.min.js";
  return root / "shell" / std::string(key.substr(1));
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(AssetTable, HoldsTheSevenFilesOfTheFrontEnd) {
  std::vector<std::string> keys;
  for (const AssetEntry& entry : table().entries()) keys.emplace_back(entry.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"/desktop-offline.js", "/desktop-refresh.js", "/index.html",
                                             "/logo.png", "/lottie_light.min.js", "/offline-ui.js",
                                             "/offline.json"}));
}

TEST(AssetTable, EveryEntryDecompressesToItsFileByteForByte) {
  for (const AssetEntry& entry : table().entries()) {
    SCOPED_TRACE(std::string(entry.key));
    const std::string expected = file_bytes(source_of(entry.key));
    ASSERT_FALSE(expected.empty());
    std::optional<std::string> bytes = table().get(entry.key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, expected);
    EXPECT_EQ(entry.size, expected.size());
    EXPECT_LT(entry.compressed.size(), expected.size());
  }
}

TEST(AssetTable, ServesEachTypeOfFileWithItsMimeType) {
  struct Case {
    const char* key;
    const char* mime;
  } cases[] = {{"/index.html", "text/html"},           {"/desktop-refresh.js", "text/javascript"},
               {"/desktop-offline.js", "text/javascript"}, {"/offline-ui.js", "text/javascript"},
               {"/offline.json", "application/json"},  {"/lottie_light.min.js", "text/javascript"},
               {"/logo.png", "image/png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const AssetEntry* entry = table().find(c.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mime, c.mime);
  }
}

TEST(AssetTable, GetNeedsTheExactKey) {
  EXPECT_FALSE(table().get("index.html").has_value());
  EXPECT_FALSE(table().get("/INDEX.html").has_value());
  EXPECT_FALSE(table().get("/index.html/").has_value());
  EXPECT_TRUE(table().get("/index.html").has_value());
}

struct ServeCase {
  const char* name;
  const char* path;
  const char* served_key;
};

class ServeAsset : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeAsset, AnswersWithTheEntryTheFallbacksReach) {
  const ServeCase& c = GetParam();
  auto served = serve_asset(table(), c.path);
  ASSERT_TRUE(served.ok()) << served.error().message;
  EXPECT_EQ(served.value().key, c.served_key);
  EXPECT_EQ(served.value().bytes, file_bytes(source_of(c.served_key)));
  EXPECT_EQ(served.value().mime, table().find(c.served_key)->mime);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServeAsset,
    ::testing::Values(ServeCase{"BareOrigin", "", "/index.html"},
                      ServeCase{"Root", "/", "/index.html"},
                      ServeCase{"StartScreen", "/index.html", "/index.html"},
                      ServeCase{"WithoutLeadingSlash", "index.html", "/index.html"},
                      ServeCase{"HtmlSuffixAdded", "/index", "/index.html"},
                      ServeCase{"NoEntryFallsBackToStartScreen", "/offline", "/index.html"},
                      ServeCase{"PercentEscapeDecoded", "/offline%2Dui.js", "/offline-ui.js"},
                      ServeCase{"LowerCaseEscapeDecoded", "/offline%2dui.js", "/offline-ui.js"},
                      ServeCase{"OneTrailingSlashDropped", "/offline-ui.js/", "/offline-ui.js"},
                      ServeCase{"MissingFileGetsStartScreen", "/missing.js", "/index.html"},
                      ServeCase{"DotSegmentsAreNoEscape", "/../brenvale.conf.json", "/index.html"},
                      ServeCase{"Player", "/lottie_light.min.js", "/lottie_light.min.js"},
                      ServeCase{"Image", "/logo.png", "/logo.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// A table of our own, for what the built-in one cannot show.
class HandMadeTable : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
  }

  std::vector<std::uint8_t> good_ = compress("console.log('hello');");
  std::vector<std::uint8_t> truncated_ = std::vector<std::uint8_t>(good_.begin(), good_.end() - 2);
  std::vector<AssetEntry> entries_ = {
      {"/app.js", "text/javascript", good_, 21},
      {"/broken.js", "text/javascript", truncated_, 21},
  };
  AssetTable table_{entries_};
};

TEST_F(HandMadeTable, WithoutAStartScreenAMissingPathIsNotFound) {
  auto served = serve_asset(table_, "/nothing%20here.js");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().message, "asset not found: nothing here.js");
}

TEST_F(HandMadeTable, ServesAnEntryThatExists) {
  auto served = serve_asset(table_, "/app.js");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served.value().bytes, "console.log('hello');");
}

TEST_F(HandMadeTable, ADamagedEntryIsAnErrorNotGarbage) {
  EXPECT_FALSE(table_.get("/broken.js").has_value());
  EXPECT_FALSE(serve_asset(table_, "/broken.js").ok());
}

}  // namespace
}  // namespace brenvale::config
