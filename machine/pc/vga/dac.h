// The palette DAC: 256 entries of three 6-bit components.
#pragma once

#include <array>
#include <cstdint>

namespace sg {

// Ports 3C7h (read index; read: state), 3C8h (write index) and
// 3C9h (data). Each index advances after the third component passes.
class Dac {
 public:
  static constexpr int kEntries = 256;

  uint8_t ReadData();
  void WriteData(uint8_t value);
  void SetReadIndex(uint8_t i);
  void SetWriteIndex(uint8_t i);
  uint8_t write_index() const { return write_index_; }
  uint8_t read_index() const { return read_index_; }
  // 00h after the write index was set last, 03h after the read index.
  uint8_t state() const { return reading_ ? 0x03 : 0x00; }
  // The entry and component the next data write goes to.
  int write_component() const { return write_component_; }

  std::array<uint8_t, kEntries * 3>& entries() { return rgb_; }
  const std::array<uint8_t, kEntries * 3>& entries() const { return rgb_; }

 private:
  std::array<uint8_t, kEntries * 3> rgb_{};
  uint8_t read_index_ = 0;
  uint8_t write_index_ = 0;
  int read_component_ = 0;
  int write_component_ = 0;
  bool reading_ = false;
};

// The DAC as a mode set leaves it.
const std::array<uint8_t, Dac::kEntries * 3>& DefaultDac();

}  // namespace sg
