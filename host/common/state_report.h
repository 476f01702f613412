// What a run leaves of the user's side of the machine, set against the boot:
// text memory, palette, cursor and display registers, vector 9 and the EMS
// manager. The console lines the program wrote are allowed where the cursor
// took them; everything else must be as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace sg {

// The user's display and vector 9, taken from a machine.
struct UserState {
  static constexpr uint32_t kTextBytes = 8000;  // 50 rows, the most a text mode shows

  std::vector<uint8_t> text;
  std::array<uint8_t, 768> dac{};
  uint16_t cursor_shape = 0;  // as the BIOS keeps it
  uint8_t cursor_column = 0, cursor_row = 0;
  uint8_t crtc_cursor_start = 0, crtc_cursor_end = 0;  // cursor-off bit included
  uint8_t video_mode = 0, rows_minus_one = 0, maximum_scan_line = 0, preset_row_scan = 0;
  uint16_t start_address = 0;
  FarAddress vector9;

  static UserState Of(Machine& machine);
};

// One line per item, "name=same" (or "vector9=bios", "ems_pages_held=0")
// when the run gave it back ("files_open=0": no file left open).
struct StateReport {
  std::string text, dac, cursor, display, vector9;
  uint16_t ems_pages_held = 0, ems_handles_open = 0;
  size_t files_open = 0;  // DOS files the program left open

  std::string Text() const;
  // The report of a machine whose boot state was `boot`.
  static StateReport Of(const UserState& boot, Machine& machine);
};

// Writes the report to path; false with a message when it cannot.
bool WriteStateReport(const StateReport& report, const std::string& path, std::string* error);

}  // namespace sg
