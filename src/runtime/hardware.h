// The hardware boundary: everything the program knows of the PC it runs on.
// Ports, far memory, software interrupts and the addresses of the program's
// own interrupt routines. The host build implements it on the emulated
// machine (machine/boundary.cpp); the DOS build in inline assembly.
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

// Module state of the program lives in this section, so that every start of
// the program finds it zero, as a DOS loader leaves it.
#if defined(SG_HOST)
#define SG_STATE __attribute__((section("sg_state")))
#else
#define SG_STATE
#endif

#if defined(SG_HOST)
#include <string.h>

// In the host build far memory is the emulated machine's memory array: the
// accessors are plain loads and stores into it.
namespace sg_boundary {
extern uint8_t* memory;
inline uint32_t Linear(uint16_t seg, uint16_t off) {
  return (uint32_t(seg) << 4) + off;
}
}  // namespace sg_boundary

inline uint8_t PeekB(uint16_t seg, uint16_t off) {
  return sg_boundary::memory[sg_boundary::Linear(seg, off)];
}
inline uint16_t PeekW(uint16_t seg, uint16_t off) {
  uint32_t a = sg_boundary::Linear(seg, off);
  return uint16_t(sg_boundary::memory[a] | (sg_boundary::memory[a + 1] << 8));
}
inline void PokeB(uint16_t seg, uint16_t off, uint8_t value) {
  sg_boundary::memory[sg_boundary::Linear(seg, off)] = value;
}
inline void PokeW(uint16_t seg, uint16_t off, uint16_t value) {
  uint32_t a = sg_boundary::Linear(seg, off);
  sg_boundary::memory[a] = uint8_t(value);
  sg_boundary::memory[a + 1] = uint8_t(value >> 8);
}
inline void FarCopy(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off,
                    uint16_t count) {
  memmove(sg_boundary::memory + sg_boundary::Linear(dst_seg, dst_off),
          sg_boundary::memory + sg_boundary::Linear(src_seg, src_off), count);
}
inline void FarFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
  memset(sg_boundary::memory + sg_boundary::Linear(seg, off), value, count);
}

struct FarBytes {
  const uint8_t* bytes;
};
inline FarBytes FarBytesAt(FarPtr p) {
  return {sg_boundary::memory + sg_boundary::Linear(p.seg, p.off)};
}
inline uint8_t FarByte(FarBytes p, uint16_t index) {
  return p.bytes[index];
}
#else
struct FarBytes {
  FarPtr at;
};
inline FarBytes FarBytesAt(FarPtr p) {
  return {p};
}
inline uint8_t FarByte(FarBytes p, uint16_t index) {
  return PeekB(p.at.seg, uint16_t(p.at.off + index));
}
#endif
