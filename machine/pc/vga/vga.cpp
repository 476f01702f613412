#include "pc/vga/vga.h"

#include "pc/font.h"

namespace sg {
namespace {

constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint16_t kAttributeReadPort = 0x3C1;
constexpr uint16_t kMiscOutputReadPort = 0x3CC;
constexpr uint16_t kDacStatePort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kCrtcIndexPort = 0x3D4;
constexpr uint16_t kCrtcDataPort = 0x3D5;
constexpr uint16_t kInputStatus1Port = 0x3DA;
}  // namespace

Vga::Vga(Memory& memory) : memory_(memory) {
  ResetForMode3();
  latched_start_ = crtc_.start_address();
  latched_preset_ = crtc_.preset_row_scan();
  latched_msl_ = crtc_.maximum_scan_line();
}

bool Vga::HandlesPort(uint16_t port) {
  return port >= 0x3C0 && port <= 0x3DF;
}

uint8_t Vga::Read(uint16_t port) {
  switch (port) {
    case kInputStatus1Port:
      attribute_.expect_data = false;
      // Bit 3 vertical retrace; bit 0 (display disabled) is set then too.
      return in_retrace_ ? 0x09 : 0x00;
    case kCrtcIndexPort:
      return crtc_index_;
    case kCrtcDataPort:
      return crtc_index_ < CrtcRegisters::kCount ? crtc_.value[crtc_index_] : 0xFF;
    case kDacStatePort:
      return dac_.state();
    case kDacWriteIndexPort:
      return dac_.write_index();
    case kDacDataPort:
      return dac_.ReadData();
    case kAttributePort:
      return attribute_.index;
    case kAttributeReadPort: {
      uint8_t i = attribute_.index & 0x1F;
      return i < AttributeController::kCount ? attribute_.value[i] : 0xFF;
    }
    case kMiscOutputReadPort:
      // Colour addressing at 3Dxh, 400 lines; a 28 MHz dot clock for 9-dot
      // characters, 25 MHz for 8.
      return settings_.eight_dot_clock ? 0x63 : 0x67;
    default:
      return 0xFF;
  }
}

void Vga::Write(uint16_t port, uint8_t value) {
  switch (port) {
    case kCrtcIndexPort:
      crtc_index_ = value;
      break;
    case kCrtcDataPort:
      if (crtc_index_ < CrtcRegisters::kCount) {
        crtc_.value[crtc_index_] = value;
        Log(VgaWrite::Kind::kCrtc, crtc_index_, 0, value);
      }
      break;
    case kDacStatePort:
      dac_.SetReadIndex(value);
      break;
    case kDacWriteIndexPort:
      dac_.SetWriteIndex(value);
      break;
    case kDacDataPort: {
      uint8_t entry = dac_.write_index();
      int component = dac_.write_component();
      dac_.WriteData(value);
      Log(VgaWrite::Kind::kDac, entry, uint8_t(component), value & 0x3F);
      break;
    }
    case kAttributePort:
      if (!attribute_.expect_data) {
        attribute_.index = value & 0x3F;
      } else {
        uint8_t i = attribute_.index & 0x1F;
        if (i < AttributeController::kCount) attribute_.value[i] = value;
      }
      attribute_.expect_data = !attribute_.expect_data;
      break;
    default:
      break;
  }
}

void Vga::BeginRetrace() {
  // The frame that just ended is the screen as it is now.
  if (settings_pending()) TakePendingIfDark();
  in_retrace_ = true;
  ++retraces_begun_;
  latched_start_ = crtc_.start_address();
}

void Vga::EndRetrace() {
  in_retrace_ = false;
  ++retraces_ended_;
  latched_preset_ = crtc_.preset_row_scan();
  latched_msl_ = crtc_.maximum_scan_line();
}

void Vga::ResetForMode3() {
  crtc_.value = kMode3Crtc;
  attribute_ = DefaultAttributeController();
  dac_.entries() = DefaultDac();
  dac_.SetReadIndex(0);
  dac_.SetWriteIndex(0);
  font_height_ = 16;
  settings_ = pending_ = {};
}

void Vga::SetSettings(const VgaSettings& settings) {
  settings_ = pending_ = settings;
}

void Vga::SetSettingsWhenDark(const VgaSettings& settings) {
  pending_ = settings;
  if (settings_pending()) TakePendingIfDark();
}

void Vga::TakePendingIfDark() {
  if (DarkIn(settings_) && DarkIn(pending_)) settings_ = pending_;
}

bool Vga::DarkIn(const VgaSettings& settings) const {
  Frame frame;
  Compose(frame, settings);
  std::array<bool, Dac::kEntries> black;
  for (int i = 0; i < Dac::kEntries; ++i)
    black[i] = (dac_.entries()[i * 3] | dac_.entries()[i * 3 + 1] | dac_.entries()[i * 3 + 2]) == 0;
  for (uint8_t p : frame.pixels)
    if (!black[p]) return false;
  return true;
}

void Vga::Compose(Frame& frame, const VgaSettings& settings) const {
  constexpr uint32_t kCellMask = kTextSize / 2 - 1;  // cells wrap within text memory
  const Font& font = Font::Of(settings.character_set, font_height_);
  const uint8_t* text = memory_.data() + kTextBase;
  const int cell_width = settings.eight_dot_clock ? 8 : kCellWidth;
  frame.width = kColumns * cell_width;
  frame.pixels.resize(std::size_t(frame.width) * Frame::kHeight);
  frame.aspect_4_3 = settings.aspect_4_3;
  bool blink = attribute_.blink_enabled() && !settings.blink_held_off;
  bool hide_blinking = blink && !blink_shown();
  bool cursor =
      !crtc_.cursor_disabled() && crtc_.cursor_start() <= crtc_.cursor_end() && cursor_shown();
  uint32_t cursor_cell = crtc_.cursor_location() & kCellMask;
  uint8_t colour[16];
  for (int c = 0; c < 16; ++c) colour[c] = attribute_.DacIndex(c);

  // The row scan counter starts at Preset Row Scan in the top row and ends a
  // row when it reaches Maximum Scan Line; it has five bits.
  int counter = latched_preset_;
  uint32_t row_start = latched_start_;
  for (int y = 0; y < Frame::kHeight; ++y) {
    uint8_t* out = &frame.pixels[std::size_t(y) * std::size_t(frame.width)];
    bool cursor_line = cursor && counter >= crtc_.cursor_start() && counter <= crtc_.cursor_end();
    for (int column = 0; column < kColumns; ++column, out += cell_width) {
      uint32_t cell = (row_start + uint32_t(column)) & kCellMask;
      uint8_t ch = text[cell * 2];
      uint8_t a = text[cell * 2 + 1];
      uint8_t fg = colour[a & 0x0F];
      uint8_t bg = colour[BackgroundOf(a, !blink)];
      if (hide_blinking && (a & 0x80)) fg = bg;
      if (cursor_line && cell == cursor_cell) {
        for (int x = 0; x < cell_width; ++x) out[x] = colour[a & 0x0F];
        continue;
      }
      if (cell_width == 8)
        DrawCellLine8(font, ch, counter, fg, bg, out);
      else
        DrawCellLine(font, ch, counter, attribute_.line_graphics(), fg, bg, out);
    }
    if (counter == latched_msl_) {
      counter = 0;
      row_start += kColumns;
    } else {
      counter = (counter + 1) & 0x1F;
    }
  }
  frame.dac = dac_.entries();
  frame.number = retraces_begun_;
}

void Vga::Log(VgaWrite::Kind kind, uint8_t index, uint8_t component, uint8_t value) {
  if (logging_) log_.push_back({retraces_begun_, kind, index, component, value});
}

}  // namespace sg
