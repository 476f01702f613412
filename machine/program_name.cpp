#include "program_name.h"

#include <string_view>

#include "pc/cp437.h"

namespace sg {
namespace {

std::string& Name() {
  static std::string name = "sg";
  return name;
}

}  // namespace

void SetProgramName(const char* argv0) {
  if (argv0 == nullptr) return;
  std::string_view path = argv0;
  std::string_view base = path.substr(path.rfind('/') + 1);
  // As every message names it, and a name may hold any byte.
  if (!base.empty()) Name() = ShownText(base);
}

const std::string& ProgramName() {
  return Name();
}

}  // namespace sg
