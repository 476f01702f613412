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
    w.font = FontWishOf(flags->font_name());
  }
  return w;
}

enum class Which { kAll, kShownAsMade, kNeverShown };

// The words of the wishes asked, of those `which` picks: "a", "a and b",
// "a, b and c".
std::string Listed(const FileWishes& wishes, Which which, const std::string Wish::*form,
                   const char* last_joint) {
  std::vector<std::string> items;
  for (const Wish& w : wishes.Asked())
    if (which == Which::kAll || w.shown_as_made == (which == Which::kShownAsMade))
      items.push_back(w.*form);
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
  const std::vector<uint8_t> tail = ReadSauceTail(fd, size);
  std::optional<LineEndScan> scan;
  if (!line_ends) scan = ScanLineEnds(fd, size);
  if (scan) line_ends = &*scan;
  return FromFlags(ParseSauceFlags(tail), line_ends && line_ends->unix_line_ends());
}

VgaSettings FileWishes::Settings() const {
  const bool amiga = font.letters.kind == CharacterSet::Kind::kAmiga;
  return {.blink_held_off = ice_colours,
          .eight_dot_clock = spacing == SauceFlags::Spacing::kEightDots || amiga,
          .aspect_4_3 = aspect == SauceFlags::Aspect::kLegacy,
          .character_set = font.letters};
}

std::vector<Wish> FileWishes::Asked() const {
  const VgaSettings s = Settings();
  const std::string page = std::to_string(font.letters.code_page);
  const auto unmet = [](std::string_view what, const SauceName& name) {
    return std::string(what) + std::string(name.view()) + " letters";
  };
  // Each wish: whether it is asked, its words and whether --as-made shows it.
  const struct {
    bool asked;
    Wish wish;
  } all[] = {
      {unix_line_ends, {"Unix line ends", "Unix line ends"}},
      {s.blink_held_off, {"iCE colours", "iCE"}},
      {spacing == SauceFlags::Spacing::kEightDots, {"8-dot letters", "8 dots"}},
      {s.aspect_4_3, {"a 4:3 aspect", "4:3"}},
      {font.letters.kind == CharacterSet::Kind::kCodePage,
       {"code page " + page + " letters", "code page " + page}},
      {font.letters.kind == CharacterSet::Kind::kAmiga,
       {"an Amiga font (a Topaz look-alike)", "Amiga font (a Topaz look-alike)"}},
      {!font.cell.empty(), {unmet("", font.cell), unmet("", font.cell), false}},
      {!font.code_page.empty(),
       {unmet("code page ", font.code_page), unmet("code page ", font.code_page), false}},
      {!font.computer.empty(), {unmet("", font.computer), unmet("", font.computer), false}},
  };
  std::vector<Wish> asked;
  for (const auto& w : all)
    if (w.asked) asked.push_back(w.wish);
  return asked;
}

FileWishes FileWishes::NotShown(bool as_made) const {
  if (!as_made) return *this;
  FileWishes never;
  never.font.cell = font.cell;
  never.font.code_page = font.code_page;
  never.font.computer = font.computer;
  return never;
}

std::string FileWishes::Words() const {
  return Listed(*this, Which::kAll, &Wish::words, " and ");
}

std::string FileWishes::Brief(bool as_made) const {
  std::string shown = as_made ? Listed(*this, Which::kShownAsMade, &Wish::brief, ", ") : "";
  std::string not_shown = as_made ? Listed(*this, Which::kNeverShown, &Wish::brief, ", ")
                                  : Listed(*this, Which::kAll, &Wish::brief, ", ");
  if (not_shown.empty()) return shown;
  return shown + (shown.empty() ? "" : ", ") + "not as made: " + not_shown;
}

std::string NotAsMadeNote(const std::string& name, const FileWishes& wishes, bool as_made) {
  const std::string never = Listed(wishes, Which::kNeverShown, &Wish::words, " and ");
  if (!as_made && !Listed(wishes, Which::kShownAsMade, &Wish::words, " and ").empty()) {
    std::string note = name + " has " + wishes.Words() + "; --as-made shows it as made";
    return never.empty() ? note : note + " but for its " + never;
  }
  return never.empty() ? "" : name + " has " + never + ", which are not shown as made";
}

}  // namespace sg
