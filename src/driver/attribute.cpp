#include "driver/driver.h"

// The number is read whole: an optional sign, then decimal digits, or "$" and
// hexadecimal digits. A decimal value must fit in a signed 32-bit number, a
// hexadecimal one in 32 bits; anything else gives 0.
uint8_t ConvertAttribute(const char* text) {
  int16_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (text[i] == '$') {
    hex = true;
    ++i;
  }
  if (text[i] == 0) return 0;  // sign or "$" alone, or nothing

  uint32_t value = 0;
  // Decimal magnitude allowed: 2147483647, or 2147483648 with a minus sign.
  uint32_t decimal_limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  for (; text[i] != 0; ++i) {
    char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = uint32_t(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = uint32_t(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = uint32_t(c - 'A' + 10);
    } else {
      return 0;
    }
    if (hex) {
      if (value > 0x0FFFFFFFu) return 0;
      value = (value << 4) | digit;
    } else {
      if (value > (decimal_limit - digit) / 10) return 0;
      value = value * 10 + digit;
    }
  }
  if (negative) value = 0u - value;
  return uint8_t(value);
}
