/*
 * Reads a file whole into a string, up to a limit given by the caller.
 */
#include "core/small_file.h"

#include <fstream>
#include <system_error>

namespace brenvale::core {

Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec) return Error{"cannot read " + file.string() + ": " + ec.message()};
  if (!std::filesystem::is_regular_file(status)) {
    return Error{file.string() + " is not a regular file"};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot open " + file.string()};
  // One byte beyond the limit is requested, so an oversized file shows itself without being read
  // to its end.
  std::string text(max_bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eofbit and failbit, which is normal here; badbit alone
  // means a failed read.
  if (in.bad()) return Error{"cannot read " + file.string()};
  const auto length = static_cast<std::size_t>(in.gcount());
  if (length > max_bytes) return Error{file.string() + " is too large"};
  text.resize(length);
  return text;
}

}  // namespace brenvale::core
