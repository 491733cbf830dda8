// SVG to PNG with librsvg and cairo, in memory: the SVG read from its
// bytes, drawn at its own size on a white surface, and the surface written
// as PNG into a string.
#include "lab/png.h"

#ifdef PRAM_HAVE_RSVG
#include <cairo.h>
#include <librsvg/rsvg.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRAM_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRAM_LEAK_CHECKED 1
#endif
#ifdef PRAM_LEAK_CHECKED
// fontconfig, which librsvg draws text through, keeps its font cache to the
// end of the process (only FcFini frees it): not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#endif

namespace pram {

#ifdef PRAM_HAVE_RSVG

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool SvgToPng(const std::string& svg, std::string& png, std::string& why) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    why = std::string("librsvg cannot read the plot: ") + (error ? error->message : "no reason given");
    if (error) g_error_free(error);
    return false;
  }
  gdouble width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width < 1 || height < 1) {
    width = 800;
    height = 500;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                        static_cast<int>(height));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  bool ok = false;
  if (!drawn) {
    why = std::string("librsvg cannot draw the plot: ") + (error ? error->message : "no reason given");
    if (error) g_error_free(error);
  } else {
    png.clear();
    ok = cairo_surface_write_to_png_stream(surface, AppendBytes, &png) == CAIRO_STATUS_SUCCESS;
    if (!ok) why = "cairo cannot write the PNG";
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return ok;
}

std::string PngUnavailable() { return ""; }

#else

constexpr const char* kNoRsvg =
    "this pram-lab was built without librsvg (Debian: apt-get install librsvg2-dev, then build again)";

std::string PngUnavailable() { return kNoRsvg; }

bool SvgToPng(const std::string&, std::string&, std::string& why) {
  why = kNoRsvg;
  return false;
}

#endif

}  // namespace pram
