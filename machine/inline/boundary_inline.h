// The emulated machine's side of the hardware boundary that the program is
// compiled with: far memory is the machine's memory array, reached by plain
// loads and stores, and the program's module state lives in a section that
// the machine clears at every start of the program, as a DOS loader would.
#pragma once

#include <stdint.h>
#include <string.h>

#define SG_STATE __attribute__((section("sg_state")))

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
