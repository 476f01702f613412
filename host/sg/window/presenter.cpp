#include "presenter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace sg {
namespace {

// The frame's DAC as 0xAARRGGBB, or as a surface's own pixel values.
std::array<uint32_t, 256> Colours(const Frame& frame, const SDL_PixelFormat* format) {
  std::array<uint32_t, 256> colour;
  auto eight = [](uint8_t six) { return uint8_t((six << 2) | (six >> 4)); };
  for (int i = 0; i < 256; ++i) {
    uint8_t r = eight(frame.dac[i * 3]), g = eight(frame.dac[i * 3 + 1]),
            b = eight(frame.dac[i * 3 + 2]);
    colour[i] = format ? SDL_MapRGB(format, r, g, b)
                       : 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }
  return colour;
}

}  // namespace

Placement Placement::In(int window_width, int window_height, int logical_height) {
  Placement p;
  p.scale = std::max(1, std::min(window_width / Frame::kWidth, window_height / logical_height));
  p.width = Frame::kWidth * p.scale;
  p.height = logical_height * p.scale;
  p.x = std::max(0, (window_width - p.width) / 2);
  p.y = std::max(0, (window_height - p.height) / 2);
  return p;
}

namespace {

// Without a GPU: the frame scaled by our own code straight into the window's
// surface (shared memory with the X server), nothing else in between.
class SurfacePresenter : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, int logical_height)
      : window_(window), logical_height_(logical_height) {}

  bool Show(const Frame& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    Placement at = Placement::In(surface->w, surface->h, logical_height_);
    bool whole = surface != last_surface_ || surface->w != last_w_ || surface->h != last_h_;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    auto colour = Colours(frame, surface->format);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    int width = std::min(at.width, surface->w), height = std::min(at.height, surface->h);
    int last_source = -1;
    uint32_t* last_row = nullptr;
    for (int y = 0; y < height; ++y) {
      int source = int(int64_t(y) * Frame::kHeight / at.height);
      auto* row = reinterpret_cast<uint32_t*>(base + size_t(at.y + y) * surface->pitch) + at.x;
      if (source == last_source) {
        std::memcpy(row, last_row, size_t(width) * 4);
      } else {
        const uint8_t* src = frame.pixels.data() + size_t(source) * Frame::kWidth;
        if (at.scale == 1) {
          for (int x = 0; x < width; ++x) row[x] = colour[src[x]];
        } else {
          for (int x = 0, out = 0; out < width; ++x)
            for (int k = 0; k < at.scale && out < width; ++k) row[out++] = colour[src[x]];
        }
      }
      last_source = source;
      last_row = row;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_Rect picture{at.x, at.y, width, height};
    int failed = whole ? SDL_UpdateWindowSurface(window_)
                       : SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
    last_surface_ = surface;
    last_w_ = surface->w;
    last_h_ = surface->h;
    return failed == 0;
  }

 private:
  SDL_Window* window_;
  int logical_height_;
  SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0, last_h_ = 0;
};

// With a GPU: SDL's renderer stretches a streaming texture, in step with the
// display's refresh.
class RendererPresenter : public Presenter {
 public:
  RendererPresenter(SDL_Window* window, int logical_height, bool aspect) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (!renderer_) return;
    SDL_RenderSetLogicalSize(renderer_, Frame::kWidth, logical_height);
    if (!aspect) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 Frame::kWidth, Frame::kHeight);
  }
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }
  bool ready() const { return texture_ != nullptr; }

  bool Show(const Frame& frame) override {
    auto colour = Colours(frame, nullptr);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < Frame::kHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * pitch);
      const uint8_t* src = frame.pixels.data() + size_t(y) * Frame::kWidth;
      for (int x = 0; x < Frame::kWidth; ++x) row[x] = colour[src[x]];
    }
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return true;
  }

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

}  // namespace

std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, int logical_height, bool aspect,
                                         bool own_scaling) {
  if (own_scaling) return std::make_unique<SurfacePresenter>(window, logical_height);
  auto renderer = std::make_unique<RendererPresenter>(window, logical_height, aspect);
  if (!renderer->ready()) return nullptr;
  return renderer;
}

}  // namespace sg
