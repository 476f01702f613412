#include "pack_pattern.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "dos/archive_file.h"
#include "dos/dos_names.h"
#include "end_request.h"

namespace sg {

std::optional<PackPattern> SplitPackPattern(const std::string& pattern) {
  // Each leading part in turn: folders lead on, the first file ends the walk.
  for (size_t end = pattern.find('/', 1);; end = pattern.find('/', end + 1)) {
    std::string head = pattern.substr(0, end);
    struct stat st;
    if (::stat(head.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
      if (!IsArchive(head)) return std::nullopt;
      return PackPattern{head, end == std::string::npos ? "" : pattern.substr(end + 1)};
    }
    if (!S_ISDIR(st.st_mode) || end == std::string::npos) return std::nullopt;
  }
}

// A pack read before, whose path the pattern begins with; none otherwise.
std::optional<PackPattern> CachedPackPattern(const PackCache& cache, const std::string& pattern) {
  for (const auto& [path, pack] : cache.packs) {
    const std::string& p = path.native();
    if (pattern == p) return PackPattern{path, ""};
    if (pattern.size() > p.size() && pattern.starts_with(p) && pattern[p.size()] == '/')
      return PackPattern{path, pattern.substr(p.size() + 1)};
  }
  return std::nullopt;
}

int StartInPack(HostOptions& options, std::string* error, PackCache* cache) {
  if (options.dos_words.empty() || options.no_pack) return -1;
  // Without TZ the C library looks at /etc/localtime again at every local
  // time it is asked for, as libarchive asks for each zip entry's (whether a
  // file is an archive is read so too): the same zone, named, is read once.
  ::setenv("TZ", ":/etc/localtime", 0);
  std::optional<PackPattern> pack;
  if (cache) pack = CachedPackPattern(*cache, options.dos_words[0]);
  if (!pack) pack = SplitPackPattern(options.dos_words[0]);
  if (!pack) return -1;
  if (options.pack_file_only && pack->inside.empty()) return kExitBadCommandLine;
  PackCache::Pack* kept = nullptr;
  if (cache) {
    kept = &cache->packs[pack->archive];
    if (!kept->error.empty()) {
      *error = kept->error;
      return kExitNoInput;
    }
    if (kept->archive) {
      options.archive = kept->archive;
      options.listings = kept->listings;
    } else {
      // Another pack is let go before this one is read: one held at a time.
      for (auto& [path, other] : cache->packs) {
        other.archive.reset();
        other.listings.reset();
      }
    }
  }
  if (!(kept && kept->archive)) {
    // A signal ends the reading, as it ends the viewer: with nothing to say.
    std::optional<Archive> archive =
        Archive::Open(pack->archive, error, {}, [] { return EndSignal() != 0; });
    if (!archive && EndSignal() != 0) {
      error->clear();
      return ExitCodeAfterSignal(kExitNoInput);
    }
    if (!archive) {
      if (kept) kept->error = *error;
      return kExitNoInput;
    }
    options.archive = std::make_shared<const Archive>(std::move(*archive));
    if (kept) {
      kept->archive = options.archive;
      kept->listings = options.listings;
    }
  }
  const std::string name = options.archive->name();

  // The folders as the DOS of the run will list them: by their names in the
  // archive or by their DOS names.
  dos_names::Listings& listings = *options.listings;
  listings.Serve(options.archive);
  std::string inside = pack->inside.empty() ? "*.*" : pack->inside;
  dos_names::Split split = dos_names::SplitPath(listings, inside, "/");
  if (split.error) {
    *error = name + ": no folder " + inside.substr(0, inside.find_last_of("/\\")) + " in it";
    return kExitNoInput;
  }
  if (split.last.empty()) split.last = "*.*";
  if (!pack->inside.empty())
    options.pack_asked = {dos_names::ArchiveFolderOf(split.dir), split.last, ""};
  if (split.last.find_first_of("*?") == std::string::npos)
    if (std::optional<DosEntry> entry = dos_names::Lookup(listings, split.dir, split.last)) {
      split.last = entry->dos_name;
      if (options.pack_asked) options.pack_asked->named = dos_names::HostName(*entry);
    }
  options.directory = split.dir;
  options.dos_words[0] = split.last;
  return -1;
}

namespace {

// Whether a problem concerns what a pattern asks for: the whole pack, or an
// entry of its folder that it matches or names.
bool Concerns(const HostOptions::PackAsked& asked, const ArchiveProblem& problem) {
  if (problem.whole_pack) return true;
  const std::string_view path = problem.path;
  const size_t slash = path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  if (name.empty() || folder != asked.folder) return false;
  return name == asked.named || dos_names::MatchesLongName(asked.pattern, name) ||
         (dos_names::Fits(name) && dos_names::Matches(asked.pattern, name));
}

}  // namespace

void TellPackProblems(const HostOptions& options, std::string_view program, std::ostream& err,
                      PackCache* cache) {
  if (!options.archive) return;
  if (cache)
    for (auto& [path, pack] : cache->packs)
      if (pack.archive == options.archive) {
        if (pack.told) return;
        pack.told = true;
      }
  std::vector<ArchiveProblem> problems;
  for (const ArchiveProblem& p : options.archive->problems())
    if (!options.pack_asked || Concerns(*options.pack_asked, p)) problems.push_back(p);
  const std::string prefix = std::string(program) + ": " + options.archive->name() + ": ";
  for (size_t i = 0; i < problems.size() && i < kProblemsTold; ++i)
    err << prefix << problems[i].entry << ": " << problems[i].reason << "\n";
  if (problems.size() > kProblemsTold)
    err << prefix << MoreProblems(problems.size() - kProblemsTold) << "\n";
}

namespace {

// Whether a leading part of the path is a file (as "pack.zip" is of
// "pack.zip/NAME"), by the status of each.
bool InAFile(const std::string& path) {
  for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
    struct stat st;
    if (::stat(path.substr(0, end).c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
  }
  return false;
}

}  // namespace

void ReadPacks(const std::vector<std::string>& files, PackCache& cache, std::string_view program,
               std::ostream& err) {
  for (const std::string& file : files) {
    // A file of a pack read before needs no second look at its path, and a
    // file none of whose folders is a file is none of a pack: a look at its
    // folders (and not at its content) tells.
    if (CachedPackPattern(cache, file) || !InAFile(file)) continue;
    HostOptions options;
    options.dos_words = {file};
    std::string error;
    if (StartInPack(options, &error, &cache) >= 0) continue;
    options.pack_asked.reset();  // the batch's files are many: all of it is said
    TellPackProblems(options, program, err, &cache);
  }
}

}  // namespace sg
