// Keys of the PC keyboard by their set-1 make codes, and the names by which
// key scripts and front ends speak of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sg {

struct Key {
  uint8_t make = 0;       // set-1 make code, below 80h
  bool extended = false;  // sent behind an E0h prefix (the cursor block, keypad Enter)
  friend bool operator==(Key, Key) = default;
};

// esc enter up down left right pgup pgdn kpup kpdown kpleft kpright kppgup
// kppgdn kpplus kpminus kpenter, the letters a-z and the digits 0-9.
std::optional<Key> KeyByName(std::string_view name);

}  // namespace sg
