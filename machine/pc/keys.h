// Keys of the PC keyboard by their set-1 make codes, and the names by which
// key scripts and front ends speak of them: the one table of make codes.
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

struct NamedKey {
  std::string_view name;
  Key key;
};

// The cursor block and keypad Enter come behind E0h; the keypad's own keys
// (NumLock or not) do not.
inline constexpr NamedKey kNamedKeys[] = {
    {"esc", {0x01, false}},    {"enter", {0x1C, false}},   {"space", {0x39, false}},
    {"up", {0x48, true}},      {"down", {0x50, true}},     {"left", {0x4B, true}},
    {"right", {0x4D, true}},   {"pgup", {0x49, true}},     {"pgdn", {0x51, true}},
    {"home", {0x47, true}},    {"end", {0x4F, true}},      {"ins", {0x52, true}},
    {"del", {0x53, true}},     {"kpup", {0x48, false}},    {"kpdown", {0x50, false}},
    {"kpleft", {0x4B, false}}, {"kpright", {0x4D, false}}, {"kppgup", {0x49, false}},
    {"kppgdn", {0x51, false}}, {"kphome", {0x47, false}},  {"kpend", {0x4F, false}},
    {"kp5", {0x4C, false}},    {"kpins", {0x52, false}},   {"kpdel", {0x53, false}},
    {"kpplus", {0x4E, false}}, {"kpminus", {0x4A, false}}, {"kpenter", {0x1C, true}},
    {"a", {0x1E, false}},      {"b", {0x30, false}},       {"c", {0x2E, false}},
    {"d", {0x20, false}},      {"e", {0x12, false}},       {"f", {0x21, false}},
    {"g", {0x22, false}},      {"h", {0x23, false}},       {"i", {0x17, false}},
    {"j", {0x24, false}},      {"k", {0x25, false}},       {"l", {0x26, false}},
    {"m", {0x32, false}},      {"n", {0x31, false}},       {"o", {0x18, false}},
    {"p", {0x19, false}},      {"q", {0x10, false}},       {"r", {0x13, false}},
    {"s", {0x1F, false}},      {"t", {0x14, false}},       {"u", {0x16, false}},
    {"v", {0x2F, false}},      {"w", {0x11, false}},       {"x", {0x2D, false}},
    {"y", {0x15, false}},      {"z", {0x2C, false}},       {"0", {0x0B, false}},
    {"1", {0x02, false}},      {"2", {0x03, false}},       {"3", {0x04, false}},
    {"4", {0x05, false}},      {"5", {0x06, false}},       {"6", {0x07, false}},
    {"7", {0x08, false}},      {"8", {0x09, false}},       {"9", {0x0A, false}},
};

// Every name and every key in the table once, so that KeyName(KeyByName(n))
// is n.
consteval bool EachKeyNamedOnce() {
  for (const auto& a : kNamedKeys)
    for (const auto& b : kNamedKeys)
      if (&a != &b && (a.name == b.name || a.key == b.key)) return false;
  return true;
}
static_assert(EachKeyNamedOnce());

// Names are lower case.
constexpr std::optional<Key> KeyByName(std::string_view name) {
  for (const auto& k : kNamedKeys)
    if (k.name == name) return k.key;
  return std::nullopt;
}

// A key by its name where the name is fixed in the code: a name that is not
// in the table does not compile.
consteval Key NamedKeyOf(std::string_view name) {
  if (auto key = KeyByName(name)) return *key;
  throw "no key of this name";
}

// The key's name, or empty for a key the table does not name.
constexpr std::string_view KeyName(Key key) {
  for (const auto& k : kNamedKeys)
    if (k.key == key) return k.name;
  return {};
}

}  // namespace sg
