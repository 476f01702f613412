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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "dos/host_file.h"
#include "output/output_file.h"
#include "output/png_image.h"
#include "pc/cp437.h"
#include "program_name.h"
#include "sg_render.h"
#include "shown_errors.h"

namespace fs = std::filesystem;

namespace {

// A worker's word on one file, written whole with one write into the pipe
// all of them share; at most PIPE_BUF bytes, so that words never interleave.
enum class Said : uint32_t {
  kStarted,  // the worker has taken the job
  kNewFile,  // it made a new file, the message its name, to be removed should it be killed
  kDone,     // what came of it
};
struct WordHead {
  uint32_t job = 0;
  Said said = Said::kDone;
  int32_t worker = 0;  // its process
  int32_t code = 0;
  sg::FileWishes not_done;
  uint32_t length = 0;  // of the message that follows
};
static_assert(std::is_trivially_copyable_v<WordHead>);
constexpr std::size_t kMaxMessage = PIPE_BUF - sizeof(WordHead);

// False at the end of the pipe.
bool ReadWhole(int fd, void* data, std::size_t size) {
  return sg::ReadAll(fd, {static_cast<uint8_t*>(data), size}).bytes == size;
}

bool Tell(int fd, uint32_t job, Said said, const Outcome& outcome = {}) {
  std::string message = outcome.message.substr(0, kMaxMessage);
  WordHead head{
      job, said, int32_t(::getpid()), outcome.code, outcome.not_done, uint32_t(message.size())};
  std::string word(reinterpret_cast<const char*>(&head), sizeof head);
  word += message;
  return sg::WriteAll(fd, {reinterpret_cast<const uint8_t*>(word.data()), word.size()});
}

// In a worker: the job under way and where its words go, for the watcher
// of new files.
uint32_t g_job = 0;
int g_words = -1;
void TellNewFile(const char* path) {
  Tell(g_words, g_job, Said::kNewFile, {0, path, {}});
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
    std::fprintf(stderr, "%s: %s\n", sg::ProgramName().c_str(), sg::ShownText(line).c_str());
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

// What the files asked for that was not done, summed up in one line:
// "158 files have Unix line ends: --as-made shows them as made".
class NotDone {
 public:
  void Add(const sg::FileWishes& wishes) {
    const std::vector<sg::Wish> asked = wishes.Asked();
    for (const sg::Wish& w : asked) {
      auto kind = std::find_if(kinds_.begin(), kinds_.end(),
                               [&](const Kind& k) { return k.wish.words == w.words; });
      if (kind == kinds_.end()) kind = kinds_.insert(kinds_.end(), {w, 0});
      ++kind->files;
    }
    files_ += !asked.empty();
  }
  // Empty when no file asked for anything.
  std::string Line() const {
    if (files_ == 0) return {};
    std::string line = std::to_string(files_) + (files_ == 1 ? " file has " : " files have ");
    std::vector<std::string> never;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      if (i > 0) line += i + 1 == kinds_.size() ? " or " : ", ";
      line += kinds_[i].wish.words;
      if (kinds_.size() > 1) line += " (" + std::to_string(kinds_[i].files) + ")";
      if (!kinds_[i].wish.shown_as_made) never.push_back(kinds_[i].wish.words);
    }
    if (never.size() == kinds_.size()) return line + ", which are not shown as made";
    line += files_ == 1 ? ": --as-made shows it as made" : ": --as-made shows them as made";
    for (std::size_t i = 0; i < never.size(); ++i)
      line += (i == 0                  ? " but for the "
               : i + 1 == never.size() ? " and the "
                                       : ", the ") +
              never[i];
    return line;
  }

 private:
  struct Kind {
    sg::Wish wish;
    std::size_t files;  // that ask for it
  };
  std::vector<Kind> kinds_;  // in the order first asked
  std::size_t files_ = 0;
};

// What the batch knows of each file, said in the order of the files: the
// refusals each on a line, the notes summed up at the end (each on its line
// when verbose).
class Outcomes {
 public:
  Outcomes(std::size_t count, bool verbose)
      : outcomes_(count), progress_(count), verbose_(verbose) {}
  void Set(std::size_t job, Outcome outcome) {
    if (job >= outcomes_.size() || outcomes_[job]) return;
    outcomes_[job] = std::move(outcome);
    ++known_;
    for (; said_ < outcomes_.size() && outcomes_[said_]; ++said_) {
      const Outcome& o = *outcomes_[said_];
      if (o.code != 0) failed_ = true;
      if (o.code == 0) not_done_.Add(o.not_done);
      if (!o.message.empty() && (o.code != 0 || o.said_always || verbose_))
        progress_.Say(o.message);
    }
    progress_.Count(known_);
  }
  bool Known(std::size_t job) const { return bool(outcomes_[job]); }
  bool failed() const { return failed_; }
  // Once every file is known.
  void SayNotDone() {
    if (std::string line = not_done_.Line(); !line.empty()) progress_.Say(line);
  }

 private:
  std::vector<std::optional<Outcome>> outcomes_;
  ProgressLine progress_;
  bool verbose_;
  std::size_t known_ = 0, said_ = 0;
  bool failed_ = false;
  NotDone not_done_;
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
  g_words = words;
  sg::WatchNewFiles(TellNewFile);
  for (uint32_t k; (k = next.Take()) < todo.size();) {
    g_job = todo[k];
    if (!Tell(words, g_job, Said::kStarted)) ::_exit(1);
    if (!Tell(words, g_job, Said::kDone, Render(common, jobs[g_job], png_workers))) ::_exit(1);
  }
  ::_exit(0);
}

// How a worker ended, for a file it left unfinished: "killed by signal 9".
std::string EndingOf(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

// A round of workers over the jobs of todo, each told to outcomes as it is
// done. What a worker left unfinished is in unfinished: each job it had
// taken, with how it ended; the new files it had made are removed. False
// when no worker could be started.
bool RunWorkers(const Request& common, const std::vector<Job>& jobs,
                const std::vector<uint32_t>& todo, Outcomes& outcomes,
                std::map<uint32_t, std::string>& unfinished) {
  const unsigned processors = sg::UsableProcessors();
  const unsigned processes = unsigned(std::min<std::size_t>(todo.size(), processors));
  const unsigned png_workers = std::max(1u, processors / std::max(processes, 1u));
  SharedCounter next;
  int pipe_ends[2] = {-1, -1};
  if (processes == 0 || !next.ok() || ::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);
  const pid_t batch = ::getpid();
  std::vector<pid_t> children;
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
  std::map<uint32_t, pid_t> taken;                    // jobs under way, by their worker
  std::map<uint32_t, std::vector<std::string>> made;  // new files of jobs under way
  WordHead head;
  std::string message;
  while (ReadWhole(pipe_ends[0], &head, sizeof head)) {
    message.resize(std::min<std::size_t>(head.length, kMaxMessage));
    if (!ReadWhole(pipe_ends[0], message.data(), message.size())) break;
    switch (head.said) {
      case Said::kStarted:
        taken[head.job] = head.worker;
        break;
      case Said::kNewFile:
        made[head.job].push_back(message);
        break;
      case Said::kDone:
        taken.erase(head.job);
        made.erase(head.job);
        outcomes.Set(head.job, {head.code, message, head.not_done});
        break;
    }
  }
  ::close(pipe_ends[0]);
  std::map<pid_t, int> endings;
  for (pid_t child : children) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    endings[child] = status;
  }
  for (const auto& [job, worker] : taken) {
    for (const std::string& path : made[job]) ::unlink(path.c_str());
    unfinished[job] = EndingOf(endings[worker]);
  }
  return !children.empty();
}

// What stands in the way of a folder to be made where a part of its path
// is there and no folder: "out is a file, not a folder", "out is a link to
// gone, which is not there"; empty when nothing of it does.
std::string InTheWay(const fs::path& dir) {
  fs::path at;
  for (const fs::path& part : dir.lexically_normal()) {
    if (part.empty()) continue;
    at /= part;
    std::error_code ec;
    const fs::file_status followed = fs::status(at, ec);
    if (fs::is_directory(followed)) continue;
    if (fs::is_symlink(fs::symlink_status(at, ec)))
      return at.string() + " is a link to " + fs::read_symlink(at, ec).string() +
             (fs::exists(followed) ? ", not a folder" : ", which is not there");
    if (fs::exists(followed)) return at.string() + " is a file, not a folder";
    return {};
  }
  return {};
}

// Whether two of the files named are one: the same path, or the same file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal() ||
         fs::equivalent(a, b, ec);
}

}  // namespace

int RenderBatch(const Request& common, const std::vector<std::string>& files, const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) {
    std::string why = InTheWay(dir);
    if (why.empty()) why = sg::ErrnoReason(error.value());
    std::fprintf(stderr, "%s: %s\n", sg::ProgramName().c_str(),
                 sg::ShownText("cannot create the folder " + dir.string() + ": " + why).c_str());
    return sg::kExitCannotWrite;
  }
  // Each file's picture is named after it, extension and all (A.ANS and
  // A.ASC are two pictures); a second file of the same name, from another
  // folder, gets none rather than overwriting the first one's.
  std::vector<Job> jobs;
  std::vector<uint32_t> todo;
  std::map<fs::path, std::string> taken;
  std::vector<std::pair<std::size_t, Outcome>> named_again;  // told once the packs are
  for (const std::string& file : files) {
    Job job{file, dir / (fs::path(file).filename().string() + ".png")};
    auto [at, fresh] = taken.emplace(job.out, file);
    if (fresh) todo.push_back(uint32_t(jobs.size()));
    jobs.push_back(std::move(job));
    if (fresh) continue;
    if (SameFile(at->second, file))
      named_again.push_back({jobs.size() - 1,
                             {.message = file + " is named again; its picture " +
                                         at->first.string() + " is written once",
                              .said_always = true}});
    else
      named_again.push_back({jobs.size() - 1,
                             {1, "not written: " + at->first.string() + " is the picture of " +
                                     at->second + ", not of " + file}});
  }

  // Each folder of the files is listed once, here, for every worker: the
  // DOS names (and so the status rows) are those a single run gives, and no
  // machine lists the folder again. A name that is its own DOS name needs
  // no listing.
  Request request = common;
  request.listings = std::make_shared<sg::dos_names::Listings>();
  request.listings->Hold();
  request.packs = std::make_shared<sg::PackCache>();
  // The packs are read here, one after another, and what each leaves out is
  // said once for the batch, not by every worker it reaches; the workers
  // share what became of each, and the last one read.
  if (!common.no_pack) {
    std::vector<std::string> named;
    for (uint32_t job : todo) named.push_back(jobs[job].file);
    std::ostringstream said;
    sg::ReadPacks(named, *request.packs, sg::ProgramName(), said);
    std::fputs(sg::ShownLines(said.str()).c_str(), stderr);
  }
  // The packs' lines are written before the progress line is first drawn.
  Outcomes outcomes(files.size(), common.verbose);
  for (auto& [job, outcome] : named_again) outcomes.Set(job, std::move(outcome));
  std::set<fs::path> folders;
  for (uint32_t job : todo) {
    const fs::path file = fs::absolute(jobs[job].file, error);
    const std::string name = file.filename().string();
    if (!error && !(sg::dos_names::Fits(name) && sg::dos_names::Upper(name) == name))
      folders.insert(file.parent_path());
  }
  for (const fs::path& folder : folders) request.listings->Of(folder);

  // A worker that was killed (by the system, for its memory, say) leaves
  // its file, and the files no one took after it, to a second round of
  // workers; a file whose worker is killed there too is named as not written.
  std::map<uint32_t, std::string> killed;
  const bool workers = RunWorkers(request, jobs, todo, outcomes, killed);
  std::vector<uint32_t> again;
  for (uint32_t job : todo)
    if (!outcomes.Known(job)) again.push_back(job);
  if (workers && !again.empty()) {
    std::map<uint32_t, std::string> killed_again;
    RunWorkers(request, jobs, again, outcomes, killed_again);
    for (const auto& [job, ending] : killed_again)
      outcomes.Set(job,
                   {1, "not written: " + jobs[job].file + ": its worker was " + ending +
                           (killed.count(job) ? ", and so was the one that took it again" : "")});
  }
  // No worker to be had: this process renders them itself. A file that a
  // worker took and never told of is one whose worker ended on the way.
  for (uint32_t job : todo) {
    if (outcomes.Known(job)) continue;
    if (!workers)
      outcomes.Set(job, Render(request, jobs[job], 0));
    else
      outcomes.Set(job,
                   {1, "rendering " + jobs[job].file + " stopped before its picture was written"});
  }
  outcomes.SayNotDone();
  return outcomes.failed() ? 1 : 0;
}
