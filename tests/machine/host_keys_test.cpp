// The host's keys taken in at frame starts, as the page takes them, and
// written down as a key script that plays the same keys again.
#include "host_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "key_script.h"
#include "machine.h"
#include "page_keys.h"

namespace sg {
namespace {

using Kind = HostKeys::Kind;
constexpr Key kDown = NamedKeyOf("down"), kUp = NamedKeyOf("up"), kEsc = NamedKeyOf("esc");

// A byte from the keyboard, with the frames displayed when it came.
struct Byte {
  uint8_t value;
  int64_t frame;
  friend bool operator==(const Byte&, const Byte&) = default;
};

// A program at rest, as the viewer waits for a key: it gives its time slice
// back in a loop. Its keyboard routine records each byte.
struct RestingRun {
  Machine machine{{.ems_pages = 0}};
  std::vector<Byte> bytes;
  int code = -1;

  void Run(MachineObserver& observer) {
    machine.SetObserver(&observer);
    machine.RegisterRoutine({0x1234, 0}, [this](Regs&) {
      machine.Out(0x20, 0x20);
      bytes.push_back({machine.In(0x60), machine.frames_displayed()});
    });
    machine.memory().SetVector(9, {0x1234, 0});
    code = machine.Run([] {
      for (;;) {
        Regs r{};
        r.ax = 0x1680;
        Intr(0x2F, r);
      }
    });
  }
};

// Hands each frame's events to HostKeys at that frame's start, as the page
// does, and writes down what they send; ends the run after `frames`. users:
// a user's keys, whose Esc is held to the end.
class FrameKeys : public MachineObserver {
 public:
  FrameKeys(std::map<int64_t, std::vector<HostKeys::Event>> frames, int64_t last, bool users)
      : keys_(1, 1, users), frames_(std::move(frames)), last_(last) {
    keys_.OnSent([this](Key key, bool pressed) { script_.Add(frame_, key, pressed); });
  }
  void OnFrame(Machine& m, int64_t number) override {
    frame_ = m.frames_displayed();
    keys_.TakeFrame(m, frame_, frames_[number]);
    if (number == last_) m.Exit(0);
  }
  const std::string& script() const { return script_.script(); }

 private:
  HostKeys keys_;
  std::map<int64_t, std::vector<HostKeys::Event>> frames_;
  int64_t last_;
  KeyScriptRecorder script_;
  int64_t frame_ = 0;
};

std::vector<HostKeys::Event> Taps(Key key, int count) {
  std::vector<HostKeys::Event> taps;
  for (int i = 0; i < count; ++i) {
    taps.push_back({Kind::kPress, key});
    taps.push_back({Kind::kRelease, key});
  }
  return taps;
}

TEST(HostKeys, AFramesKeysAtOnceAndTheirScriptPlaysThemAgain) {
  struct Case {
    const char* what;
    std::map<int64_t, std::vector<HostKeys::Event>> frames;
    std::string script;  // what is written down
    bool users = false;  // a user's keys, not a script's
  };
  std::vector<HostKeys::Event> many_taps = Taps(kDown, 2000);
  many_taps.push_back({Kind::kPress, kEsc});
  many_taps.push_back({Kind::kRelease, kEsc});
  const std::map<int64_t, std::vector<HostKeys::Event>> esc_let_go = {
      {2, {{Kind::kPress, kEsc}, {Kind::kPress, kDown}}},
      {4, {{Kind::kRelease, kEsc}}},
      {6, {{Kind::kReleaseAll}}},
      {8, {{Kind::kPress, kEsc}}}};
  const Case kCases[] = {
      {"a tap within a frame is held one frame", {{3, Taps(kDown, 1)}}, "4 +down 1 -down "},
      {"taps of one frame are one tap, and the others' keys come with it",
       {{3, many_taps}},
       "4 +down +esc 1 -down -esc "},
      {"taps in two frames in a row are two taps",
       {{3, Taps(kDown, 1)}, {4, Taps(kDown, 1)}},
       "4 +down 1 -down +down 1 -down "},
      {"a hold, moved on by another",
       {{2, {{Kind::kHold, kDown, 6}}}, {5, {{Kind::kRelease, kUp}, {Kind::kHold, kDown, 6}}}},
       "3 +down 9 -down "},
      {"a press while a hold runs waits for the hold's end",
       {{2, {{Kind::kHold, kDown, 4}}}, {3, {{Kind::kPress, kDown}, {Kind::kPress, kEsc}}}},
       "3 +down 4 -down +down +esc "},
      {"release-all lets go of what is down; what it follows is never sent",
       {{2, {{Kind::kPress, kDown}}}, {6, {{Kind::kPress, kUp}, {Kind::kReleaseAll}}}},
       "3 +down 4 -down "},
      {"a user's Esc outlasts its release and a release-all", esc_let_go, "3 +esc +down 4 -down ",
       true},
      {"a user's Esc pressed before a release-all in its frame is held",
       {{2, {{Kind::kPress, kDown}}}, {4, {{Kind::kPress, kEsc}, {Kind::kReleaseAll}}}},
       "3 +down 2 -down +esc ",
       true},
      {"a script's Esc goes up", esc_let_go, "3 +esc +down 2 -esc 2 -down 2 +esc "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FrameKeys keys(c.frames, 20, c.users);
    RestingRun taken;
    taken.Run(keys);
    EXPECT_EQ(taken.code, 0);
    EXPECT_EQ(keys.script(), c.script);

    // The script, played by a key script's player, sends the same bytes in
    // the same frames.
    std::string error;
    std::optional<KeyScript> script = ParseKeyScript(keys.script(), &error);
    ASSERT_TRUE(script) << error;
    ScriptPlayer player(*script, {});
    RestingRun played;
    player.Start(played.machine);
    played.Run(player);
    EXPECT_EQ(played.code, ScriptPlayer::kUsedUpExitCode);
    EXPECT_EQ(played.bytes, taken.bytes);
  }
}

// The page's keys queued before each frame's start, or another run's played
// again first; ends the run after `last`.
class PageRun : public MachineObserver {
 public:
  PageRun(std::map<int64_t, std::vector<HostKeys::Event>> frames, int64_t last)
      : frames_(std::move(frames)), last_(last) {}
  PageKeys keys;

  void OnFrame(Machine& m, int64_t number) override {
    keys.Queue(frames_[number]);
    keys.OnFrame(m);
    if (number == last_) m.Exit(0);
  }

 private:
  std::map<int64_t, std::vector<HostKeys::Event>> frames_;
  int64_t last_;
};

TEST(PageKeys, AnotherRunsKeysPlayedAgainSendTheSameBytesAtTheSameFrames) {
  struct Case {
    const char* what;
    std::map<int64_t, std::vector<HostKeys::Event>> frames;
    std::string script;
  };
  const Case kCases[] = {
      {"a press while a wheel's hold runs: let go and pressed again in one frame",
       {{2, WheelNotches(1)}, {4, {{Kind::kPress, kDown}}}, {30, {{Kind::kRelease, kDown}}}},
       "3 +down 16 -down +down 12 -down "},
      {"keys of their own, then Esc held past a release-all",
       {{2, {{Kind::kPress, kUp}}},
        {5, {{Kind::kPress, kEsc}, {Kind::kRelease, kUp}}},
        {7, {{Kind::kReleaseAll}}}},
       "3 +up 3 +esc -up "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PageRun first(c.frames, 40);
    RestingRun taken;
    taken.Run(first);
    ASSERT_EQ(first.keys.script(), c.script);

    PageRun again({}, 40);
    ASSERT_TRUE(again.keys.PlayAgain(first.keys.script(), 38));
    RestingRun played;
    played.Run(again);
    EXPECT_EQ(again.keys.script(), c.script);
    EXPECT_EQ(played.bytes, taken.bytes);
  }
}

}  // namespace
}  // namespace sg
