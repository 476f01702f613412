#include "art/as_made.h"

namespace sg {
namespace {

// The wishes of the file an open found: a host file, read as the DOS holds
// it (not opened again by its name, which may lead elsewhere by now), or
// one of the archive served.
FileWishes WishesOf(Machine& machine, const DosOpenRecord& record) {
  if (record.error != 0) return {};
  if (std::optional<Dos::HostOpened> file = machine.dos().host_opened())
    return FileWishes::OfOpen(file->fd, file->size, machine.dos().opened_line_ends());
  const std::optional<DosEntry>& entry = machine.dos().archive_opened();
  if (entry && entry->packed)
    if (const std::vector<uint8_t>* bytes = entry->packed->Bytes())
      return FileWishes::OfBytes(*bytes);
  return {};
}

}  // namespace

void AsMade::Attach(Machine& machine) {
  ChainedObserver::Attach(machine);
  if (follow_) machine.dos().SetServeUnixLineEnds(true);
}

void AsMade::OnFileOpened(Machine& machine, const DosOpenRecord& record,
                          const std::filesystem::path& host) {
  last_ = WishesOf(machine, record);
  if (follow_) machine.vga().SetSettingsWhenDark(last_.Settings());
  // A file by its own name, as a folder or a pack holds it, not its alias.
  std::filesystem::path named = host;
  if (const std::optional<DosEntry>& packed = machine.dos().archive_opened();
      named.empty() && record.error == 0 && packed)
    named = packed->host;
  const std::string file = named.empty() ? record.name : named.string();
  if (last_.any() && told_.insert(file).second && tell_)
    tell_(named.empty() ? record.name : named.filename().string(), last_);
  ChainedObserver::OnFileOpened(machine, record, host);
}

}  // namespace sg
