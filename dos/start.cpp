// Start-up of a .COM program: one segment for code, data and stack, the
// module state cleared as a loader of a larger program would leave it, the
// memory block cut down to the image so that DOS can hand out the rest.
#include <stdint.h>

#include "dos_main.h"

extern "C" {
typedef void (*Constructor)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
[[noreturn]] void sg_dos_start();
}

asm(R"(
  .section .startup, "ax"
  .globl _start
_start:
  cli
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %ss
  movl $__stack_top, %esp
  sti
  cld
  movl $__bss_start, %edi
  movl $__stack_bottom, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  movw $0x4A00, %ax
  movw $__image_paragraphs, %bx
  int $0x21
  calll sg_dos_start
  .text
)");

void sg_dos_start() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  uint8_t code = DosMain();
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)));
  for (;;) {
  }
}
