// The front end's command line: host options first (each begins with "--",
// or is -h or -V; "--" ends them), then the DOS command line for the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"
#include "key_script.h"

namespace CLI {
class App;
}

namespace sg {

class Archive;

struct HostOptions {
  bool headless = false;
  KeyScript script;
  bool has_script = false;
  int64_t max_frames = 1'000'000;
  bool max_frames_given = false;
  uint16_t ems_pages = 2048;
  int scale = 0;  // 0: the largest that fits the screen
  bool fullscreen = false;
  bool aspect = false;  // show the 4:3 picture of a monitor instead of square pixels
  // The picture fills the window (the largest that fits) or takes the
  // largest whole scale; not given: as the window last kept it.
  std::optional<bool> fill;
  bool refresh_host = false;  // the emulated retrace runs at the display's refresh rate
  // How frames reach the window: "auto" (by what draws GL), "software" (our
  // own scaling into the window), "gpu" (SDL's renderer).
  std::string renderer = "auto";
  bool as_made = false;         // the machine set up for each file as its maker saw it
  bool no_pack = false;         // PATTERN names host files only, never an art pack
  bool pack_file_only = false;  // a file of a pack is asked for: a pack alone is refused unread
  std::string report_state;     // headless: where to write what the run left of the boot state
  uint64_t fail_call = 0;       // testing aid: the fallible DOS or EMS call to fail (0: none)
  bool report_calls = false;    // headless: list the run's fallible calls at its end
  std::vector<std::string> dos_words;
  std::string command_tail;
  std::filesystem::path directory;  // the DOS current directory; empty: the host's
  // Where the pattern's file was looked up, for the machine's DOS to go on with.
  std::shared_ptr<dos_names::Listings> listings = std::make_shared<dos_names::Listings>();
  std::shared_ptr<const Archive> archive;  // the pack the run shows, as the DOS's drive; or null
  // Where a pattern follows the pack: the files it asks for, those of folder
  // ("" the top) that match pattern as typed, or the one it named (its name
  // in the pack); none where the whole pack is shown.
  struct PackAsked {
    std::string folder, pattern, named;
  };
  std::optional<PackAsked> pack_asked;
  // What the command line most likely did not mean, for the front end the
  // user started to tell before the run, a line each.
  std::vector<std::string> hints;
};

// The most characters a DOS command tail holds.
constexpr size_t kMaxCommandTail = 126;

// Exit codes of the front ends' own failures, apart from the program's 0, 1
// and 2, as sysexits.h numbers them.
constexpr int kExitBadCommandLine = 64;                                  // EX_USAGE
constexpr int kExitCannotWrite = ScriptPlayer::kShotNotWrittenExitCode;  // EX_CANTCREAT
constexpr int kExitNoInput = 66;                                         // EX_NOINPUT
constexpr int kExitNoWindow = 69;                                        // EX_UNAVAILABLE

// The version that sg and sg-render print after their names.
constexpr std::string_view kVersionNumber = "1.30";

// What --version prints: the front end's name and version, then the fonts
// the letters are rasterized from, with their licences.
std::string VersionText();

// The value of a whole-number option, or nothing with a message that names
// the option and the value ("--ems-pages: abc is not a number from 0 to 65535").
std::optional<int64_t> ParseNumberOption(std::string_view option, std::string_view text,
                                         int64_t min, int64_t max, std::string* error);

// A front end's words apart for its parser: the options, each with its value
// where that is the next word, and the other words. A word is an option when
// it begins with "--" or is one of the parser's short options ("-o", "-o=x"),
// so that an attribute such as -$1F or -1 is none. "--" ends the options; so
// does the first other word when the options come first (sg's, before the
// DOS command line).
struct OptionWords {
  std::vector<std::string> options, arguments;
  // The arguments from this index on came after "--", and are arguments
  // whatever they look like (arguments.size(): there was none).
  std::size_t after_end = 0;
};
OptionWords SplitOptionWords(const CLI::App& app, const std::vector<std::string>& words,
                             bool options_first);

// Parses option words as SplitOptionWords gives them, "--name=" as an empty
// value (CLI11 would take the next word for it); throws what CLI11 throws.
void ParseOptionWords(CLI::App& app, const std::vector<std::string>& options);

// What a DOS error means for a file, for a message ("permission denied").
std::string DosErrorReason(uint16_t error);

// Reads the arguments after the program's name. Returns -1 when the run
// should go on, otherwise the exit code to end with at once (help and
// version on out with 0, errors on err with kExitBadCommandLine).
int ParseHostCommandLine(const std::vector<std::string>& args, HostOptions& options,
                         std::ostream& out, std::ostream& err);

// The DOS command tail for the words: blank-separated, a word holding a blank
// (or an empty one) in double quotes. False with a message when DOS cannot
// carry the words.
bool BuildCommandTail(const std::vector<std::string>& words, std::string& tail, std::string* error);

}  // namespace sg
