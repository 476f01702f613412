// The program's only contact with the expanded memory manager (INT 67h).
#pragma once

#include <stdint.h>

extern uint16_t EmsPageFrame;  // segment of the page frame, set by EmsAllocate
extern uint16_t EmsHandle;     // handle of the allocation
extern uint8_t EmsStatus;      // status of the most recent manager call

bool EmsPresent();
uint16_t EmsFreePageCount();
void EmsAllocate(uint16_t pages);
void EmsMapPage(uint16_t logical, uint8_t physical);
void EmsRelease();
// The error report of the manager call that failed (its status in
// EmsStatus) and what was being done; the end of the program.
[[noreturn]] void EmsFailure(const char* doing);
