#include "presenter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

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
  return {frame.width, frame.width * 3 / 4, true};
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

namespace {

// Without a GPU: the frame scaled by our own code straight into the window's
// surface (shared memory with the X server), nothing else in between.
class SurfacePresenter : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, bool aspect) : window_(window), aspect_(aspect) {}

  bool Show(const Frame& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    Placement at = Placement::In(surface->w, surface->h, LogicalSize::Of(frame, aspect_));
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
    auto colour = Colours(frame, surface->format);
    auto* picture_at = static_cast<uint8_t*>(surface->pixels) +
                       std::size_t(at.y) * std::size_t(surface->pitch) + std::size_t(at.x) * 4;
    // Only the rows that changed since the last frame are drawn and sent to
    // the display; a frame shown again (a repaint) sends the whole picture.
    FrameScaler::Rows rows = scaler_.Draw(frame, colour, at.scale, at.height, width, height,
                                          picture_at, std::size_t(surface->pitch), whole);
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
  bool aspect_;
  FrameScaler scaler_;
  SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0, last_h_ = 0;
  Placement last_at_;
};

// With a GPU: SDL's renderer stretches a streaming texture, in step with the
// display's refresh.
class RendererPresenter : public Presenter {
 public:
  explicit RendererPresenter(SDL_Window* window, bool aspect) : aspect_(aspect) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (!renderer_) return;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 Frame::kWidth, Frame::kHeight);
  }
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }
  bool ready() const { return texture_ != nullptr; }

  bool Show(const Frame& frame) override {
    LogicalSize size = LogicalSize::Of(frame, aspect_);
    if (!size_ || *size_ != size) {
      // Stretched rows are smoothed; square dots stay sharp at whole scales.
      SDL_RenderSetLogicalSize(renderer_, size.width, size.height);
      SDL_RenderSetIntegerScale(renderer_, size.stretched ? SDL_FALSE : SDL_TRUE);
      SDL_SetTextureScaleMode(texture_,
                              size.stretched ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      size_ = size;
    }
    auto colour = Colours(frame, nullptr);
    void* pixels = nullptr;
    int pitch = 0;
    SDL_Rect source{0, 0, frame.width, Frame::kHeight};
    if (SDL_LockTexture(texture_, &source, &pixels, &pitch) != 0) return false;
    scaler_.Draw(frame, colour, 1, Frame::kHeight, frame.width, Frame::kHeight,
                 static_cast<uint8_t*>(pixels), std::size_t(pitch));
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, &source, nullptr);
    SDL_RenderPresent(renderer_);
    return true;
  }

 private:
  bool aspect_;
  std::optional<LogicalSize> size_;  // as the renderer was last set up
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, bool aspect, bool own_scaling) {
  if (own_scaling) return std::make_unique<SurfacePresenter>(window, aspect);
  auto renderer = std::make_unique<RendererPresenter>(window, aspect);
  if (!renderer->ready()) return nullptr;
  return renderer;
}

}  // namespace sg
