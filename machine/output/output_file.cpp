#include "output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace sg {
namespace {

namespace fs = std::filesystem;

// The new files being written, by name, for a signal handler to remove: a
// fixed table, since the handler may take no lock and make no allocation.
constexpr int kSlots = 8;
struct Unfinished {
  std::atomic<bool> taken{false};  // the slot is a writer's
  std::atomic<bool> ready{false};  // path holds its new file's name
  char path[PATH_MAX] = {};
};
Unfinished g_unfinished[kSlots];

// A new file is on the disk a moment before its name is in the table. That
// moment is kept from an ending by a signal: the thread making the file
// blocks the signals that end (so that no handler interrupts it there), and
// a handler on another thread waits for every maker to be done; once a
// handler has begun, no new file is made.
std::atomic<int> g_making{0};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read in a signal handler");

class MakingNewFile {
 public:
  MakingNewFile() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, s);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
    g_making.fetch_add(1);
  }
  ~MakingNewFile() {
    g_making.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  MakingNewFile(const MakingNewFile&) = delete;
  MakingNewFile& operator=(const MakingNewFile&) = delete;

  // False once the process is ending: no file is to be made then.
  bool allowed() const { return !g_ending.load(); }

 private:
  sigset_t before_;
};

std::atomic<void (*)(const char*)> g_new_file_watcher{nullptr};

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_unfinished[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_unfinished[i].path, path.c_str(), path.size() + 1);
    g_unfinished[i].ready.store(true);
    return i;
  }
  return -1;  // more at once than the table holds: such a one is not removed on a signal
}

void Unregister(int slot) {
  if (slot < 0) return;
  g_unfinished[slot].ready.store(false);
  g_unfinished[slot].taken.store(false);
}

// The path that a write to p finally reaches, its symbolic links followed;
// empty with ELOOP in errno for a loop.
fs::path Resolve(fs::path p) {
  for (int i = 0; i < 40; ++i) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buffer, sizeof buffer);
    if (n < 0 || size_t(n) == sizeof buffer) return p;
    fs::path to(std::string(buffer, size_t(n)));
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  errno = ELOOP;
  return {};
}

mode_t CreationMode() {
  // umask can only be read by setting it; the value is put straight back.
  mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// What the name of a new file for target (its links followed) begins with;
// six characters follow it.
std::string NewFilePrefix(const fs::path& target) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // Hidden, in the destination's folder (a rename does not cross file
  // systems), and no longer than the folder's names may be: a name near
  // that limit is cut short in its new file's.
  constexpr size_t kAdded = 8;  // the dot before, and a dot and six characters after
  long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  std::string name = target.filename().string();
  if (name.size() + kAdded > size_t(limit))
    name.resize(size_t(std::max<long>(limit, kAdded)) - kAdded);
  return (dir / ("." + name + ".")).string();
}

// Six characters to end a new file's name, drawn anew for each try.
std::string RandomTail() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};
    uint64_t n = (uint64_t(::getpid()) << 20) ^ counter.fetch_add(1);
    for (uint8_t& b : bytes) {
      b = uint8_t(n);
      n >>= 8;
    }
  }
  std::string tail;
  for (uint8_t b : bytes) tail += kLetters[b % (sizeof kLetters - 1)];
  return tail;
}

}  // namespace

std::string ErrnoReason(int error_number) {
  std::string s = std::strerror(error_number);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
    s[0] = char(s[0] - 'A' + 'a');
  return s;
}

void OutputFile::Fail(int error_number) {
  if (error_.empty()) error_ = ErrnoReason(error_number);
}

OutputFile::OutputFile(const fs::path& destination) {
  // What the destination is, as the kernel follows its links: also those
  // of /proc (/dev/stdout leads to "pipe:[...]", which names no path).
  struct stat st;
  bool exists = ::stat(destination.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    Fail(EISDIR);
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO is written in place; a FIFO that nobody reads
    // fails at once instead of waiting for a reader.
    int fd = ::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) error_ = "a FIFO that nothing reads";
    if (fd < 0) {
      Fail(errno);
      return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      Fail(errno);
      ::close(fd);
    }
    return;
  }
  target_ = Resolve(destination);
  if (target_.empty()) {
    Fail(ELOOP);
    return;
  }
  const std::string prefix = NewFilePrefix(target_);
  int fd = -1;
  {
    MakingNewFile making;
    if (!making.allowed()) {
      Fail(EINTR);
      return;
    }
    // The watcher hears each name before the file exists, so that a process
    // killed once it is made leaves nothing its watcher was not told of.
    auto watcher = g_new_file_watcher.load();
    std::string name;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      name = prefix + RandomTail();
      if (watcher) watcher(name.c_str());
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      Fail(errno);
      return;
    }
    temp_ = name;
    slot_ = Register(temp_);
  }
  // The file that takes the old one's place keeps its permissions.
  ::fchmod(fd, exists ? (st.st_mode & 07777) : CreationMode());
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    Fail(errno);
    ::close(fd);
  }
}

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  Unregister(slot_);
}

bool OutputFile::Commit() {
  if (!stream_) return false;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) Fail(errno ? errno : EIO);
  bool ok = error_.empty();
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    Fail(errno);
  }
  if (ok && !temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      ok = false;
      Fail(errno);
    } else {
      temp_.clear();
    }
  }
  return ok;
}

bool WriteOutput(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
  OutputFile out(path);
  if (out.stream() && !bytes.empty() &&
      std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size())
    out.Fail(errno);
  if (out.Commit()) return true;
  if (error) *error = out.error().empty() ? "write error" : out.error();
  return false;
}

void WatchNewFiles(void (*watcher)(const char* path)) {
  g_new_file_watcher.store(watcher);
}

void RemoveUnfinishedOutputs() {
  g_ending.store(true);
  while (g_making.load() != 0) {
    // A maker on another thread, between making its file and naming it.
  }
  for (Unfinished& u : g_unfinished)
    if (u.ready.load()) ::unlink(u.path);
}

namespace {
void RemoveAndEnd(int signal_number) {
  RemoveUnfinishedOutputs();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}
}  // namespace

void RemoveUnfinishedOutputsOnSignals() {
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, RemoveAndEnd);
}

void IgnoreWriteSignals() {
  for (int s : {SIGPIPE, SIGXFSZ}) ::signal(s, SIG_IGN);
}

}  // namespace sg
