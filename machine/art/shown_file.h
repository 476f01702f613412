// What a front end shows of the file the program opened, the same in the
// window's title and the page's caption: its name (with the pack it is in),
// what it asks of the PC in a title's words, and its SAUCE record, read from
// the file as the DOS holds it (its name may lead elsewhere by now).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "art/as_made.h"
#include "art/sauce.h"
#include "machine.h"

namespace sg {

struct ShownFile {
  // The host file's name; "NAME in PACK.ZIP" for a file of a pack; the name
  // the program gave where it found no file.
  std::string name;
  std::optional<SauceRecord> sauce;
  // "Title by Author / Group - NAME (iCE) - Scrollglass": the name with what
  // the file asks of the PC, as shown with as made or without it.
  std::string title;
};

// The file of an open the machine's observer is told of, while that open is
// the DOS's last; as_made was told of it before.
ShownFile ShownFileOf(Machine& machine, const DosOpenRecord& record,
                      const std::filesystem::path& host, const AsMade& as_made);

}  // namespace sg
