// The hardware boundary on a real PC in real mode. The compiler's code uses
// 32-bit offsets from DS, ES and SS, all equal to the program's segment; far
// memory goes through FS (reads and writes of single cells) or through DS and
// ES for a moment inside one instruction sequence.
#include "boundary.h"

uint8_t InPortB(uint16_t port) {
  uint8_t v;
  asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
  return v;
}

void OutPortB(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void OutPortW(uint16_t port, uint16_t value) {
  asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

uint8_t PeekB(uint16_t seg, uint16_t off) {
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %b0"
               : "=q"(v)
               : "r"(seg), "r"(uint32_t(off))
               : "memory");
  return v;
}

uint16_t PeekW(uint16_t seg, uint16_t off) {
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %w0"
               : "=r"(v)
               : "r"(seg), "r"(uint32_t(off))
               : "memory");
  return v;
}

void PokeB(uint16_t seg, uint16_t off, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)"
               :
               : "r"(seg), "r"(uint32_t(off)), "q"(value)
               : "memory");
}

void PokeW(uint16_t seg, uint16_t off, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(seg), "r"(uint32_t(off)), "r"(value)
               : "memory");
}

// Overlapping blocks are copied as memmove would: backwards when the
// destination starts inside the source.
void FarCopy(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off,
             uint16_t count) {
  if (count == 0) return;
  uint32_t src = (uint32_t(src_seg) << 4) + src_off;
  uint32_t dst = (uint32_t(dst_seg) << 4) + dst_off;
  uint32_t si = src_off, di = dst_off, cx = count;
  bool backwards = dst > src && dst < src + count;
  if (backwards) {
    si += count - 1;
    di += count - 1;
  }
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "movw %w4, %%ds\n\t"
      "testb %b5, %b5\n\t"
      "jz 1f\n\t"
      "std\n"
      "1:\n\t"
      "addr32 rep movsb\n\t"
      "cld\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(si), "+D"(di), "+c"(cx)
      : "d"(dst_seg), "b"(src_seg), "a"(uint8_t(backwards))
      : "memory", "cc");
}

void FarFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
  uint32_t di = off, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w2, %%es\n\t"
      "addr32 rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx)
      : "d"(seg), "a"(value)
      : "memory");
}

// Software interrupts: one stub of INT n and return for every n, so that a
// register image can be loaded, the stub called and the image stored back.
asm(R"(
  .text
  .globl sg_int_stubs
sg_int_stubs:
  .set n, 0
  .rept 256
  .byte 0xCD, n
  .byte 0x66, 0xC3
  .set n, n + 1
  .endr

  .globl _Z4IntrhR4Regs
_Z4IntrhR4Regs:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushw %ds
  pushw %es
  movzbl 24(%esp), %eax
  shll $2, %eax
  addl $sg_int_stubs, %eax
  movl 28(%esp), %ebp
  pushl %ebp
  pushl %eax
  movw 0(%ebp), %ax
  movw 2(%ebp), %bx
  movw 4(%ebp), %cx
  movw 6(%ebp), %dx
  movw 8(%ebp), %si
  movw 10(%ebp), %di
  movw 14(%ebp), %es
  movw 12(%ebp), %ds
  calll *%ss:(%esp)
  pushfw
  pushw %es
  pushw %ds
  pushw %di
  pushw %si
  pushw %dx
  pushw %cx
  pushw %bx
  pushw %ax
  movl %ss:22(%esp), %ebp
  popw %ss:0(%ebp)
  popw %ss:2(%ebp)
  popw %ss:4(%ebp)
  popw %ss:6(%ebp)
  popw %ss:8(%ebp)
  popw %ss:10(%ebp)
  popw %ss:12(%ebp)
  popw %ss:14(%ebp)
  popw %ss:16(%ebp)
  addl $8, %esp
  popw %es
  popw %ds
  cld
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  retl
)");

// Interrupt entries for program routines. The interrupted code may be DOS or
// the BIOS on a stack of its own with anything in the upper half of ESP, so
// the entry saves every register, loads the program's segment and runs the
// routine on a stack of the program's. A routine that chains to a handler
// which enables interrupts may be entered again: that entry is already on
// the program's stack and stays there.
enum : uint16_t { kRoutineSlots = 4 };

extern "C" {
void (*sg_isr_routines[kRoutineSlots])();
extern char sg_isr_entry0[], sg_isr_entry1[], sg_isr_entry2[], sg_isr_entry3[];
}

asm(R"(
  .bss
  .balign 16
sg_isr_stack:
  .space 1024
sg_isr_stack_top:
sg_isr_saved_esp:
  .space 4
sg_isr_saved_ss:
  .space 2
sg_isr_depth:
  .space 2

  .text
  .irp slot, 0, 1, 2, 3
  .globl sg_isr_entry\slot
sg_isr_entry\slot:
  pushw %ds
  pushal
  pushw %es
  pushw %fs
  pushw %gs
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  cld
  incw sg_isr_depth
  cmpw $1, sg_isr_depth
  jne 1f
  movw %ss, sg_isr_saved_ss
  movl %esp, sg_isr_saved_esp
  movw %ax, %ss
  movl $sg_isr_stack_top, %esp
  calll *sg_isr_routines + 4 * \slot
  movw sg_isr_saved_ss, %ss
  movl sg_isr_saved_esp, %esp
  jmp 2f
1:
  calll *sg_isr_routines + 4 * \slot
2:
  decw sg_isr_depth
  popw %gs
  popw %fs
  popw %es
  popal
  popw %ds
  .byte 0xCF  # IRET, 16-bit frame
  .endr
)");

namespace {

uint16_t CodeSegment() {
  uint16_t cs;
  asm("movw %%cs, %w0" : "=r"(cs));
  return cs;
}

uint16_t DataSegment() {
  uint16_t ds;
  asm("movw %%ds, %w0" : "=r"(ds));
  return ds;
}

uint16_t Offset(const void* p) {
  return uint16_t(uint32_t(p));
}

char* const RoutineEntries[kRoutineSlots] = {sg_isr_entry0, sg_isr_entry1, sg_isr_entry2,
                                             sg_isr_entry3};

}  // namespace

FarPtr RoutineAddress(void (*routine)()) {
  for (uint16_t i = 0; i < kRoutineSlots; ++i) {
    if (sg_isr_routines[i] == nullptr) sg_isr_routines[i] = routine;
    if (sg_isr_routines[i] == routine) return {CodeSegment(), Offset(RoutineEntries[i])};
  }
  // More routines than entries: a program fault, as on the emulated PC.
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | 124)));
  return {0, 0};
}

namespace {
uint16_t ChainTarget[2];  // offset, segment: the operand of a far call
}

void CallAsInterrupt(FarPtr handler) {
  ChainTarget[0] = handler.off;
  ChainTarget[1] = handler.seg;
  asm volatile("pushfw\n\tlcallw *%0" : : "m"(ChainTarget) : "memory", "cc");
}

namespace {
alignas(16) uint8_t TransferBuffer[kTransferAreaSize];
}

FarPtr TransferArea() {
  return {DataSegment(), Offset(TransferBuffer)};
}
