// Reading what a script posted to the program: the strings of a JavaScript array.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

// The string at `index` of `array`; nullopt when it is no string (or `array` no array).
inline std::optional<std::string> jsc_string_at(JSCValue* array, guint index) {
  if (!jsc_value_is_array(array)) return std::nullopt;
  GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(array, index));
  if (!item || !jsc_value_is_string(item.get())) return std::nullopt;
  GCharPtr text(jsc_value_to_string(item.get()));
  return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

}  // namespace brenvale::platform::gtk
