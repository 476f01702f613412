#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pattern_directory.h"

namespace sg {
namespace {

constexpr std::string_view kVersion = "sg 1.30";

struct App {
  CLI::App app{
      "Scrollglass: a full-screen viewer for ANSI art, on an emulated VGA PC.\n"
      "  sg [HOST OPTIONS] PATTERN [ATTRIBUTE]",
      "sg"};
  std::string keys;
  std::string refresh = "vga";
  App(HostOptions& o) {
    app.set_help_flag("--help", "Print this help and exit");
    app.get_formatter()->label("OPTIONS", "HOST OPTIONS");
    app.set_version_flag("--version", std::string(kVersion));
    app.footer(
        "PATTERN and ATTRIBUTE go to the program as its DOS command line; quote a wildcard\n"
        "pattern (\"*.ans\") so that the viewer, not the shell, expands it.\n"
        "Key script words: a number waits that many frames; idle waits until the program\n"
        "waits for a key; +KEY presses, -KEY releases, KEY taps; shot:PATH writes the next\n"
        "frame as PNG.\n");
    CLI::Option* headless =
        app.add_flag("--headless", o.headless, "No window: virtual clock, as fast as the host can");
    app.add_option("--keys", keys, "Key script: words separated by blanks");
    app.add_option("--max-frames", o.max_frames,
                   "End a headless run after this many frames (exit code 125)")
        ->check(CLI::Range(int64_t(1), int64_t(1) << 40));
    app.add_option("--ems-pages", o.ems_pages, "EMS pages of 16 KB (0: no EMS manager)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--scale", o.scale, "Window scale (default: the largest that fits)")
        ->check(CLI::Range(1, 16));
    app.add_flag("--fullscreen", o.fullscreen, "Fill the screen with the window");
    app.add_flag("--aspect", o.aspect, "Show the 4:3 proportions of a VGA monitor");
    app.add_option("--refresh", refresh,
                   "vga: frames at the VGA's 70.086 Hz; host: one frame per refresh of the display")
        ->check(CLI::IsMember({"vga", "host"}))
        ->capture_default_str();
    app.add_option("--report-state", o.report_state,
                   "At the end of a headless run, write to this file what the run left of the "
                   "user's screen, palette, cursor, vector 9 and EMS, set against the boot")
        ->needs(headless);
  }
};

// Host options run up to the first word that does not begin with "--" (the
// value of an option written as a separate word included), or up to "--".
size_t HostOptionCount(const std::vector<std::string>& args, CLI::App& app, bool& ended) {
  ended = false;
  size_t i = 0;
  while (i < args.size() && args[i].starts_with("--")) {
    if (args[i] == "--") {
      ended = true;
      return i;
    }
    const std::string& word = args[i];
    ++i;
    if (word.find('=') != std::string::npos) continue;
    const CLI::Option* opt = app.get_option_no_throw(word);
    if (opt && opt->get_expected_min() > 0 && i < args.size()) ++i;  // its value
  }
  return i;
}

}  // namespace

int ParseHostCommandLine(const std::vector<std::string>& args, HostOptions& options,
                         std::ostream& out, std::ostream& err) {
  options = {};
  App app(options);
  bool ended = false;
  size_t n = HostOptionCount(args, app.app, ended);
  std::vector<std::string> host(args.begin(), args.begin() + n);
  std::reverse(host.begin(), host.end());  // CLI11 takes its words last first
  try {
    app.app.parse(host);
  } catch (const CLI::CallForHelp& e) {
    return app.app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << "sg: " << e.what() << " (sg --help lists the host options)\n";
    return 2;
  }
  options.max_frames_given = app.app.count("--max-frames") > 0;
  options.refresh_host = app.refresh == "host";
  options.has_script = app.app.count("--keys") > 0;
  if (options.has_script) {
    std::string error;
    auto script = ParseKeyScript(app.keys, &error);
    if (!script) {
      err << "sg: " << error << "\n";
      return 2;
    }
    options.script = std::move(*script);
  }
  options.dos_words.assign(args.begin() + n + (ended ? 1 : 0), args.end());
  StartInPatternDirectory(options);
  std::string error;
  if (!BuildCommandTail(options.dos_words, options.command_tail, &error)) {
    err << "sg: " << error << "\n";
    return 1;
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
  return "sg: the attribute \"" + words[1] +
         "\" is a file: was the pattern expanded by the shell? Quote it (\"*.ans\") so "
         "that the viewer finds every file";
}

}  // namespace sg
