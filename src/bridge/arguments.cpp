#include "bridge/arguments.h"

#include <limits>

namespace brenvale::bridge {
namespace {

using nlohmann::json;

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// What a value is, as the reasons name it: string "3", integer `-1`, floating point `2.5`...
std::string unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + dump(value) + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + dump(value) + "`";
    case json::value_t::number_float: return "floating point `" + dump(value) + "`";
    case json::value_t::string: return "string " + dump(value);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

Error invalid_type(const json& value, std::string_view expected) {
  return Error{"invalid type: " + unexpected(value) + ", expected " + std::string(expected)};
}

// Whether brackets nest deeper than `limit` anywhere outside strings.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the reason.
std::string reason_of(const json::exception& error) {
  std::string_view what = error.what();
  if (what.starts_with('[')) {
    std::size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

Result<json> parse_argument_object(std::string_view body) {
  if (is_blank(body)) return json::object();
  if (nests_deeper_than(body, kMaxArgumentDepth)) {
    return Error{"recursion limit exceeded: nested deeper than " + std::to_string(kMaxArgumentDepth)};
  }
  json value;
  try {
    value = json::parse(body);
  } catch (const json::exception& error) {
    return Error{reason_of(error)};
  }
  if (!value.is_object()) return invalid_type(value, "a JSON object of arguments");
  return value;
}

Result<std::uint32_t> to_u32(const json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) {
      return Error{"invalid value: " + unexpected(value) + ", expected u32"};
    }
    return static_cast<std::uint32_t>(number);
  }
  if (value.is_number_integer()) {
    // Signed here means negative: non-negative integers are parsed as unsigned.
    auto number = value.get<std::int64_t>();
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
      return Error{"invalid value: " + unexpected(value) + ", expected u32"};
    }
    return static_cast<std::uint32_t>(number);
  }
  return invalid_type(value, "u32");
}

Result<std::optional<std::uint64_t>> to_badge_contents(const json& value) {
  constexpr std::uint64_t kLargest = (std::uint64_t{1} << 53) - 1;
  constexpr std::string_view kExpected = "a count from 0 to 9007199254740991, or null";
  if (value.is_null()) return std::optional<std::uint64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kLargest) {
    return std::optional<std::uint64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    return std::optional<std::uint64_t>(0);  // -0
  }
  if (value.is_number_integer() || value.is_number_unsigned()) {
    return Error{"invalid value: " + unexpected(value) + ", expected " + std::string(kExpected)};
  }
  return invalid_type(value, kExpected);
}

Result<bool> to_bool(const json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Result<std::string> to_text(const json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<NotifyPayload> to_notify_payload(const json& value) {
  if (!value.is_object()) return invalid_type(value, "struct NotifyPayload");
  NotifyPayload payload;
  auto title = value.find("title");
  if (title == value.end()) return Error{"missing field `title`"};
  auto title_text = to_text(*title);
  if (!title_text) return title_text.error();
  payload.title = std::move(title_text.value());

  if (auto body = value.find("body"); body != value.end()) {
    auto text = to_text(*body);
    if (!text) return text.error();
    payload.body = std::move(text.value());
  }
  if (auto route = value.find("route"); route != value.end() && !route->is_null()) {
    auto text = to_text(*route);
    if (!text) return text.error();
    payload.route = std::move(text.value());
  }
  if (auto urgent = value.find("urgent"); urgent != value.end()) {
    auto flag = to_bool(*urgent);
    if (!flag) return flag.error();
    payload.urgent = flag.value();
  }
  return payload;
}

}  // namespace brenvale::bridge
