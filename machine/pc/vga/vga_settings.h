// Settings of the adapter and its monitor that a front end chooses for the
// file shown.
#pragma once

#include "pc/font.h"

namespace sg {

// What the PC's owner set up for the picture, as jumpers or a resident
// program would: never seen or changed by the program. All off is the PC of
// the day.
struct VgaSettings {
  // Attribute bit 7 brightens the background whatever mode control 10h bit 3
  // says (the blink-enable bit held off).
  bool blink_held_off = false;
  // A character clock of 8 dots (25 MHz dot clock, the same 70 Hz frames):
  // 640-dot lines, no 9th column.
  bool eight_dot_clock = false;
  // The monitor's picture is looked at in 4:3; the adapter passes it on with
  // each frame for the front end that shows it.
  bool aspect_4_3 = false;
  // The letters a font loader put into the character generator (plane 2)
  // for the picture; a mode set loads the ROM's again.
  CharacterSet character_set;
  friend bool operator==(const VgaSettings&, const VgaSettings&) = default;
};

}  // namespace sg
