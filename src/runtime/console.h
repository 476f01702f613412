// Console services: text at the BIOS cursor, written by BIOS teletype, so
// each character takes the attribute already in its cell, as DOS output does.
#pragma once

#include <stdint.h>

void WriteString(const char* s);
void WriteNumber(int32_t n);  // decimal, no padding
void WriteLineEnd();
void WriteLine(const char* s);  // WriteString, then WriteLineEnd

int16_t WhereX();                   // cursor column, 1-based
int16_t WhereY();                   // cursor row, 1-based
void GotoXY(int16_t x, int16_t y);  // 1-based

// Text mode: BIOS mode number in the low byte; kFont8x8 in the high byte when
// the screen had more than 25 rows.
enum : uint16_t { kFont8x8 = 0x0100 };
uint16_t CurrentTextMode();
void SetTextMode(uint16_t mode);

void Delay(uint16_t ms);
