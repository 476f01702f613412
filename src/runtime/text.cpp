#include "runtime/text.h"

enum : int16_t { kMaxNumberWidth = 8 };

uint16_t TextLength(const char* s) {
  uint16_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void Append(char* out, uint16_t max, const char* s) {
  uint16_t n = TextLength(out);
  while (*s != 0 && n + 1 < max) out[n++] = *s++;
  out[n] = 0;
}

void FormatNumber(int32_t n, int16_t width, char* out) {
  char digits[11];
  int count = 0;
  // Negated as unsigned, so that the most negative number has its digits.
  uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = count + (n < 0 ? 1 : 0);
  int pos = 0;
  for (int pad = width - length; pad > 0; --pad) out[pos++] = ' ';
  if (n < 0) out[pos++] = '-';
  while (count > 0) out[pos++] = digits[--count];
  out[pos] = 0;
}

void AppendNumber(char* out, uint16_t max, int32_t n, int16_t width) {
  char text[12 + kMaxNumberWidth];
  if (width > kMaxNumberWidth) width = kMaxNumberWidth;
  FormatNumber(n, width, text);
  Append(out, max, text);
}
