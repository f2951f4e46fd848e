/*
 * Loads files and JSON documents, and reads typed members out of one JSON object. The typed
 * readers look a key up through member(), check its type and record a problem through fail(). They
 * never stop the caller: after a problem they return an empty or zero value, so a caller reads all
 * it needs and then must test ok() before using the results.
 */
#include "json_input.h"

#include <fstream>
#include <sstream>

namespace brenvale::gen {

using json = nlohmann::ordered_json;

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file sets the failure bit on the string stream, not on the input, so it is returned
  // as an empty string rather than as an error.
  if (in.bad()) return Error{"cannot read " + path.string()};
  return bytes.str();
}

Result<json> read_json_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return text.error();
  json document;
  try {
    document = json::parse(text.value());
  } catch (const json::parse_error& e) {
    return Error{path.string() + ": not valid JSON: " + e.what()};
  }
  if (!document.is_object()) return Error{path.string() + ": expected a JSON object at the top"};
  return document;
}

// The object is held by reference and must outlive the reader.
FieldReader::FieldReader(const json& object, std::string where)
    : object_(object), where_(std::move(where)) {}

// Later problems are dropped, so the message names the first one met in reading order.
void FieldReader::fail(std::string message) {
  if (!error_) error_ = Error{where_ + ": " + std::move(message)};
}

// A member whose value is JSON null counts as present, so it fails the type check instead of
// taking the fallback.
const json* FieldReader::member(std::string_view key, bool required) {
  auto it = object_.find(key);
  if (it == object_.end()) {
    if (required) fail("missing \"" + std::string(key) + "\"");
    return nullptr;
  }
  return &*it;
}

std::string FieldReader::text(std::string_view key, std::optional<std::string> fallback) {
  // Passing no fallback is what makes a key required.
  const json* value = member(key, !fallback);
  if (!value) return fallback.value_or("");
  if (!value->is_string()) {
    fail("\"" + std::string(key) + "\" must be a string");
    return {};
  }
  return value->get<std::string>();
}

bool FieldReader::flag(std::string_view key, std::optional<bool> fallback) {
  const json* value = member(key, !fallback);
  if (!value) return fallback.value_or(false);
  if (!value->is_boolean()) {
    fail("\"" + std::string(key) + "\" must be true or false");
    return false;
  }
  return value->get<bool>();
}

double FieldReader::number(std::string_view key, std::optional<double> fallback) {
  const json* value = member(key, !fallback);
  if (!value) return fallback.value_or(0);
  if (!value->is_number()) {
    fail("\"" + std::string(key) + "\" must be a number");
    return 0;
  }
  return value->get<double>();
}

std::vector<std::string> FieldReader::texts(std::string_view key,
                                            std::optional<std::vector<std::string>> fallback) {
  const json* value = member(key, !fallback);
  if (!value) return fallback.value_or(std::vector<std::string>{});
  std::vector<std::string> result;
  if (!value->is_array()) {
    fail("\"" + std::string(key) + "\" must be a list of strings");
    return result;
  }
  for (const json& item : *value) {
    if (!item.is_string()) {
      fail("\"" + std::string(key) + "\" must be a list of strings");
      // One item of the wrong type discards the items already read.
      return {};
    }
    result.push_back(item.get<std::string>());
  }
  return result;
}

const json* FieldReader::object(std::string_view key, bool required) {
  const json* value = member(key, required);
  if (value && !value->is_object()) {
    fail("\"" + std::string(key) + "\" must be an object");
    return nullptr;
  }
  // Null without a recorded error means an optional member is absent.
  return value;
}

void FieldReader::only(std::initializer_list<std::string_view> known) {
  // Members are visited in file order, which ordered_json keeps, so the first unknown key in the
  // file is the one reported.
  for (auto it = object_.begin(); it != object_.end(); ++it) {
    bool listed = false;
    for (std::string_view name : known) listed = listed || name == it.key();
    if (!listed) fail("unknown key \"" + it.key() + "\"");
  }
}

}  // namespace brenvale::gen
