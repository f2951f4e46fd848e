/*
 * Forwards each message with its severity to one process-wide sink held in an atomic pointer, and
 * drops the message while that pointer is null.
 */
#include "core/start/log.h"

#include <atomic>

namespace brenvale::log {
namespace {

std::atomic<Sink> installed{nullptr};

void write(Severity severity, std::string_view message) {
  if (Sink sink = installed.load()) sink(severity, message);
}

}  // namespace

void set_sink(Sink sink) { installed.store(sink); }

void expected(std::string_view message) { write(Severity::expected, message); }

void unexpected(std::string_view message) { write(Severity::unexpected, message); }

}  // namespace brenvale::log
