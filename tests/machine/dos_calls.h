// Calls into a machine's DOS for tests, made as a program makes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "layout.h"
#include "machine.h"

namespace sg {

// Calls DOS as a program does, with strings and the DTA in the transfer area.
struct DosCalls {
  Machine m;
  static constexpr uint16_t kSeg = layout::kProgramDataSegment;
  static constexpr uint16_t kDta = 0x100;

  explicit DosCalls(const std::filesystem::path& dir, std::string tail = "",
                    std::shared_ptr<dos_names::Listings> listings = nullptr)
      : DosCalls(MachineOptions{.ems_pages = 0,
                                .command_tail = std::move(tail),
                                .directory = dir,
                                .listings = std::move(listings)}) {}
  explicit DosCalls(MachineOptions options) : m(std::move(options)) { m.Bind(); }
  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = kSeg;
    m.Interrupt(0x21, r);
    return r;
  }
  // An ASCIIZ string at kSeg:0000, then the call with DS:DX pointing at it.
  Regs CallWith(const std::string& s, uint16_t ax, uint16_t cx = 0) {
    uint32_t at = uint32_t(kSeg) << 4;
    for (size_t i = 0; i < s.size(); ++i) m.memory().Write8(at + uint32_t(i), uint8_t(s[i]));
    m.memory().Write8(at + uint32_t(s.size()), 0);
    return Call(ax, 0, cx, 0);
  }
  std::string DtaName() { return m.memory().ReadString({kSeg, kDta + 0x1E}, 13); }
  // Every name a search reports, in order; the error of the first call.
  std::vector<std::string> Find(const std::string& pattern, uint8_t mask,
                                uint16_t* error = nullptr) {
    Call(0x1A00, 0, 0, kDta);
    std::vector<std::string> names;
    Regs r = CallWith(pattern, 0x4E00, mask);
    if (error) *error = r.carry() ? r.ax : 0;
    while (!r.carry()) {
      names.push_back(DtaName());
      r = Call(0x4F00);
    }
    if (!names.empty()) {
      EXPECT_EQ(r.ax, 0x12);
    }
    return names;
  }
  uint16_t Open(const std::string& name) {
    Regs r = CallWith(name, 0x3D00);
    EXPECT_FALSE(r.carry()) << name << ": error " << r.ax;
    return r.ax;
  }
  std::string Read(uint16_t handle, uint16_t count) {
    Regs r = Call(0x3F00, handle, count, 0x200);
    EXPECT_FALSE(r.carry());
    return std::string(reinterpret_cast<const char*>(m.memory().data()) + (kSeg << 4) + 0x200,
                       r.ax);
  }
};

}  // namespace sg
