// LOADFONT: stays resident and loads the machine's 8 x 16 character set into
// the VGA after every text mode set, as the font programs of the time did.
// The DOSBox parity test runs it before SG.COM, so that DOSBox shows the
// same glyphs as the machine (its own built-in font is another VGA BIOS's)
// and the comparison is of everything else: cells, colours, blinking,
// scrolling.
#include <stdint.h>

namespace sg {
extern const uint8_t kCharacterSet[256 * 16];  // font_table.py's table
}

// Plain 16-bit code, no C++ start-up: the routine on vector 10h passes every
// call on to the previous handler, and after a mode set to text mode 0-3 or
// 7 calls it once more with AX = 1100h (load a user font, 256 glyphs of 16
// lines from ES:BP into block 0). The program keeps its whole image.
asm(R"(
  .section .startup, "ax"
  .code16
  .globl _start
_start:
  movw $0x3510, %ax
  int $0x21
  movw %bx, old_int10
  movw %es, old_int10+2
  movw $0x2510, %ax
  movw $font_int10, %dx
  int $0x21
  movw $0x3100, %ax
  movw $__image_paragraphs, %dx
  int $0x21

font_int10:
  cmpb $0, %ah
  je 1f
  ljmpw *%cs:old_int10
1:
  movb %al, %cs:mode_asked
  pushfw
  lcallw *%cs:old_int10
  pushw %ax
  movb %cs:mode_asked, %al
  andb $0x7F, %al
  cmpb $3, %al
  jbe 2f
  cmpb $7, %al
  jne 3f
2:
  pushw %bx
  pushw %cx
  pushw %dx
  pushw %bp
  pushw %es
  movw $0x1100, %ax
  movw $0x1000, %bx
  movw $256, %cx
  xorw %dx, %dx
  pushw %cs
  popw %es
  movw $_ZN2sg13kCharacterSetE, %bp
  pushfw
  lcallw *%cs:old_int10
  popw %es
  popw %bp
  popw %dx
  popw %cx
  popw %bx
3:
  popw %ax
  iretw

old_int10:
  .word 0, 0
mode_asked:
  .byte 0
  .code16gcc
  .text
)");
