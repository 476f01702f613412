// Real-mode memory: 1 MiB and the 64 KiB above it that segment FFFFh reaches.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace sg {

struct FarAddress {
  uint16_t seg = 0;
  uint16_t off = 0;
  uint32_t linear() const { return (uint32_t(seg) << 4) + off; }
  uint32_t packed() const { return (uint32_t(seg) << 16) | off; }
  // n bytes on in the same segment: an offset past FFFFh wraps around to
  // 0000h, as the 8086 forms addresses.
  FarAddress Plus(uint16_t n) const { return {seg, uint16_t(off + n)}; }
  friend bool operator==(FarAddress, FarAddress) = default;
};

class Memory {
 public:
  static constexpr uint32_t kSize = 0x110000;

  Memory() : bytes_(kSize, 0) {}

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  uint8_t Read8(uint32_t linear) const { return bytes_[linear]; }
  uint16_t Read16(uint32_t linear) const {
    return uint16_t(bytes_[linear] | (bytes_[linear + 1] << 8));
  }
  void Write8(uint32_t linear, uint8_t v) { bytes_[linear] = v; }
  void Write16(uint32_t linear, uint16_t v) {
    bytes_[linear] = uint8_t(v);
    bytes_[linear + 1] = uint8_t(v >> 8);
  }

  // A byte and a word at seg:off, a word's second byte at Plus(1).
  uint8_t Read8(FarAddress at) const { return bytes_[at.linear()]; }
  uint16_t Read16(FarAddress at) const { return uint16_t(Read8(at) | (Read8(at.Plus(1)) << 8)); }
  void Write8(FarAddress at, uint8_t v) { bytes_[at.linear()] = v; }
  void Write16(FarAddress at, uint16_t v) {
    Write8(at, uint8_t(v));
    Write8(at.Plus(1), uint8_t(v >> 8));
  }

  std::span<uint8_t> Span(uint32_t linear, uint32_t count) { return {&bytes_[linear], count}; }
  std::span<const uint8_t> Span(uint32_t linear, uint32_t count) const {
    return {&bytes_[linear], count};
  }

  // A NUL-terminated string at seg:off (at most max bytes, at most its segment).
  std::string ReadString(FarAddress at, size_t max = 256) const {
    std::string s;
    for (uint32_t i = 0; s.size() < max && i < 0x10000 && Read8(at.Plus(uint16_t(i))) != 0; ++i)
      s.push_back(char(Read8(at.Plus(uint16_t(i)))));
    return s;
  }
  void WriteBytes(uint32_t linear, std::span<const uint8_t> src) {
    std::memcpy(&bytes_[linear], src.data(), src.size());
  }

  // Interrupt vector table at 0000:0000.
  FarAddress Vector(uint8_t n) const { return {Read16(n * 4u + 2), Read16(n * 4u)}; }
  void SetVector(uint8_t n, FarAddress a) {
    Write16(n * 4u, a.off);
    Write16(n * 4u + 2, a.seg);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace sg
