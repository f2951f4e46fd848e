/*
 * Reads the name of the GL renderer behind a GDK display through EGL. display_gl_renderer finds
 * the matching EGL display and initialises it, then either recognises Mesa's software driver by
 * its name or lets renderer_of make a small context and ask. Where no name can be read the result
 * is nullopt. EGL is terminated last, when the name is already held in a string of its own.
 */
#include "platform/gtk/engine/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstring>

#include "core/start/log.h"

namespace brenvale::platform::gtk {
namespace {

constexpr EGLint kGlRenderer = 0x1F01;  // GL_RENDERER
using GetString = const unsigned char* (*)(unsigned int);
using GetDriverName = const char* (*)(EGLDisplay);

// A GDK built with both backends picks one at run time, so the display's type is tested inside
// each build condition.
EGLDisplay egl_display_of(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    return eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display),
                                 nullptr);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    return eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR,
                                 gdk_wayland_display_get_wl_display(display), nullptr);
  }
#endif
  (void)display;
  return EGL_NO_DISPLAY;
}

bool has_extension(EGLDisplay display, const char* name) {
  const char* list = eglQueryString(display, EGL_EXTENSIONS);
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  // A hit counts only between spaces or the ends of the list, since one name may begin another.
  // Looking for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image", the first hit is followed
  // by '_' and is passed over; the second ends the list and gives true.
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// The renderer's name, read in a GLES context made current on `display` for the moment.
std::optional<std::string> renderer_of(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // The call can succeed without a match, hence the test of the count as well.
  if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) {
    return std::nullopt;
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  EGLSurface surface = EGL_NO_SURFACE;
  // Without this extension a context needs a surface to become current; a pbuffer of 1 by 1 is
  // enough, since nothing is drawn.
  if (!has_extension(display, "EGL_KHR_surfaceless_context")) {
    const EGLint pbuffer_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, pbuffer_attributes);
  }
  std::optional<std::string> renderer;
  if (eglMakeCurrent(display, surface, surface, context)) {
    auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    // Copied while the context is current, because the text belongs to the driver.
    if (name) renderer = reinterpret_cast<const char*>(name);
    // Released before the destroy calls below, since EGL puts off the deletion of a surface or
    // context that is still current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  return renderer;
}

// Mesa's software driver, named without making a context (tens of milliseconds on llvmpipe).
bool is_mesa_software_driver(EGLDisplay display) {
  if (!has_extension(display, "EGL_MESA_query_driver")) return false;
  auto driver_name = reinterpret_cast<GetDriverName>(eglGetProcAddress("eglGetDisplayDriverName"));
  const char* name = driver_name ? driver_name(display) : nullptr;
  // A substring test, so a name such as "kms_swrast" counts too.
  return name && std::strstr(name, "swrast");
}

}  // namespace

std::optional<std::string> display_gl_renderer(GdkDisplay* display) {
  EGLDisplay egl = display ? egl_display_of(display) : EGL_NO_DISPLAY;
  if (egl == EGL_NO_DISPLAY) {
    log::expected("drawing: no EGL for this display");
    return std::nullopt;
  }
  if (!eglInitialize(egl, nullptr, nullptr)) {
    log::expected("drawing: EGL did not start on this display (error " +
                  std::to_string(eglGetError()) + ")");
    return std::nullopt;
  }
  std::optional<std::string> renderer =
      is_mesa_software_driver(egl) ? std::optional<std::string>("swrast") : renderer_of(egl);
  if (!renderer) {
    log::expected("drawing: no GL context on this display (error " +
                  std::to_string(eglGetError()) + ")");
  }
  // The engine initialises EGL for itself; the driver stays loaded for it either way.
  eglTerminate(egl);
  return renderer;
}

}  // namespace brenvale::platform::gtk
