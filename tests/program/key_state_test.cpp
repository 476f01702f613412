/*
 * Presses and releases keys on the emulated keyboard and checks what the interrupt routine makes
 * of them in KeyDown, where a held key's scan code indexes an entry of 1. A key event only queues
 * bytes; the routine runs when the program next touches the machine, through Settle or Pass, so
 * one of these comes between an event and the check of its effect. InstallKeyHandler saves the
 * BIOS's vector and takes over interrupt 9, and RemoveKeyHandler puts the vector back and clears
 * the table.
 */
#include "input/key_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace {

// A contact with the machine, at which pending key interrupts are taken.
void Settle() {
  OutPortB(0x80, 0);
}

struct KeyEvent {
  sg::Key key;
  bool pressed;
};

struct TableCase {
  const char* name;
  std::vector<uint8_t> set_before;  // entries set by hand before the events
  std::vector<KeyEvent> events;
  // Listed by ascending scan code, because the test gathers the set entries from 0 to 127 and
  // compares the two vectors in order.
  std::vector<uint8_t> held;  // the entries that read 1 afterwards; all others 0
};

constexpr sg::Key kDown{kKeyDown, false}, kUp{kKeyUp, false}, kPgDn{kKeyPageDown, false},
    kPlus{kKeyPadPlus, false}, kEsc{kKeyEsc, false};
// The same scan codes as on the keypad, but true makes the keyboard send the prefix E0h first.
constexpr sg::Key kCursorUp{kKeyUp, true}, kCursorPgDn{kKeyPageDown, true},
    kPadEnter{kKeyEnter, true};

// The routine has no special case for the prefix: E0h has the top bit set, so it counts as the
// break code of E0h - 80h = 60h. Rows that set entry 60h beforehand show it being cleared, with
// the code that follows still handled as usual.
const TableCase kTable[] = {
    {"make", {}, {{kDown, true}}, {kKeyDown}},
    {"make then break", {}, {{kDown, true}, {kDown, false}}, {}},
    {"several held at once",
     {},
     {{kUp, true}, {kPgDn, true}, {kPlus, true}, {kEsc, true}},
     {kKeyEsc, kKeyUp, kKeyPadPlus, kKeyPageDown}},
    {"one of several released",
     {},
     {{kUp, true}, {kPgDn, true}, {kPlus, true}, {kPgDn, false}},
     {kKeyUp, kKeyPadPlus}},
    {"cursor block up acts as keypad up", {0x60}, {{kCursorUp, true}}, {kKeyUp}},
    {"cursor block page down released", {0x60}, {{kCursorPgDn, true}, {kCursorPgDn, false}}, {}},
    {"keypad enter acts as enter", {}, {{kPadEnter, true}}, {kKeyEnter}},
    {"the prefix clears entry 60h alone",
     {0x60, kKeyDown},
     {{kCursorPgDn, true}},
     {kKeyDown, kKeyPageDown}},
};

TEST(KeyInterruptHandler, EveryByteIsAMakeOrABreakCode) {
  for (const TableCase& c : kTable) {
    SCOPED_TRACE(c.name);
    sg::Machine m;
    m.Run([&] {
      InstallKeyHandler();
      for (uint8_t k : c.set_before) KeyDown[k] = 1;
      for (const KeyEvent& e : c.events) {
        if (e.pressed)
          m.keyboard().Press(e.key, m.clock().Now());
        else
          m.keyboard().Release(e.key, m.clock().Now());
        Settle();
      }
      std::vector<uint8_t> held;
      for (int i = 0; i < 128; ++i)
        if (KeyDown[i] != 0) held.push_back(uint8_t(i));
      EXPECT_EQ(held, c.held);
      RemoveKeyHandler();
    });
  }
}

TEST(KeyInterruptHandler, RepeatsKeepAKeyHeldAndOneBreakReleasesIt) {
  sg::Machine m;
  m.Run([&] {
    InstallKeyHandler();
    m.keyboard().Press(kCursorUp, m.clock().Now());
    // Every byte needs its own end-of-interrupt, or the interrupt controller holds back the next
    // one. Five repeats of two bytes make the ten expected below.
    uint32_t eois = m.pic().eoi_count();
    m.Pass(1'000'000'000);                       // the typematic delay and some five repeats
    EXPECT_GE(m.pic().eoi_count() - eois, 10u);  // each repeat is E0h and 48h
    EXPECT_EQ(KeyDown[kKeyUp], 1);
    m.keyboard().Release(kCursorUp, m.clock().Now());
    Settle();
    EXPECT_EQ(KeyDown[kKeyUp], 0);
    RemoveKeyHandler();
  });
}

TEST(KeyInterruptHandler, AKeyHeldBeforeTheInstallReadsReleasedUntilItRepeats) {
  sg::Machine m;
  m.Run([&] {
    m.keyboard().Press(kDown, m.clock().Now());
    Settle();  // the BIOS's routine takes this make code
    InstallKeyHandler();
    EXPECT_EQ(KeyDown[kKeyDown], 0);
    // Long enough for the typematic delay to pass, so a repeated make code reaches the new routine
    // and sets the entry.
    m.Pass(600'000'000);
    EXPECT_EQ(KeyDown[kKeyDown], 1);
    RemoveKeyHandler();
  });
}

uint16_t BiosBufferWords(sg::Machine& m) {
  uint16_t head = m.memory().Read16(0x41A), tail = m.memory().Read16(0x41C);
  // The buffer is a ring of 16 words at offsets 1Eh to 3Ch, and the mask handles a tail that has
  // wrapped: head 3Ch and tail 1Eh give -1Eh, masked to 2 bytes, which is one word.
  return uint16_t(((tail - head) & 0x1F) / 2);
}

TEST(KeyInterruptHandler, ChainsToTheBiosOnlyWhenAskedTo) {
  for (uint8_t chain : {0, 1}) {
    SCOPED_TRACE(int(chain));
    sg::Machine m;
    m.Run([&] {
      ChainOldHandler = chain;
      InstallKeyHandler();
      uint16_t words = BiosBufferWords(m);
      m.keyboard().Press({0x1E, false}, m.clock().Now());  // A
      m.keyboard().Release({0x1E, false}, m.clock().Now());
      Settle();
      EXPECT_EQ(KeyDown[0x1E], 0);
      // The break code adds no word, so a press and release leave one word when chained and none
      // otherwise.
      EXPECT_EQ(BiosBufferWords(m) - words, chain);
      if (chain == 1) {
        uint16_t tail = m.memory().Read16(0x41C);
        // The tail points at the next free slot, so the newest word is two bytes before it, or at
        // 3Ch when the tail has just wrapped to 1Eh.
        uint16_t last = uint16_t(tail == 0x1E ? 0x3C : tail - 2);
        EXPECT_EQ(m.memory().Read16(0x400 + last), 0x1E61);  // scan code 1Eh, 'a'
      }
      RemoveKeyHandler();
    });
  }
}

TEST(RemoveKeyHandler, LeavesNoTrace) {
  sg::Machine m;
  m.Run([&] {
    sg::FarAddress before = m.memory().Vector(9);
    InstallKeyHandler();
    sg::FarAddress ours = m.memory().Vector(9);
    EXPECT_NE(ours, before);
    EXPECT_EQ(ours.seg, RoutineAddress(KeyInterruptHandler).seg);
    EXPECT_EQ(ours.off, RoutineAddress(KeyInterruptHandler).off);
    EXPECT_EQ(OldKeyboardVector.seg, before.seg);
    EXPECT_EQ(OldKeyboardVector.off, before.off);

    // Both keys are still down when the handler is removed, so the zeros checked afterwards come
    // from the removal and not from break codes.
    m.keyboard().Press(kUp, m.clock().Now());
    m.keyboard().Press(kPlus, m.clock().Now());
    Settle();
    RemoveKeyHandler();
    EXPECT_EQ(m.memory().Vector(9), before);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(KeyDown[i], 0) << i;

    // The keyboard is the BIOS's again: nothing reaches the table.
    uint16_t words = BiosBufferWords(m);
    m.keyboard().Press(kDown, m.clock().Now());
    Settle();
    for (int i = 0; i < 128; ++i) EXPECT_EQ(KeyDown[i], 0) << i;
    EXPECT_EQ(BiosBufferWords(m) - words, 1);
  });
}

}  // namespace
