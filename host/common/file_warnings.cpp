#include "file_warnings.h"

#include "command_line.h"
#include "dos/archive_file.h"
#include "dos/dos_names.h"
#include "program_name.h"

namespace sg {

// The program opens files once it has its list: by then it has taken all
// the matches it will take.
void FileWarnings::CheckMatchesTaken(Machine& machine) {
  if (matches_checked_) return;
  matches_checked_ = true;
  const auto& searches = machine.dos().search_log();
  if (searches.empty()) return;
  const DosSearchRecord& list = searches.back();
  if (list.reported < list.matches)
    err_ << ProgramName() << ": only the first " << list.reported << " of " << list.matches
         << " files are taken" << std::endl;
}

void FileWarnings::OnFileOpened(Machine& machine, const DosOpenRecord& record,
                                const std::filesystem::path& host) {
  CheckMatchesTaken(machine);
  std::string name = dos_names::Upper(record.name);
  if (record.error == 0) {
    last_opened_ = name;
  } else if (warned_.insert(name).second) {
    std::string why;
    const auto& packed = machine.dos().archive_opened();
    // A file of a pack that is found damaged at its first read.
    if (packed && packed->packed && !packed->packed->Bytes(&why) && machine.options().archive)
      err_ << ProgramName() << ": " << machine.options().archive->name() << ": "
           << packed->host.relative_path().string() << ": " << why << "; it is shown blank"
           << std::endl;
    // Opened a moment ago: it changed under the viewer before its size was taken.
    else if (name == last_opened_)
      err_ << ProgramName() << ": cannot read " << record.name
           << " again: " << DosErrorReason(record.error) << "; its size is shown as 0" << std::endl;
    else
      err_ << ProgramName() << ": cannot read " << record.name << ": "
           << DosErrorReason(record.error) << "; it is shown blank" << std::endl;
  }
  ChainedObserver::OnFileOpened(machine, record, host);
}

void TellWhatIsNotAsMade(AsMade& as_made, std::ostream& err) {
  as_made.OnFirstWish(
      [&err, follows = as_made.follows()](const std::string& name, const FileWishes& wishes) {
        if (std::string note = NotAsMadeNote(name, wishes, follows); !note.empty())
          err << ProgramName() << ": " << note << std::endl;
      });
}

}  // namespace sg
