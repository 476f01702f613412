// A pattern that names an archive (an art pack): "pack.zip" alone, or
// followed by "/" and a pattern inside it ("art/pack.zip/*.ANS",
// "pack.zip/SUB/X.ANS"). The run then has the archive as the DOS's drive,
// read-only and held in memory, and the program gets the pattern inside it,
// "*.*" where none is given.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace sg {

struct PackPattern {
  std::filesystem::path archive;  // the host file
  std::string inside;             // what follows "ARCHIVE/"; empty when nothing does
};

// The archive that a pattern names as a host path, by its content; none
// when the pattern names no archive.
std::optional<PackPattern> SplitPackPattern(const std::string& pattern);

// The packs of one process, by the host path that named them: the one
// read last held with the listings of its folders (an archive does not
// change, so its folders are named alike for every machine), so that a
// process rendering many files of a pack (a batch's worker) reads and names
// it once; and of every other, only what became of it. One pack is held at
// a time, so that a batch of many packs costs each process one.
struct PackCache {
  struct Pack {
    std::shared_ptr<const Archive> archive;  // null: not held (read again when asked), or error
    std::shared_ptr<dos_names::Listings> listings;
    std::string error;  // why it cannot be read; empty when it can
    bool told = false;  // what it leaves out has been said
  };
  std::map<std::filesystem::path, Pack> packs;
};

// Where argument 1 of options.dos_words names an archive: the archive read
// into options.archive and served by options.listings, the DOS's current
// directory the folder in it, argument 1 the pattern inside it (a file by
// its DOS name); with a cache, the pack held is taken from it, one that
// could not be read is refused again, and one read afresh is held in place
// of the one held. Returns -1 to go on, or the exit code (kExitNoInput) with
// the error when the archive cannot be read or the folder is not in it,
// kExitBadCommandLine with no error, before it is read, when the pack is
// named alone where options.pack_file_only asks for one of its files (the
// front end says why), or 128 + N with no error when signal N ended its
// reading.
int StartInPack(HostOptions& options, std::string* error, PackCache* cache = nullptr);

// What of the pack of a run is left out, each entry named with its reason
// (the first ten, then how many more), on err; nothing without a pack, nor
// for a pack of the cache whose problems were said before. Where a pattern
// follows the pack, only what concerns the files it asks for and the whole
// pack. The front end the user started says it, once.
void TellPackProblems(const HostOptions& options, std::string_view program, std::ostream& err,
                      PackCache* cache = nullptr);

// Each pack that the files name read in turn and its problems said, all of
// them, once (a batch's, before its workers share the cache, which keeps
// the last one held); a pack that cannot be read is left to each of its
// files to say.
void ReadPacks(const std::vector<std::string>& files, PackCache& cache, std::string_view program,
               std::ostream& err);

}  // namespace sg
