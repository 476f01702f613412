#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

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

struct App {
  CLI::App app{
      "Scrollglass: a full-screen viewer for ANSI art, on an emulated VGA PC.\n"
      "  " +
          ProgramName() + " [HOST OPTIONS] PATTERN [ATTRIBUTE]",
      ProgramName()};
  std::string keys;
  std::string refresh = "vga";
  std::string max_frames, ems_pages, scale, fail_call;
  App(HostOptions& o) {
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.get_formatter()->label("OPTIONS", "HOST OPTIONS");
    app.set_version_flag("-V,--version", ProgramName() + " " + std::string(kVersionNumber));
    app.footer(
        "PATTERN and ATTRIBUTE go to the program as its DOS command line; quote a wildcard\n"
        "pattern (\"*.ans\") so that the viewer, not the shell, expands it.\n"
        "Key script words: a number waits that many frames; idle waits until the program\n"
        "waits for a key; +KEY presses, -KEY releases, KEY taps; shot:PATH writes the next\n"
        "frame as PNG.\n"
        "Exit codes: the program's 0 (a normal run), 1 (no argument, no EMS, no file\n"
        "found) and 2 (a fatal error: a read error, an EMS manager failure); sg's own\n"
        "64 (a command line it cannot use), 69 (no window can be opened), 73 (a shot,\n"
        "--report-state or standard output that cannot be written), 74 (the display was\n"
        "lost under the window), 124 (the emulated PC met an operation it does not\n"
        "provide), 125 (a headless run ended: script used up, or --max-frames reached)\n"
        "and 128 + N after signal N (SIGTERM, SIGINT, SIGHUP), which ends the viewer as\n"
        "Esc does.\n");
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
    app.add_flag("--as-made", o.as_made,
                 "Show each file as made: Unix line ends served as CR LF; from its SAUCE "
                 "record, iCE colours (no blink), 8-dot letters (640 dots a line) and the "
                 "4:3 aspect");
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

bool TakeNumber(CLI::App& app, const Number& n, const std::string& text, int64_t& out,
                std::string* error) {
  if (app.count(n.name) == 0) return true;
  std::optional<int64_t> value = ParseNumberOption(n.name, text, n.min, n.max, error);
  if (value) out = *value;
  return value.has_value();
}

}  // namespace

OptionWords SplitOptionWords(const CLI::App& app, const std::vector<std::string>& words,
                             bool options_first) {
  OptionWords w;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      w.arguments.insert(w.arguments.end(), words.begin() + long(i) + 1, words.end());
      break;
    }
    const size_t equals = word.find('=');
    const CLI::Option* option =
        word.starts_with('-') ? app.get_option_no_throw(word.substr(0, equals)) : nullptr;
    if (option == nullptr && !word.starts_with("--")) {
      if (options_first) {
        w.arguments.insert(w.arguments.end(), words.begin() + long(i), words.end());
        break;
      }
      w.arguments.push_back(word);
      continue;
    }
    w.options.push_back(word);
    if (option && option->get_expected_min() > 0 && equals == std::string::npos &&
        i + 1 < words.size())
      w.options.push_back(words[++i]);  // its value
  }
  return w;
}

void ParseOptionWords(CLI::App& app, const std::vector<std::string>& options) {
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
  options.has_script = app.app.count("--keys") > 0;
  if (options.has_script) {
    auto script = ParseKeyScript(app.keys, &error);
    if (!script) {
      err << ProgramName() << ": --keys: " << error << "\n";
      return kExitBadCommandLine;
    }
    options.script = std::move(*script);
  }
  options.dos_words = std::move(words.arguments);
  if (int code = StartInPack(options, &error); code >= 0) {
    err << ProgramName() << ": " << error << "\n";
    return code;
  }
  if (!options.archive) StartInPatternDirectory(options);
  if (!BuildCommandTail(options.dos_words, options.command_tail, &error)) {
    err << ProgramName() << ": " << error << "\n";
    return kExitBadCommandLine;
  }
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

std::string QuotingHint(const std::vector<std::string>& words) {
  if (words.size() < 2) return {};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(words[1], ec)) return {};
  return ProgramName() + ": the attribute \"" + words[1] +
         "\" is a file: was the pattern expanded by the shell? Quote it (\"*.ans\") so "
         "that the viewer finds every file";
}

}  // namespace sg
