// Reading the generator's JSON inputs with messages that name the file and the key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace brenvale::gen {

Result<std::string> read_file(const std::filesystem::path& path);
Result<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path);

// Reads typed members of one JSON object; the first problem is kept and reported by error().
class FieldReader {
 public:
  FieldReader(const nlohmann::ordered_json& object, std::string where);

  std::string text(std::string_view key, std::optional<std::string> fallback = std::nullopt);
  bool flag(std::string_view key, std::optional<bool> fallback = std::nullopt);
  double number(std::string_view key, std::optional<double> fallback = std::nullopt);
  std::vector<std::string> texts(std::string_view key,
                                 std::optional<std::vector<std::string>> fallback = std::nullopt);
  const nlohmann::ordered_json* object(std::string_view key, bool required = true);
  // Fails when the object has a member outside `known`.
  void only(std::initializer_list<std::string_view> known);

  bool ok() const { return !error_; }
  const Error& error() const { return *error_; }

 private:
  const nlohmann::ordered_json* member(std::string_view key, bool required);
  void fail(std::string message);

  const nlohmann::ordered_json& object_;
  std::string where_;
  std::optional<Error> error_;
};

}  // namespace brenvale::gen
