// How frames reach the window: our own scaling into the window's surface, or
// SDL's renderer where a GPU does the scaling.
#pragma once

#include <SDL.h>

#include <memory>

#include "frame.h"

namespace sg {

// Where the picture goes in a window of this size: the largest whole scale
// that fits (at least 1), centred; with the 4:3 aspect the rows are stretched
// to 540 of them a scale.
struct Placement {
  int scale = 1, x = 0, y = 0, width = 0, height = 0;
  static Placement In(int window_width, int window_height, int logical_height);
};

// Shows frames in a window; Show again with the same frame repaints it.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual bool Show(const Frame& frame) = 0;
};

// The presenter for this window: our own scaling when own_scaling, else
// SDL's renderer; null when neither can be had.
std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, int logical_height, bool aspect,
                                         bool own_scaling);

}  // namespace sg
