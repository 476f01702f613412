#include "presenter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fill_scaler.h"
#include "frame_scaler.h"

namespace sg {
namespace {

// The frame's DAC as 0xAARRGGBB, or as a surface's own pixel values.
std::array<uint32_t, 256> Colours(const Frame& frame, const SDL_PixelFormat* format) {
  std::array<uint32_t, 256> colour;
  for (int i = 0; i < 256; ++i) {
    uint8_t r = DacEightBits(frame.dac[i * 3]), g = DacEightBits(frame.dac[i * 3 + 1]),
            b = DacEightBits(frame.dac[i * 3 + 2]);
    colour[i] = format ? SDL_MapRGB(format, r, g, b)
                       : 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }
  return colour;
}

}  // namespace

LogicalSize LogicalSize::Of(const Frame& frame, bool aspect) {
  if (!aspect && !frame.aspect_4_3) return {frame.width, Frame::kHeight, false};
  return {frame.width, frame.AspectHeight(), true};
}

Placement Placement::In(int window_width, int window_height, const LogicalSize& size) {
  Placement p;
  p.scale = std::max(1, std::min(window_width / size.width, window_height / size.height));
  p.width = size.width * p.scale;
  p.height = size.height * p.scale;
  p.x = std::max(0, (window_width - p.width) / 2);
  p.y = std::max(0, (window_height - p.height) / 2);
  return p;
}

Placement Placement::Filling(int window_width, int window_height, const LogicalSize& size) {
  Placement p;
  p.scale = 0;
  // The side that meets the window's first sets the size; the other is
  // rounded to the nearest pixel.
  const int64_t w = std::max(window_width, 1), h = std::max(window_height, 1);
  if (w * size.height <= h * size.width) {
    p.width = int(w);
    p.height = int(std::min<int64_t>(h, (2 * w * size.height + size.width) / (2 * size.width)));
  } else {
    p.height = int(h);
    p.width = int(std::min<int64_t>(w, (2 * h * size.width + size.height) / (2 * size.height)));
  }
  p.width = std::max(p.width, 1);
  p.height = std::max(p.height, 1);
  p.x = std::max(0, (window_width - p.width) / 2);
  p.y = std::max(0, (window_height - p.height) / 2);
  return p;
}

namespace {

// Without a GPU: the frame scaled by our own code straight into the window's
// surface (shared memory with the X server), nothing else in between.
class SurfacePresenter : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, bool aspect, bool fill)
      : window_(window), aspect_(aspect), fill_(fill) {}

  void SetFill(bool fill) override { fill_ = fill; }

  bool Show(const Frame& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    const LogicalSize size = LogicalSize::Of(frame, aspect_);
    Placement at = fill_ ? Placement::Filling(surface->w, surface->h, size)
                         : Placement::In(surface->w, surface->h, size);
    bool whole = surface != last_surface_ || surface->w != last_w_ || surface->h != last_h_ ||
                 at != last_at_;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    int width = std::min(at.width, surface->w), height = std::min(at.height, surface->h);
    if (whole) {
      // Black around the picture; the picture itself is drawn whole below.
      const SDL_Rect around[] = {{0, 0, surface->w, at.y},
                                 {0, at.y + height, surface->w, surface->h - at.y - height},
                                 {0, at.y, at.x, height},
                                 {at.x + width, at.y, surface->w - at.x - width, height}};
      SDL_FillRects(surface, around, 4, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    auto* picture_at = static_cast<uint8_t*>(surface->pixels) +
                       std::size_t(at.y) * std::size_t(surface->pitch) + std::size_t(at.x) * 4;
    // Only the rows that changed since the last frame are drawn and sent to
    // the display; a frame shown again (a repaint) sends the whole picture.
    // A filled picture is drawn whole.
    FrameScaler::Rows rows{0, height - 1};
    if (at.scale == 0) {
      const SDL_PixelFormat* f = surface->format;
      fill_scaler_.Draw(frame, width, height, {f->Rshift, f->Gshift, f->Bshift, f->Amask},
                        picture_at, std::size_t(surface->pitch));
    } else {
      rows = scaler_.Draw(frame, Colours(frame, surface->format), at.scale, at.height, width,
                          height, picture_at, std::size_t(surface->pitch), whole);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_Rect picture{at.x, at.y, width, height};
    if (rows.last >= rows.first)
      picture = {at.x, at.y + rows.first, width, rows.last - rows.first + 1};
    int failed = whole ? SDL_UpdateWindowSurface(window_)
                       : SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
    last_surface_ = surface;
    last_w_ = surface->w;
    last_h_ = surface->h;
    last_at_ = at;
    return failed == 0;
  }

 private:
  SDL_Window* window_;
  bool aspect_, fill_;
  FrameScaler scaler_;
  FillScaler fill_scaler_;
  SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0, last_h_ = 0;
  Placement last_at_;
};

// With a GPU: SDL's renderer stretches a streaming texture, in step with the
// display's refresh. A filled picture's texture holds the frame at a whole
// scale, which the GPU smooths down to the picture's size.
class RendererPresenter : public Presenter {
 public:
  RendererPresenter(SDL_Window* window, bool aspect, bool fill) : aspect_(aspect), fill_(fill) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (!renderer_) return;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0)
      max_scale_ = std::max(1, std::min(info.max_texture_width / Frame::kWidth,
                                        info.max_texture_height / Frame::kHeight));
    MakeTexture(1);
  }
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }
  bool ready() const { return texture_ != nullptr; }

  void SetFill(bool fill) override { fill_ = fill; }

  bool Show(const Frame& frame) override {
    const LogicalSize size = LogicalSize::Of(frame, aspect_);
    Placement at;
    int scale = 1;
    if (fill_) {
      int width = 0, height = 0;
      if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
      at = Placement::Filling(width, height, size);
      scale = std::min(FillScaler::WholeScale(frame, at.width, at.height), max_scale_);
    }
    const Setup setup{size, fill_, scale};
    if (!setup_ || *setup_ != setup) {
      if (scale != texture_scale_ && !MakeTexture(scale)) return false;
      if (fill_) {
        SDL_RenderSetLogicalSize(renderer_, 0, 0);
        SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
      } else {
        SDL_RenderSetLogicalSize(renderer_, size.width, size.height);
        // Square dots stay sharp at whole scales.
        SDL_RenderSetIntegerScale(renderer_, size.stretched ? SDL_FALSE : SDL_TRUE);
      }
      // Smoothed where rows are stretched or the picture is filled.
      SDL_SetTextureScaleMode(texture_,
                              fill_ || size.stretched ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      setup_ = setup;
    }
    auto colour = Colours(frame, nullptr);
    void* pixels = nullptr;
    int pitch = 0;
    SDL_Rect source{0, 0, frame.width * scale, Frame::kHeight * scale};
    if (SDL_LockTexture(texture_, &source, &pixels, &pitch) != 0) return false;
    scaler_.Draw(frame, colour, scale, source.h, source.w, source.h, static_cast<uint8_t*>(pixels),
                 std::size_t(pitch));
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect picture{at.x, at.y, at.width, at.height};
    SDL_RenderCopy(renderer_, texture_, &source, fill_ ? &picture : nullptr);
    SDL_RenderPresent(renderer_);
    return true;
  }

 private:
  // What the renderer was last set up for.
  struct Setup {
    LogicalSize size;
    bool fill;
    int scale;
    friend bool operator==(const Setup&, const Setup&) = default;
  };

  bool MakeTexture(int scale) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 Frame::kWidth * scale, Frame::kHeight * scale);
    texture_scale_ = texture_ ? scale : 0;
    return texture_ != nullptr;
  }

  bool aspect_, fill_;
  std::optional<Setup> setup_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_scale_ = 0;  // of the texture's size: the frame's at this scale
  int max_scale_ = 1;      // the largest the renderer's textures allow
  FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, bool aspect, bool own_scaling,
                                         bool fill) {
  if (own_scaling) return std::make_unique<SurfacePresenter>(window, aspect, fill);
  auto renderer = std::make_unique<RendererPresenter>(window, aspect, fill);
  if (!renderer->ready()) return nullptr;
  return renderer;
}

}  // namespace sg
