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

#include "pc/memory.h"
#include "pc/vga/attribute_controller.h"
#include "pc/vga/crtc.h"
#include "pc/vga/dac.h"
#include "pc/vga/frame.h"
#include "pc/vga/vga_settings.h"

namespace sg {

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
