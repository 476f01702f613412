// A headless run ended from outside: a signal makes the viewer end as Esc
// does, with the user's state given back and its report written, also
// after the file it went on to had turned into a FIFO or a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

using sg::Slurp;

// Waits (at most 30 seconds) until a file called name in the watched folder is opened.
bool WaitForOpen(int inotify_fd, const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{inotify_fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len > 0 && name == e->name) return true;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  return false;
}

TEST(Ending, ASignalEndsTheRunWithTheStateGivenBack) {
  struct Case {
    int signal_number;
    const char* turns_into;  // what B.ANS leads to once the viewer has listed it
  };
  const Case kCases[] = {{SIGTERM, "a FIFO"}, {SIGINT, "/dev/zero"}, {SIGHUP, nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    sg::TempDir temp;
    const fs::path dir = temp.path / "D", other = temp.path / "o";
    temp.Write("D/A.ANS", "first\r\n");
    temp.Write("o/b.ans", "second\r\n");
    fs::create_symlink("../o/b.ans", dir / "B.ANS");
    // A folder dated an hour back: its listing is kept between opens, so
    // that B.ANS is opened by the name listed when it was a file.
    fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
    sg::Child child({SG_BINARY_DIR "/host/sg", "--headless", "--max-frames=100000000000",
                     "--keys=idle 2000000 right idle 100000000000 esc",
                     "--report-state=" + (temp.path / "st.txt").string(), "*.ANS"},
                    {.dir = dir});
    ASSERT_TRUE(WaitForOpen(watch, "A.ANS"));
    ::close(watch);
    if (c.turns_into) {
      fs::remove(other / "b.ans");
      if (std::string(c.turns_into) == "a FIFO")
        ASSERT_EQ(::mkfifo((other / "b.ans").c_str(), 0600), 0);
      else
        fs::create_symlink(c.turns_into, other / "b.ans");
    }
    // The Right comes 2,000,000 frames on, a fraction of a second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    child.Signal(c.signal_number);
    sg::Ended ended = child.Wait();
    EXPECT_EQ(ended.code, 128 + c.signal_number) << ended.err;
    EXPECT_EQ(Slurp(temp.path / "st.txt"),
              "text=same\ndac=same\ncursor=same\ndisplay=same\nvector9=bios\n"
              "ems_pages_held=0\nems_handles_open=0\nfiles_open=0\n");
  }
}

}  // namespace
