#include "art/file_wishes.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "dos/host_file.h"

namespace sg {
namespace {

FileWishes FromFlags(const std::optional<SauceFlags>& flags, bool unix_line_ends) {
  FileWishes w;
  w.unix_line_ends = unix_line_ends;
  if (flags) {
    w.ice_colours = flags->ice_colours();
    w.spacing = flags->spacing();
    w.aspect = flags->aspect();
  }
  return w;
}

// Each wish in the words of a note and in those of a title.
struct WishWords {
  bool asked;
  const char* words;
  const char* brief;
};

// What the file asks for: "a", "a and b", "a, b and c".
std::string Listed(const FileWishes& wishes, const char* WishWords::*form, const char* last_joint) {
  VgaSettings s = wishes.Settings();
  const WishWords all[] = {{wishes.unix_line_ends, "Unix line ends", "Unix line ends"},
                           {s.blink_held_off, "iCE colours", "iCE"},
                           {s.eight_dot_clock, "8-dot letters", "8 dots"},
                           {s.aspect_4_3, "a 4:3 aspect", "4:3"}};
  std::vector<const char*> items;
  for (const WishWords& w : all)
    if (w.asked) items.push_back(w.*form);
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? last_joint : ", ";
    out += items[i];
  }
  return out;
}

}  // namespace

FileWishes FileWishes::OfBytes(std::span<const uint8_t> bytes) {
  LineEndScan scan;
  scan.Feed(bytes);
  return FromFlags(ParseSauceFlags(bytes), scan.unix_line_ends());
}

FileWishes FileWishes::Of(const std::filesystem::path& file) {
  struct stat st;
  int fd = OpenRegular(file, st);
  if (fd < 0) return {};
  FileWishes wishes = OfOpen(fd, uint64_t(st.st_size));
  ::close(fd);
  return wishes;
}

FileWishes FileWishes::OfOpen(int fd, uint64_t size, const LineEndScan* line_ends) {
  size_t take = size_t(std::min<uint64_t>(size, kSauceTailBytes));
  std::vector<uint8_t> tail(take);
  if (ReadAllAt(fd, size - take, tail).bytes != take) tail.clear();
  std::optional<LineEndScan> scan;
  if (!line_ends) scan = ScanLineEnds(fd, size);
  if (scan) line_ends = &*scan;
  return FromFlags(ParseSauceFlags(tail), line_ends && line_ends->unix_line_ends());
}

VgaSettings FileWishes::Settings() const {
  return {.blink_held_off = ice_colours,
          .eight_dot_clock = spacing == SauceFlags::Spacing::kEightDots,
          .aspect_4_3 = aspect == SauceFlags::Aspect::kLegacy};
}

std::string FileWishes::Words() const {
  return Listed(*this, &WishWords::words, " and ");
}

std::string FileWishes::Brief() const {
  return Listed(*this, &WishWords::brief, ", ");
}

std::string NotAsMadeNote(const std::string& name, const FileWishes& wishes) {
  std::string note = name;
  note += " has ";
  note += wishes.Words();
  note += "; --as-made shows it as made";
  return note;
}

}  // namespace sg
