#include "render_file.h"

#include "ansi/ansi.h"
#include "ansi/status_bar.h"
#include "art/as_made.h"
#include "document/document.h"
#include "dos/dos_names.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "machine.h"

namespace sg {

uint8_t ViewerAttribute(std::string_view text) {
  return text.empty() ? 7 : ConvertAttribute(std::string(text).c_str());
}

RenderedFile RenderOneFile(const RenderSource& source, const RenderSettings& settings,
                           const RenderHooks& hooks) {
  AsMade as_made(settings.as_made);  // outlives the machine it watches
  Machine machine({.ems_pages = settings.ems_pages,
                   .directory = source.directory,
                   .archive = source.archive,
                   .real_time = settings.real_time,
                   .listings = source.listings});
  if (settings.as_made || settings.read_wishes) as_made.Attach(machine);
  std::string name = source.name;
  if (source.bytes) {
    machine.dos().SetMemoryFile(source.name, *source.bytes);
  } else if (!source.name_as_given) {
    std::optional<DosEntry> entry =
        dos_names::Lookup(machine.dos().listings(), source.directory, source.name);
    if (entry) name = entry->dos_name;
  }
  if (hooks.before) hooks.before(machine);

  RenderedFile out;
  out.exit_code = machine.Run([&] {
    StartUpForRendering(name.c_str(), settings.attribute, settings.index, settings.count);
    if (hooks.body) {
      hooks.body();
    } else {
      RenderFile();
      AppendStatusBar();
    }
    out.rows.resize(size_t(MaxLine) * kRowBytes);
    CopyRenderedRows(out.rows.data());
    EmsRelease();
  });
  const auto& opens = machine.dos().open_log();
  out.opened = !opens.empty();
  if (out.opened) out.open_error = opens.front().error;
  // The status row opens the file again only once it has been read.
  const auto& packed = machine.dos().archive_opened();
  if (out.open_error && packed && packed->packed) packed->packed->Bytes(&out.damage);
  out.read_fault = machine.dos().last_read_fault();
  out.wishes = as_made.last();
  out.settings = settings.as_made ? out.picture_wishes().Settings() : VgaSettings{};
  if (hooks.after) hooks.after(machine);
  return out;
}

RgbImage ThumbnailOf(const RenderedFile& rendered, int width, bool as_made, std::string* why) {
  VgaSettings shown = rendered.settings;
  shown.aspect_4_3 = as_made && rendered.wishes.Settings().aspect_4_3;
  return Thumbnail(rendered.rows, width, shown, why);
}

}  // namespace sg
