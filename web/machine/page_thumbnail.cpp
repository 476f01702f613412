// The page's gallery: the first screen of a file as sg-render --thumbnail
// draws it (RenderOneFile and ThumbnailOf, set up for the file as made when
// asked), in the page's second instance, which draws no frames of its own.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "output/thumbnail.h"
#include "render_file.h"

namespace {

sg::RgbImage g_thumbnail;  // the one drawn last
std::string g_why;         // why none was, when none was

}  // namespace

extern "C" {

// Draws the thumbnail of directory/name (a host name), `width` dots across
// (as the picture allows), as made when as_made is not 0; returns its height,
// or 0 when the file could not be rendered or has no such thumbnail (why
// through sg_web_thumbnail_why).
EMSCRIPTEN_KEEPALIVE int sg_web_thumbnail(const char* directory, const char* name, int width,
                                          int as_made) {
  g_thumbnail = {};
  g_why.clear();
  const sg::RenderedFile rendered =
      sg::RenderOneFile({.directory = directory, .name = name}, {.as_made = as_made != 0});
  if (!rendered.ok()) {
    g_why = rendered.damage.empty() ? "it could not be read" : rendered.damage;
    return 0;
  }
  g_thumbnail = sg::ThumbnailOf(rendered, width, as_made != 0, &g_why);
  return g_thumbnail.height;
}

EMSCRIPTEN_KEEPALIVE int sg_web_thumbnail_width() {
  return g_thumbnail.width;
}

// Its pixels: red, green and blue, row after row.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_thumbnail_pixels() {
  return g_thumbnail.pixels.data();
}

EMSCRIPTEN_KEEPALIVE const char* sg_web_thumbnail_why() {
  return g_why.c_str();
}

}  // extern "C"
