#include "art/shown_file.h"

#include "dos/archive_file.h"

namespace sg {

ShownFile ShownFileOf(Machine& machine, const DosOpenRecord& record,
                      const std::filesystem::path& host, const AsMade& as_made) {
  ShownFile shown;
  shown.name = host.empty() ? record.name : host.filename().string();
  if (record.error == 0) {
    if (std::optional<Dos::HostOpened> file = machine.dos().host_opened())
      shown.sauce = ReadSauce(file->fd, file->size);
    // A file of a pack is named with the pack; its record is in its bytes.
    const std::optional<DosEntry>& packed = machine.dos().archive_opened();
    if (host.empty() && packed && machine.options().archive) {
      shown.name = packed->host.filename().string() + " in " + machine.options().archive->name();
      if (const std::vector<uint8_t>* bytes = packed->packed ? packed->packed->Bytes() : nullptr)
        shown.sauce = ParseSauce(*bytes);
    }
  }
  std::string named = shown.name;
  if (std::string brief = as_made.last().Brief(as_made.follows()); !brief.empty())
    named += " (" + brief + ")";
  shown.title = ShownTitle(named, shown.sauce);
  return shown;
}

}  // namespace sg
