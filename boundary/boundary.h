// The hardware boundary: everything the program knows of the PC it runs on.
// Ports, far memory, software interrupts and the addresses of the program's
// own interrupt routines. The contract belongs to neither side: the host
// build implements it on the emulated machine (machine/boundary.cpp), the
// DOS build in inline assembly (dos/boundary.cpp). Each implementation
// supplies boundary_inline.h, with what it makes inline: FarBytes, the far
// memory accessors it can, and SG_STATE.
#pragma once

#include <stdint.h>

struct FarPtr {
  uint16_t seg;
  uint16_t off;
};

// Register image of a software interrupt. AX..DX are reached as whole words
// or by their halves through the accessors.
struct Regs {
  uint16_t ax, bx, cx, dx, si, di, ds, es;
  uint16_t flags;  // bit 0: carry

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  bool carry() const { return (flags & 1) != 0; }
};

enum : uint16_t { kCarryFlag = 0x0001 };

uint8_t InPortB(uint16_t port);
void OutPortB(uint16_t port, uint8_t value);
void OutPortW(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

uint8_t PeekB(uint16_t seg, uint16_t off);
uint16_t PeekW(uint16_t seg, uint16_t off);
void PokeB(uint16_t seg, uint16_t off, uint8_t value);
void PokeW(uint16_t seg, uint16_t off, uint16_t value);  // little-endian, as the CPU stores it
void FarCopy(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off,
             uint16_t count);
void FarFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count);

void Intr(uint8_t n, Regs& r);

// A pointer for reading far memory a byte at a time: made once from a far
// address, then read at an index without the address being worked out again
// for every byte. On the PC it is the far pointer itself, read through a
// segment register as any far pointer is; on the emulated machine it is a
// pointer into the machine's memory. Valid while the memory stays where it is.
struct FarBytes;
FarBytes FarBytesAt(FarPtr p);
uint8_t FarByte(FarBytes p, uint16_t index);

// The far address by which a program routine can stand in a vector, and a
// call of whatever a vector held, made the way the CPU enters an interrupt.
FarPtr RoutineAddress(void (*routine)());
void CallAsInterrupt(FarPtr handler);

// 512 bytes of conventional memory that belong to the program, for data
// passed to and from DOS by address (names, patterns, the DTA). In the DOS
// build this is a buffer in the program's own data segment.
enum : uint16_t { kTransferAreaSize = 512 };
FarPtr TransferArea();

// SG_STATE marks the program's module state, which every start of the
// program finds zero, as a DOS loader leaves it.
#include "boundary_inline.h"
