#include <gtest/gtest.h>

#include <cstring>

#include "fault_rules.h"
#include "layout.h"
#include "machine.h"

namespace sg {
namespace {

constexpr uint32_t kFrame = uint32_t(layout::kPageFrameSegment) << 4;

// Calls the manager through vector 67h, as a program does.
struct Ems {
  Machine m;
  explicit Ems(uint16_t pages = 40) : m({.ems_pages = pages}) { m.Bind(); }

  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    m.Interrupt(0x67, r);
    return r;
  }
  uint16_t Allocate(uint16_t pages) {
    Regs r = Call(0x4300, pages);
    EXPECT_EQ(r.ah(), 0);
    return r.dx;
  }
  uint8_t Map(uint16_t handle, uint16_t logical, uint8_t physical = 0) {
    return Call(uint16_t(0x4400 | physical), logical, handle).ah();
  }
  uint8_t& FrameByte(uint32_t offset) { return m.memory().data()[kFrame + offset]; }
};

TEST(EmsManager, InformationFunctions) {
  Ems e(40);
  EXPECT_EQ(e.Call(0x4000).ah(), 0);
  Regs frame = e.Call(0x4100);
  EXPECT_EQ(frame.ah(), 0);
  EXPECT_EQ(frame.bx, 0xE000);
  e.Allocate(15);
  Regs count = e.Call(0x4200);
  EXPECT_EQ(count.ah(), 0);
  EXPECT_EQ(count.bx, 25);
  EXPECT_EQ(count.dx, 40);
  Regs version = e.Call(0x4600);
  EXPECT_EQ(version.ah(), 0);
  EXPECT_EQ(version.al(), 0x40);
}

TEST(EmsManager, StatusCodes) {
  struct Case {
    const char* what;
    uint16_t ax, bx, dx;  // dx 0xAAAA stands for the valid handle
    uint8_t status;
  };
  constexpr uint16_t kH = 0xAAAA;
  constexpr Case kCases[] = {
      {"allocate 0 pages", 0x4300, 0, 0, 0x89},
      {"allocate more than free", 0x4300, 31, 0, 0x88},
      {"allocate more than total", 0x4300, 41, 0, 0x87},
      {"allocate all that is free", 0x4300, 30, 0, 0x00},
      {"map: good", 0x4400, 9, kH, 0x00},
      {"map: last physical page", 0x4403, 0, kH, 0x00},
      {"map: unmap", 0x4401, 0xFFFF, kH, 0x00},
      {"map: bad handle", 0x4400, 0, 77, 0x83},
      {"map: handle 0", 0x4400, 0, 0, 0x83},
      {"map: logical out of range", 0x4400, 10, kH, 0x8A},
      {"map: physical out of range", 0x4404, 0, kH, 0x8B},
      {"deallocate: bad handle", 0x4500, 0, 77, 0x83},
      {"unknown function 47h", 0x4700, 0, 0, 0x84},
      {"unknown function 3Fh", 0x3F00, 0, 0, 0x84},
  };
  Ems e(40);
  uint16_t handle = e.Allocate(10);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(e.Call(c.ax, c.bx, c.dx == kH ? handle : c.dx).ah(), c.status);
  }
  // Once deallocated, the handle is bad.
  EXPECT_EQ(e.Call(0x4500, 0, handle).ah(), 0x00);
  EXPECT_EQ(e.Call(0x4500, 0, handle).ah(), 0x83);
  EXPECT_EQ(e.Map(handle, 0), 0x83);
}

TEST(EmsManager, DeviceHeaderAndVector) {
  Ems e(4);
  FarAddress v = e.m.memory().Vector(0x67);
  EXPECT_EQ(v.seg, layout::kEmsDriverSegment);
  EXPECT_EQ(e.m.memory().ReadString({v.seg, 0x0A}, 8), "EMMXXXX0");

  Ems none(0);
  EXPECT_EQ(none.m.memory().Vector(0x67), (FarAddress{0, 0}));
  EXPECT_NE(none.m.memory().ReadString({layout::kEmsDriverSegment, 0x0A}, 8), "EMMXXXX0");
}

TEST(EmsManager, PagesCostNoHostMemoryUntilWrittenBack) {
  Ems e(2048);
  uint16_t handle = e.Allocate(2048);
  EXPECT_EQ(e.m.ems().pages_held(), 2048);
  EXPECT_EQ(e.m.ems().host_pages(), 0u);
  // A fresh page reads as zero; it takes memory only when it leaves the window.
  EXPECT_EQ(e.Map(handle, 2047), 0);
  EXPECT_EQ(e.FrameByte(0), 0x00);
  EXPECT_EQ(e.FrameByte(EmsManager::kPageSize - 1), 0x00);
  EXPECT_EQ(e.m.ems().host_pages(), 0u);
  EXPECT_EQ(e.Map(handle, 5), 0);
  EXPECT_EQ(e.m.ems().host_pages(), 1u);
}

TEST(EmsManager, PageMappedAgainShowsWhatWasWritten) {
  Ems e(8);
  uint16_t handle = e.Allocate(8);
  for (uint16_t page = 0; page < 8; ++page) {
    ASSERT_EQ(e.Map(handle, page), 0);
    std::memset(&e.FrameByte(0), 0x10 + page, EmsManager::kPageSize);
  }
  for (uint16_t page : {3, 0, 7, 3}) {
    SCOPED_TRACE(page);
    ASSERT_EQ(e.Map(handle, page), 0);
    EXPECT_EQ(e.FrameByte(0), 0x10 + page);
    EXPECT_EQ(e.FrameByte(EmsManager::kPageSize - 1), 0x10 + page);
  }
  // Pages in other physical windows are kept apart.
  ASSERT_EQ(e.Map(handle, 1, 2), 0);
  EXPECT_EQ(e.FrameByte(2 * EmsManager::kPageSize), 0x11);
  EXPECT_EQ(e.FrameByte(0), 0x13);
}

// The same logical page number under another handle is another page: a
// map of it copies, whether the call log is kept or not (the manager's
// quick answer and its full one).
TEST(EmsManager, APageOfAnotherHandleIsAnotherPage) {
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "logged" : "not logged");
    Ems e(4);
    e.m.ems().SetCallLog(logged);
    uint16_t a = e.Allocate(2), b = e.Allocate(2);
    ASSERT_EQ(e.Map(a, 1), 0);
    e.FrameByte(0) = 0xAA;
    ASSERT_EQ(e.Map(b, 1), 0);
    EXPECT_EQ(e.FrameByte(0), EmsManager::kFreshPageByte);
    e.FrameByte(0) = 0xBB;
    ASSERT_EQ(e.Map(a, 1), 0);
    EXPECT_EQ(e.FrameByte(0), 0xAA);
    ASSERT_EQ(e.Map(b, 1), 0);
    EXPECT_EQ(e.FrameByte(0), 0xBB);
  }
}

TEST(EmsManager, CopiesOnlyWhenTheWindowChanges) {
  Ems e(4);
  uint16_t handle = e.Allocate(4);
  auto& ems = e.m.ems();
  e.Map(handle, 0);
  uint64_t before = ems.bank_switches();
  for (int i = 0; i < 100; ++i) e.Map(handle, 0);
  EXPECT_EQ(ems.bank_switches(), before);
  e.Map(handle, 1);
  EXPECT_EQ(ems.bank_switches(), before + 1);
  e.Map(handle, 1, 1);  // the page moves to window 1; window 0 gives it up
  EXPECT_EQ(ems.bank_switches(), before + 2);
  EXPECT_EQ(e.FrameByte(0), EmsManager::kUnmappedByte);
  EXPECT_EQ(e.Map(handle, 0xFFFF), 0);  // window 0 holds nothing: no change
  EXPECT_EQ(ems.bank_switches(), before + 2);
}

TEST(EmsManager, SamePageInTwoWindowsKeepsTheLatestWrite) {
  Ems e(4);
  uint16_t handle = e.Allocate(4);
  e.Map(handle, 2, 0);
  e.FrameByte(0) = 0x42;
  e.Map(handle, 2, 1);
  EXPECT_EQ(e.FrameByte(EmsManager::kPageSize), 0x42);
  e.FrameByte(EmsManager::kPageSize) = 0x43;
  e.Map(handle, 3, 1);
  e.Map(handle, 2, 0);
  EXPECT_EQ(e.FrameByte(0), 0x43);
}

TEST(EmsManager, DeallocateGivesBackPagesAndUnmaps) {
  Ems e(40);
  uint16_t a = e.Allocate(10);
  uint16_t b = e.Allocate(20);
  EXPECT_NE(a, b);
  e.Map(b, 4);
  e.FrameByte(0) = 0x99;
  e.Map(b, 5);
  EXPECT_EQ(e.m.ems().pages_held(), 30);
  EXPECT_EQ(e.m.ems().handles_open(), 2);
  EXPECT_EQ(e.Call(0x4500, 0, b).ah(), 0);
  EXPECT_EQ(e.m.ems().pages_held(), 10);
  EXPECT_EQ(e.m.ems().host_pages(), 0u);
  EXPECT_EQ(e.FrameByte(0), EmsManager::kUnmappedByte);
  EXPECT_EQ(e.Call(0x4200).bx, 30);
  // A new allocation gets fresh pages, not what the old handle left.
  uint16_t c = e.Allocate(20);
  e.Map(c, 4);
  EXPECT_EQ(e.FrameByte(0), EmsManager::kFreshPageByte);
  e.Call(0x4500, 0, a);
  e.Call(0x4500, 0, c);
  EXPECT_EQ(e.m.ems().pages_held(), 0);
  EXPECT_EQ(e.m.ems().handles_open(), 0);
}

TEST(EmsManager, CallLogAndFaults) {
  Ems e(8);
  e.m.ems().SetCallLog(true);
  uint16_t handle = e.Allocate(2);
  e.m.call_faults().Add(faults::FailedMap(2));
  EXPECT_EQ(e.Map(handle, 1), 0x00);
  EXPECT_EQ(e.Map(handle, 1), 0x80);
  EXPECT_EQ(e.Map(handle, 1), 0x00);
  e.m.call_faults().Add(faults::RefusedAllocation());
  EXPECT_EQ(e.Call(0x4300, 1).ah(), 0x88);
  using Call = EmsManager::Call;
  EXPECT_EQ(e.m.ems().call_log(), (std::vector<Call>{
                                      {0x43, 0x00, 2, 0, 0x00},
                                      {0x44, 0x00, 1, handle, 0x00},
                                      {0x44, 0x00, 1, handle, 0x80},
                                      {0x44, 0x00, 1, handle, 0x00},
                                      {0x43, 0x00, 1, 0, 0x88},
                                  }));
}

TEST(EmsManager, UnmappedGuardFindsWritesIntoAnEmptyWindow) {
  {  // writes into mapped windows, and unmapping them, are no finding
    Ems e;
    e.m.ems().SetUnmappedGuard(true);
    uint16_t h = e.Allocate(4);
    ASSERT_EQ(e.Map(h, 0, 0), 0);
    e.FrameByte(0) = 1;
    ASSERT_EQ(e.Map(h, 1, 0), 0);
    ASSERT_EQ(e.Map(h, 0xFFFF, 0), 0);
    ASSERT_EQ(e.Map(h, 2, 0), 0);
    EXPECT_TRUE(e.m.ems().CheckUnmappedWindows());
    EXPECT_EQ(e.m.ems().guard_finding(), "");
  }
  {  // a write past the end of window 0 lands in window 1, seen when it is mapped
    Ems e;
    e.m.ems().SetUnmappedGuard(true);
    uint16_t h = e.Allocate(4);
    ASSERT_EQ(e.Map(h, 0, 0), 0);
    e.FrameByte(EmsManager::kPageSize + 0x10) = 0;
    ASSERT_EQ(e.Map(h, 1, 1), 0);
    EXPECT_EQ(e.m.ems().guard_finding(), "physical page 1 written at offset 0010h while unmapped");
    EXPECT_FALSE(e.m.ems().CheckUnmappedWindows());
  }
  {  // a write after the unmap, seen when asked
    Ems e;
    e.m.ems().SetUnmappedGuard(true);
    uint16_t h = e.Allocate(4);
    ASSERT_EQ(e.Map(h, 0, 2), 0);
    ASSERT_EQ(e.Map(h, 0xFFFF, 2), 0);
    e.FrameByte(2 * EmsManager::kPageSize + 0x3FFF) = 7;
    EXPECT_FALSE(e.m.ems().CheckUnmappedWindows());
    EXPECT_EQ(e.m.ems().guard_finding(), "physical page 2 written at offset 3FFFh while unmapped");
  }
  {  // without the guard the map itself finds nothing
    Ems e;
    uint16_t h = e.Allocate(4);
    e.FrameByte(0) = 0;
    ASSERT_EQ(e.Map(h, 0, 0), 0);
    EXPECT_EQ(e.m.ems().guard_finding(), "");
  }
}

}  // namespace
}  // namespace sg
