// The rules of an art pack for the page's own zip reader (web/page/zip.js):
// the very rules the host's archive reader follows (dos/archive_rules.h).
// The page reads the central directory and inflates, which only the browser
// can; it asks here, entry by entry, whether each is kept, where, and why
// not, and what it unpacks is counted here against the same bound. One pack
// at a time.
#include <emscripten.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/archive_rules.h"

namespace sg {
namespace {

struct PackReading {
  ArchiveRules rules;
  std::vector<ArchiveProblem> problems;
  std::map<double, std::string> first_at;  // a local header's offset: the entry that named it first
};

std::unique_ptr<PackReading> g_pack;
std::vector<uint8_t> g_room;  // the next entry's name and extra field
std::string g_said;           // the last answer, for the page to copy

// Why the entry admitted last is left out, as the page found it.
enum PageWhy : int {
  kDamaged = 0,    // detail: what the browser's inflater or the check said
  kPastSize = 1,   // it unpacked to more than it states
  kShortSize = 2,  // to less
  kMethod = 3,     // detail: the method's number, which the page does not read
};

const char* Said(std::string s) {
  g_said = std::move(s);
  return g_said.c_str();
}

}  // namespace
}  // namespace sg

extern "C" {

// Begins a pack of `bytes` bytes: empty where it may be read, else why not.
EMSCRIPTEN_KEEPALIVE const char* sg_web_pack_open(double bytes) {
  using namespace sg;
  g_pack = std::make_unique<PackReading>();
  return Said(g_pack->rules.Refused(uint64_t(bytes)));
}

// Room for the next entry's name and extra field, which the page fills.
EMSCRIPTEN_KEEPALIVE uint8_t* sg_web_pack_room(int bytes) {
  sg::g_room.assign(size_t(bytes > 0 ? bytes : 0), 0);
  return sg::g_room.data();
}

// The next entry of the central directory: its name (the first name_length
// bytes of the room) and extra field (the extra_length after them), its
// general purpose flags, kind (0 a file, 1 a folder, 2 anything else), the
// size it states and the offset of its local header. The answer: "data",
// its path and the most it may unpack to, tab-separated (inflate it, then
// keep or leave it out); "done" (a folder); "out" (left out); "stop" (it
// and every entry after it left out).
EMSCRIPTEN_KEEPALIVE const char* sg_web_pack_entry(int name_length, int extra_length, int flags,
                                                   int kind, double size, double local) {
  using namespace sg;
  if (!g_pack) return Said("stop");
  const std::string_view room(reinterpret_cast<const char*>(g_room.data()), g_room.size());
  const size_t name_bytes = std::min(size_t(name_length > 0 ? name_length : 0), room.size());
  ArchiveEntry entry;
  entry.name = ZipEntryName(room.substr(0, name_bytes), (flags & 0x800) != 0,
                            room.substr(name_bytes, size_t(extra_length > 0 ? extra_length : 0)));
  entry.kind = kind == 1   ? ArchiveEntry::kFolder
               : kind == 0 ? ArchiveEntry::kFile
                           : ArchiveEntry::kOther;
  entry.encrypted = (flags & 1) != 0;
  entry.size = uint64_t(size);
  auto [first, fresh] = g_pack->first_at.try_emplace(local, entry.name.value_or(""));
  if (!fresh) entry.shares_data_with = first->second;
  ArchiveRules::Verdict v = g_pack->rules.Admit(entry);
  if (!v.problem.entry.empty()) g_pack->problems.push_back(v.problem);
  switch (v.take) {
    case ArchiveRules::Take::kData:
      return Said("data\t" + g_pack->rules.Path() + "\t" + std::to_string(g_pack->rules.Room()));
    case ArchiveRules::Take::kDone:
      return Said("done");
    case ArchiveRules::Take::kLeftOut:
      return Said("out");
    case ArchiveRules::Take::kStop:
      break;
  }
  return Said("stop");
}

// Bytes inflated, of any entry: 1 to go on, 0 where they pass the bound
// (the reading stops there).
EMSCRIPTEN_KEEPALIVE int sg_web_pack_unpacked(double bytes) {
  using namespace sg;
  if (!g_pack) return 0;
  std::optional<ArchiveProblem> stop = g_pack->rules.Unpacked(uint64_t(bytes));
  if (!stop) return 1;
  g_pack->problems.push_back(std::move(*stop));
  return 0;
}

// The entry admitted last, whose data was read whole and checked: kept.
EMSCRIPTEN_KEEPALIVE void sg_web_pack_keep(double bytes) {
  if (sg::g_pack) sg::g_pack->rules.Keep(nullptr, uint64_t(bytes));
}

// The entry admitted last is left out for what the page found (PageWhy).
EMSCRIPTEN_KEEPALIVE void sg_web_pack_left_out(int why, const char* detail) {
  using namespace sg;
  if (!g_pack) return;
  const std::string d = detail ? detail : "";
  const std::string reason = why == kPastSize    ? std::string(kPastItsSize)
                             : why == kShortSize ? std::string(kShortOfItsSize)
                             : why == kMethod
                                 ? "packed by method " + d + ", which the page does not read"
                                 : Damaged(d);
  g_pack->problems.push_back(g_pack->rules.LeftOut(reason));
}

// The central directory cannot be read on from here: the rest is left out.
EMSCRIPTEN_KEEPALIVE void sg_web_pack_broken(const char* detail) {
  if (sg::g_pack)
    sg::g_pack->problems.push_back(sg::g_pack->rules.DamagedAfter(detail ? detail : ""));
}

// The pack's folders, a line each, each before those in it.
EMSCRIPTEN_KEEPALIVE const char* sg_web_pack_folders() {
  std::string lines;
  if (sg::g_pack)
    for (const std::string& f : sg::g_pack->rules.FolderPaths()) lines += f + "\n";
  return sg::Said(lines);
}

// What the pack leaves out as it is told: the first entries, each its name
// and why on a line (tab-separated), then the line that counts the others
// (an empty name and the count).
EMSCRIPTEN_KEEPALIVE const char* sg_web_pack_told() {
  using namespace sg;
  std::string lines;
  if (g_pack) {
    const auto& problems = g_pack->problems;
    for (size_t i = 0; i < problems.size() && i < kProblemsTold; ++i)
      lines += problems[i].entry + "\t" + problems[i].reason + "\n";
    if (problems.size() > kProblemsTold)
      lines += "\t" + MoreProblems(problems.size() - kProblemsTold) + "\n";
  }
  return Said(lines);
}

}  // extern "C"
