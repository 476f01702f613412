// What the window's title and the page's caption show of a file opened.
#include "art/shown_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dos/archive_file.h"
#include "dos_calls.h"
#include "make_archive.h"
#include "sauce_record.h"
#include "temp_dir.h"

namespace sg {
namespace {

// Composes what is shown of each open, after `first` (if any) has run.
class Shown : public ChainedObserver {
 public:
  explicit Shown(const AsMade& as_made) : as_made_(as_made) {}
  std::function<void()> first;
  std::vector<ShownFile> told;

  void OnFileOpened(Machine& m, const DosOpenRecord& record,
                    const std::filesystem::path& host) override {
    if (first) first();
    told.push_back(ShownFileOf(m, record, host, as_made_));
    ChainedObserver::OnFileOpened(m, record, host);
  }

 private:
  const AsMade& as_made_;
};

// The titles of the opens of names, on a machine shown as made or not.
std::vector<std::string> Titles(DosCalls& dos, bool follow, const std::vector<std::string>& names) {
  AsMade as_made(follow);
  Shown shown(as_made);
  shown.Attach(dos.m);
  as_made.Attach(dos.m);  // told first, as the front ends attach it
  for (const std::string& name : names) dos.CallWith(name, 0x3D00);
  std::vector<std::string> titles;
  for (const ShownFile& s : shown.told) titles.push_back(s.title);
  dos.m.SetObserver(nullptr);
  return titles;
}

TEST(ShownFile, TheTitleNamesTheFileItsRecordAndWhatItAsks) {
  TempDir dir;
  dir.Write("PLAIN.ANS", "plain");
  dir.Write("Long Name.ans", "long");
  dir.Write("ICE.ANS", "\x1b[5mX\x1a" + SauceRecordBytes(0x01));
  DosCalls dos(dir.path);
  EXPECT_EQ(Titles(dos, false, {"PLAIN.ANS", "LONGNA~1.ANS", "ICE.ANS", "GONE.ANS"}),
            (std::vector<std::string>{"PLAIN.ANS - Scrollglass", "Long Name.ans - Scrollglass",
                                      "Sunrise - ICE.ANS (not as made: iCE) - Scrollglass",
                                      "GONE.ANS - Scrollglass"}));
  EXPECT_EQ(Titles(dos, true, {"ICE.ANS"}),
            std::vector<std::string>{"Sunrise - ICE.ANS (iCE) - Scrollglass"});
}

TEST(ShownFile, AFileOfAPackIsNamedWithThePack) {
  std::string error;
  std::optional<Archive> read = Archive::Read(
      Make(kZipDeflated, {{"SUB/ART.ANS", "art\x1a" + SauceRecordBytes(0, 1, 1, "Packed")}}),
      "PACK.ZIP", &error);
  ASSERT_TRUE(read) << error;
  DosCalls dos(MachineOptions{.ems_pages = 0, .archive = std::make_shared<const Archive>(*read)});
  EXPECT_EQ(Titles(dos, false, {"SUB\\ART.ANS"}),
            std::vector<std::string>{"Packed - ART.ANS in PACK.ZIP - Scrollglass"});
}

// The record is read from the file the DOS opened, never by its name again:
// a FIFO put in its place after the open holds nothing up, and the title is
// the opened file's.
TEST(ShownFile, AFifoPutInTheFilesPlaceAfterItsOpenIsNotWaitedFor) {
  TempDir dir;
  dir.Write("ART.ANS", "art\x1a" + SauceRecordBytes(0, 1, 1, "Opened"));
  const std::filesystem::path art = dir.path / "ART.ANS", fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Were the name read again, the read would wait for a writer: after a
  // while, this one comes, lets it go and says so.
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false, waited = false;
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    if (done_cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
    waited = true;
    int fd = ::open(art.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });

  DosCalls dos(dir.path);
  AsMade as_made(false);
  Shown shown(as_made);
  shown.first = [&] { std::filesystem::rename(fifo, art); };
  shown.Attach(dos.m);
  as_made.Attach(dos.m);
  dos.CallWith("ART.ANS", 0x3D00);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_cv.notify_one();
  writer.join();
  EXPECT_FALSE(waited) << "the title's read waited for the FIFO";
  ASSERT_EQ(shown.told.size(), 1u);
  EXPECT_EQ(shown.told[0].title, "Opened - ART.ANS - Scrollglass");
  // And by its name, the FIFO is no file with a record.
  EXPECT_EQ(ReadSauce(art), std::nullopt);
}

}  // namespace
}  // namespace sg
