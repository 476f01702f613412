// Every output of the front ends (sg-render's PNG and BinaryText, a shot, a
// state report) replaced only whole: what was at the destination before a
// failed write is there after it, byte for byte, and nothing else is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sg::Slurp;
using Clock = std::chrono::steady_clock;

const std::string kSg = SG_BINARY_DIR "/host/sg";
const std::string kSgRender = SG_BINARY_DIR "/host/sg-render";

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Each way of writing an output, given its destination.
struct Writer {
  const char* name;
  const char* file_name;  // of the destination
  std::function<std::vector<std::string>(const std::string&)> args;
  // What a written output starts with.
  std::string starts_with;
};
const Writer kWriters[] = {
    {"sg-render's PNG", "out.png",
     [](const std::string& to) {
       return std::vector<std::string>{kSgRender, "A.ANS", "-o", to};
     },
     "\x89PNG"},
    {"sg-render's BinaryText", "out.bin",
     [](const std::string& to) {
       return std::vector<std::string>{kSgRender, "A.ANS", "-o", to};
     },
     "H\x07"},
    {"a shot", "out.png",
     [](const std::string& to) {
       return std::vector<std::string>{kSg, "--headless", "--keys=idle shot:" + to + " esc",
                                       "A.ANS"};
     },
     "\x89PNG"},
    {"a state report", "out.txt",
     [](const std::string& to) {
       return std::vector<std::string>{kSg, "--headless", "--keys=idle esc", "--report-state=" + to,
                                       "A.ANS"};
     },
     "vector9="},
};

// Runs each writer with its destination prepared by `prepare` in a fresh
// folder holding A.ANS (under a file size limit where `limit` is set), and
// hands the outcome to `check`.
void ForEachWriter(const std::function<void(const fs::path& destination)>& prepare, int limit,
                   const std::function<void(const sg::Ended&, const fs::path&)>& check) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    sg::TempDir dir;
    dir.Write("A.ANS", "Hello\r\n");
    const fs::path destination = dir.path / w.file_name;
    prepare(destination);
    const std::set<std::string> before = Names(dir.path);
    std::vector<std::string> args = w.args(destination.string());
    if (limit > 0) args.insert(args.begin(), {"prlimit", "--fsize=" + std::to_string(limit), "--"});
    sg::Ended ended = sg::RunToEnd(args, {.dir = dir.path});
    EXPECT_EQ(Names(dir.path), before) << "no new file left beside the destination";
    check(ended, destination);
  }
}

// Says why it could not write, once, in one line.
void ExpectCannotWrite(const sg::Ended& ended, const std::string& reason) {
  EXPECT_EQ(ended.code, 73) << ended.err;
  EXPECT_NE(ended.err.find(": " + reason + "\n"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.err.find("cannot write"), ended.err.rfind("cannot write")) << ended.err;
  EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << ended.err;
}

TEST(Outputs, AWriteThatFailsLeavesThePreviousFileAsItWas) {
  const std::string previous(40, 'p');
  ForEachWriter([&](const fs::path& to) { std::ofstream(to, std::ios::binary) << previous; }, 64,
                [&](const sg::Ended& ended, const fs::path& to) {
                  ExpectCannotWrite(ended, "file too large");
                  EXPECT_EQ(Slurp(to), previous);
                });
}

TEST(Outputs, ADestinationThatIsNoRegularFileIsWrittenInPlaceAndKept) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
    std::function<bool(const fs::path&)> still;
    const char* reason;
  };
  auto is_link_to = [](const char* target) {
    return
        [target](const fs::path& p) { return fs::is_symlink(p) && fs::read_symlink(p) == target; };
  };
  const Case kCases[] = {
      {"a link to a device that is full",
       [](const fs::path& p) {
         fs::create_symlink("/dev/full", p);
         return true;
       },
       is_link_to("/dev/full"), "no space left on device"},
      {"a device node that is full",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0; },
       [](const fs::path& p) {
         struct stat st;
         return ::lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7);
       },
       "no space left on device"},
      {"a FIFO that nothing reads",
       [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); },
       "a FIFO that nothing reads"},
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }, "is a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    bool made = true;
    ForEachWriter([&](const fs::path& to) { made = c.make(to); }, 0,
                  [&](const sg::Ended& ended, const fs::path& to) {
                    if (!made) return;  // a device node needs privileges this run lacks
                    ExpectCannotWrite(ended, c.reason);
                    EXPECT_TRUE(c.still(to));
                  });
  }
}

TEST(Outputs, ALinkToARegularFileIsWrittenThroughAndStays) {
  const std::string previous = "previous";
  ForEachWriter(
      [&](const fs::path& to) {
        fs::create_directory(to.parent_path() / "real");
        std::ofstream(to.parent_path() / "real" / "target", std::ios::binary) << previous;
        fs::create_symlink("real/target", to);
      },
      0,
      [&](const sg::Ended& ended, const fs::path& to) {
        EXPECT_EQ(ended.code, 0) << ended.err;
        EXPECT_TRUE(fs::is_symlink(to));
        EXPECT_EQ(fs::read_symlink(to), "real/target");
        const std::string now = Slurp(to.parent_path() / "real" / "target");
        EXPECT_NE(now, previous);
        EXPECT_EQ(Names(to.parent_path() / "real"), std::set<std::string>{"target"});
      });
  // The written output is what the writer makes.
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    sg::TempDir dir;
    dir.Write("A.ANS", "Hello\r\n");
    sg::Ended ended = sg::RunToEnd(w.args((dir.path / w.file_name).string()), {.dir = dir.path});
    EXPECT_EQ(ended.code, 0) << ended.err;
    EXPECT_NE(Slurp(dir.path / w.file_name).find(w.starts_with), std::string::npos);
  }
}

// The standard output and devices are written in place, whatever they are
// (a pipe, /dev/null), also through /proc's links (/dev/stdout leads to
// "pipe:[...]"); a name that says no format gets sg-render's PNG.
TEST(Outputs, TheStandardOutputAndDevicesAreWrittenInPlace) {
  sg::TempDir dir;
  dir.Write("A.ANS", "Hello\r\n");
  ASSERT_EQ(sg::RunToEnd({kSgRender, "A.ANS", "-o", "a.png"}, {.dir = dir.path}).code, 0);
  const std::string png = Slurp(dir.path / "a.png");
  sg::Ended piped = sg::RunToEnd({kSgRender, "A.ANS", "-o", "/dev/stdout"}, {.dir = dir.path});
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, png);
  sg::Ended shot = sg::RunToEnd({kSg, "--headless", "--keys=idle shot:/dev/stdout esc", "A.ANS"},
                                {.dir = dir.path});
  EXPECT_EQ(shot.code, 0) << shot.err;
  EXPECT_NE(shot.out.find("\x89PNG\r\n"), std::string::npos);
  sg::Ended null = sg::RunToEnd({kSgRender, "A.ANS", "-o", "/dev/null"}, {.dir = dir.path});
  EXPECT_EQ(null.code, 0) << null.err;
  EXPECT_EQ(null.err, "");
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"A.ANS", "a.png"}));
}

// Eight writers of one destination at once, each of another picture: what
// is left is one of them whole.
TEST(Outputs, WritersAtOnceLeaveOneWholeResult) {
  sg::TempDir dir;
  constexpr int kWriters = 8;
  std::set<std::string> wholes;
  for (int i = 0; i < kWriters; ++i) {
    dir.Write("IN" + std::to_string(i) + ".ANS", std::string(size_t(i + 1) * 300, char('A' + i)));
    const std::string own = "own" + std::to_string(i) + ".png";
    ASSERT_EQ(
        sg::RunToEnd({kSgRender, "IN" + std::to_string(i) + ".ANS", "-o", own}, {.dir = dir.path})
            .code,
        0);
    wholes.insert(Slurp(dir.path / own));
  }
  ASSERT_EQ(wholes.size(), size_t(kWriters));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<sg::Child>> children;
    for (int i = 0; i < kWriters; ++i)
      children.push_back(std::make_unique<sg::Child>(
          std::vector<std::string>{kSgRender, "IN" + std::to_string(i) + ".ANS", "-o", "same.png"},
          sg::ChildSetup{.dir = dir.path}));
    for (auto& c : children) EXPECT_EQ(c->Wait().code, 0);
    EXPECT_EQ(wholes.count(Slurp(dir.path / "same.png")), 1u);
  }
}

// SIGTERM while a large picture is written: the previous picture stays and
// the new file goes.
TEST(Outputs, ASignalWhileWritingLeavesThePreviousFile) {
  sg::TempDir dir;
  std::string tall;
  for (int i = 0; i < 40000; ++i) tall += "\x1B[" + std::to_string(30 + i % 8) + "m" + "row\r\n";
  dir.Write("TALL.ANS", tall);
  dir.Write("out.png", "previous");
  const std::set<std::string> before = Names(dir.path);
  sg::Child child({kSgRender, "TALL.ANS", "-o", "out.png"}, {.dir = dir.path});
  // Once the new file is there, the signal.
  bool seen = false;
  for (auto until = Clock::now() + std::chrono::seconds(60); !seen && Clock::now() < until;) {
    for (const auto& name : Names(dir.path)) seen = seen || name.starts_with(".out.png.");
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(seen) << "the new file never appeared";
  child.Signal(SIGTERM);
  sg::Ended ended = child.Wait();
  EXPECT_EQ(ended.code, 128 + SIGTERM) << ended.err;
  EXPECT_EQ(Slurp(dir.path / "out.png"), "previous");
  EXPECT_EQ(Names(dir.path), before);
}

// A standard output that nobody reads is a write that fails: the run goes
// on to its end (its state report written) and says so.
TEST(Outputs, AClosedPipeOnTheStandardOutputIsAWriteError) {
  sg::TempDir dir;
  dir.Write("A.ANS", "Hello\r\n");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  sg::Child child({kSg, "--headless", "--keys=idle esc", "--report-state=st.txt", "A.ANS"},
                  {.dir = dir.path, .out = {.fd = out[1]}});
  ::close(out[1]);
  sg::Ended ended = child.Wait();
  EXPECT_EQ(ended.code, 73) << ended.err;
  EXPECT_EQ(ended.err, "sg: cannot write the standard output\n");
  EXPECT_NE(Slurp(dir.path / "st.txt").find("vector9="), std::string::npos);
}

}  // namespace
