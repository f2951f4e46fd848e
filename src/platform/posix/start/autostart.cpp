/*
 * Switches launch at login by writing, reading and deleting one desktop entry file; the file
 * itself is the state, so no on/off flag is cached between calls. A factory settles the entry path
 * and the executable once, and the operations then work from them. An empty entry path marks an
 * object that can only report an error, which is why each operation tests it first.
 */
#include "platform/posix/start/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/files/atomic_file.h"
#include "core/start/log.h"
#include "core/files/small_file.h"
#include "platform/posix/start/autostart_entry.h"

namespace brenvale::platform::posix {

namespace {

// Takes the errno value as an argument, so that building the message cannot change it before
// strerror reads it.
Error os_error(const char* what, const std::filesystem::path& path, int error) {
  return Error{std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

// Our entry is a few hundred bytes; anything much larger is not one to read whole.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

}  // namespace

// An Autostart made without an entry path stands for a user without a configuration folder,
// or a program that cannot find its own executable.
Error Autostart::unavailable() const {
  return Error{"launch at login is not available: " + why_unavailable_};
}

Autostart Autostart::for_this_program_or_why_not(std::string product_name) {
  Result<Autostart> found = for_this_program(product_name);
  if (found) return std::move(found).value();
  log::expected("launch at login is not available: " + found.error().message);
  Autostart none({}, {}, std::move(product_name));
  none.why_unavailable_ = found.error().message;
  return none;
}

Autostart::Autostart(std::filesystem::path entry_path, std::string executable,
                     std::string product_name)
    : entry_path_(std::move(entry_path)),
      executable_(std::move(executable)),
      product_name_(std::move(product_name)) {}

Result<Autostart> Autostart::for_this_program(std::string product_name) {
  auto path = autostart_entry_path(product_name, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!path) return path.error();
  std::error_code error;
  // Resolved once and kept: is_enabled later compares this text exactly with the path in the
  // entry.
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return Error{"could not find this program's executable: " + error.message()};
  return Autostart(std::move(path).value(), executable.string(), std::move(product_name));
}

Result<bool> Autostart::is_enabled() const {
  if (entry_path_.empty()) return unavailable();
  auto text = core::read_small_file_if_present(entry_path_, kMaxEntryBytes);
  if (!text) return text.error();
  // A failed read was returned above; an empty optional here means there is no file, so off.
  if (!text.value()) return false;
  return autostart_entry_starts(*text.value(), executable_);
}

Result<void> Autostart::enable() const {
  if (entry_path_.empty()) return unavailable();
  // Checked before the write, so a refused path leaves an existing entry as it was.
  if (const auto refusal = autostart_entry_refusal(executable_)) return Error{*refusal};
  auto written =
      core::replace_file_atomically(entry_path_, autostart_entry_text(product_name_, executable_));
  if (!written) return Error{"could not write " + entry_path_.string() + ": " + written.error().message};
  return {};
}

Result<void> Autostart::disable() const {
  if (entry_path_.empty()) return unavailable();
  // ENOTDIR means that a parent in the path is not a folder, so no entry can be there either; both
  // errors count as already disabled.
  if (::unlink(entry_path_.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return os_error("could not remove", entry_path_, errno);
  }
  return {};
}

}  // namespace brenvale::platform::posix
