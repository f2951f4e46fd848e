// Owning handles for GLib references: each releases with the matching unref/free.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace brenvale::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GMainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

// A reference to a GObject that this handle owns.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

// Takes over a reference the caller was given (transfer full).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of our own to an object we were lent (transfer none).
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Sinks a floating reference, or adds one, so the handle owns exactly one.
inline GVariantPtr own_variant(GVariant* variant) {
  return GVariantPtr(variant ? g_variant_ref_sink(variant) : nullptr);
}

// Collects a GError from a call: `call(error.out())`.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  GError** out() { return &raw_; }
  ~ErrorSlot() { if (raw_) g_error_free(raw_); }
  explicit operator bool() const { return raw_ != nullptr; }
  bool matches(GQuark domain, gint code) const { return g_error_matches(raw_, domain, code); }
  std::string message() const { return raw_ && raw_->message ? raw_->message : "unknown error"; }
  GErrorPtr take() { GError* e = raw_; raw_ = nullptr; return GErrorPtr(e); }

 private:
  GError* raw_ = nullptr;
};

inline std::string to_string(const gchar* text) { return text ? text : ""; }

}  // namespace brenvale::platform::gtk
