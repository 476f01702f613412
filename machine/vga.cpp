#include "vga.h"

#include "font.h"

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

// The CRT controller as a BIOS leaves it in mode 3: 80 x 25 cells of 9 x 16
// dots, cursor on scan lines 13 and 14.
constexpr std::array<uint8_t, CrtcRegisters::kCount> kMode3Crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x0F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

// Palette registers 0-0Fh as the EGA colours 0-5, brown (14h) and 38h-3Fh;
// mode control 0Ch (line graphics, blink), all planes enabled, panning 8.
constexpr std::array<uint8_t, AttributeController::kCount> kMode3Attribute = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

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

uint8_t AttributeController::DacIndex(int c) const {
  uint8_t p = value[c & value[0x12] & 0x0F];
  uint8_t select = value[kColorSelect];
  if (value[kModeControl] & 0x80)  // bits 5-4 from the colour select register
    return uint8_t((p & 0x0F) | ((select & 0x0F) << 4));
  return uint8_t((p & 0x3F) | ((select & 0x0C) << 4));
}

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

const AttributeController& DefaultAttributeController() {
  static const AttributeController attribute = [] {
    AttributeController a;
    a.value = kMode3Attribute;
    a.index = 0x20;  // palette address source: display on
    return a;
  }();
  return attribute;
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
  const Font& font = Font::OfHeight(font_height_);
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
      uint8_t bg = colour[blink ? (a >> 4) & 0x07 : a >> 4];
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
