#include "input/scroll_control.h"

#include "boundary.h"
#include "display/scroller.h"
#include "display/transitions.h"
#include "input/key_state.h"
#include "runtime/dos.h"
#include "shared/driver_state.h"

SG_STATE int32_t ScrollPos;
SG_STATE uint16_t ScrollSpeed;
SG_STATE uint8_t ScrollDir;

enum : uint8_t { kDirUp = 1, kDirDown = 2 };
enum : uint16_t {
  kArrowLimit = 80,  // step 10
  kPageLimit = 160,  // step 20
  kGlideFloor = 8,   // step 1
};

static int32_t Step() {
  return int32_t(ScrollSpeed >> 3);
}

static void MoveUp() {
  int32_t step = Step();
  if (ScrollPos - step > 0)
    ScrollPos = ScrollPos - step;
  else
    ScrollPos = 0;
}

static void MoveDown() {
  int32_t step = Step();
  if (ScrollPos + step < MaxScroll)
    ScrollPos = ScrollPos + step;
  else
    ScrollPos = MaxScroll;
}

// Tested before the addition and not clamped: a page key may leave the speed
// a little above its limit.
static void Accelerate(uint16_t limit, uint16_t amount) {
  if (ScrollSpeed < limit) ScrollSpeed = uint16_t(ScrollSpeed + amount);
}

static void Glide() {
  if (KeyDown[kKeyUp] == 0 && KeyDown[kKeyDown] == 0 && KeyDown[kKeyPageDown] == 0 &&
      KeyDown[kKeyPageUp] == 0 && ScrollSpeed > kGlideFloor) {
    ScrollSpeed = uint16_t(ScrollSpeed - 2);
    if (ScrollSpeed < kGlideFloor) ScrollSpeed = kGlideFloor;
    if (ScrollDir == kDirUp)
      MoveUp();
    else if (ScrollDir == kDirDown)
      MoveDown();
    ScrollTo(ScrollPos);
  }
}

// One step of the palette level per press: the wait for the release
// swallows the keyboard's repeats.
static void StepBrightness(uint8_t key, uint8_t limit, int8_t delta) {
  if (KeyDown[key] == 1 && Brightness != limit) {
    Brightness = uint8_t(Brightness + delta);
    SetPaletteLevel(Brightness);
    WaitVerticalRetrace();
    while (KeyDown[key] != 0) ReleaseTimeSlice();
  }
}

void PollScrollKeys() {
  if (KeyDown[kKeyUp] == 1) {
    MoveUp();
    ScrollTo(ScrollPos);
    Accelerate(kArrowLimit, 1);
    ScrollDir = kDirUp;
    return;
  }
  if (KeyDown[kKeyPageUp] == 1) {
    MoveUp();
    ScrollTo(ScrollPos);
    Accelerate(kPageLimit, 4);
    ScrollDir = kDirUp;
    return;
  }

  Glide();
  if (KeyDown[kKeyDown] == 1) {
    MoveDown();
    ScrollTo(ScrollPos);
    Accelerate(kArrowLimit, 1);
    ScrollDir = kDirDown;
  }
  if (KeyDown[kKeyPageDown] == 1) {
    MoveDown();
    ScrollTo(ScrollPos);
    Accelerate(kPageLimit, 4);
    ScrollDir = kDirDown;
  }
  StepBrightness(kKeyPadPlus, 15, +1);
  StepBrightness(kKeyPadMinus, 0, -1);
}
