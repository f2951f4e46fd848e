// Writes JSON text for the bridge's records: strings escaped as JSON requires, nothing else.
// The offline kit is about 186 kB of script per call, so runs of plain bytes are copied whole.
#pragma once

#include <string>
#include <string_view>

namespace brenvale::bridge {

// How characters beyond ASCII are written: as they are (UTF-8), or as \u escapes, so that the
// whole JSON text is ASCII.
enum class JsonCharset { utf8, ascii };

// Appends `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text,
                        JsonCharset charset = JsonCharset::utf8);

// Builds one JSON object, members in the order they are added.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::size_t reserve = 0, JsonCharset charset = JsonCharset::utf8);
  JsonObjectWriter& text(std::string_view key, std::string_view value);
  JsonObjectWriter& flag(std::string_view key, bool value);
  JsonObjectWriter& null(std::string_view key);
  std::string finish();

 private:
  void key(std::string_view name);
  std::string out_;
  JsonCharset charset_;
};

}  // namespace brenvale::bridge
