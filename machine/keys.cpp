#include "keys.h"

#include <array>

namespace sg {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr std::array kNamedKeys = {
    NamedKey{"esc", {0x01, false}},    NamedKey{"enter", {0x1C, false}},
    NamedKey{"up", {0x48, true}},      NamedKey{"down", {0x50, true}},
    NamedKey{"left", {0x4B, true}},    NamedKey{"right", {0x4D, true}},
    NamedKey{"pgup", {0x49, true}},    NamedKey{"pgdn", {0x51, true}},
    NamedKey{"kpup", {0x48, false}},   NamedKey{"kpdown", {0x50, false}},
    NamedKey{"kpleft", {0x4B, false}}, NamedKey{"kpright", {0x4D, false}},
    NamedKey{"kppgup", {0x49, false}}, NamedKey{"kppgdn", {0x51, false}},
    NamedKey{"kpplus", {0x4E, false}}, NamedKey{"kpminus", {0x4A, false}},
    NamedKey{"kpenter", {0x1C, true}}, NamedKey{"space", {0x39, false}},
};

// Set-1 make codes of the letters a-z and the digits 0-9.
constexpr std::array<uint8_t, 26> kLetterCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::array<uint8_t, 10> kDigitCodes = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                 0x06, 0x07, 0x08, 0x09, 0x0A};

}  // namespace

std::optional<Key> KeyByName(std::string_view name) {
  for (const auto& k : kNamedKeys)
    if (k.name == name) return k.key;
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return Key{kLetterCodes[c - 'a'], false};
    if (c >= '0' && c <= '9') return Key{kDigitCodes[c - '0'], false};
  }
  return std::nullopt;
}

}  // namespace sg
