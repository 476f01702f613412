// Text in the program's fixed buffers: NUL-terminated, never written past
// their size.
#pragma once

#include <stdint.h>

uint16_t TextLength(const char* s);
// Appends s to out (of size max) after its current text; always terminated.
void Append(char* out, uint16_t max, const char* s);
// Decimal of n right-aligned in width characters (written whole when wider),
// NUL-terminated into out, which holds at least 12 + width bytes.
void FormatNumber(int32_t n, int16_t width, char* out);
// Appends the decimal of n as FormatNumber writes it; width at most 8.
void AppendNumber(char* out, uint16_t max, int32_t n, int16_t width);
