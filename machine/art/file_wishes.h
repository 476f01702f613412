// What an art file asks of the PC that shows it, from its SAUCE record and
// its line ends, and the settings of the machine that show it as made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "art/sauce.h"
#include "art/sauce_fonts.h"
#include "dos/line_ends.h"
#include "pc/vga/vga_settings.h"

namespace sg {

// One thing a file asks for, in the words of a note ("iCE colours") and of a
// title ("iCE"), and whether --as-made shows it.
struct Wish {
  std::string words, brief;
  bool shown_as_made = true;
};

struct FileWishes {
  bool unix_line_ends = false;  // a line feed and no carriage return before the first ^Z
  bool ice_colours = false;     // SAUCE: bright backgrounds instead of blink
  SauceFlags::Spacing spacing = SauceFlags::Spacing::kUnset;
  SauceFlags::Aspect aspect = SauceFlags::Aspect::kUnset;
  FontWish font;  // SAUCE: the font it was made in
  friend bool operator==(const FileWishes&, const FileWishes&) = default;

  // From the whole file; none asked of a file that cannot be read.
  static FileWishes Of(const std::filesystem::path& file);
  // From the first `size` bytes of an open file (pread), and its line ends
  // where they have been scanned already (null: scanned here).
  static FileWishes OfOpen(int fd, uint64_t size, const LineEndScan* line_ends = nullptr);
  static FileWishes OfBytes(std::span<const uint8_t> bytes);

  // The VGA's settings that show the file as made (the line ends are the
  // DOS's to serve); an Amiga font's letters are 8 dots wide.
  VgaSettings Settings() const;
  // Whether the file asks for anything the PC of the day does not do.
  bool any() const { return unix_line_ends || Settings() != VgaSettings{} || font.unmet(); }
  // What it asks for, each in the order of the note's words.
  std::vector<Wish> Asked() const;
  // What of it a run shows otherwise than asked: all without --as-made,
  // with it what no setting shows.
  FileWishes NotShown(bool as_made) const;
  // What it asks for, in words: "Unix line ends, iCE colours and 8-dot
  // letters"; empty when nothing.
  std::string Words() const;
  // The same for a window's title, as shown with or without --as-made:
  // "iCE, 8 dots", "not as made: iCE", "code page 850, not as made: EGA
  // letters" (what no setting shows is never as made); empty when nothing.
  std::string Brief(bool as_made) const;
};

// The line a front end tells the user once for a file that asks for what is
// not shown, with --as-made or without it: "MON7.ANS has Unix line ends;
// --as-made shows it as made", "X.ANS has EGA letters, which are not shown
// as made"; empty when there is nothing to tell.
std::string NotAsMadeNote(const std::string& name, const FileWishes& wishes, bool as_made);

}  // namespace sg
