#include "key_script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "machine.h"

namespace sg {
namespace {

using Kind = ScriptStep::Kind;

TEST(KeyScript, WordsBecomeSteps) {
  const Key down{0x50, true}, kpplus{0x4E, false}, a{0x1E, false};
  std::string error;
  auto script = ParseKeyScript("  12 idle\t+down -DOWN kpplus a shot:out/x.png 0\n", &error);
  ASSERT_TRUE(script) << error;
  KeyScript want = {
      {.kind = Kind::kWait, .frames = 12},        {.kind = Kind::kIdle},
      {.kind = Kind::kPress, .key = down},        {.kind = Kind::kRelease, .key = down},
      {.kind = Kind::kTap, .key = kpplus},        {.kind = Kind::kTap, .key = a},
      {.kind = Kind::kShot, .path = "out/x.png"}, {.kind = Kind::kWait, .frames = 0},
  };
  EXPECT_EQ(*script, want);
  EXPECT_EQ(ParseKeyScript("", &error), KeyScript{});
}

TEST(KeyScript, BadWordsAreNamed) {
  struct Case {
    std::string_view text, bad_word;
  };
  constexpr Case kBad[] = {
      {"10 dwon", "\"dwon\""}, {"+", "\"+\""},         {"-kpfoo", "\"-kpfoo\""},
      {"12x", "\"12x\""},      {"shot:", "\"shot:\""}, {"99999999999999999999", "\"9999"},
      {"idle f1", "\"f1\""},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.text, &error));
    EXPECT_NE(error.find(c.bad_word), std::string::npos) << error;
  }
  // The message lists the keys there are.
  std::string error;
  ParseKeyScript("f1", &error);
  for (std::string_view key : {"esc ", "kpenter ", "kpdel ", "home ", "digits 0-9"})
    EXPECT_NE(error.find(key), std::string::npos) << error;
}

// Every key the window and the page send has a name, by which a script
// presses the same make code: the cursor block behind E0h, the keypad not.
TEST(KeyScript, NamesGiveTheCursorBlockAndTheKeypadApart) {
  struct Case {
    std::string_view script;
    Key key;
  };
  const Case kCases[] = {
      {"home", {0x47, true}},   {"kphome", {0x47, false}}, {"end", {0x4F, true}},
      {"kpend", {0x4F, false}}, {"ins", {0x52, true}},     {"kpins", {0x52, false}},
      {"del", {0x53, true}},    {"kpdel", {0x53, false}},  {"kp5", {0x4C, false}},
      {"ENTER", {0x1C, false}}, {"kpenter", {0x1C, true}}, {"Z", {0x2C, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    std::string error;
    auto script = ParseKeyScript(c.script, &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(*script, (KeyScript{{.kind = Kind::kTap, .key = c.key}}));
  }
}

// A program that rests the way the viewer does: it releases its time slice in
// a loop (after waiting for a retrace, when it is busy). Its keyboard routine
// records each byte with the frame it came in.
struct Recorded {
  uint8_t byte;
  int64_t frame;
  friend bool operator==(const Recorded&, const Recorded&) = default;
};

struct ScriptedRun {
  Machine machine{{.ems_pages = 0}};
  std::vector<Recorded> bytes;
  std::vector<int64_t> shots;
  std::ostringstream messages;
  int code = -1;

  explicit ScriptedRun(std::string_view text, int64_t max_frames = 100'000,
                       bool waits_for_retrace = false) {
    std::string error;
    auto script = ParseKeyScript(text, &error);
    EXPECT_TRUE(script) << error;
    auto write = [this](const Frame& f, const std::string& path, std::string*) {
      EXPECT_EQ(path, "p.png");
      shots.push_back(f.number);
      return true;
    };
    ScriptPlayer player(*script,
                        {.max_frames = max_frames, .write_shot = write, .messages = &messages});
    machine.SetObserver(&player);
    machine.RegisterRoutine({0x1234, 0}, [this](Regs&) {
      machine.Out(0x20, 0x20);
      bytes.push_back({machine.In(0x60), machine.frames_displayed()});
    });
    machine.memory().SetVector(9, {0x1234, 0});
    player.Start(machine);
    code = machine.Run([&] {
      for (;;) {
        if (waits_for_retrace) {
          while (InPortB(0x3DA) & 8) {
          }
          while (!(InPortB(0x3DA) & 8)) {
          }
        }
        Regs r{};
        r.ax = 0x1680;
        Intr(0x2F, r);
      }
    });
  }
};

TEST(ScriptPlayer, KeysArriveInTheFramesTheScriptGives) {
  ScriptedRun run("3 +a 2 -a up 4 shot:p.png");
  EXPECT_EQ(run.code, ScriptPlayer::kUsedUpExitCode);
  std::vector<Recorded> want = {{0x1E, 3}, {0x9E, 5}, {0xE0, 5}, {0x48, 5}, {0xE0, 6}, {0xC8, 6}};
  EXPECT_EQ(run.bytes, want);
  EXPECT_EQ(run.shots, std::vector<int64_t>{10});
  EXPECT_NE(run.messages.str().find("key script is used up"), std::string::npos);
}

TEST(ScriptPlayer, IdleWaitsForARestingProgram) {
  // A program that waits for a retrace before each release is never at rest:
  // `idle` holds the script up until the frame limit ends the run.
  ScriptedRun busy("idle a", 50, true);
  EXPECT_EQ(busy.code, ScriptPlayer::kUsedUpExitCode);
  EXPECT_TRUE(busy.bytes.empty());
  EXPECT_NE(busy.messages.str().find("after 50 frames"), std::string::npos) << busy.messages.str();
  EXPECT_NE(busy.messages.str().find("--max-frames=50"), std::string::npos);

  ScriptedRun resting("idle a", 50, false);
  EXPECT_EQ(resting.code, ScriptPlayer::kUsedUpExitCode);
  ASSERT_EQ(resting.bytes.size(), 2u);
  EXPECT_EQ(resting.bytes[0].byte, 0x1E);
  EXPECT_EQ(resting.bytes[1].byte, 0x9E);
  EXPECT_GE(resting.bytes[1].frame - resting.bytes[0].frame, 1) << "held for a whole frame";
  EXPECT_NE(resting.messages.str().find("used up"), std::string::npos);
}

TEST(ScriptPlayer, AnEmptyScriptEndsAtTheFirstRest) {
  ScriptedRun run("");
  EXPECT_EQ(run.code, ScriptPlayer::kUsedUpExitCode);
  EXPECT_EQ(run.machine.frames_displayed(), 0);
  EXPECT_EQ(run.messages.str(),
            "sg: ended after 0 frames: the key script is used up and the program waits for a "
            "key\n");
}

TEST(ScriptPlayer, AShotThatCannotBeWrittenEndsTheRun) {
  Machine machine({.ems_pages = 0});
  std::ostringstream messages;
  auto refuse = [](const Frame&, const std::string&, std::string* error) {
    *error = "no such folder";
    return false;
  };
  ScriptPlayer player(*ParseKeyScript("shot:nowhere/x.png", nullptr),
                      {.write_shot = refuse, .messages = &messages});
  machine.SetObserver(&player);
  player.Start(machine);
  int code = machine.Run([] {
    for (;;) {
      Regs r{};
      r.ax = 0x1680;
      Intr(0x2F, r);
    }
  });
  EXPECT_EQ(code, ScriptPlayer::kShotNotWrittenExitCode);
  EXPECT_NE(messages.str().find("cannot write nowhere/x.png: no such folder"), std::string::npos);
}

}  // namespace
}  // namespace sg
