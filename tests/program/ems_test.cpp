/*
 * Runs the EMS routines on an emulated machine and checks both what they leave in the program's
 * variables and what the emulated manager saw. Each test picks the number of pages, calls the
 * routines inside Run, and usually copies the results to locals that are compared once Run has
 * returned. Memory contents and held pages outlast a run, while EmsHandle has to be put back
 * before a later run can release what an earlier one allocated.
 */
#include "ems/ems.h"

#include <gtest/gtest.h>

#include "fault_rules.h"
#include "layout.h"
#include "machine.h"

namespace sg {
namespace {

TEST(EmsPresent, NeedsTheExactDeviceName) {
  Machine with({.ems_pages = 4});
  bool present = false;
  with.Run([&] { present = EmsPresent(); });
  EXPECT_TRUE(present);

  uint32_t name = (uint32_t(layout::kEmsDriverSegment) << 4) + 0x0A;
  for (int i = 0; i < 8; ++i) {
    // For the first letter, 45h xor 20h is 65h, a lower-case e, and 45h xor 01h is 44h, a D. The
    // machine is built anew for each change, so just one byte of the name is ever wrong.
    for (uint8_t change : {uint8_t(0x20), uint8_t(0x01)}) {  // case, then any other byte
      SCOPED_TRACE(testing::Message() << "byte " << i << " xor " << int(change));
      Machine m({.ems_pages = 4});
      m.memory().Write8(name + i, m.memory().Read8(name + i) ^ change);
      m.Run([&] { present = EmsPresent(); });
      EXPECT_FALSE(present);
    }
  }
}

TEST(EmsPresent, VectorAtZeroReadsOnlyThatSegment) {
  Machine none({.ems_pages = 0});
  bool present = true;
  none.Run([&] { present = EmsPresent(); });
  EXPECT_FALSE(present);
  // The name is looked for at 0000:000Ah and nowhere else; nothing is called.
  static constexpr char kName[] = "EMMXXXX0";
  // Linear addresses 0Ah to 11h lie inside the interrupt vector table, across vectors 2 to 4, so
  // this overwrites them with the name.
  for (int i = 0; i < 8; ++i) none.memory().Write8(0x0A + i, uint8_t(kName[i]));
  none.Run([&] { present = EmsPresent(); });
  EXPECT_TRUE(present);
}

TEST(EmsModule, AllocateMapAndRelease) {
  Machine m({.ems_pages = 40});
  m.ems().SetCallLog(true);
  uint16_t free_pages = 0;
  uint16_t frame = 0, handle = 0;
  uint8_t status = 0xFF;
  m.Run([&] {
    free_pages = EmsFreePageCount();
    EmsAllocate(free_pages);
    frame = EmsPageFrame;
    handle = EmsHandle;
    status = EmsStatus;
    EmsMapPage(39, 0);
    // The byte goes into page 39, the last of the 40. Mapping page 0 and then 39 again finds it
    // only if the window really switches pages; a lost byte turns the status into FEh.
    PokeB(EmsPageFrame, 0, 0x5A);
    EmsMapPage(0, 0);
    EmsMapPage(39, 0);
    status = PeekB(EmsPageFrame, 0) == 0x5A ? EmsStatus : 0xFE;
  });
  EXPECT_EQ(free_pages, 40);
  EXPECT_EQ(frame, 0xE000);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m.ems().pages_held(), 40);

  uint8_t release_status = 0xFF;
  m.Run([&] {
    EmsHandle = handle;  // a new run starts from zero state
    EmsRelease();
    release_status = EmsStatus;
  });
  EXPECT_EQ(release_status, 0);
  EXPECT_EQ(m.ems().pages_held(), 0);

  using Call = EmsManager::Call;
  // EmsAllocate asks for the page frame (41h) before it asks for pages (43h), which is why the
  // frame is known even when the allocation fails.
  EXPECT_EQ(m.ems().call_log(), (std::vector<Call>{
                                    {0x42, 0, 0, 0, 0},
                                    {0x41, 0, 0, 0, 0},
                                    {0x43, 0, 40, 0, 0},
                                    {0x44, 0, 39, handle, 0},
                                    {0x44, 0, 0, handle, 0},
                                    {0x44, 0, 39, handle, 0},
                                    {0x45, 0, 0, handle, 0},
                                }));
}

TEST(EmsModule, PageFrameIsSetEvenWhenAllocationFails) {
  struct Case {
    const char* what;
    uint16_t pages;
    bool refuse;
    uint8_t status;
  };
  // Against 40 pages in total, 41 is one too many, while 10 would fit and fails only through the
  // injected refusal.
  constexpr Case kCases[] = {
      {"zero pages", 0, false, 0x89},
      {"more than total", 41, false, 0x87},
      {"refused", 10, true, 0x88},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Machine m({.ems_pages = 40});
    if (c.refuse) m.call_faults().Add(faults::RefusedAllocation());
    uint16_t frame = 0;
    uint8_t status = 0;
    m.Run([&] {
      EmsAllocate(c.pages);
      frame = EmsPageFrame;
      status = EmsStatus;
    });
    EXPECT_EQ(frame, 0xE000);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(m.ems().pages_held(), 0);
  }
}

// A map that fails would leave the window showing another page: the program
// ends with a report of the status, which stays in EmsStatus.
TEST(EmsModule, FailedMapEndsTheProgramAndLeavesItsStatus) {
  struct Case {
    const char* name;
    uint16_t logical;
    bool refused;
    uint8_t status;
    const char* report;
  };
  const Case kCases[] = {
      {"outside the allocation", 4, false, 0x8A,
       "Error: EMS page outside the allocation (EMS status 8Ah) mapping page 4\n"},
      {"refused", 1, true, 0x80, "Error: EMS software failure (EMS status 80h) mapping page 1\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Machine m({.ems_pages = 4});
    bool went_on = false;
    int code = m.Run([&] {
      EmsAllocate(4);
      EmsMapPage(1, 0);
      // Added after page 1 has been mapped, so that the first map the fault counts is the one
      // under test.
      if (c.refused) CurrentMachine().call_faults().Add(faults::FailedMap(1));
      EmsMapPage(c.logical, 0);
      went_on = true;
    });
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(EmsStatus, c.status);
    EXPECT_EQ(m.bios().console_text(), c.report);
  }
}

}  // namespace
}  // namespace sg
