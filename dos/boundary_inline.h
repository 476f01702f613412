// The real PC's side of the hardware boundary that the program is compiled
// with: the far memory accessors are out of line (dos/boundary.cpp), a far
// byte pointer is the far address itself, and the loader leaves the
// program's module state zero.
#pragma once

#define SG_STATE

struct FarBytes {
  FarPtr at;
};
inline FarBytes FarBytesAt(FarPtr p) {
  return {p};
}
inline uint8_t FarByte(FarBytes p, uint16_t index) {
  return PeekB(p.at.seg, uint16_t(p.at.off + index));
}
