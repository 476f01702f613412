// How frames reach the window: our own scaling into the window's surface, or
// SDL's renderer where a GPU does the scaling.
#pragma once

#include <SDL.h>

#include <memory>

#include "pc/vga/frame.h"

namespace sg {

// The picture's size before scaling: the frame's width (720, or 640 with
// 8-dot characters), and its 400 rows, or as many as 4:3 asks (540, 480).
struct LogicalSize {
  int width = Frame::kWidth, height = Frame::kHeight;
  bool stretched = false;  // rows drawn taller than they are
  static LogicalSize Of(const Frame& frame, bool aspect);
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// Where the picture goes in a window of this size, centred: the largest
// whole scale that fits (at least 1); or, filling, the largest picture of
// its shape that fits (scale 0: no whole scale).
struct Placement {
  int scale = 1, x = 0, y = 0, width = 0, height = 0;
  static Placement In(int window_width, int window_height, const LogicalSize& size);
  static Placement Filling(int window_width, int window_height, const LogicalSize& size);
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Shows frames in a window; Show again with the same frame repaints it.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual bool Show(const Frame& frame) = 0;
  // Filling: the largest picture that fits, its dots repeated to a whole
  // scale and smoothed down to its size; else the largest whole scale.
  virtual void SetFill(bool fill) = 0;
};

// The presenter for this window: our own scaling when own_scaling, else
// SDL's renderer; null when neither can be had. aspect: every frame at 4:3,
// otherwise those that ask for it.
std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, bool aspect, bool own_scaling,
                                         bool fill = false);

}  // namespace sg
