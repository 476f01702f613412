// Many files in one command. The program's module state belongs to the
// process, so machines cannot run side by side on threads: a few worker
// processes each render one file after another, every file on a machine of
// its own as a single run does, and this process hands out the files and
// says what became of them.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "dos/host_file.h"
#include "output/png_image.h"
#include "program_name.h"
#include "sg_render.h"

namespace fs = std::filesystem;

namespace {

// A worker's word on one file, written whole with one write into the pipe
// all of them share; at most PIPE_BUF bytes, so that words never interleave.
struct WordHead {
  uint32_t job = 0;
  int32_t code = 0;
  uint32_t length = 0;  // of the message that follows
};
constexpr std::size_t kMaxMessage = PIPE_BUF - sizeof(WordHead);

// False at the end of the pipe.
bool ReadWhole(int fd, void* data, std::size_t size) {
  return sg::ReadAll(fd, {static_cast<uint8_t*>(data), size}).bytes == size;
}

bool Tell(int fd, uint32_t job, const Outcome& outcome) {
  std::string message = outcome.message.substr(0, kMaxMessage);
  WordHead head{job, outcome.code, uint32_t(message.size())};
  std::string word(reinterpret_cast<const char*>(&head), sizeof head);
  word += message;
  return sg::WriteAll(fd, {reinterpret_cast<const uint8_t*>(word.data()), word.size()});
}

// The next job, counted in memory that the worker processes share.
class SharedCounter {
 public:
  SharedCounter() {
    void* at = ::mmap(nullptr, sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
    value_ = at == MAP_FAILED ? nullptr : static_cast<uint32_t*>(at);
    if (value_ != nullptr) *value_ = 0;
  }
  ~SharedCounter() {
    if (value_ != nullptr) ::munmap(value_, sizeof(uint32_t));
  }
  SharedCounter(const SharedCounter&) = delete;
  SharedCounter& operator=(const SharedCounter&) = delete;
  bool ok() const { return value_ != nullptr; }
  uint32_t Take() { return std::atomic_ref<uint32_t>(*value_).fetch_add(1); }

 private:
  uint32_t* value_;
};
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

// The count of files done on a terminal's standard error, kept on its
// last line below the lines that refuse files.
class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
  void Say(const std::string& line) {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr, "%s: %s\n", sg::ProgramName().c_str(), line.c_str());
    Count(done_);
  }
  void Count(std::size_t done) {
    done_ = done;
    if (!shown_) return;
    std::fprintf(stderr, "\r%s: %zu of %zu files", sg::ProgramName().c_str(), done_, total_);
    if (done_ == total_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  std::size_t total_, done_ = 0;
  bool shown_;
};

struct Job {
  std::string file;
  fs::path out;
};

// What the batch knows of each file, said in the order of the files.
class Outcomes {
 public:
  explicit Outcomes(std::size_t count) : outcomes_(count), progress_(count) {}
  void Set(std::size_t job, Outcome outcome) {
    if (job >= outcomes_.size() || outcomes_[job]) return;
    outcomes_[job] = std::move(outcome);
    ++known_;
    for (; said_ < outcomes_.size() && outcomes_[said_]; ++said_) {
      if (outcomes_[said_]->code != 0) failed_ = true;
      if (!outcomes_[said_]->message.empty()) progress_.Say(outcomes_[said_]->message);
    }
    progress_.Count(known_);
  }
  bool Known(std::size_t job) const { return bool(outcomes_[job]); }
  bool failed() const { return failed_; }

 private:
  std::vector<std::optional<Outcome>> outcomes_;
  ProgressLine progress_;
  std::size_t known_ = 0, said_ = 0;
  bool failed_ = false;
};

Outcome Render(const Request& common, const Job& job, unsigned png_workers) {
  Request request = common;
  request.file = job.file;
  request.out = job.out.string();
  request.png_workers = png_workers;
  request.show_progress = false;
  return RenderToFile(request);
}

// A worker process: jobs taken one after another until none is left. It
// ends with the batch: when the batch's process ends (a signal sent to it
// alone, say), the worker is sent SIGTERM, which removes its unfinished
// picture as a single run's does; and when no one listens any more.
[[noreturn]] void Work(const Request& common, const std::vector<Job>& jobs,
                       const std::vector<uint32_t>& todo, SharedCounter& next, unsigned png_workers,
                       int words, pid_t batch) {
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != batch) ::_exit(1);
  for (uint32_t k; (k = next.Take()) < todo.size();)
    if (!Tell(words, todo[k], Render(common, jobs[todo[k]], png_workers))) ::_exit(1);
  ::_exit(0);
}

}  // namespace

int RenderBatch(const Request& common, const std::vector<std::string>& files, const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "%s: cannot create the folder %s: %s\n", sg::ProgramName().c_str(),
                 dir.c_str(), error.message().c_str());
    return sg::kExitCannotWrite;
  }
  // Each file's picture is named after it, extension and all (A.ANS and
  // A.ASC are two pictures); a second file of the same name, from another
  // folder, gets none rather than overwriting the first one's.
  std::vector<Job> jobs;
  std::vector<uint32_t> todo;
  std::map<fs::path, std::string> taken;
  Outcomes outcomes(files.size());
  for (const std::string& file : files) {
    Job job{file, dir / (fs::path(file).filename().string() + ".png")};
    auto [at, fresh] = taken.emplace(job.out, file);
    if (fresh) todo.push_back(uint32_t(jobs.size()));
    jobs.push_back(std::move(job));
    if (!fresh)
      outcomes.Set(jobs.size() - 1,
                   {1, "not written: " + at->first.string() + " is the picture of " + at->second +
                           ", not of " + file});
  }

  const unsigned processors = sg::UsableProcessors();
  const unsigned processes = unsigned(std::min<std::size_t>(todo.size(), processors));
  const unsigned png_workers = std::max(1u, processors / std::max(processes, 1u));
  SharedCounter next;
  int pipe_ends[2] = {-1, -1};
  std::vector<pid_t> children;
  if (processes > 0 && next.ok() && ::pipe2(pipe_ends, O_CLOEXEC) == 0) {
    std::fflush(nullptr);
    const pid_t batch = ::getpid();
    for (unsigned p = 0; p < processes; ++p) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::close(pipe_ends[0]);
        Work(common, jobs, todo, next, png_workers, pipe_ends[1], batch);
      }
      if (pid < 0) break;
      children.push_back(pid);
    }
    ::close(pipe_ends[1]);
    WordHead head;
    std::string message;
    while (ReadWhole(pipe_ends[0], &head, sizeof head)) {
      message.resize(std::min<std::size_t>(head.length, kMaxMessage));
      if (!ReadWhole(pipe_ends[0], message.data(), message.size())) break;
      outcomes.Set(head.job, {head.code, message});
    }
    ::close(pipe_ends[0]);
  }
  for (pid_t child : children) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // No worker to be had: this process renders them itself. A file that a
  // worker took and never told of is one whose worker ended on the way.
  for (uint32_t job : todo) {
    if (outcomes.Known(job)) continue;
    if (children.empty())
      outcomes.Set(job, Render(common, jobs[job], 0));
    else
      outcomes.Set(job,
                   {1, "rendering " + jobs[job].file + " stopped before its picture was written"});
  }
  return outcomes.failed() ? 1 : 0;
}
