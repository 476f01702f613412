// One art file rendered as the viewer renders it: the program's own start for
// rendering, RenderFile and the status row on a headless machine of its own,
// and the rows taken out of its EMS pages. sg-render, the page's PNG, the
// benchmarks, the fuzzer and the tests all render through this one call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/file_wishes.h"
#include "dos/dos_names.h"
#include "output/thumbnail.h"
#include "pc/vga/vga_settings.h"

namespace sg {

class Archive;
class Machine;

// Where the file is.
struct RenderSource {
  std::filesystem::path directory;         // a host folder, or a folder of the archive
  std::shared_ptr<const Archive> archive;  // the DOS's only drive; null: the host's folders
  // The file's host name there. The program is given the name the DOS lists
  // it by (its alias where it is no 8.3 name), as the viewer's search gives it.
  std::string name;
  // The DOS's listings, where a caller has read the folder for several
  // machines; null: the machine's own.
  std::shared_ptr<dos_names::Listings> listings;
  bool name_as_given = false;  // the program is given name as it stands instead
  // The file's bytes, held by the DOS under name in place of a host file.
  std::optional<std::vector<uint8_t>> bytes;
};

// The viewer's settings for the file.
struct RenderSettings {
  uint16_t ems_pages = 2048;  // of the machine: the picture's capacity
  uint8_t attribute = 7;      // the default attribute, as ViewerAttribute gives it
  int16_t index = 1;          // the file's place in the list, and the list's length,
  uint8_t count = 1;          // as the status row shows them
  bool as_made = false;       // the PC set up for the file as its maker saw it
  bool real_time = false;     // the window's real clock in place of the virtual one
  // What the file asks of the PC read at each open (a scan of the whole
  // file), for RenderedFile::wishes; as_made reads it in any case.
  bool read_wishes = true;
};

// The default attribute the viewer takes from its second argument; 7 when
// there is none (an empty text).
uint8_t ViewerAttribute(std::string_view text);

// What a caller adds to the run, each optional.
struct RenderHooks {
  // The machine before the program starts: watchers of its calls, guards.
  std::function<void(Machine&)> before;
  // Run after the start-up in place of RenderFile and the status row.
  std::function<void()> body;
  // The machine once the program has ended.
  std::function<void(Machine&)> after;
};

struct RenderedFile {
  int exit_code = 0;
  bool opened = false;                 // the program asked DOS to open a file
  uint16_t open_error = 0;             // DOS's answer to its first open (0: opened)
  std::string damage;                  // why a file of an archive could not be read
  std::optional<uint32_t> read_fault;  // where a read of the file failed
  std::vector<uint8_t> rows;           // kRowBytes a row, rows 0 to MaxLine - 1
  FileWishes wishes;                   // what the file asks of the PC
  VgaSettings settings;                // the drawer's: the file's as made, else the PC's of the day

  // Whether the file was opened, read and rendered to the end.
  bool ok() const { return exit_code == 0 && opened && open_error == 0 && !read_fault; }
  // What a picture of the rows can follow of the wishes: all but the
  // aspect, which is the monitor's, not the picture's.
  FileWishes picture_wishes() const {
    FileWishes picture = wishes;
    picture.aspect = SauceFlags::Aspect::kUnset;
    return picture;
  }
};

RenderedFile RenderOneFile(const RenderSource& source, const RenderSettings& settings,
                           const RenderHooks& hooks = {});

// The rendered file's first screen as a gallery shows it (sg-render
// --thumbnail, the page's gallery): width dots across, in the drawer's
// settings, and 4:3 where the file, shown as made, asks for the monitor's
// legacy aspect. Empty, with why, as Thumbnail has it.
RgbImage ThumbnailOf(const RenderedFile& rendered, int width, bool as_made,
                     std::string* why = nullptr);

}  // namespace sg
