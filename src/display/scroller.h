// The smooth scroller: a scan-line position of the Document onto the screen,
// through two halves of text memory.
#pragma once

#include <stdint.h>

extern int32_t CurrentBlock;  // block (50 rows) of the position shown last
extern uint8_t ActiveHalf;    // half of text memory on screen, 0 or 1

void ScrollTo(int32_t pos);
