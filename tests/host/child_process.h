// A front end run as a child process, bounded in time: its standard error
// read through a pipe (so that a file size limit on the child does not cut
// it short), its ending taken within a minute or forced.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace sg {

struct Ended {
  int code = -1;    // the exit code; 128 + N for signal N
  std::string err;  // its standard error
};

// A front end started in dir, its standard error read through a pipe (so
// that a file size limit does not cut it short), its standard output to
// stdout_fd (or /dev/null).
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::filesystem::path& dir,
        int stdout_fd = -1) {
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    err_fd_ = err_pipe[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (stdout_fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err_pipe[1]);
  }
  ~Child() {
    if (pid_ > 0) Wait();
    if (err_fd_ >= 0) ::close(err_fd_);
  }
  pid_t pid() const { return pid_; }

  // The ending, within a minute; one that takes longer is killed, and fails.
  Ended Wait() {
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
      ReadErr(ended.err);
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "still running after a minute; killed";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    ReadErr(ended.err);
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended;
  }

 private:
  void ReadErr(std::string& err) {
    pollfd p{err_fd_, POLLIN, 0};
    char buffer[4096];
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(err_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      err.append(buffer, size_t(n));
    }
  }

  pid_t pid_ = -1;
  int err_fd_ = -1;
};

}  // namespace sg
