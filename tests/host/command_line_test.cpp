#include "command_line.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>

#include "temp_dir.h"

namespace sg {
namespace {

struct Parsed {
  int code;
  HostOptions options;
  std::string out, err;
};

Parsed Parse(std::vector<std::string> args) {
  Parsed p;
  std::ostringstream out, err;
  p.code = ParseHostCommandLine(args, p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(HostCommandLine, HostOptionsComeFirstAndTheRestGoesToDos) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  const Case kCases[] = {
      {{"--headless", "PIC.ANS", "15"}, "PIC.ANS 15"},
      {{"--headless", "*.ans", "-1"}, "*.ans -1"},
      {{"--headless", "--", "--odd", "--headless"}, "--odd --headless"},
      {{"--keys", "down 3", "--headless", "x"}, "x"},
      {{"--headless", "my pic.ans", ""}, "\"my pic.ans\" \"\""},
      {{"--headless", "--", "a", "--headless"}, "a --headless"},
      {{"--headless", "A.ANS", "-$1F"}, "A.ANS -$1F"},
      {{"--headless", "--keys=", "x"}, "x"},  // an empty script
      {{"--headless"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tail);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, -1) << p.err;
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.command_tail, c.tail);
  }
}

TEST(HostCommandLine, OptionValues) {
  Parsed p = Parse({"--ems-pages=0", "--max-frames", "77", "--keys=idle +esc", "--scale=3",
                    "--fullscreen", "--refresh=host", "--fail-call=12", "x"});
  ASSERT_EQ(p.code, -1) << p.err;
  EXPECT_EQ(p.options.ems_pages, 0);
  EXPECT_EQ(p.options.max_frames, 77);
  EXPECT_TRUE(p.options.max_frames_given);
  EXPECT_EQ(p.options.script.size(), 2u);
  EXPECT_EQ(p.options.scale, 3);
  EXPECT_TRUE(p.options.fullscreen);
  EXPECT_TRUE(p.options.refresh_host);
  EXPECT_EQ(p.options.fail_call, 12u);
  EXPECT_FALSE(p.options.headless);

  EXPECT_EQ(Parse({"--fill", "x"}).options.fill, true);
  EXPECT_EQ(Parse({"--no-fill", "x"}).options.fill, false);

  Parsed d = Parse({"x"});
  EXPECT_EQ(d.options.ems_pages, 2048);
  EXPECT_EQ(d.options.max_frames, 1'000'000);
  EXPECT_FALSE(d.options.max_frames_given);
  EXPECT_FALSE(d.options.has_script);
  EXPECT_FALSE(d.options.refresh_host);
  EXPECT_EQ(d.options.fill, std::nullopt) << "as the window keeps it";
}

TEST(HostCommandLine, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const Case kCases[] = {
      {{"--bogus", "x"}, 64, "--bogus"},
      {{"--keys=down wait", "x"}, 64, "--keys: key script: \"wait\""},
      {{"--ems-pages=70000", "x"}, 64, "--ems-pages: 70000 is not a number from 0 to 65535"},
      {{"--ems-pages=abc", "x"}, 64, "--ems-pages: abc is not a number from 0 to 65535"},
      {{"--ems-pages=", "--keys=idle", "x"}, 64, "--ems-pages: \"\" is not a number from 0"},
      {{"--ems-pages", "12x", "x"}, 64, "--ems-pages: 12x is not a number"},
      {{"--max-frames=0", "x"}, 64, "--max-frames: 0 is not a number from 1 to 1099511627776"},
      {{"--scale=0", "x"}, 64, "--scale: 0 is not a number from 1 to 16"},
      {{"--scale=-3", "x"}, 64, "--scale: -3 is not"},
      {{"--refresh=60", "x"}, 64, "refresh"},
      {{"--fail-call=0", "x"}, 64, "--fail-call: 0 is not"},
      {{"--report-calls", "x"}, 64, "--report-calls"},
      {{std::string(127, 'a')}, 64, "127 characters"},
      {{"a\"b"}, 64, "double quote"},
      {{"--fill", "--no-fill", "x"}, 64, "--fill and --no-fill cannot both be given"},
      {{"--keys=idle", "--keys", "esc", "x"}, 64, "--keys is given twice; a run takes one"},
      {{"--scale=2", "--scale", "3", "--scale=4", "x"}, 64, "--scale is given 3 times"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, c.code);
    EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
  }
  Parsed fits = Parse({std::string(126, 'a')});
  EXPECT_EQ(fits.code, -1) << fits.err;
}

TEST(HostCommandLine, HelpAndVersion) {
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    Parsed v = Parse({flag});
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.starts_with("sg 1.30\n")) << v.out;
  }
  Parsed h = Parse({"--help", "x"});
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("--keys"), std::string::npos);
  EXPECT_NE(h.out.find("64"), std::string::npos) << "the exit codes";
  EXPECT_EQ(Parse({"-h"}).out, h.out);
  // After "--" they are the program's.
  Parsed dos = Parse({"--", "x", "-h", "-V"});
  EXPECT_EQ(dos.code, -1);
  EXPECT_EQ(dos.options.command_tail, "x -h -V");
}

// The words are told apart by what the parser declares, and nothing else:
// an option it takes with a value keeps that value off the arguments.
TEST(OptionWords, TheParserSaysWhichWordsAreOptions) {
  CLI::App app;
  std::string text;
  bool flag = false;
  app.add_option("--thing", text);
  app.add_option("-o", text);
  app.add_flag("--on", flag);
  struct Case {
    std::vector<std::string> words;
    bool options_first;
    std::vector<std::string> options, arguments;
  };
  const Case kCases[] = {
      {{"--thing", "v", "A.ANS", "-o", "x.png"}, false, {"--thing", "v", "-o", "x.png"}, {"A.ANS"}},
      {{"A.ANS", "-$1F", "-1", "-o=x"}, false, {"-o=x"}, {"A.ANS", "-$1F", "-1"}},
      {{"--on", "A.ANS", "--thing=v", "B"}, false, {"--on", "--thing=v"}, {"A.ANS", "B"}},
      {{"--unknown", "A.ANS"}, false, {"--unknown"}, {"A.ANS"}},
      {{"-o", "x", "--", "--on", "-o"}, false, {"-o", "x"}, {"--on", "-o"}},
      {{"--on", "A.ANS", "--on", "-o", "x"}, true, {"--on"}, {"A.ANS", "--on", "-o", "x"}},
      {{"--thing", "--", "A"}, true, {"--thing", "--"}, {"A"}},
      {{"--thing"}, true, {"--thing"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    OptionWords w = SplitOptionWords(app, c.words, c.options_first);
    EXPECT_EQ(w.options, c.options);
    EXPECT_EQ(w.arguments, c.arguments);
  }
}

// What the user most likely meant: refused with the command to type, or
// told before the run (options.hints) as the run goes on.
TEST(HostCommandLine, HintsOfWhatWasMeant) {
  TempDir t;
  for (const char* name : {"A.ANS", "B.ANS", "ART/C.ANS"}) {
    std::filesystem::create_directories((t.path / name).parent_path());
    t.Write(name, "art");
  }
  const std::string d = t.path.string() + "/";
  std::vector<std::string> many = {"--headless"};
  for (int i = 0; i < 20; ++i) many.push_back(d + (i % 2 ? "A.ANS" : "B.ANS"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string says;  // on err, or the one hint
  };
  const Case kCases[] = {
      {"an option after the pattern",
       {"--headless", "MON7.ANS", "--as-made"},
       64,
       "sg: \"--as-made\" after the pattern would reach the program as its attribute, which it "
       "would take for 0; host options come first: sg --headless --as-made MON7.ANS\n"},
      {"an option and its value after the pattern and the attribute",
       {"MON7.ANS", "15", "--scale", "2"},
       64,
       "host options come first: sg --scale 2 MON7.ANS 15\n"},
      {"what a shell leaves of -$1F", {"A.ANS", "-F"}, 64, "an attribute is a number"},
      {"-$1F quoted", {"--headless", "A.ANS", "-$1F"}, -1, ""},
      {"an option after --", {"--headless", "--", "A.ANS", "--as-made"}, -1, ""},
      {"an expansion too long for DOS", many, 64,
       "sg: the shell expanded the pattern into 20 names, more than a DOS command line holds; "
       "quote the pattern so that the viewer finds the files itself: sg --headless '" +
           d + "*.ANS'\n"},
      {"an expansion that fits",
       {"--headless", "A.ANS", "B.ANS"},
       -1,
       "quote the pattern so that it finds every file: sg --headless '*.ANS'"},
      {"a folder",
       {"--headless", d + "ART/"},
       -1,
       "ART/ is a folder: try sg --headless '" + d + "ART/*.*'"},
      {"a folder's file", {"--headless", d + "ART/C.ANS"}, -1, ""},
  };
  struct InFolder {
    std::filesystem::path was = std::filesystem::current_path();
    ~InFolder() { std::filesystem::current_path(was); }
  } in_folder;
  std::filesystem::current_path(t.path);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, c.code) << p.err;
    if (c.code >= 0) {
      EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
      EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line: " << p.err;
    } else if (c.says.empty()) {
      EXPECT_TRUE(p.options.hints.empty()) << p.options.hints[0];
    } else {
      ASSERT_EQ(p.options.hints.size(), 1u);
      EXPECT_NE(p.options.hints[0].find(c.says), std::string::npos) << p.options.hints[0];
    }
  }
}

}  // namespace
}  // namespace sg
