#include "pc/vga/attribute_controller.h"

namespace sg {
namespace {

// Palette registers 0-0Fh as the EGA colours 0-5, brown (14h) and 38h-3Fh;
// mode control 0Ch (line graphics, blink), all planes enabled, panning 8.
constexpr std::array<uint8_t, AttributeController::kCount> kMode3Attribute = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

}  // namespace

uint8_t AttributeController::DacIndex(int c) const {
  uint8_t p = value[c & value[0x12] & 0x0F];
  uint8_t select = value[kColorSelect];
  if (value[kModeControl] & 0x80)  // bits 5-4 from the colour select register
    return uint8_t((p & 0x0F) | ((select & 0x0F) << 4));
  return uint8_t((p & 0x3F) | ((select & 0x0C) << 4));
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

}  // namespace sg
