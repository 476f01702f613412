// What sg tells the user on standard error about the files behind a run:
// a listed file the machine's DOS would not open for the program (it is
// shown blank), and matches of the pattern beyond those the program took.
#pragma once

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "art/as_made.h"
#include "machine.h"

namespace sg {

// Watches the program's opens, saying each thing once; attached in front of
// the machine's observer, which still hears all.
class FileWarnings : public ChainedObserver {
 public:
  explicit FileWarnings(std::ostream& err) : err_(err) {}

  void OnFileOpened(Machine& machine, const DosOpenRecord& record,
                    const std::filesystem::path& host) override;

 private:
  void CheckMatchesTaken(Machine& machine);

  std::ostream& err_;
  bool matches_checked_ = false;
  std::set<std::string> warned_;  // names, in upper case
  std::string last_opened_;       // the last name that opened, in upper case
};

// Tells err once for each file what it asks for that is not shown: all of it
// where as_made does not follow the files ("sg: MON7.ANS has Unix line ends;
// --as-made shows it as made"), what no setting shows where it does.
void TellWhatIsNotAsMade(AsMade& as_made, std::ostream& err);

}  // namespace sg
