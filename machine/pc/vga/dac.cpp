#include "pc/vga/dac.h"

namespace sg {
namespace {

// The 64 colours of the EGA: bits 2, 1, 0 give two thirds of red, green,
// blue, bits 5, 4, 3 one third.
uint8_t EgaComponent(int colour, int primary_bit, int secondary_bit) {
  return uint8_t(((colour >> primary_bit) & 1) * 42 + ((colour >> secondary_bit) & 1) * 21);
}

}  // namespace

uint8_t Dac::ReadData() {
  uint8_t v = rgb_[read_index_ * 3 + read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;
  }
  return v;
}

void Dac::WriteData(uint8_t value) {
  rgb_[write_index_ * 3 + write_component_] = value & 0x3F;
  if (++write_component_ == 3) {
    write_component_ = 0;
    ++write_index_;
  }
}

void Dac::SetReadIndex(uint8_t i) {
  read_index_ = i;
  read_component_ = 0;
  reading_ = true;
}

void Dac::SetWriteIndex(uint8_t i) {
  write_index_ = i;
  write_component_ = 0;
  reading_ = false;
}

const std::array<uint8_t, Dac::kEntries * 3>& DefaultDac() {
  static const auto rgb = [] {
    // The 64 EGA colours, repeated over the 256 entries.
    std::array<uint8_t, Dac::kEntries * 3> e{};
    for (int i = 0; i < Dac::kEntries; ++i) {
      int c = i & 0x3F;
      e[i * 3 + 0] = EgaComponent(c, 2, 5);
      e[i * 3 + 1] = EgaComponent(c, 1, 4);
      e[i * 3 + 2] = EgaComponent(c, 0, 3);
    }
    return e;
  }();
  return rgb;
}

}  // namespace sg
