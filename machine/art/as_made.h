// The PC set up for the art file shown, as a resident program watching the
// DOS would set it up: at each open of a file, the file's wishes. The DOS
// serves the line ends of each file as its open finds them; the VGA takes
// the file's settings at the first moment the screen is dark (the program
// opens the next file between two pictures, on a cleared screen), so that
// no picture is seen in two settings, and stepping back to a file opens it,
// and takes its settings, again. A mode set, which shows no file, ends them.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "art/file_wishes.h"
#include "machine.h"

namespace sg {

class AsMade : public ChainedObserver {
 public:
  // follow: set the machine up for each file; otherwise only watch, for the
  // front end to tell the user what a file asks for.
  explicit AsMade(bool follow) : follow_(follow) {}
  void Attach(Machine& machine);

  // Told once for each file that asks for anything, at its first open: its
  // host name or its name in the pack (the name the program gave, for a
  // file of neither), and what it asks for.
  void OnFirstWish(std::function<void(const std::string&, const FileWishes&)> tell) {
    tell_ = std::move(tell);
  }

  void OnFileOpened(Machine& machine, const DosOpenRecord& record,
                    const std::filesystem::path& host) override;

  bool follows() const { return follow_; }
  // The wishes of the file opened last (none asked when it did not open).
  const FileWishes& last() const { return last_; }

 private:
  bool follow_;
  FileWishes last_;
  std::set<std::string> told_;  // the files told of, by host path or DOS name
  std::function<void(const std::string&, const FileWishes&)> tell_;
};

}  // namespace sg
