#include "state_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bios/bios.h"
#include "layout.h"
#include "output/output_file.h"
#include "pc/cp437.h"

namespace sg {
namespace {

constexpr int kColumns = 80;
constexpr uint8_t kKeyboardVector = 9;

uint32_t BiosData(uint16_t off) {
  return (uint32_t(layout::kBiosDataSegment) << 4) + off;
}

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto c = uint8_t(s[i]);
    int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t u = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more && i + k < s.size(); ++k) u = (u << 6) | (uint8_t(s[i + k]) & 0x3F);
    out.push_back(u);
    i += size_t(more) + 1;
  }
  return out;
}

std::string Hex(uint32_t v, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "%0*X", digits, unsigned(v));
  return s;
}

// Where the console lines went: each character at the cell the teletype put
// it in, starting at the cursor of the boot; and where the cursor ended.
struct ConsoleCells {
  std::map<std::pair<int, int>, char32_t> cells;  // (row, column)
  int row = 0, column = 0;
  bool scrolled = false;
};

ConsoleCells PlaceConsole(const UserState& boot, const std::string& console) {
  ConsoleCells c;
  c.row = boot.cursor_row;
  c.column = boot.cursor_column;
  for (char32_t u : DecodeUtf8(console)) {
    if (u == U'\n') {
      c.column = 0;
      ++c.row;
    } else {
      c.cells[{c.row, c.column}] = u;
      if (++c.column == kColumns) {
        c.column = 0;
        ++c.row;
      }
    }
    if (c.row > boot.rows_minus_one) c.scrolled = true;
  }
  return c;
}

std::string CompareText(const UserState& boot, const UserState& now, const ConsoleCells& console) {
  std::vector<int> changed;
  for (int row = 0; row < int(UserState::kTextBytes / (kColumns * 2)); ++row) {
    bool as_booted = true, as_written = true;
    for (int col = 0; col < kColumns; ++col) {
      size_t at = size_t(row * kColumns + col) * 2;
      uint8_t ch = now.text[at], attr = now.text[at + 1];
      if (ch != boot.text[at] || attr != boot.text[at + 1]) as_booted = false;
      // The teletype keeps the attribute that the cell had.
      auto written = console.cells.find({row, col});
      bool ok = written == console.cells.end() ? ch == boot.text[at]
                                               : Cp437ToUnicode(ch) == written->second;
      if (!ok || attr != boot.text[at + 1]) as_written = false;
    }
    if (!as_booted && !as_written) changed.push_back(row);
  }
  if (changed.empty()) return "same";
  std::string s = "changed rows";
  for (int row : changed) s.append(" ").append(std::to_string(row));
  return s;
}

}  // namespace

UserState UserState::Of(Machine& m) {
  UserState s;
  auto text = m.memory().Span(uint32_t(layout::kTextSegment) << 4, kTextBytes);
  s.text.assign(text.begin(), text.end());
  s.dac = m.vga().dac().entries();
  s.cursor_shape = m.memory().Read16(BiosData(bda::kCursorShape));
  s.cursor_column = m.memory().Read8(BiosData(bda::kCursorPosition));
  s.cursor_row = m.memory().Read8(BiosData(bda::kCursorPosition + 1));
  const CrtcRegisters& crtc = m.vga().crtc();
  s.crtc_cursor_start = crtc.value[CrtcRegisters::kCursorStart];
  s.crtc_cursor_end = crtc.value[CrtcRegisters::kCursorEnd];
  s.video_mode = m.memory().Read8(BiosData(bda::kVideoMode));
  s.rows_minus_one = m.memory().Read8(BiosData(bda::kRowsMinusOne));
  s.maximum_scan_line = crtc.maximum_scan_line();
  s.preset_row_scan = crtc.preset_row_scan();
  s.start_address = crtc.start_address();
  s.vector9 = m.memory().Vector(kKeyboardVector);
  return s;
}

StateReport StateReport::Of(const UserState& boot, Machine& m) {
  UserState now = UserState::Of(m);
  ConsoleCells console = PlaceConsole(boot, m.bios().console_text());
  StateReport r;
  r.text = console.scrolled ? "scrolled by the console" : CompareText(boot, now, console);
  r.dac = now.dac == boot.dac ? "same" : "changed";

  r.cursor = "same";
  if (now.cursor_shape != boot.cursor_shape || now.crtc_cursor_start != boot.crtc_cursor_start ||
      now.crtc_cursor_end != boot.crtc_cursor_end || now.cursor_row != console.row ||
      now.cursor_column != console.column)
    r.cursor = "shape " + Hex(now.cursor_shape, 4) + " registers " + Hex(now.crtc_cursor_start, 2) +
               Hex(now.crtc_cursor_end, 2) + " at column " + std::to_string(now.cursor_column) +
               " row " + std::to_string(now.cursor_row) + " (expected shape " +
               Hex(boot.cursor_shape, 4) + " registers " + Hex(boot.crtc_cursor_start, 2) +
               Hex(boot.crtc_cursor_end, 2) + " at column " + std::to_string(console.column) +
               " row " + std::to_string(console.row) + ")";

  r.display = "same";
  if (now.video_mode != boot.video_mode || now.rows_minus_one != boot.rows_minus_one ||
      now.maximum_scan_line != boot.maximum_scan_line ||
      now.preset_row_scan != boot.preset_row_scan || now.start_address != boot.start_address)
    r.display = "mode " + Hex(now.video_mode, 2) + " rows " +
                std::to_string(now.rows_minus_one + 1) + " maximum scan line " +
                std::to_string(now.maximum_scan_line) + " preset row scan " +
                std::to_string(now.preset_row_scan) + " start " + Hex(now.start_address, 4);

  r.vector9 = now.vector9 == boot.vector9 ? "bios"
                                          : Hex(now.vector9.seg, 4) + ":" + Hex(now.vector9.off, 4);
  r.ems_pages_held = m.ems().pages_held();
  r.ems_handles_open = m.ems().handles_open();
  r.files_open = m.dos().open_files();
  return r;
}

std::string StateReport::Text() const {
  return "text=" + text + "\ndac=" + dac + "\ncursor=" + cursor + "\ndisplay=" + display +
         "\nvector9=" + vector9 + "\nems_pages_held=" + std::to_string(ems_pages_held) +
         "\nems_handles_open=" + std::to_string(ems_handles_open) +
         "\nfiles_open=" + std::to_string(files_open) + "\n";
}

bool WriteStateReport(const StateReport& report, const std::string& path, std::string* error) {
  const std::string text = report.Text();
  std::string reason;
  if (WriteOutput(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  &reason))
    return true;
  if (error) *error = "cannot write the state report to " + path + ": " + reason;
  return false;
}

}  // namespace sg
