// The argument object of a bridge call and the conversion of its members to typed values.
// Reasons read like a JSON reader's: "invalid type: string \"3\", expected u32".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/records.h"

namespace brenvale::bridge {

// Deeper bodies are refused before they are parsed.
inline constexpr int kMaxArgumentDepth = 64;

// The request body as a JSON object; an empty (or all-blank) body is an empty object.
Result<nlohmann::json> parse_argument_object(std::string_view body);

Result<std::uint32_t> to_u32(const nlohmann::json& value);
// A web app's badge: a whole count up to the largest integer a page's number holds exactly
// (2^53 - 1), or null for a badge without a count.
Result<std::optional<std::uint64_t>> to_badge_contents(const nlohmann::json& value);
Result<bool> to_bool(const nlohmann::json& value);
Result<std::string> to_text(const nlohmann::json& value);
Result<NotifyPayload> to_notify_payload(const nlohmann::json& value);

}  // namespace brenvale::bridge
