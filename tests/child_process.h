// A program run by a test as a child process: started in a folder of the
// test's choosing, its standard input /dev/null, its outputs read through
// pipes (so that a file size limit on the child does not cut them short) or
// written to files, and its ending awaited within a time limit.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sg {

struct Ended {
  int code = -1;    // the exit code; 128 + N for signal N
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;  // its standard output, where it was read
  std::string err;  // its standard error, where it was read
};

// Where a child's standard output or error goes: read into what Wait gives
// (neither set), a file made anew, or a descriptor of the test's.
struct Output {
  std::filesystem::path file;
  int fd = -1;
};

struct ChildSetup {
  std::filesystem::path dir;     // where it starts; empty: where the test runs
  std::vector<std::string> env;  // over the test's own: NAME=VALUE sets, a bare NAME unsets
  Output out, err;
  // As user and group nobody when the test runs as root, who may read any file.
  bool as_nobody = false;
  bool one_processor = false;      // on the first processor the test may run on, alone
  std::chrono::seconds limit{60};  // for Wait, counted from the start
};

class Child {
 public:
  Child() : ended_(Ended{}) {}  // none
  // args[0] is found on PATH when it names no folder.
  explicit Child(std::vector<std::string> args, const ChildSetup& setup = {})
      : name_(args.empty() ? "" : args[0]),
        deadline_(std::chrono::steady_clock::now() + setup.limit),
        limit_(setup.limit) {
    if (setup.as_nobody && ::geteuid() == 0)
      args.insert(args.begin(),
                  {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    if (setup.one_processor) args.insert(args.begin(), {"taskset", "-c", FirstProcessor()});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!setup.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int write_ends[2] = {-1, -1};
    bool ready = Direct(actions, setup.out, 1, out_fd_, write_ends[0]) &&
                 Direct(actions, setup.err, 2, err_fd_, write_ends[1]);
    std::vector<std::string> environment = Environment(setup.env);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    if (ready && !args.empty()) {
      int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
      if (failed != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(failed);
        pid_ = -1;
      }
    }
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : write_ends)
      if (fd >= 0) ::close(fd);
    if (pid_ < 0) ended_ = Ended{};
  }
  Child(Child&& other) noexcept { *this = std::move(other); }
  Child& operator=(Child&& other) noexcept {
    if (this != &other) {
      Stop();
      name_ = std::move(other.name_);
      deadline_ = other.deadline_;
      limit_ = other.limit_;
      pid_ = std::exchange(other.pid_, -1);
      out_fd_ = std::exchange(other.out_fd_, -1);
      err_fd_ = std::exchange(other.err_fd_, -1);
      out_ = std::move(other.out_);
      err_ = std::move(other.err_);
      ended_ = std::exchange(other.ended_, Ended{});
    }
    return *this;
  }
  // One still running is killed: a test that stops early leaves nothing behind.
  ~Child() { Stop(); }

  bool started() const { return pid_ > 0 || (ended_ && ended_->code >= 0); }
  // Its process, while it runs (for a look at /proc; signals go by Signal).
  pid_t pid() const { return pid_; }

  // Sends it a signal, unless it has ended (its number may be another's by then).
  void Signal(int number) {
    if (!ended_ && pid_ > 0) ::kill(pid_, number);
  }

  // Whether it runs still; reads what it has written meanwhile.
  bool Running() {
    if (ended_) return false;
    Read(0);
    return !Reaped(WNOHANG);
  }

  // Its ending. One still running at the time limit is killed, and fails the test.
  Ended Wait() {
    while (!ended_) {
      Read(5);
      if (Reaped(WNOHANG)) break;
      if (std::chrono::steady_clock::now() > deadline_) {
        ADD_FAILURE() << name_ << " still running after " << limit_.count() << " s; killed";
        ::kill(pid_, SIGKILL);
        Reaped(0);
      }
    }
    return *ended_;
  }

  // Kills it now, if it runs still.
  void Stop() {
    if (!ended_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reaped(0);
    }
    Close(out_fd_);
    Close(err_fd_);
  }

 private:
  static std::string FirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "0";
    int first = 0;
    while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &allowed)) ++first;
    return std::to_string(first);
  }

  static std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      bool changed = false;
      for (const std::string& c : changes) changed = changed || name_of(c) == name_of(entry);
      if (!changed) environment.push_back(entry);
    }
    for (const std::string& c : changes)
      if (c.find('=') != std::string::npos) environment.push_back(c);
    return environment;
  }

  // Sets up descriptor n of the child: a pipe whose read end is read_fd, a
  // file, or the test's descriptor. write_end is the test's to close.
  static bool Direct(posix_spawn_file_actions_t& actions, const Output& output, int n, int& read_fd,
                     int& write_end) {
    if (output.fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output.fd, n);
      return true;
    }
    if (!output.file.empty()) {
      write_end = ::open(output.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (write_end < 0) {
        ADD_FAILURE() << "cannot write " << output.file << ": " << std::strerror(errno);
        return false;
      }
    } else {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return false;
      }
      read_fd = ends[0];
      write_end = ends[1];
    }
    posix_spawn_file_actions_adddup2(&actions, write_end, n);
    return true;
  }

  // Reads what the pipes hold, waiting up to timeout_ms for the first of it
  // (or, with no pipe open, waiting that long).
  void Read(int timeout_ms) {
    for (;;) {
      pollfd p[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
      if (::poll(p, 2, timeout_ms) <= 0) return;
      timeout_ms = 0;
      ReadOne(p[0], out_fd_, out_);
      ReadOne(p[1], err_fd_, err_);
    }
  }
  static void ReadOne(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
      into.append(buffer, size_t(n));
    else if (n == 0 || errno != EINTR)
      Close(fd);
  }

  // Whether it has ended (waiting for that with options 0); once it has,
  // what it wrote before its end is read and ended_ is set.
  bool Reaped(int options) {
    if (pid_ <= 0) {
      if (!ended_) ended_ = Ended{};
      return true;
    }
    int status = 0;
    pid_t done;
    do done = ::waitpid(pid_, &status, options);
    while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    Read(0);  // what it wrote is in the pipes; what others holding them write later is not awaited
    Ended ended;
    if (done == pid_ && WIFEXITED(status)) {
      ended.code = WEXITSTATUS(status);
    } else if (done == pid_ && WIFSIGNALED(status)) {
      ended.signal = WTERMSIG(status);
      ended.code = 128 + ended.signal;
    }
    ended.out = std::move(out_);
    ended.err = std::move(err_);
    ended_ = std::move(ended);
    pid_ = -1;
    Close(out_fd_);
    Close(err_fd_);
    return true;
  }

  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  std::string name_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::seconds limit_{0};
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::optional<Ended> ended_;
};

// Runs a child to its end (within the setup's limit).
inline Ended RunToEnd(std::vector<std::string> args, const ChildSetup& setup = {}) {
  return Child(std::move(args), setup).Wait();
}

}  // namespace sg
