// Held keys into motion with momentum, and the brightness keys.
#pragma once

#include <stdint.h>

extern int32_t ScrollPos;     // top of the view in scan lines, 0..MaxScroll
extern uint16_t ScrollSpeed;  // momentum; a move is ScrollSpeed div 8 scan lines
extern uint8_t ScrollDir;     // last key-driven direction: 0 none, 1 up, 2 down

void PollScrollKeys();
