#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>

#include "command_hints.h"
#include "pack_pattern.h"
#include "pattern_directory.h"
#include "program_name.h"

namespace sg {
namespace {

// Numbers as the options give them.
struct Number {
  const char* name;
  int64_t min, max;
};
constexpr Number kMaxFrames{"--max-frames", 1, int64_t(1) << 40};
constexpr Number kEmsPages{"--ems-pages", 0, 65535};
constexpr Number kScale{"--scale", 1, 16};
constexpr Number kFailCall{"--fail-call", 1, int64_t(1) << 40};

// The usage line as the front end takes its words, host options and the DOS
// command line (CLI11 would name only the options).
class Help : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string name) const override {
    return "Usage: " + name + " [HOST OPTIONS] [--] PATTERN [ATTRIBUTE]\n";
  }
};

struct App {
  CLI::App app{"Scrollglass: a full-screen viewer for ANSI art, on an emulated VGA PC.",
               ProgramName()};
  std::string keys;
  std::string refresh = "vga";
  std::string max_frames, ems_pages, scale, fail_call;
  bool fill = false, no_fill = false;
  App(HostOptions& o) {
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.formatter(std::make_shared<Help>());
    app.set_version_flag("-V,--version", VersionText());
    app.footer(
        "PATTERN and ATTRIBUTE go to the program as its DOS command line; quote a wildcard\n"
        "pattern (\"*.ans\") so that the viewer, not the shell, expands it.\n"
        "Key script words: a number waits that many frames; idle waits until the program\n"
        "waits for a key; +KEY presses, -KEY releases, KEY taps; shot:PATH writes the next\n"
        "frame as PNG.\n"
        "Exit codes: the program's 0 (a normal run), 1 (no argument, no EMS, no file\n"
        "found) and 2 (a fatal error: a read error, an EMS manager failure); " +
        ProgramName() +
        "'s own\n"
        "64 (a command line it cannot use), 66 (an art pack that cannot be read, or a\n"
        "folder of the pattern that is not in it), 69 (no window can be opened), 73 (a\n"
        "shot, --report-state or standard output that cannot be written), 74 (the\n"
        "display was lost under the window), 124 (the emulated PC met an operation it\n"
        "does not provide), 125 (a headless run ended: script used up, or --max-frames\n"
        "reached) and 128 + N after signal N (SIGTERM, SIGINT, SIGHUP), which ends the\n"
        "viewer as Esc does.\n");
    CLI::Option* headless =
        app.add_flag("--headless", o.headless, "No window: virtual clock, as fast as the host can");
    app.add_option("--keys", keys, "Key script: words separated by blanks");
    app.add_option("--max-frames", max_frames,
                   "End a headless run after this many frames (exit code 125; default 1000000)")
        ->type_name("N");
    app.add_option("--ems-pages", ems_pages,
                   "EMS pages of 16 KB, 0 to 65535 (0: no EMS manager; default 2048)")
        ->type_name("N");
    app.add_option("--scale", scale, "Window scale, 1 to 16 (default: the largest that fits)")
        ->type_name("N");
    app.add_flag("--fullscreen", o.fullscreen, "Fill the screen with the window");
    app.add_flag("--aspect", o.aspect, "Show the 4:3 proportions of a VGA monitor");
    app.add_flag("--fill", fill,
                 "The largest picture that fits the window, smoothed down from a whole scale "
                 "(F10 switches it, and the window keeps that for the next run)");
    app.add_flag("--no-fill", no_fill, "The largest whole scale that fits the window");
    app.add_flag("--as-made", o.as_made,
                 "Show each file as made: Unix line ends served as CR LF; from its SAUCE "
                 "record, iCE colours (no blink), 8-dot letters (640 dots a line), the "
                 "4:3 aspect and its font's letters");
    app.add_flag("--no-pack", o.no_pack,
                 "Take PATTERN for host files only: a file that looks like an art pack is shown "
                 "as a file");
    app.add_option("--refresh", refresh,
                   "vga: frames at the VGA's 70.086 Hz; host: one frame per refresh of the display")
        ->check(CLI::IsMember({"vga", "host"}))
        ->capture_default_str();
    app.add_option("--renderer", o.renderer,
                   "software: scale frames into the window ourselves; gpu: through SDL's "
                   "renderer; auto: software where GL is drawn by the processor")
        ->check(CLI::IsMember({"auto", "software", "gpu"}))
        ->capture_default_str();
    app.add_option("--report-state", o.report_state,
                   "At the end of a headless run, write to this file what the run left of the "
                   "user's screen, palette, cursor, vector 9 and EMS, set against the boot")
        ->needs(headless);
    app.add_option("--fail-call", fail_call,
                   "Testing aid: fail the K-th fallible DOS or EMS call of the run, and no other")
        ->type_name("K");
    app.add_flag("--report-calls", o.report_calls,
                 "Testing aid: at the end of a headless run, list its fallible DOS and EMS calls")
        ->needs(headless);
  }
};

// A word that looks like an option after the pattern would reach the
// program as its attribute, which takes it for 0: false after saying so,
// with the command that puts a host option first (its value with it).
bool OptionsComeFirst(CLI::App& app, std::vector<std::string> host_words,
                      const std::vector<std::string>& dos_words, std::ostream& err) {
  std::vector<std::string> rest;
  std::string first, unknown;
  for (size_t i = 0; i < dos_words.size(); ++i) {
    const std::string& word = dos_words[i];
    if (i == 0 || !LooksLikeOption(word)) {
      rest.push_back(word);
      continue;
    }
    if (first.empty()) first = word;
    const CLI::Option* option = app.get_option_no_throw(word.substr(0, word.find('=')));
    if (!option) {
      if (unknown.empty()) unknown = word;
      continue;
    }
    host_words.push_back(word);
    if (word.find('=') == std::string::npos && option->get_expected_min() > 0 &&
        i + 1 < dos_words.size())
      host_words.push_back(dos_words[++i]);
  }
  if (first.empty()) return true;
  err << ProgramName() << ": \"" << (unknown.empty() ? first : unknown)
      << "\" after the pattern would reach the program as its "
      << "attribute, which it would take for 0; ";
  if (!unknown.empty())
    err << "an attribute is a number (15, or $1F in quotes: '$1F', so that the shell leaves the "
           "$ alone), and host options come first\n";
  else
    err << "host options come first: " << CommandToType(host_words, rest) << "\n";
  return false;
}

// A pattern that names a folder finds no file in it: the pattern that does.
std::optional<std::string> FolderHint(const HostOptions& options,
                                      const std::vector<std::string>& given,
                                      const std::vector<std::string>& host_words) {
  if (given.empty() || given[0].find_first_of("*?") != std::string::npos) return std::nullopt;
  std::error_code ec;
  bool folder = false;
  if (options.archive) {
    auto entry = dos_names::Lookup(*options.listings, options.directory, options.dos_words[0]);
    folder = entry && (entry->attributes & kAttrDirectory);
  } else {
    folder = std::filesystem::is_directory(given[0], ec);
  }
  if (!folder) return std::nullopt;
  std::string path = given[0];
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::vector<std::string> words = given;
  words[0] = (path == "/" ? "" : path) + "/*.*";
  return ProgramName() + ": " + given[0] + " is a folder: try " + CommandToType(host_words, words);
}

bool TakeNumber(CLI::App& app, const Number& n, const std::string& text, int64_t& out,
                std::string* error) {
  if (app.count(n.name) == 0) return true;
  std::optional<int64_t> value = ParseNumberOption(n.name, text, n.min, n.max, error);
  if (value) out = *value;
  return value.has_value();
}

}  // namespace

std::string VersionText() {
  return ProgramName() + " " + std::string(kVersionNumber) +
         "\n"
         "The VGA's letters: Px_IBM_VGA8.ttf of the Ultimate Oldschool PC Font Pack,\n"
         "  (c) 2015-2016 VileR, CC BY-SA 4.0 (https://creativecommons.org/licenses/by-sa/4.0/)\n"
         "The Amiga look-alike: Amiga-Regular.ttf of the Homecomputer Fonts,\n"
         "  (c) 2019 The Homecomputer Fonts Project Authors, SIL Open Font License 1.1";
}

namespace {

// The parser's option a word names ("--name", "--name=value", "-o", "-o=value"),
// or the short option that takes a value with that value joined on ("-ox.png",
// as getopt reads it): then joined is set. Null for any other word.
const CLI::Option* OptionOfWord(const CLI::App& app, const std::string& word, bool& joined) {
  joined = false;
  if (!word.starts_with('-')) return nullptr;
  if (const CLI::Option* o = app.get_option_no_throw(word.substr(0, word.find('=')))) return o;
  if (word.size() <= 2 || word[1] == '-') return nullptr;
  const CLI::Option* o = app.get_option_no_throw(word.substr(0, 2));
  joined = o != nullptr && o->get_expected_min() > 0;
  return joined ? o : nullptr;
}

// Whether the word after an option word is its value.
bool ValueFollows(const CLI::Option& option, const std::string& word, bool joined) {
  return option.get_expected_min() > 0 && !joined && word.find('=') == std::string::npos;
}

}  // namespace

OptionWords SplitOptionWords(const CLI::App& app, const std::vector<std::string>& words,
                             bool options_first) {
  OptionWords w;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      w.after_end = w.arguments.size();
      w.arguments.insert(w.arguments.end(), words.begin() + long(i) + 1, words.end());
      return w;
    }
    bool joined = false;
    const CLI::Option* option = OptionOfWord(app, word, joined);
    if (option == nullptr && !word.starts_with("--")) {
      if (options_first) {
        w.arguments.insert(w.arguments.end(), words.begin() + long(i), words.end());
        break;
      }
      w.arguments.push_back(word);
      continue;
    }
    w.options.push_back(word);
    if (option && ValueFollows(*option, word, joined) && i + 1 < words.size())
      w.options.push_back(words[++i]);  // its value
  }
  w.after_end = w.arguments.size();
  return w;
}

void ParseOptionWords(CLI::App& app, const std::vector<std::string>& options) {
  // An option of one value given more than once is refused in words that
  // say so, where CLI11 would say "At Most 1 required but received 2".
  std::map<std::string, int> given;
  for (size_t i = 0; i < options.size(); ++i) {
    bool joined = false;
    const CLI::Option* option = OptionOfWord(app, options[i], joined);
    if (!option || option->get_expected_min() == 0) continue;
    if (ValueFollows(*option, options[i], joined)) ++i;
    ++given[option->get_name()];
  }
  for (const auto& [name, count] : given)
    if (count > 1)
      throw CLI::ParseError(name + " is given " +
                                (count == 2 ? "twice" : std::to_string(count) + " times") +
                                "; a run takes one",
                            CLI::ExitCodes::ArgumentMismatch);
  std::vector<std::string> words;
  for (const std::string& word : options) {
    if (word.size() > 3 && word.starts_with("--") && word.find('=') == word.size() - 1) {
      words.push_back(word.substr(0, word.size() - 1));
      words.emplace_back();
    } else {
      words.push_back(word);
    }
  }
  std::reverse(words.begin(), words.end());  // CLI11 takes its words last first
  app.parse(words);
}

std::optional<int64_t> ParseNumberOption(std::string_view option, std::string_view text,
                                         int64_t min, int64_t max, std::string* error) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (!text.empty() && ec == std::errc() && at == end && value >= min && value <= max) return value;
  if (error)
    *error = std::string(option) + ": " + (text.empty() ? "\"\"" : std::string(text)) +
             " is not a number from " + std::to_string(min) + " to " + std::to_string(max);
  return std::nullopt;
}

std::string DosErrorReason(uint16_t error) {
  switch (error) {
    case 0x02:
      return "not found";
    case 0x03:
      return "its folder was not found";
    case 0x04:
      return "too many files are open";
    case 0x05:
      return "permission denied";
    case 0x1E:
      return "a read fault";
  }
  return "DOS error " + std::to_string(error);
}

int ParseHostCommandLine(const std::vector<std::string>& args, HostOptions& options,
                         std::ostream& out, std::ostream& err) {
  options = {};
  App app(options);
  OptionWords words = SplitOptionWords(app.app, args, true);
  try {
    ParseOptionWords(app.app, words.options);
  } catch (const CLI::CallForHelp& e) {
    return app.app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << ProgramName() << ": " << e.what() << " (" << ProgramName()
        << " --help lists the host options)\n";
    return kExitBadCommandLine;
  }
  std::string error;
  int64_t ems_pages = options.ems_pages, scale = options.scale, fail_call = 0;
  if (!TakeNumber(app.app, kMaxFrames, app.max_frames, options.max_frames, &error) ||
      !TakeNumber(app.app, kEmsPages, app.ems_pages, ems_pages, &error) ||
      !TakeNumber(app.app, kScale, app.scale, scale, &error) ||
      !TakeNumber(app.app, kFailCall, app.fail_call, fail_call, &error)) {
    err << ProgramName() << ": " << error << "\n";
    return kExitBadCommandLine;
  }
  options.ems_pages = uint16_t(ems_pages);
  options.scale = int(scale);
  options.fail_call = uint64_t(fail_call);
  options.max_frames_given = app.app.count("--max-frames") > 0;
  options.refresh_host = app.refresh == "host";
  if (app.fill && app.no_fill) {
    err << ProgramName() << ": --fill and --no-fill cannot both be given\n";
    return kExitBadCommandLine;
  }
  if (app.fill || app.no_fill) options.fill = app.fill;
  options.has_script = app.app.count("--keys") > 0;
  if (options.has_script) {
    auto script = ParseKeyScript(app.keys, &error);
    if (!script) {
      err << ProgramName() << ": --keys: " << error << "\n";
      return kExitBadCommandLine;
    }
    options.script = std::move(*script);
  }
  // The host options as given, for a command to type in place of this one.
  std::vector<std::string> host_words = words.options;
  const bool ended = host_words.size() < args.size() && args[host_words.size()] == "--";
  if (ended) host_words.push_back("--");
  options.dos_words = std::move(words.arguments);
  if (!ended && !OptionsComeFirst(app.app, host_words, options.dos_words, err))
    return kExitBadCommandLine;
  const std::vector<std::string> given = options.dos_words;
  const std::optional<ShellExpansion> expansion = ShellExpansionOf(given);
  if (int code = StartInPack(options, &error); code >= 0) {
    if (!error.empty()) err << ProgramName() << ": " << error << "\n";
    return code;
  }
  if (!options.archive) StartInPatternDirectory(options);
  if (!BuildCommandTail(options.dos_words, options.command_tail, &error)) {
    if (expansion)
      err << ProgramName() << ": the shell expanded the pattern into " << expansion->names
          << " names, more than a DOS command line holds; quote the pattern so that the viewer "
             "finds the files itself: "
          << CommandToType(host_words, given) << "\n";
    else
      err << ProgramName() << ": " << error << "\n";
    return kExitBadCommandLine;
  }
  if (expansion)
    options.hints.push_back(ProgramName() + ": the shell expanded the pattern into " +
                            std::to_string(expansion->names) +
                            " names, of which the viewer shows only the first (the second is "
                            "taken for its attribute); quote the pattern so that it finds every "
                            "file: " +
                            CommandToType(host_words, given));
  else if (auto hint = FolderHint(options, given, host_words))
    options.hints.push_back(*hint);
  return -1;
}

bool BuildCommandTail(const std::vector<std::string>& words, std::string& tail,
                      std::string* error) {
  tail.clear();
  for (const std::string& word : words) {
    if (word.find('"') != std::string::npos) {
      if (error) *error = "a DOS command line cannot carry the double quote in \"" + word + "\"";
      return false;
    }
    if (word.find_first_of("\r\n") != std::string::npos) {
      if (error) *error = "a DOS command line cannot carry a line break";
      return false;
    }
    if (!tail.empty()) tail += ' ';
    bool quote = word.empty() || word.find_first_of(" \t") != std::string::npos;
    tail += quote ? "\"" + word + "\"" : word;
  }
  if (tail.size() > kMaxCommandTail) {
    if (error)
      *error = "the DOS command line would be " + std::to_string(tail.size()) +
               " characters long, and DOS holds at most " + std::to_string(kMaxCommandTail) +
               " after the program's name";
    return false;
  }
  return true;
}

}  // namespace sg
