// The VGA adapter in colour text mode: text memory at B8000h, the CRT
// controller, the DAC, the attribute controller's palette and Input Status 1.
// The machine tells it when a retrace begins and ends; it latches the start
// address at the start and Preset Row Scan and Maximum Scan Line at the end,
// and composes the frame that follows from those and from text memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frame.h"
#include "memory.h"
#include "vga_settings.h"

namespace sg {

// CRT controller, ports 3D4h (index) and 3D5h (data). The registers the text
// display depends on are named; the others are kept as written.
struct CrtcRegisters {
  static constexpr int kCount = 0x19;
  enum : uint8_t {
    kPresetRowScan = 0x08,
    kMaximumScanLine = 0x09,
    kCursorStart = 0x0A,
    kCursorEnd = 0x0B,
    kStartAddressHigh = 0x0C,
    kStartAddressLow = 0x0D,
    kCursorLocationHigh = 0x0E,
    kCursorLocationLow = 0x0F,
  };

  std::array<uint8_t, kCount> value{};

  // 08h bits 0-4: scan line of the top row at which display starts.
  uint8_t preset_row_scan() const { return value[kPresetRowScan] & 0x1F; }
  // 09h bits 0-4: character height - 1.
  uint8_t maximum_scan_line() const { return value[kMaximumScanLine] & 0x1F; }
  // 0Ah bits 0-4: first scan line of the cursor; bit 5: cursor off.
  uint8_t cursor_start() const { return value[kCursorStart] & 0x1F; }
  bool cursor_disabled() const { return (value[kCursorStart] & 0x20) != 0; }
  // 0Bh bits 0-4: last scan line of the cursor.
  uint8_t cursor_end() const { return value[kCursorEnd] & 0x1F; }
  // 0Ch/0Dh: cell shown top left, counted from the start of text memory.
  uint16_t start_address() const {
    return uint16_t((value[kStartAddressHigh] << 8) | value[kStartAddressLow]);
  }
  // 0Eh/0Fh: cell the cursor is drawn in.
  uint16_t cursor_location() const {
    return uint16_t((value[kCursorLocationHigh] << 8) | value[kCursorLocationLow]);
  }
};

// Palette DAC, ports 3C7h (read index; read: state), 3C8h (write index) and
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

// Attribute controller, port 3C0h (index, then data, alternately; the
// flip-flop goes back to index by a read of 3DAh) and 3C1h (data read).
struct AttributeController {
  static constexpr uint8_t kModeControl = 0x10;
  static constexpr uint8_t kColorSelect = 0x14;
  static constexpr int kCount = 0x15;

  std::array<uint8_t, kCount> value{};
  uint8_t index = 0;  // bits 0-4 register, bit 5 palette address source
  bool expect_data = false;

  // 10h bit 2: characters C0h-DFh repeat their 8th column into the 9th.
  bool line_graphics() const { return (value[kModeControl] & 0x04) != 0; }
  // 10h bit 3: attribute bit 7 blinks instead of brightening the background.
  bool blink_enabled() const { return (value[kModeControl] & 0x08) != 0; }
  // The DAC entry that text colour c (0..15) shows.
  uint8_t DacIndex(int c) const;
};

// A write to the CRT controller or the DAC data port, and the retrace count
// when it happened: writes made after the n-th retrace began and before the
// next one carry n.
struct VgaWrite {
  enum class Kind : uint8_t { kCrtc, kDac };
  int64_t frame = 0;
  Kind kind = Kind::kCrtc;
  uint8_t index = 0;      // CRTC register, or DAC entry
  uint8_t component = 0;  // DAC: 0 red, 1 green, 2 blue
  uint8_t value = 0;
  friend bool operator==(const VgaWrite&, const VgaWrite&) = default;
};

// The DAC and attribute controller as a mode set leaves them.
const std::array<uint8_t, Dac::kEntries * 3>& DefaultDac();
const AttributeController& DefaultAttributeController();

class Vga {
 public:
  static constexpr uint32_t kTextBase = 0xB8000;
  static constexpr uint32_t kTextSize = 0x8000;
  static constexpr int kColumns = 80;

  explicit Vga(Memory& memory);

  static bool HandlesPort(uint16_t port);
  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

  void BeginRetrace();
  void EndRetrace();
  bool in_retrace() const { return in_retrace_; }

  // What a BIOS mode set does to the adapter: registers, DAC and attribute
  // palette to the mode's defaults. The mode's screen shows no file: the
  // settings chosen for one end with it.
  void ResetForMode3();

  // The settings in force, and a change of them that waits for the screen to
  // be dark (every dot black both before and after), so that no picture is
  // seen in two settings: taken at once when it is dark now, else at the end
  // of the first frame that is.
  const VgaSettings& settings() const { return settings_; }
  void SetSettings(const VgaSettings& settings);
  void SetSettingsWhenDark(const VgaSettings& settings);
  bool settings_pending() const { return pending_ != settings_; }

  // Glyph height of the loaded character set: 16 (the mode's own) or 8.
  void SetFontHeight(int height) { font_height_ = height == 8 ? 8 : 16; }
  int font_height() const { return font_height_; }

  // The frame just displayed, from the latched registers, text memory, the
  // DAC and the blink phase. Attribute bit 7 hides the foreground for 16
  // frames of every 32; the cursor blinks every 8.
  void ComposeFrame(Frame& frame) const { Compose(frame, settings_); }
  bool blink_shown() const { return (retraces_ended_ / 16) % 2 == 0; }
  bool cursor_shown() const { return (retraces_ended_ / 8) % 2 == 0; }

  CrtcRegisters& crtc() { return crtc_; }
  const CrtcRegisters& crtc() const { return crtc_; }
  Dac& dac() { return dac_; }
  const Dac& dac() const { return dac_; }
  AttributeController& attribute() { return attribute_; }
  const AttributeController& attribute() const { return attribute_; }
  std::span<const uint8_t> text() const { return memory_.Span(kTextBase, kTextSize); }

  // Values the displayed frame is composed from.
  uint16_t latched_start_address() const { return latched_start_; }
  uint8_t latched_preset_row_scan() const { return latched_preset_; }
  uint8_t latched_maximum_scan_line() const { return latched_msl_; }

  // Retraces begun since power-on (the frame count of the write log), and
  // retraces ended (the clock of blinking).
  int64_t retraces_begun() const { return retraces_begun_; }
  int64_t retraces_ended() const { return retraces_ended_; }

  // Optional log of CRTC and DAC writes, for tests; off at power-on.
  void SetWriteLog(bool on) { logging_ = on; }
  const std::vector<VgaWrite>& write_log() const { return log_; }
  void ClearWriteLog() { log_.clear(); }

 private:
  void Compose(Frame& frame, const VgaSettings& settings) const;
  bool DarkIn(const VgaSettings& settings) const;
  void TakePendingIfDark();
  void Log(VgaWrite::Kind kind, uint8_t index, uint8_t component, uint8_t value);

  Memory& memory_;
  CrtcRegisters crtc_;
  uint8_t crtc_index_ = 0;
  Dac dac_;
  AttributeController attribute_;
  bool in_retrace_ = false;
  uint16_t latched_start_ = 0;
  uint8_t latched_preset_ = 0;
  uint8_t latched_msl_ = 0x0F;
  int64_t retraces_begun_ = 0;
  int64_t retraces_ended_ = 0;
  int font_height_ = 16;
  VgaSettings settings_, pending_;
  bool logging_ = false;
  std::vector<VgaWrite> log_;
};

}  // namespace sg
